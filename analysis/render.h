// Rendering of the output lines and of the message built from a verdict.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace keycheck {

// Room for "-2147483648", the longest rendering of one number.
inline constexpr std::size_t MaxIntDigits = std::numeric_limits<std::int32_t>::digits10 + 2;

// An output line held in place, so that building one never allocates.
class OutputLineText {
public:
    // "-2147483648 - -2147483648", the longest output line.
    static constexpr std::size_t Capacity = 25;

    std::string_view View() const { return {text_, length_}; }
    operator std::string_view() const { return View(); }

    friend bool operator==(const OutputLineText& line, std::string_view text) { return line.View() == text; }

private:
    friend OutputLineText OutputLine(std::int32_t left, std::int32_t right);

    char text_[Capacity];
    unsigned char length_ = 0;
};

// Every line the analysis produces: two numbers in plain decimal (a "-" for
// negatives, no padding, no separators) joined by " - ". Inline, as it runs
// for every line of every list.
inline OutputLineText OutputLine(std::int32_t left, std::int32_t right)
{
    constexpr std::string_view Separator = " - ";
    static_assert(OutputLineText::Capacity == 2 * MaxIntDigits + Separator.size());
    OutputLineText line;
    char* out = std::to_chars(line.text_, line.text_ + MaxIntDigits, left).ptr;
    std::memcpy(out, Separator.data(), Separator.size());
    out = std::to_chars(out + Separator.size(), line.text_ + OutputLineText::Capacity, right).ptr;
    line.length_ = static_cast<unsigned char>(out - line.text_);
    return line;
}

// What a user is told of a key whose line badLine breaks the bound.
std::string BadKeyMessage(std::int32_t badLine);

} // namespace keycheck
