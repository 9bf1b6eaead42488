// The reasons errors carry beside their messages (errors.h): fixed English
// texts, the same in the window and on the command line whatever the
// user's locale, made here so that both front ends tell a file alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "analysis/errors.h"

namespace keycheck {

inline constexpr std::string_view TooLargeReason = "too large: more than 1048576 bytes once every line break is CR LF";
inline constexpr std::string_view LockHeldReason = "a lock held by another program";
inline constexpr std::string_view FolderNotSearchableReason =
    "permission denied: a folder on the path cannot be searched";
inline constexpr std::string_view FileNotReadableReason = "permission denied: the file cannot be read";

// The system error number error in words: a text of our own for those a
// key's loading meets, otherwise the C locale's text, lower-cased at its
// start.
std::string ErrnoReason(int error);

// What kind of file a mode that is not a regular file's names, as "not a
// regular file: a FIFO"; empty for a regular file.
std::string_view FileKindReason(mode_t mode);

// What is odd about a text that does not convert: an encoding mark at its
// start, blanks around a number, a control or invisible character and
// where it stands, a number out of range. Columns count from 1, in
// characters when the text is valid UTF-8 and in bytes otherwise. Empty
// when nothing is odd beyond the text not being a number.
std::string ConversionReason(std::string_view text);

// Why a key line past the end of a key text of lineCount lines fails.
std::string PastTheEndReason(std::int32_t lineCount);

// A sentence on saving a key as plain text, for a text that starts with a
// byte-order mark or UTF-16's; empty for any other.
std::string_view PlainTextAdvice(std::string_view text);

// The character at text[i] and its length in bytes, decoded as UTF-8;
// length 0 where no valid UTF-8 sequence (no overlong form, no surrogate,
// nothing past U+10FFFF) starts there.
char32_t Utf8At(std::string_view text, std::size_t i, std::size_t& length);

// text with every byte visible: a space as U+2420 (the symbol for space,
// in UTF-8), a tab as \t, a backslash as \\, any other byte outside
// printable ASCII as \xNN. The result is valid UTF-8 whatever text holds.
std::string VisibleText(std::string_view text);

// What a user who asks why is told of an error beyond its message: its
// reason, and for a text that did not convert, the key line that held it
// (when one did), the text as VisibleLine shows it and PlainTextAdvice's
// sentence. Both front ends word it their own way.
struct Explanation {
    std::string_view reason;
    bool quotesText = false;
    std::optional<std::int32_t> line;
    std::string shown;
    std::string_view advice;
};
// Throws std::bad_alloc when there is no memory to show the text.
Explanation Explain(const Exception& error);

// The most bytes of a line that VisibleLine shows whole.
inline constexpr std::size_t MaxVisibleLine = 600;

// A line that did not convert as a user is shown it: VisibleText of the
// whole line, or of a longer one's first and last MaxVisibleLine / 2 bytes
// around an ellipsis.
std::string VisibleLine(std::string_view text);

} // namespace keycheck
