// Key text: the bytes of a key file as the analysis sees them, with every
// line break written as CR LF and nothing from the first NUL byte on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/key_buffer.h"

namespace keycheck {

// The most key text a line store holds, counted after the line breaks are
// unified. The window's views hold the same, so the window and the command
// line agree on every file.
inline constexpr std::size_t KeyTextCapacity = std::size_t{1} << 20;

// Writes every lone CR and lone LF as CR LF; CR LF stays as it is.
std::string UnifyLineBreaks(std::string_view text);

// The size of UnifyLineBreaks(text), counted without building it.
std::size_t UnifiedSize(std::string_view text);

// The key text of a file's bytes: cut at the first NUL, breaks unified.
std::string MakeKeyText(std::string_view bytes);

// The lines of a text, split at CR LF, lone CR and lone LF. A final piece
// without a break is a line; the empty piece after a final break is not.
std::vector<std::string> SplitLines(std::string_view text);

// The key text read from an open descriptor's offset to its end, its
// breaks unified. expectedSize only sizes the first read: a file that turns
// out larger or smaller, or that reports no size at all as /proc files do,
// is read to its end all the same. Throws EFOpenError, naming fileName,
// when reading fails, and EInvalidOperation when the key text exceeds
// KeyTextCapacity.
std::string ReadKeyText(int fd, std::size_t expectedSize, const std::string& fileName);

// A file's text as read, before its line breaks are unified: the bytes up
// to the first NUL, whose unified size is within KeyTextCapacity. Its lines
// are those of the key text, since every break form ends one line.
// LoadFileText throws EFOpenError when the name is not a regular file that
// can be opened, read through and locked for reading (a file system
// without locks is read without one); both throw as ReadKeyText does.
KeyBuffer LoadFileText(const std::string& fileName);
KeyBuffer ReadFileText(int fd, std::size_t expectedSize, const std::string& fileName);

// The same for a descriptor that is already open, such as standard input,
// whatever kind of file it is, and without a lock; name stands for it in
// messages. Reading stops once past the capacity, so an endless pipe fails
// instead of filling memory.
KeyBuffer LoadOpenFileText(int fd, const std::string& name);

} // namespace keycheck
