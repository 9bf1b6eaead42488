// Text as a user is shown it: every byte visible, a long one shortened
// around an ellipsis, and the UTF-8 decoding both need.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace keycheck {

// The digits of hexadecimal numbers as we write them; lower case by
// setting bit 0x20, which leaves the digits 0 to 9 as they are.
inline constexpr std::string_view HexDigits = "0123456789ABCDEF";
inline char LowerHexDigit(unsigned value)
{
    return static_cast<char>(HexDigits[value & 0xFU] | 0x20);
}

// The character at text[i] and its length in bytes, decoded as UTF-8;
// length 0 where no valid UTF-8 sequence (no overlong form, no surrogate,
// nothing past U+10FFFF) starts there.
char32_t Utf8At(std::string_view text, std::size_t i, std::size_t& length);

// Whether c reorders or breaks the text around it where it is shown: the
// bidirectional controls (embeddings, overrides, isolates and marks) and
// the line and paragraph separators. A name holding one can read as
// another name.
constexpr bool ReordersText(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The mark that stands for a space where every byte is shown: U+2423, the
// open box, in UTF-8. Every face of fonts-dejavu-core has it, which Debian
// installs with fontconfig; the symbol for space, U+2420, is in none of the
// fonts of a Debian desktop. No byte of a line can look like it, since every
// byte outside printable ASCII is shown as an escape.
inline constexpr std::string_view SpaceMark = "\u2423";

// text with every byte visible: a space as SpaceMark, a tab as \t, a
// backslash as \\, any other byte outside printable ASCII as \xNN. The
// result is valid UTF-8 whatever text holds.
std::string VisibleText(std::string_view text);

// A text longer than this many units (bytes here, characters in the
// window's boxes) is shown as its start and its end around an ellipsis:
// the whole of it would not fit on a screen.
inline constexpr std::size_t MaxShownLength = 600;

// How many units a text of size units keeps at each end when it is shown
// shortened, an ellipsis of ellipsisLength units taking part of the room;
// size itself when it is shown whole.
constexpr std::size_t ShownAtEachEnd(std::size_t size, std::size_t ellipsisLength)
{
    return size <= MaxShownLength ? size : (MaxShownLength - ellipsisLength) / 2;
}

// A line that did not convert as a user is shown it: VisibleText of the
// whole line, or of a longer one's first and last MaxShownLength / 2 bytes
// around an ellipsis, which stands outside the line's bytes.
std::string VisibleLine(std::string_view text);

} // namespace keycheck
