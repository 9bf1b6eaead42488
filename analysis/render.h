// Rendering of numbers and of the output lines built from them.
#pragma once

#include <cstdint>
#include <string>

namespace keycheck {

// Plain decimal: a "-" for negatives, no padding, no separators.
std::string IntToStr(std::int32_t value);

// Every line the analysis produces: two numbers joined by " - ".
std::string OutputLine(std::int32_t left, std::int32_t right);

// What a user is told of a key whose line badLine breaks the bound.
std::string BadKeyMessage(std::int32_t badLine);

} // namespace keycheck
