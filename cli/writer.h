// keycheck-cli's output writer: whole records to a descriptor, in writes
// that each end at a record's end, and the encodings a piece of a record
// may pass in.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <span>
#include <string_view>

// How a piece of a record reaches the output.
enum class Encoding {
    // Every byte as it is, to a terminal too: text already made safe.
    Verbatim,
    // As it is, but to a terminal with control characters shown.
    Text,
    // As Text, with each backslash, LF and CR written \\, \n and \r, as
    // sha256sum writes a name, so that no name can end a line or forge one.
    Escaped,
    // The inside of a JSON string: " \\ and controls escaped (C1 controls
    // too), valid UTF-8 as it is, and each byte that is not part of valid
    // UTF-8 as \udcXX, as Python's surrogateescape reads it. To an 8-bit
    // terminal every character past ASCII is escaped too. What comes out
    // is safe on a terminal as it is.
    Json,
};

struct Piece {
    Piece() = default;
    Piece(std::string_view text) : text(text) {} // NOLINT(google-explicit-constructor): pieces are mostly text
    Piece(std::string_view text, Encoding encoding) : text(text), encoding(encoding) {}
    std::string_view text;
    Encoding encoding = Encoding::Text;
};

// Writes whole records (lines, NUL-ended records, JSON objects, each ended
// as the caller ends it) to a descriptor. Records are gathered into writes
// of at most flushAt bytes that each end at a record's end. What holds on a
// pipe that other programs write to as well: a write of at most PIPE_BUF
// bytes is atomic, so with flushAt at most PIPE_BUF a record of up to
// PIPE_BUF bytes is never torn. A longer record is a write of its own,
// which the kernel may interleave with other writers' writes; so is any
// write of over PIPE_BUF bytes, such as one key's whole listing. A record
// longer than the buffer goes out in writes of the buffer's size one after
// the other, since holding it whole would take memory. The buffer is
// static and nothing is allocated, so that reporting that memory ran out
// needs none. To a terminal, control characters are shown, so that a
// hostile name or key line cannot retitle or clear it; to anything else
// every byte passes as it is. A descriptor left non-blocking by whoever
// made it is waited on.
class LineWriter {
public:
    static constexpr std::size_t Capacity = std::size_t{1} << 16;

    // Never flushed before Flush() is called, unless a record outgrows the
    // buffer.
    static constexpr std::size_t WholeText = std::numeric_limits<std::size_t>::max();

    LineWriter(int fd, std::span<char, Capacity> buffer, std::size_t flushAt);
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    bool Failed() const { return failed_; }
    bool Holding() const { return used_ != 0; }
    bool ToTerminal() const { return terminal_; }
    // Each record written as soon as it is made.
    void FlushEachRecord() { flushAt_ = 1; }

    // The bytes that the Escaped encoding escapes.
    static bool NeedsEscape(char c) { return c == '\\' || c == '\n' || c == '\r'; }

    // One record made of pieces, its end among them.
    void Record(std::span<const Piece> pieces);

    // One line made of pieces, with its LF added.
    void Line(std::initializer_list<std::string_view> texts);

    // One line of texts about the file name, as Line writes it; but when
    // the name holds a byte that NeedsEscape, as sha256sum writes a name:
    // the line starts with a backslash and each of those bytes is escaped
    // in every text, which may quote the name, so that no name can end a
    // line early or forge one.
    void NamedLine(std::string_view name, std::span<const std::string_view> texts);

    // One line of bytes that pass as they are, with its LF added: what
    // Record makes of the line and an LF, both Verbatim, copied at once, as
    // one key's listing writes some six hundred such lines.
    void VerbatimLine(std::string_view text);

    // Each line of a text that ends with one; its breaks are the text's
    // own, never shown as control characters.
    void Lines(std::string_view text);

    // False when a write failed, now or before.
    bool Flush();

private:
    bool PassesAsItIs(const Piece& piece) const
    {
        return piece.encoding == Encoding::Verbatim || (!terminal_ && piece.encoding == Encoding::Text);
    }
    std::size_t ShownLength(const Piece& piece) const;
    template <class Put> void Show(const Piece& piece, Put&& put) const;
    void WriteAll(const char* data, std::size_t size);

    int fd_;
    std::size_t flushAt_;
    bool terminal_;
    // A terminal whose locale's character set is not UTF-8.
    bool eightBit_;
    bool failed_ = false;
    std::span<char, Capacity> buffer_;
    std::size_t used_ = 0;
};
