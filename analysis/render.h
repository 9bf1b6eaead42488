// Rendering of the output lines and of the message built from a verdict.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace keycheck {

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
// negatives, no padding, no separators) joined by " - ".
OutputLineText OutputLine(std::int32_t left, std::int32_t right);

// What a user is told of a key whose line badLine breaks the bound.
std::string BadKeyMessage(std::int32_t badLine);

} // namespace keycheck
