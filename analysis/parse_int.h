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

// The value of text, or nothing when text is not an integer.
inline std::optional<std::int32_t> TryStrToInt(std::string_view text)
{
    const Converted converted = ConvertInt(text);
    if (converted.outcome != Conversion::Value) return std::nullopt;
    return converted.value;
}

// The value of text; throws EConvertError quoting the whole text otherwise.
std::int32_t StrToInt(std::string_view text);

} // namespace keycheck
