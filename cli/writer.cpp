#include "cli/writer.h"

#include <algorithm>
#include <clocale>

#include <langinfo.h>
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

// Whether the user's locale has UTF-8 for its character set, which is how
// ls and cat -v tell a UTF-8 terminal from an 8-bit one. The program's own
// locale is C again afterwards, so that nothing else depends on the user's.
// (newlocale would leave it alone, but leaks where LOCPATH is set.)
bool LocaleIsUtf8()
{
    static const bool utf8 = [] {
        const bool isUtf8 =
            std::setlocale(LC_CTYPE, "") != nullptr && std::string_view(::nl_langinfo(CODESET)) == "UTF-8";
        std::setlocale(LC_CTYPE, "C");
        return isUtf8;
    }();
    return utf8;
}

template <class Put> void PutEscape(Put&& put, char kind, unsigned code)
{
    put('\\');
    put(kind);
    if (kind != 'u') return;
    for (int shift = 12; shift >= 0; shift -= 4) put(keycheck::LowerHexDigit(code >> static_cast<unsigned>(shift)));
}

// Whether text[i] starts a character that ReordersText, and its length.
bool IsReordering(std::string_view text, std::size_t i, std::size_t& length)
{
    return static_cast<unsigned char>(text[i]) >= 0x80 && keycheck::ReordersText(keycheck::Utf8At(text, i, length)) &&
           length != 0;
}

// A character as JSON's \u escapes, a surrogate pair past U+FFFF.
template <class Put> void PutJsonEscape(Put&& put, char32_t c)
{
    if (c <= 0xFFFF) return PutEscape(put, 'u', c);
    PutEscape(put, 'u', 0xD800U + ((c - 0x10000) >> 10));
    PutEscape(put, 'u', 0xDC00U + ((c - 0x10000) & 0x3FFU));
}

// Controls, C1 controls and the characters that reorder the text around
// them are escaped. asciiOnly: every character past ASCII too, for a
// terminal that would take the bytes of its UTF-8 form for characters of
// their own, 0x80 to 0x9F for controls. A reader of the JSON gets the same
// text either way.
template <class Put> void ShowJson(std::string_view text, bool asciiOnly, Put&& put)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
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
        } else if (const char32_t decoded = keycheck::Utf8At(text, i, length); length == 0) {
            PutEscape(put, 'u', 0xDC00U + c);
            length = 1;
        } else if (asciiOnly || decoded <= 0x9F || keycheck::ReordersText(decoded)) {
            PutJsonEscape(put, decoded);
        } else {
            for (std::size_t k = 0; k < length; ++k) put(text[i + k]);
        }
        i += length;
    }
}

} // namespace

LineWriter::LineWriter(int fd, std::span<char, Capacity> buffer, std::size_t flushAt)
    : fd_(fd), flushAt_(flushAt), terminal_(::isatty(fd) == 1), eightBit_(terminal_ && !LocaleIsUtf8()), buffer_(buffer)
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

void LineWriter::NamedLine(std::string_view name, std::span<const std::string_view> texts)
{
    const Encoding encoding = std::any_of(name.begin(), name.end(), NeedsEscape) ? Encoding::Escaped : Encoding::Text;
    std::array<Piece, 10> pieces{Piece(encoding == Encoding::Escaped ? "\\" : "", Encoding::Verbatim)};
    std::size_t count = 1;
    for (const std::string_view text : texts) pieces.at(count++) = Piece(text, encoding);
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
        ShowJson(text, eightBit_, put);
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
        // A character that reorders the text around it would let a name
        // read as another; it is shown as --why shows a line's bytes, in
        // 8-bit mode too, where its bytes would say nothing.
        if (std::size_t length = 0; IsReordering(text, i, length)) {
            for (const char shown : keycheck::VisibleText(text.substr(i, length))) put(shown);
            i += length - 1;
            continue;
        }
        // A C1 control, 0x80 to 0x9F, is one to an 8-bit terminal as a
        // byte wherever it stands, and to a UTF-8 one as U+0080 to
        // U+009F; either is shown as cat -v shows the byte, M- and its
        // low seven bits in caret notation. To a UTF-8 terminal those
        // bytes within any other valid UTF-8 sequence are continuation
        // bytes (of U+20AC or U+0440, say), and the sequence passes whole.
        unsigned char c1 = 0;
        const std::size_t sequence = static_cast<unsigned char>(c) < 0x80 || eightBit_ ? 0 : Utf8Length(text, i);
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
