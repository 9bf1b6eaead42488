#include "cli/writer.h"

#include <algorithm>

#include <unistd.h>

#include "analysis/io.h"
#include "analysis/visible.h"

namespace {

bool IsControl(char c)
{
    return static_cast<unsigned char>(c) < 32 || c == 127;
}

bool IsC1(char c)
{
    return static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9F;
}

// The first byte of U+0080 to U+00BF in UTF-8.
constexpr char Utf8C1Lead = '\xC2';

// The length of the valid UTF-8 sequence that starts at text[i], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t i)
{
    std::size_t length = 0;
    keycheck::Utf8At(text, i, length);
    return length;
}

template <class Put> void PutEscape(Put&& put, char kind, unsigned code)
{
    put('\\');
    put(kind);
    if (kind != 'u') return;
    for (int shift = 12; shift >= 0; shift -= 4) put(keycheck::LowerHexDigit(code >> static_cast<unsigned>(shift)));
}

template <class Put> void ShowJson(std::string_view text, Put&& put)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            PutEscape(put, static_cast<char>(c), 0);
        } else if (c == '\n') {
            PutEscape(put, 'n', 0);
        } else if (c == '\t') {
            PutEscape(put, 't', 0);
        } else if (c < 0x20 || c == 0x7F) {
            PutEscape(put, 'u', c);
        } else if (c < 0x80) {
            put(static_cast<char>(c));
        } else if (const std::size_t length = Utf8Length(text, i); length == 0) {
            PutEscape(put, 'u', 0xDC00U + c);
        } else if (c == static_cast<unsigned char>(Utf8C1Lead) && IsC1(text[i + 1])) {
            PutEscape(put, 'u', static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            for (std::size_t k = 0; k < length; ++k) put(text[i + k]);
            i += length - 1;
        }
        ++i;
    }
}

} // namespace

LineWriter::LineWriter(int fd, std::span<char, Capacity> buffer, std::size_t flushAt)
    : fd_(fd), flushAt_(flushAt), terminal_(::isatty(fd) == 1), buffer_(buffer)
{
}

void LineWriter::Record(std::span<const Piece> pieces)
{
    std::size_t length = 0;
    for (const Piece& piece : pieces) length += ShownLength(piece);
    if (used_ != 0 && used_ + length > flushAt_) Flush();
    if (used_ + length <= Capacity) {
        char* out = &buffer_[used_];
        for (const Piece& piece : pieces) {
            if (PassesAsItIs(piece)) {
                out = std::copy(piece.text.begin(), piece.text.end(), out);
            } else {
                Show(piece, [&out](char c) { *out++ = c; });
            }
        }
        used_ += length;
    } else {
        for (const Piece& piece : pieces) {
            Show(piece, [this](char c) {
                if (used_ == Capacity) Flush();
                buffer_[used_++] = c;
            });
        }
    }
    if (used_ >= flushAt_) Flush();
}

void LineWriter::Line(std::initializer_list<std::string_view> texts)
{
    std::array<Piece, 8> pieces;
    std::size_t count = 0;
    for (const std::string_view text : texts) pieces.at(count++) = text;
    pieces.at(count++) = Piece("\n", Encoding::Verbatim);
    Record(std::span(pieces.data(), count));
}

void LineWriter::VerbatimLine(std::string_view text)
{
    const std::size_t length = text.size() + 1;
    if (used_ + length > std::min(flushAt_, Capacity)) {
        const Piece pieces[] = {{text, Encoding::Verbatim}, {"\n", Encoding::Verbatim}};
        Record(pieces);
        return;
    }
    char* const out = std::copy(text.begin(), text.end(), &buffer_[used_]);
    *out = '\n';
    used_ += length;
    if (used_ >= flushAt_) Flush();
}

void LineWriter::Lines(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        Line({text.substr(0, end)});
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

bool LineWriter::Flush()
{
    if (used_ != 0) WriteAll(buffer_.data(), used_);
    used_ = 0;
    return !failed_;
}

std::size_t LineWriter::ShownLength(const Piece& piece) const
{
    if (PassesAsItIs(piece)) return piece.text.size();
    std::size_t length = 0;
    Show(piece, [&length](char) { ++length; });
    return length;
}

// Hands each byte of piece as it is shown to put.
template <class Put> void LineWriter::Show(const Piece& piece, Put&& put) const
{
    if (PassesAsItIs(piece)) {
        for (const char c : piece.text) put(c);
        return;
    }
    const std::string_view text = piece.text;
    if (piece.encoding == Encoding::Json) {
        ShowJson(text, put);
        return;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (piece.encoding == Encoding::Escaped && NeedsEscape(c)) {
            put('\\');
            put(c == '\n' ? 'n' : c == '\r' ? 'r' : '\\');
            continue;
        }
        if (!terminal_) {
            put(c);
            continue;
        }
        if (IsControl(c)) {
            put('^');
            put(c == 127 ? '?' : static_cast<char>(c + 64));
            continue;
        }
        // A C1 control, 0x80 to 0x9F, is one to an 8-bit terminal as a
        // byte and to a UTF-8 one as U+0080 to U+009F; either is shown
        // as cat -v shows the byte, M- and its low seven bits in caret
        // notation. Within any other valid UTF-8 sequence those bytes
        // are continuation bytes (of U+20AC or U+0440, say), and the
        // sequence passes whole.
        unsigned char c1 = 0;
        const std::size_t sequence = static_cast<unsigned char>(c) < 0x80 ? 0 : Utf8Length(text, i);
        if (c == Utf8C1Lead && sequence == 2 && IsC1(text[i + 1])) {
            c1 = static_cast<unsigned char>(text[++i]);
        } else if (sequence > 1) {
            for (std::size_t k = 0; k < sequence; ++k) put(text[i + k]);
            i += sequence - 1;
            continue;
        } else if (IsC1(c)) {
            c1 = static_cast<unsigned char>(c);
        }
        if (c1 != 0) {
            put('M');
            put('-');
            put('^');
            put(static_cast<char>(c1 - 128 + 64));
        } else {
            put(c);
        }
    }
}

void LineWriter::WriteAll(const char* data, std::size_t size)
{
    while (size != 0 && !failed_) {
        const ssize_t written = keycheck::WriteSome(fd_, data, size);
        if (written < 0) {
            failed_ = true;
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}
