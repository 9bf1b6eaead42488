// Key text: the bytes of a key file as the analysis sees them, nothing from
// the first NUL byte on, and the rule that splits it into lines.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "analysis/key_buffer.h"

namespace keycheck {

inline constexpr char CR = '\r';
inline constexpr char LF = '\n';

// The most key text a line store holds, counted with every line break
// written as CR LF. The window's views hold the same, so the window and the
// command line agree on every file.
inline constexpr std::size_t KeyTextCapacity = std::size_t{1} << 20;

// The size of text once each lone CR and each lone LF is written as CR LF,
// counted without writing it.
std::size_t UnifiedSize(std::string_view text);

// The line rule: a line stops at its first CR or LF, and the next one
// starts after that break, CR LF being one break and a lone CR or a lone LF
// one each. A final piece without a break is a line; the empty piece after
// a final break is none.
class LineFinder {
public:
    // Where the line that starts at start stops: at its break, or at the end
    // of text. One pass looks for CR and LF together, so each byte of a
    // text is looked at once however its lines end.
    static std::size_t LineEnd(std::string_view text, std::size_t start);
    // Where the line after the one that stops at end starts; at or past the
    // end of text when there is none.
    static std::size_t NextLineStart(std::string_view text, std::size_t end);
};

// A file's text as read: the bytes from an open descriptor's offset up to
// the first NUL, whose UnifiedSize is within KeyTextCapacity. expectedSize
// only sizes the first read: a file that turns out larger or smaller, or
// that reports no size at all as /proc files do, is read to its end all the
// same. Throws EFOpenError, naming fileName, when reading fails, and
// EInvalidOperation when the text exceeds the capacity.
KeyBuffer ReadFileText(int fd, std::size_t expectedSize, const std::string& fileName);

// The text of the file named fileName, as ReadFileText reads it. Throws
// EFOpenError when the name is not a regular file that can be opened, read
// through and locked for reading (a file system without locks is read
// without one). beforeWaiting, when given, is called before opening a file
// that reports no size, as /proc files do: reading it may wait for a
// writer (/proc/kmsg waits for the next kernel message).
KeyBuffer LoadFileText(const std::string& fileName, const std::function<void()>& beforeWaiting = {});

// The same for a descriptor that is already open, such as standard input,
// whatever kind of file it is, read from where it stands and without a
// lock; name stands for it in messages. Reading stops once past the
// capacity, so an endless pipe fails instead of filling memory.
KeyBuffer LoadOpenFileText(int fd, const std::string& name);

} // namespace keycheck
