#include "analysis/parse_int.h"

#include <optional>

namespace keycheck {

namespace {

// The conversion rule's own limit: a value above 214748364 takes no further
// digit. It is not an overflow guard: value * 10 + digit cannot overflow 32
// unsigned bits for any value up to 429496728 (429496728 * 10 + 9 =
// 4294967289), far above this limit. With it every magnitude up to
// 2147483649 is still seen, enough to tell the two ends of the signed range
// apart.
constexpr std::uint32_t DecimalCutoff = 214748364;

// The largest hexadecimal value that can take one more digit without
// losing bits: up to eight significant digits fill the 32-bit pattern.
constexpr std::uint32_t HexCutoff = 0x0FFFFFFF;

// The magnitude of the most negative value, the one magnitude that only a
// negative number may have.
constexpr std::uint32_t NegativeLimit = 2147483648U;

int DecimalDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The digits of one base, each worth digit(c) (negative for no digit),
// while the value stays at most cutoff before the next; past that the rest
// must still be digits for the text to be a number that is too large.
template <unsigned Base, std::uint32_t Cutoff, class Digit>
std::optional<std::uint32_t> ParseDigits(std::string_view digits, Digit digit, bool& tooLarge)
{
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
        const int d = digit(c);
        if (d < 0) return std::nullopt;
        if (value > Cutoff) tooLarge = true;
        value = value * Base + static_cast<std::uint32_t>(d);
    }
    return value;
}

Converted ParseHex(std::string_view digits)
{
    bool tooLarge = false;
    const auto value = ParseDigits<16, HexCutoff>(digits, HexDigit, tooLarge);
    if (!value) return {};
    if (tooLarge) return {Conversion::HexOutOfRange};
    return {Conversion::Value, static_cast<std::int32_t>(*value)};
}

Converted ParseSigned(std::string_view digits, bool negative)
{
    bool tooLarge = false;
    const auto magnitude = ParseDigits<10, DecimalCutoff>(digits, DecimalDigit, tooLarge);
    if (!magnitude) return {};
    if (tooLarge || *magnitude > NegativeLimit || (!negative && *magnitude == NegativeLimit)) {
        return {Conversion::OutOfRange};
    }
    return {Conversion::Value, static_cast<std::int32_t>(negative ? 0U - *magnitude : *magnitude)};
}

} // namespace

Converted ConvertInt(std::string_view text)
{
    // Only the space is a leading blank; a tab makes the text no number.
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    if (start == text.size()) return {};
    const std::string_view rest(text.data() + start, text.size() - start);
    if (std::int32_t value = 0; ConvertShortDecimal(rest, value)) return {Conversion::Value, value};

    switch (rest[0]) {
    case '-': return ParseSigned(rest.substr(1), true);
    case '+': return ParseSigned(rest.substr(1), false);
    case '$':
    case 'x':
    case 'X': return ParseHex(rest.substr(1));
    default: break;
    }
    // A leading 0 is an ordinary digit unless an x makes it a hexadecimal prefix.
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) return ParseHex(rest.substr(2));
    return ParseSigned(rest, false);
}

} // namespace keycheck
