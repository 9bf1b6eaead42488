// keycheck-cli: the key check and slot analysis for terminals and scripts.
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <initializer_list>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/errors.h"
#include "analysis/key_check.h"
#include "analysis/key_text.h"
#include "analysis/line_store.h"
#include "analysis/reasons.h"
#include "analysis/render.h"

namespace {

// Exit codes, which scripts rely on. In the summary, the worst one met
// stands for all the files.
constexpr int ExitAccepted = 0;
constexpr int ExitBadKey = 1;
constexpr int ExitError = 2;
constexpr int ExitUsage = 64; // EX_USAGE

constexpr std::string_view Program = "keycheck-cli";
constexpr std::string_view StandardInput = "-";
constexpr std::string_view OutOfMemory = keycheck::OutOfMemoryMessage;
constexpr std::string_view CannotWrite = "cannot write the output";

constexpr std::string_view Usage =
    "usage: keycheck-cli [--json|--why] [--] KEYFILE\n"
    "       keycheck-cli -s|--summary [-z|--null|--json|--why] [--line-buffered] [--] KEYFILE...\n"
    "       keycheck-cli --files0-from=FILE [-z|--null|--json|--why] [--line-buffered]\n"
    "       keycheck-cli --help | --version\n"
    "\n"
    "Checks the key in KEYFILE and lists its values; for an accepted key, then\n"
    "the slot positions and the slot usage, each list after an empty line.\n"
    "  -s, --summary        check each KEYFILE in turn and print one line for it:\n"
    "                       the name, \": \", then \"accepted\", the bad-key text or\n"
    "                       the error; a name holding \\, LF or CR is escaped as\n"
    "                       sha256sum does, after a \\ that starts the line\n"
    "  -z, --null           end each summary record with NUL, nothing escaped\n"
    "      --json           one JSON object per file (JSON Lines); for one KEYFILE\n"
    "                       with its values, slot positions and slot usage\n"
    "      --files0-from=FILE, --files0-from FILE\n"
    "                       the summary of the KEYFILEs named in FILE, each\n"
    "                       ended by NUL (find -print0); FILE - is standard input\n"
    "      --line-buffered  write each summary record at once, not in blocks\n"
    "      --why            after an error, lines that say why: the reason, and\n"
    "                       for a line that is not a number, the line as read\n"
    "A KEYFILE of - is standard input; ./- names a file called -.\n"
    "\n"
    "Exit status: 0 accepted; 1 bad key; 2 a file or a line could not be read,\n"
    "or the output could not be written; 64 wrong usage. With --summary: 2 when\n"
    "any file had an error, else 1 when any key was bad, else 0.\n";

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
    // UTF-8 as \udcXX, as Python's surrogateescape reads it. What comes
    // out is safe on a terminal as it is.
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

    LineWriter(int fd, std::span<char, Capacity> buffer, std::size_t flushAt)
        : fd_(fd), flushAt_(flushAt), terminal_(::isatty(fd) == 1), buffer_(buffer)
    {
    }
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    bool Failed() const { return failed_; }
    bool Holding() const { return used_ != 0; }

    // The bytes that the Escaped encoding escapes.
    static bool NeedsEscape(char c) { return c == '\\' || c == '\n' || c == '\r'; }

    // One record made of pieces, its end among them.
    void Record(std::span<const Piece> pieces)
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

    // One line made of pieces, with its LF added.
    void Line(std::initializer_list<std::string_view> texts)
    {
        std::array<Piece, 8> pieces;
        std::size_t count = 0;
        for (const std::string_view text : texts) pieces.at(count++) = text;
        pieces.at(count++) = Piece("\n", Encoding::Verbatim);
        Record(std::span(pieces.data(), count));
    }

    // False when a write failed, now or before.
    bool Flush()
    {
        if (used_ != 0) WriteAll(buffer_.data(), used_);
        used_ = 0;
        return !failed_;
    }

private:
    static bool IsControl(char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }
    static bool IsC1(char c) { return static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9F; }
    // The first byte of U+0080 to U+00BF in UTF-8.
    static constexpr char Utf8C1Lead = '\xC2';

    bool PassesAsItIs(const Piece& piece) const
    {
        return piece.encoding == Encoding::Verbatim || (!terminal_ && piece.encoding == Encoding::Text);
    }

    std::size_t ShownLength(const Piece& piece) const
    {
        if (PassesAsItIs(piece)) return piece.text.size();
        std::size_t length = 0;
        Show(piece, [&length](char) { ++length; });
        return length;
    }

    // Hands each byte of piece as it is shown to put.
    template <class Put> void Show(const Piece& piece, Put&& put) const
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

    // The length of the valid UTF-8 sequence that starts at text[i], or 0.
    static std::size_t Utf8Length(std::string_view text, std::size_t i)
    {
        std::size_t length = 0;
        keycheck::Utf8At(text, i, length);
        return length;
    }

    template <class Put> static void PutEscape(Put&& put, char kind, unsigned code)
    {
        constexpr std::string_view Hex = "0123456789abcdef";
        put('\\');
        put(kind);
        if (kind != 'u') return;
        for (int shift = 12; shift >= 0; shift -= 4) put(Hex[(code >> static_cast<unsigned>(shift)) & 0xFU]);
    }

    template <class Put> static void ShowJson(std::string_view text, Put&& put)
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

    void WriteAll(const char* data, std::size_t size)
    {
        while (size != 0 && !failed_) {
            const ssize_t written = ::write(fd_, data, size);
            if (written < 0) {
                // A descriptor made non-blocking by whoever opened it is full
                // for now: wait until it takes more.
                pollfd ready{fd_, POLLOUT, 0};
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    if (::poll(&ready, 1, -1) < 0 && errno != EINTR) failed_ = true;
                } else if (errno != EINTR) {
                    failed_ = true;
                }
                continue;
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
    }

    int fd_;
    std::size_t flushAt_;
    bool terminal_;
    bool failed_ = false;
    std::span<char, Capacity> buffer_;
    std::size_t used_ = 0;
};

// Messages, each in one write of its own.
LineWriter& Errors()
{
    static std::array<char, LineWriter::Capacity> buffer;
    static LineWriter errors(STDERR_FILENO, buffer, 1);
    return errors;
}

// The buffer of the one writer to stdout, and of a usage error's, which
// comes before any.
std::span<char, LineWriter::Capacity> OutputBuffer()
{
    static std::array<char, LineWriter::Capacity> buffer;
    return buffer;
}

// A message that starts with the program's name.
void Report(std::string_view message)
{
    Errors().Line({Program, ": ", message});
}

// Each line of a text that ends with one; its breaks are the text's own,
// never shown as control characters.
void Lines(LineWriter& out, std::string_view text)
{
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        out.Line({text.substr(0, end)});
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

// The problem and the usage text in one write. Nothing is on stdout yet, so
// its buffer is free.
int UsageError(std::string_view problem)
{
    LineWriter out(STDERR_FILENO, OutputBuffer(), LineWriter::WholeText);
    out.Line({Program, ": ", problem});
    Lines(out, Usage);
    out.Flush();
    return ExitUsage;
}

// The status to exit with once the output is flushed, or went wrong: a
// full disk or a closed pipe must not pass for a complete listing.
int Written(bool flushed, int status)
{
    if (flushed) return status;
    Report(CannotWrite);
    return ExitError;
}

// Sends each output line to a writer. A list after the first one is set off
// by an empty line.
class WriterSink final : public keycheck::LineSink {
public:
    WriterSink(LineWriter& out, bool blankLineFirst) : out_(out), blankLinePending_(blankLineFirst) {}

    void Add(std::string_view line) override
    {
        if (blankLinePending_) {
            out_.Line({});
            blankLinePending_ = false;
        }
        out_.Line({line});
    }

private:
    LineWriter& out_;
    bool blankLinePending_;
};

class DiscardSink final : public keycheck::LineSink {
public:
    void Add(std::string_view) override {}
};

// What became of one key: its exit code, its bad line, for any but an
// accepted key the text the user is told, and the error behind an error,
// for its reason.
struct Verdict {
    int code = ExitAccepted;
    std::string_view message;
    std::int32_t badLine = keycheck::NoBadLine;
    const keycheck::Exception* error = nullptr;
};

// Why a key could not be read, as --why tells it: the reason, and for a
// line that did not convert the line as read, every byte visible, and how
// to save a key with an encoding mark as plain text. A line each, each
// after prefix; nothing when there is no error or nothing more is known.
// Showing the line takes memory; when there is none, only the reason is
// told.
template <class Put> void WhyLines(const Verdict& verdict, Put&& put)
{
    if (verdict.error == nullptr) return;
    std::optional<keycheck::Explanation> why;
    std::string where;
    try {
        why = keycheck::Explain(*verdict.error);
        if (why->line) where = "line " + std::to_string(*why->line) + " as read: ";
    } catch (const std::bad_alloc&) {
        why.reset();
    }
    if (!verdict.error->Reason().empty()) put({"why: ", verdict.error->Reason()});
    if (!why || !why->quotesText) return;
    put({why->line ? std::string_view(where) : "as read: ", why->shown});
    if (!why->advice.empty()) put({why->advice});
}

constexpr std::string_view Accepted = "accepted";

// The message of the summary line: "accepted", the bad-key text or the
// error.
std::string_view SummaryText(const Verdict& verdict)
{
    return verdict.code == ExitAccepted ? Accepted : verdict.message;
}

std::string_view VerdictWord(const Verdict& verdict)
{
    switch (verdict.code) {
    case ExitAccepted: return "accepted";
    case ExitBadKey: return "bad";
    default: return "error";
    }
}

// A key's name, and whether "-" in it stands for standard input: in a list
// of names it is a file's name.
struct Name {
    std::string_view text;
    bool dashIsStandardInput = true;
};

// Loads the key named name ("-": standard input) into keyLines and checks
// it, values getting the values list; for an accepted key, when positions
// and usage are given, replays it into them. fileName is where the name is
// kept for loading, so that one string serves key after key. The verdict
// goes to report, whose result is returned. Running out of memory anywhere
// in the check is that key's verdict; an error's message is reported from
// within its handler, so that it is never copied: a copy can run out of
// memory too, and doubles what a long quoted line costs.
// beforeLoad is called with the name just before the key is loaded.
template <class Report, class BeforeLoad>
int CheckKey(keycheck::StringList& keyLines, std::string& fileName, Name name, keycheck::LineSink& values,
             Report&& report, BeforeLoad&& beforeLoad, keycheck::LineSink* positions = nullptr,
             keycheck::LineSink* usage = nullptr)
{
    using namespace keycheck;
    try {
        fileName.assign(name.text);
        beforeLoad(fileName);
        if (name.dashIsStandardInput && fileName == StandardInput) {
            keyLines.TakeFileText(LoadOpenFileText(STDIN_FILENO, fileName));
        } else {
            keyLines.LoadFromFile(fileName);
        }
        const std::int32_t badLine = ReadKeyValues(keyLines, values);
        if (badLine != NoBadLine) {
            const std::string message = BadKeyMessage(badLine);
            return report(Verdict{ExitBadKey, message, badLine});
        }
        if (positions != nullptr && usage != nullptr) ReplaySlots(*positions, *usage);
        return report(Verdict{});
    } catch (const Exception& error) {
        return report(Verdict{ExitError, error.Message(), NoBadLine, &error});
    } catch (const std::bad_alloc&) {
        return report(Verdict{ExitError, OutOfMemory});
    }
}

// One JSON object, its fields in the order given, built of pieces that
// point at the texts: nothing is copied or allocated.
class JsonRecord {
public:
    void String(std::string_view key, std::string_view value)
    {
        Key(key, "\":\"");
        Add(Piece(value, Encoding::Json));
        Add(Piece("\"", Encoding::Verbatim));
    }
    // A number, null or an array, written as it is.
    void Raw(std::string_view key, std::string_view value)
    {
        Key(key, "\":");
        Add(Piece(value, Encoding::Verbatim));
    }
    void Number(std::string_view key, std::optional<std::int32_t> value)
    {
        if (!value) return Raw(key, "null");
        const char* end = std::to_chars(digits_.data(), digits_.data() + digits_.size(), *value).ptr;
        Raw(key, std::string_view(digits_.data(), static_cast<std::size_t>(end - digits_.data())));
    }
    // The record with its closing brace and LF.
    std::span<const Piece> Close()
    {
        Add(Piece("}\n", Encoding::Verbatim));
        return std::span(pieces_.data(), count_);
    }

private:
    void Key(std::string_view key, std::string_view after)
    {
        Add(Piece(count_ == 0 ? "{\"" : ",\"", Encoding::Verbatim));
        Add(Piece(key, Encoding::Json));
        Add(Piece(after, Encoding::Verbatim));
    }
    void Add(const Piece& piece) { pieces_.at(count_++) = piece; }

    std::array<Piece, 48> pieces_;
    std::size_t count_ = 0;
    std::array<char, keycheck::MaxIntDigits> digits_{};
};

// The fields a key's record starts with, in --json and in one file's
// listing alike.
void VerdictFields(JsonRecord& record, std::string_view name, const Verdict& verdict)
{
    record.String("name", name);
    record.String("verdict", VerdictWord(verdict));
    record.Number("bad_line", verdict.code == ExitBadKey ? std::optional(verdict.badLine) : std::nullopt);
    record.String("message", SummaryText(verdict));
    if (verdict.error != nullptr && !verdict.error->Reason().empty()) {
        record.String("reason", verdict.error->Reason());
    } else {
        record.Raw("reason", "null");
    }
}

// The right-hand numbers of a list's lines ("left - right") as a JSON
// array, in static room: a list holds at most KeyLineCount numbers.
class NumberList final : public keycheck::LineSink {
public:
    void Add(std::string_view line) override
    {
        const std::string_view number = line.substr(line.find(" - ") + 3);
        if (used_ != 1) text_[used_++] = ',';
        std::copy(number.begin(), number.end(), &text_[used_]);
        used_ += number.size();
    }
    std::string_view Json()
    {
        text_[used_] = ']';
        return {text_.data(), used_ + 1};
    }

private:
    std::array<char, keycheck::KeyLineCount*(keycheck::MaxIntDigits + 1) + 2> text_{'['};
    std::size_t used_ = 1;
};

int CheckOne(std::string_view name, bool why)
{
    // Whole blocks, even to a terminal: the lists are short and written at
    // once.
    LineWriter out(STDOUT_FILENO, OutputBuffer(), LineWriter::Capacity);
    keycheck::StringList keyLines;
    std::string fileName;
    WriterSink values(out, false);
    WriterSink positions(out, true);
    WriterSink usage(out, true);
    return CheckKey(
        keyLines, fileName, Name{name}, values,
        [&out, why](const Verdict& verdict) {
            // What was listed comes first, for a reader of both streams in
            // one; when memory ran out, the lines listed before stay.
            const bool written = out.Flush();
            if (verdict.code == ExitBadKey) {
                Errors().Line({verdict.message});
            } else if (verdict.code == ExitError && !why) {
                Report(verdict.message);
            } else if (verdict.code == ExitError) {
                // The message and why in one write; stdout's buffer is
                // free once flushed.
                LineWriter told(STDERR_FILENO, OutputBuffer(), LineWriter::WholeText);
                told.Line({Program, ": ", verdict.message});
                WhyLines(verdict, [&told](std::initializer_list<std::string_view> texts) {
                    std::array<std::string_view, 6> line{Program, ": "};
                    std::copy(texts.begin(), texts.end(), line.begin() + 2);
                    told.Line({line[0], line[1], line[2], line[3], line[4], line[5]});
                });
                told.Flush();
            }
            return Written(written, verdict.code);
        },
        [](const std::string&) {}, &positions, &usage);
}

// One file's listing as one JSON object: the verdict's fields, then the
// numbers of the values, the slot positions and the slot usage lists.
int CheckOneAsJson(std::string_view name)
{
    LineWriter out(STDOUT_FILENO, OutputBuffer(), LineWriter::Capacity);
    keycheck::StringList keyLines;
    std::string fileName;
    // Static: some 4 KiB each.
    static NumberList values;
    static NumberList positions;
    static NumberList usage;
    const int code = CheckKey(
        keyLines, fileName, Name{name}, values,
        [&](const Verdict& verdict) {
            JsonRecord record;
            VerdictFields(record, name, verdict);
            record.Raw("values", values.Json());
            record.Raw("positions", positions.Json());
            record.Raw("usage", usage.Json());
            out.Record(record.Close());
            return verdict.code;
        },
        [](const std::string&) {}, &positions, &usage);
    return Written(out.Flush(), code);
}

// Whether reading the key named fileName may wait for a writer: standard
// input, and a regular file that reports no size, as /proc files do
// (/proc/kmsg waits for the next kernel message). Any other file is read
// at once or refused without being opened.
bool MayWait(const std::string& fileName)
{
    if (fileName == StandardInput) return true;
    struct stat info = {};
    return ::stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

enum class Format {
    Lines,
    NulEnded,
    Json,
};

struct Options {
    bool summary = false;
    Format format = Format::Lines;
    // Each summary record written as soon as it is made, as grep's option.
    bool lineBuffered = false;
    // Why each key could not be read, on lines after its message.
    bool why = false;
    // The names come NUL-separated from this file ("-": standard input).
    std::optional<std::string_view> filesFrom;
};

// "NAME: accepted", the bad-key text or the error. A name holding a
// backslash, an LF or a CR is written as sha256sum writes it: the line
// starts with a backslash, and in it (in the message too, which may quote
// the name) each of those is escaped.
void SummaryLine(LineWriter& out, std::string_view fileName, std::initializer_list<std::string_view> texts)
{
    const Encoding name =
        std::any_of(fileName.begin(), fileName.end(), LineWriter::NeedsEscape) ? Encoding::Escaped : Encoding::Text;
    std::array<Piece, 8> pieces{Piece(name == Encoding::Escaped ? "\\" : "", Encoding::Verbatim), Piece(fileName, name),
                                Piece(": ")};
    std::size_t count = 3;
    for (const std::string_view text : texts) pieces.at(count++) = Piece(text, name);
    pieces.at(count++) = Piece("\n", Encoding::Verbatim);
    out.Record(std::span(pieces.data(), count));
}

// One file's summary record in the format asked for.
void SummaryRecord(LineWriter& out, Format format, std::string_view name, const Verdict& verdict)
{
    switch (format) {
    case Format::Lines: SummaryLine(out, name, {SummaryText(verdict)}); return;
    case Format::NulEnded: {
        // As find -print0 and grep -Z: nothing escaped, a NUL at the end.
        const std::array pieces{Piece(name), Piece(": "), Piece(SummaryText(verdict)),
                                Piece(std::string_view("\0", 1), Encoding::Verbatim)};
        out.Record(pieces);
        return;
    }
    case Format::Json: {
        JsonRecord record;
        VerdictFields(record, name, verdict);
        out.Record(record.Close());
        return;
    }
    }
}

// The names given as arguments, one after the other.
class ArgumentNames {
public:
    static constexpr bool DashIsStandardInput = true;
    explicit ArgumentNames(const std::vector<std::string_view>& names) : names_(names) {}
    // False after the last name, or when the names could not be read.
    bool Next(std::string_view& name)
    {
        if (next_ == names_.size()) return false;
        name = names_[next_++];
        return true;
    }
    bool Failed() const { return false; }
    bool MayWait() const { return false; }

private:
    const std::vector<std::string_view>& names_;
    std::size_t next_ = 0;
};

// The names of a file of NUL-separated names (find -print0), read as they
// are needed, so that any number of them takes no more memory than the
// longest. A last name without its NUL counts too.
class NulSeparatedNames {
public:
    static constexpr bool DashIsStandardInput = false;
    explicit NulSeparatedNames(int fd) : fd_(fd)
    {
        struct stat info = {};
        mayWait_ = ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode);
    }
    bool Next(std::string_view& name)
    {
        while (true) {
            const std::size_t nul = text_.find('\0', start_);
            if (nul != std::string::npos) {
                name = std::string_view(text_).substr(start_, nul - start_);
                start_ = nul + 1;
                return true;
            }
            if (ended_) {
                // A name cut off by a failed read is not the name listed.
                if (failed_ || start_ == text_.size()) return false;
                name = std::string_view(text_).substr(start_);
                start_ = text_.size();
                return true;
            }
            Read();
        }
    }
    bool Failed() const { return failed_; }
    // Whether the next read may wait for a writer.
    bool MayWait() const { return mayWait_ && !ended_ && text_.find('\0', start_) == std::string::npos; }

private:
    void Read()
    {
        text_.erase(0, start_);
        start_ = 0;
        const std::size_t held = text_.size();
        text_.resize(held + ReadSize);
        while (true) {
            const ssize_t got = ::read(fd_, text_.data() + held, ReadSize);
            if (got >= 0) {
                text_.resize(held + static_cast<std::size_t>(got));
                ended_ = got == 0;
                return;
            }
            pollfd ready{fd_, POLLIN, 0};
            if (errno == EINTR || (errno == EAGAIN && ::poll(&ready, 1, -1) >= 0)) continue;
            text_.resize(held);
            ended_ = true;
            failed_ = true;
            return;
        }
    }

    static constexpr std::size_t ReadSize = std::size_t{1} << 16;
    int fd_;
    bool mayWait_ = false;
    bool ended_ = false;
    bool failed_ = false;
    std::string text_;
    std::size_t start_ = 0;
};

template <class Names> int CheckEach(const Options& options, Names& names)
{
    // Records of at most PIPE_BUF bytes go to a pipe whole even beside
    // other writers; a terminal sees each verdict as it is made.
    const bool eachAtOnce = options.lineBuffered || ::isatty(STDOUT_FILENO) == 1;
    LineWriter out(STDOUT_FILENO, OutputBuffer(), eachAtOnce ? 1 : PIPE_BUF);
    keycheck::StringList keyLines;
    std::string fileName;
    DiscardSink values;
    int worst = ExitAccepted;
    try {
        std::string_view name;
        while (true) {
            // The verdicts made so far are not held back by a read that
            // waits, for a key or for the next name.
            if (out.Holding() && names.MayWait()) out.Flush();
            if (!names.Next(name)) break;
            const int code = CheckKey(
                keyLines, fileName, Name{name, Names::DashIsStandardInput}, values,
                [&](const Verdict& verdict) {
                    SummaryRecord(out, options.format, name, verdict);
                    if (options.why) {
                        WhyLines(verdict,
                                 [&](std::initializer_list<std::string_view> texts) { SummaryLine(out, name, texts); });
                    }
                    return verdict.code;
                },
                [&out](const std::string& fileName) {
                    if (out.Holding() && MayWait(fileName)) out.Flush();
                });
            worst = std::max(worst, code);
            if (out.Failed()) break;
        }
    } catch (const std::bad_alloc&) {
        // No room for the next name: what was checked stays reported.
        const bool written = out.Flush();
        Report(OutOfMemory);
        return Written(written, ExitError);
    }
    const bool written = out.Flush();
    if (names.Failed()) {
        // Only a list of names (--files0-from) can fail to be read.
        // NOLINTNEXTLINE(bugprone-unchecked-optional-access)
        Report("cannot read the list of names " + std::string(*options.filesFrom));
        return Written(written, ExitError);
    }
    return Written(written, worst);
}

// The summary of the keys named in the file list.
int CheckListed(const Options& options, const std::string& list)
{
    const bool standardInput = list == StandardInput;
    const int fd = standardInput ? STDIN_FILENO : ::open(list.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        Report("cannot read the list of names " + list);
        return ExitError;
    }
    NulSeparatedNames names(fd);
    const int status = CheckEach(options, names);
    if (!standardInput) ::close(fd);
    return status;
}

// --help and --version: text on stdout, and a failure to write it reported.
int Print(std::string_view text)
{
    LineWriter out(STDOUT_FILENO, OutputBuffer(), LineWriter::Capacity);
    Lines(out, text);
    return Written(out.Flush(), ExitAccepted);
}

int Run(int argc, char** argv)
{
    Options options;
    bool optionsEnded = false;
    std::vector<std::string_view> fileNames;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        constexpr std::string_view FilesFrom = "--files0-from";
        if (optionsEnded || arg == StandardInput || arg.empty() || arg[0] != '-') {
            fileNames.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            return Print(Usage);
        } else if (arg == "--version") {
            return Print(std::string(Program) + " " KEYCHECK_VERSION "\n");
        } else if (arg == "--summary") {
            options.summary = true;
        } else if (arg == "--null") {
            options.format = Format::NulEnded;
        } else if (arg == "--json") {
            options.format = Format::Json;
        } else if (arg == "--line-buffered") {
            options.lineBuffered = true;
        } else if (arg == "--why") {
            options.why = true;
        } else if (arg.starts_with(FilesFrom) && arg.size() > FilesFrom.size() && arg[FilesFrom.size()] == '=') {
            options.filesFrom = arg.substr(FilesFrom.size() + 1);
        } else if (arg == FilesFrom) {
            if (i + 1 == argc) return UsageError("option '--files0-from' needs a FILE");
            options.filesFrom = std::string_view(argv[++i]);
        } else if (arg.size() > 1 && arg[1] != '-' && arg.find_first_not_of("sz", 1) == std::string_view::npos) {
            // Short options, alone or together: -s, -z, -sz.
            options.summary = options.summary || arg.find('s') != std::string_view::npos;
            if (arg.find('z') != std::string_view::npos) options.format = Format::NulEnded;
        } else {
            return UsageError("unknown option '" + std::string(arg) + "'");
        }
    }
    if (options.why && options.format != Format::Lines) {
        return UsageError("--why goes with the line form; -z has no room for it and --json holds the reason");
    }
    if (options.filesFrom) {
        if (!fileNames.empty()) return UsageError("KEYFILE operands cannot be combined with --files0-from");
        options.summary = true;
        return CheckListed(options, std::string(*options.filesFrom));
    }
    if (fileNames.empty()) return UsageError("missing KEYFILE");
    if (options.summary) {
        ArgumentNames names(fileNames);
        return CheckEach(options, names);
    }
    if (options.format == Format::NulEnded) return UsageError("-z goes with --summary");
    if (fileNames.size() > 1) return UsageError("one KEYFILE at a time; use --summary for several");
    return options.format == Format::Json ? CheckOneAsJson(fileNames.front())
                                          : CheckOne(fileNames.front(), options.why);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        Report(OutOfMemory);
        return ExitError;
    }
}
