// The integer conversion: which texts a key line may hold and the signed
// 32-bit value each stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace keycheck {

// How a text fares under the conversion: a value, or why it is none. A
// text written as a number of either base, that fails only for its size,
// is told apart from one that is no number at all.
enum class Conversion { Value, NotANumber, OutOfRange, HexOutOfRange };

struct Converted {
    Conversion outcome = Conversion::NotANumber;
    std::int32_t value = 0;
};

Converted ConvertInt(std::string_view text);

// The value of the text nearly every key line holds, a few decimal digits
// after an optional sign and no blank; false for any other text, which only
// ConvertInt tells. Up to nine digits reach neither the cutoff nor the ends
// of the range, so they need no check but that each is a digit; a 0 followed
// by an x is no such text, its x being no digit. Inline, as it runs for
// every key line.
inline bool ConvertShortDecimal(std::string_view text, std::int32_t& value)
{
    const char* at = text.data();
    const char* const end = at + text.size();
    const bool negative = at != end && *at == '-';
    if (at != end && (negative || *at == '+')) ++at;
    if (end - at < 1 || end - at > 9) return false;
    std::uint32_t magnitude = 0;
    do {
        const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(*at)) - '0';
        if (digit > 9) return false;
        magnitude = magnitude * 10 + digit;
    } while (++at != end);
    value = static_cast<std::int32_t>(negative ? 0U - magnitude : magnitude);
    return true;
}

// The value of text, or nothing when text is not an integer.
inline std::optional<std::int32_t> TryStrToInt(std::string_view text)
{
    if (std::int32_t value = 0; ConvertShortDecimal(text, value)) return value;
    const Converted converted = ConvertInt(text);
    if (converted.outcome != Conversion::Value) return std::nullopt;
    return converted.value;
}

} // namespace keycheck
