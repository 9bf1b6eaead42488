// The integer conversion against a model written out plainly here, in
// 64-bit arithmetic: the same value for every accepted text, and for every
// other text a conversion error quoting it whole, whose reason is the one
// the text alone gives; and the text shown with every byte visible.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/errors.h"
#include "analysis/parse_int.h"
#include "analysis/reasons.h"
#include "analysis/visible.h"

namespace {

bool IsDecimal(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHex(char c)
{
    return IsDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c)
{
    if (IsDecimal(c)) return c - '0';
    return (c | 0x20) - 'a' + 10;
}

std::optional<std::int32_t> Model(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) return std::nullopt;
    bool negative = false;
    bool hex = false;
    if (text[i] == '-' || text[i] == '+') {
        negative = text[i] == '-';
        ++i;
    } else if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
        hex = true;
        ++i;
    } else if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    const std::string_view digits = text.substr(i);
    if (digits.empty()) return std::nullopt;
    // Leading zeros never count towards a limit.
    const std::string_view significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    std::int64_t value = 0;
    for (const char c : digits) {
        if (hex ? !IsHex(c) : !IsDecimal(c)) return std::nullopt;
    }
    if (significant.size() > (hex ? 8U : 10U)) return std::nullopt;
    for (const char c : significant) value = value * (hex ? 16 : 10) + (hex ? HexValue(c) : c - '0');
    if (hex) return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Only printable ASCII and U+2423 for a space; and nothing lost: a space,
// a backslash and every byte outside printable ASCII become an escape.
bool AllVisible(std::string_view text, std::string_view visible)
{
    constexpr std::string_view Space = "\u2423";
    std::size_t escapes = 0;
    for (std::size_t i = 0; i < visible.size(); ++i) {
        if (visible.substr(i, Space.size()) == Space) {
            i += Space.size() - 1;
            ++escapes;
        } else if (visible[i] <= ' ' || visible[i] >= 0x7F) {
            return false;
        } else if (visible[i] == '\\') {
            ++escapes;
            ++i;
        }
    }
    std::size_t expected = 0;
    for (const char c : text) expected += c == ' ' || c == '\\' || c <= ' ' || c >= 0x7F ? 1 : 0;
    return escapes == expected;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto expected = Model(text);
    if (keycheck::TryStrToInt(text) != expected) std::abort();
    try {
        const std::int32_t value = keycheck::StrToInt(text);
        if (!expected || value != *expected) std::abort();
    } catch (const keycheck::EConvertError& error) {
        if (expected || error.Message() != "'" + std::string(text) + "' is not a valid integer value") std::abort();
        if (error.Text() != text || error.Reason() != keycheck::ConversionReason(text)) std::abort();
    }
    if (!AllVisible(text, keycheck::VisibleText(text))) std::abort();
    return 0;
}
