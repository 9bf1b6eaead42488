// The wordings of the reasons errors carry beside their messages
// (errors.h): fixed English texts, the same in the window and on the
// command line whatever the user's locale, so that both front ends tell a
// file alike. Exception::Reason picks among them by the error's facts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace keycheck {

inline constexpr std::string_view LockHeldReason = "a lock held by another program";
inline constexpr std::string_view FolderNotSearchableReason =
    "permission denied: a folder on the path cannot be searched";
inline constexpr std::string_view FileNotReadableReason = "permission denied: the file cannot be read";

// A text too large for a store of limit bytes.
std::string TooLargeReason(std::size_t limit);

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

// Why a key line past the end of a key text of lineCount lines fails,
// when a key needs linesNeeded.
std::string PastTheEndReason(std::int32_t lineCount, std::int32_t linesNeeded);

// A sentence on saving a key as plain text, for a text that starts with a
// byte-order mark or UTF-16's; empty for any other.
std::string_view PlainTextAdvice(std::string_view text);

} // namespace keycheck
