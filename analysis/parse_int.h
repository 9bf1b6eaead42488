// The integer conversion: which texts a key line may hold and the signed
// 32-bit value each stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace keycheck {

// The value of text, or nothing when text is not an integer.
std::optional<std::int32_t> TryStrToInt(std::string_view text);

// The value of text; throws EConvertError quoting the whole text otherwise.
std::int32_t StrToInt(std::string_view text);

} // namespace keycheck
