/*
 * Builds the user's message for a bad key by appending the line number, rendered without
 * allocating, to a fixed prefix.
 */
#include "analysis/render.h"

#include <charconv>

namespace keycheck {

std::string BadKeyMessage(std::int32_t badLine)
{
    char digits[MaxIntDigits];
    const auto end = std::to_chars(digits, digits + MaxIntDigits, badLine).ptr;
    std::string message = "Bad key : line no - ";
    message.append(digits, end);
    return message;
}

} // namespace keycheck
