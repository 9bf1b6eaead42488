#include "analysis/render.h"

#include <charconv>
#include <limits>
#include <string_view>

namespace keycheck {

namespace {

// Room for "-2147483648", the longest rendering.
constexpr std::size_t MaxDigits = std::numeric_limits<std::int32_t>::digits10 + 2;

void AppendInt(std::string& out, std::int32_t value)
{
    char buffer[MaxDigits];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

constexpr std::string_view OutputSeparator = " - ";

} // namespace

std::string IntToStr(std::int32_t value)
{
    std::string text;
    AppendInt(text, value);
    return text;
}

std::string OutputLine(std::int32_t left, std::int32_t right)
{
    std::string line;
    line.reserve(2 * MaxDigits + OutputSeparator.size());
    AppendInt(line, left);
    line.append(OutputSeparator);
    AppendInt(line, right);
    return line;
}

std::string BadKeyMessage(std::int32_t badLine)
{
    std::string message = "Bad key : line no - ";
    AppendInt(message, badLine);
    return message;
}

} // namespace keycheck
