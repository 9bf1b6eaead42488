#include "analysis/parse_int.h"

#include "analysis/errors.h"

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

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::uint32_t> ParseDecimal(std::string_view digits)
{
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9' || value > DecimalCutoff) return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

std::optional<std::int32_t> ParseHex(std::string_view digits)
{
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0 || value > HexCutoff) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> ParseSigned(std::string_view digits, bool negative)
{
    const auto magnitude = ParseDecimal(digits);
    if (!magnitude) return std::nullopt;
    if (negative) {
        if (*magnitude > NegativeLimit) return std::nullopt;
        return static_cast<std::int32_t>(0U - *magnitude);
    }
    if (*magnitude >= NegativeLimit) return std::nullopt;
    return static_cast<std::int32_t>(*magnitude);
}

} // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text)
{
    // Only the space is a leading blank; a tab makes the text no number.
    const auto start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    const std::string_view rest = text.substr(start);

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

std::int32_t StrToInt(std::string_view text)
{
    if (const auto value = TryStrToInt(text)) return *value;
    throw EConvertError(text);
}

} // namespace keycheck
