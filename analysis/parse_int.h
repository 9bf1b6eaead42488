// The integer conversion: which texts a key line may hold and the signed
// 32-bit value each stands for.
#pragma once

#include <cstddef>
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

// The most decimal digits that reach neither the cutoff nor the ends of the
// range, so that they need no check but that each is a digit.
inline constexpr std::ptrdiff_t ShortDecimalDigits = 9;

// The value of the digit c, or above 9 when c is no digit.
inline std::uint32_t DigitValue(char c)
{
    return static_cast<unsigned char>(c) - std::uint32_t{'0'};
}

// Reads the decimal digits from at up to the first byte that is no digit,
// or end, leaving at there; returns their value, which is exact for up to
// ShortDecimalDigits of them. Inline, as it runs for every key line.
inline std::uint32_t ReadDigits(const char*& at, const char* end)
{
    std::uint32_t magnitude = 0;
    for (; at != end; ++at) {
        const std::uint32_t digit = DigitValue(*at);
        if (digit > 9) break;
        magnitude = magnitude * 10 + digit;
    }
    return magnitude;
}

// Reads the decimal digits from at as ReadDigits does, for digits known to
// stop at a byte that is no digit before the end of their text, which is
// then not looked for. The first byte is looked at apart from the rest, as
// that makes the loop that runs for every key line shorter.
inline std::uint32_t ReadFencedDigits(const char*& at)
{
    std::uint32_t magnitude = DigitValue(*at);
    if (magnitude > 9) return 0;
    for (;;) {
        const std::uint32_t digit = DigitValue(*++at);
        if (digit > 9) return magnitude;
        magnitude = magnitude * 10 + digit;
    }
}

// Reads the number nearly every text to convert holds, from at to end: one
// to ShortDecimalDigits decimal digits after an optional sign, with no
// blank. Returns where the digits stop, at the first byte that is no digit,
// and sets value to the number; null when no digit or more follow the sign,
// for ConvertInt to tell.
inline const char* ReadShortDecimal(const char* at, const char* end, std::int32_t& value)
{
    bool negative = false;
    if (at != end && (*at == '-' || *at == '+')) negative = *at++ == '-';
    const char* const first = at;
    const std::uint32_t magnitude = ReadDigits(at, end);
    if (at == first || at - first > ShortDecimalDigits) return nullptr;
    value = static_cast<std::int32_t>(negative ? 0U - magnitude : magnitude);
    return at;
}

// The value of a text that is only such a number; false for any other
// text, which only ConvertInt tells. A 0 followed by an x is no such text,
// its x being no digit.
inline bool ConvertShortDecimal(std::string_view text, std::int32_t& value)
{
    // A sign and nine digits at most, so a long text is not read through.
    if (text.size() > 10) return false;
    const char* const start = text.data();
    const char* const end = start + text.size();
    std::int32_t read = 0;
    const char* const stop = ReadShortDecimal(start, end, read);
    if (stop == nullptr || stop != end) return false;
    value = read;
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
