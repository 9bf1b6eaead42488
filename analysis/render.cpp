#include "analysis/render.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace keycheck {

namespace {

// Room for "-2147483648", the longest rendering of one number.
constexpr std::size_t MaxDigits = std::numeric_limits<std::int32_t>::digits10 + 2;

constexpr std::string_view OutputSeparator = " - ";

static_assert(OutputLineText::Capacity == 2 * MaxDigits + OutputSeparator.size());

} // namespace

OutputLineText OutputLine(std::int32_t left, std::int32_t right)
{
    OutputLineText line;
    char* out = std::to_chars(line.text_, line.text_ + MaxDigits, left).ptr;
    std::memcpy(out, OutputSeparator.data(), OutputSeparator.size());
    out = std::to_chars(out + OutputSeparator.size(), line.text_ + OutputLineText::Capacity, right).ptr;
    line.length_ = static_cast<unsigned char>(out - line.text_);
    return line;
}

std::string BadKeyMessage(std::int32_t badLine)
{
    char digits[MaxDigits];
    const auto end = std::to_chars(digits, digits + MaxDigits, badLine).ptr;
    std::string message = "Bad key : line no - ";
    message.append(digits, end);
    return message;
}

} // namespace keycheck
