// Key text: the bytes of a key file as the analysis sees them, nothing from
// the first NUL byte on, and the rule that splits it into lines.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
    // of text. Inline, as it runs for every line of a few bytes, which a
    // call to a search would not repay; one pass looks for CR and LF
    // together, so each byte is looked at once however the lines end.
    static std::size_t LineEnd(std::string_view text, std::size_t start)
    {
        const char* const begin = text.data();
        const char* const end = begin + text.size();
        const char* at = begin + start;
        if constexpr (std::endian::native == std::endian::little) {
            // Eight bytes at a time while eight are left. Taking 14 from each
            // byte leaves its high bit set where the byte was below 14, as
            // CR and LF are and no digit, sign or letter is; the lowest such
            // mark is always the first such byte, since only a byte below 14
            // borrows from the next. That byte alone is then looked at.
            constexpr std::uint64_t Ones = 0x0101010101010101;
            constexpr std::uint64_t Highs = Ones * 0x80;
            while (end - at >= 8) {
                std::uint64_t word = 0;
                std::memcpy(&word, at, sizeof word);
                const std::uint64_t low = (word - Ones * (CR + 1)) & ~word & Highs;
                if (low == 0) {
                    at += 8;
                    continue;
                }
                at += std::countr_zero(low) / 8;
                if (*at == CR || *at == LF) return static_cast<std::size_t>(at - begin);
                ++at;
            }
        }
        // No byte above CR is a break, so a digit is told apart in one
        // comparison.
        while (at != end && (static_cast<unsigned char>(*at) > CR || (*at != CR && *at != LF))) ++at;
        return static_cast<std::size_t>(at - begin);
    }
    // Where the line after the one that stops at end starts; at or past the
    // end of text when there is none.
    static std::size_t NextLineStart(std::string_view text, std::size_t end)
    {
        const bool crLf = end + 1 < text.size() && text[end] == CR && text[end + 1] == LF;
        return end + (crLf ? 2 : 1);
    }
};

// A file's text as read: the bytes from an open descriptor's offset up to
// the first NUL, whose UnifiedSize is within KeyTextCapacity. expectedSize
// sizes the first read, one byte more than it, and is 0 for all but a
// regular file: a regular file's read that comes up short is its end. A
// file that turns out larger or smaller, or that reports no size at all as
// /proc files do, is read to its end all the same. Throws EFOpenError,
// naming fileName, when reading fails, and EInvalidOperation when the text
// exceeds the capacity.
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
