// keycheck-cli: the key check and slot analysis for terminals and scripts.
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <initializer_list>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/errors.h"
#include "analysis/key_check.h"
#include "analysis/key_text.h"
#include "analysis/line_store.h"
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

constexpr std::string_view Usage = "usage: keycheck-cli [--] KEYFILE\n"
                                   "       keycheck-cli -s|--summary [--] KEYFILE...\n"
                                   "       keycheck-cli --help | --version\n"
                                   "\n"
                                   "Checks the key in KEYFILE and lists its values; for an accepted key, then\n"
                                   "the slot positions and the slot usage, each list after an empty line.\n"
                                   "  -s, --summary  check each KEYFILE in turn and print one line for it:\n"
                                   "                 the name, \": \", then \"accepted\", the bad-key text or\n"
                                   "                 the error\n"
                                   "      --line-buffered  write each summary line at once, not in blocks\n"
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
};

struct Piece {
    Piece() = default;
    Piece(std::string_view text) : text(text) {} // NOLINT(google-explicit-constructor): pieces are mostly text
    Piece(std::string_view text, Encoding encoding) : text(text), encoding(encoding) {}
    std::string_view text;
    Encoding encoding = Encoding::Text;
};

// Writes whole records (lines, or what the caller ends one with) to a
// descriptor. Records are gathered into writes of at most flushAt bytes
// that each end at a record's end, so that programs sharing a pipe never
// tear each other's records of up to PIPE_BUF bytes (a write of at most
// PIPE_BUF bytes to a pipe is atomic). A record longer than the buffer goes
// out in writes of the buffer's size one after the other: no write of over
// PIPE_BUF bytes is atomic on a pipe anyway, and holding it whole would
// take memory. The buffer is static and nothing is allocated, so that
// reporting that memory ran out needs none. To a terminal, control
// characters are shown, so that a hostile name or key line cannot retitle
// or clear it; to anything else every byte passes as it is. A descriptor
// left non-blocking by whoever made it is waited on.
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
    bool Terminal() const { return terminal_; }
    void SetFlushAt(std::size_t flushAt) { flushAt_ = flushAt; }

    // One record made of pieces, its end among them.
    void Record(std::span<const Piece> pieces)
    {
        std::size_t length = 0;
        for (const Piece& piece : pieces) length += ShownLength(piece);
        if (used_ != 0 && used_ + length > flushAt_) Flush();
        if (used_ + length <= Capacity) {
            char* out = &buffer_[used_];
            for (const Piece& piece : pieces) {
                Show(piece, [&out](char c) { *out++ = c; });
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
public:
    static bool NeedsEscape(char c) { return c == '\\' || c == '\n' || c == '\r'; }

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
            // notation.
            unsigned char c1 = 0;
            if (IsC1(c)) {
                c1 = static_cast<unsigned char>(c);
            } else if (c == Utf8C1Lead && i + 1 < text.size() && IsC1(text[i + 1])) {
                c1 = static_cast<unsigned char>(text[++i]);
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

// What became of one key: its exit code, and for any but an accepted key
// the text the user is told.
struct Verdict {
    int code = ExitAccepted;
    std::string_view message;
};

// Loads the key named fileName ("-": standard input) into keyLines and
// checks it, values getting the values list; for an accepted key, when
// positions and usage are given, replays it into them. The verdict goes to
// report, whose result is returned. Running out of memory anywhere in the
// check is that key's verdict; an error's message is reported from within
// its handler, so that it is never copied: a copy can run out of memory
// too, and doubles what a long quoted line costs.
template <class Report>
int CheckKey(keycheck::StringList& keyLines, const std::string& fileName, keycheck::LineSink& values,
             Report&& report, keycheck::LineSink* positions = nullptr, keycheck::LineSink* usage = nullptr)
{
    using namespace keycheck;
    try {
        if (fileName == StandardInput) {
            keyLines.TakeFileText(LoadOpenFileText(STDIN_FILENO, fileName));
        } else {
            keyLines.LoadFromFile(fileName);
        }
        const std::int32_t badLine = ReadKeyValues(keyLines, values);
        if (badLine != NoBadLine) {
            const std::string message = BadKeyMessage(badLine);
            return report(Verdict{ExitBadKey, message});
        }
        if (positions != nullptr && usage != nullptr) ReplaySlots(*positions, *usage);
        return report(Verdict{});
    } catch (const Exception& error) {
        return report(Verdict{ExitError, error.Message()});
    } catch (const std::bad_alloc&) {
        return report(Verdict{ExitError, OutOfMemory});
    }
}

int CheckOne(const std::string& fileName)
{
    // Whole blocks, even to a terminal: the lists are short and written at
    // once.
    LineWriter out(STDOUT_FILENO, OutputBuffer(), LineWriter::Capacity);
    keycheck::StringList keyLines;
    WriterSink values(out, false);
    WriterSink positions(out, true);
    WriterSink usage(out, true);
    return CheckKey(
        keyLines, fileName, values,
        [&out](const Verdict& verdict) {
            // What was listed comes first, for a reader of both streams in
            // one; when memory ran out, the lines listed before stay.
            const bool written = out.Flush();
            if (verdict.code == ExitBadKey) {
                Errors().Line({verdict.message});
            } else if (verdict.code == ExitError) {
                Report(verdict.message);
            }
            return Written(written, verdict.code);
        },
        &positions, &usage);
}

// "NAME: accepted", the bad-key text or the error. A name holding a
// backslash, an LF or a CR is written as sha256sum writes it: the line
// starts with a backslash, and in it (in the message too, which may quote
// the name) each of those is escaped.
void SummaryLine(LineWriter& out, std::string_view fileName, const Verdict& verdict)
{
    const std::string_view message = verdict.code == ExitAccepted ? std::string_view("accepted") : verdict.message;
    const Encoding name = std::any_of(fileName.begin(), fileName.end(), LineWriter::NeedsEscape) ? Encoding::Escaped
                                                                                                 : Encoding::Text;
    const std::array pieces{Piece(name == Encoding::Escaped ? "\\" : "", Encoding::Verbatim), Piece(fileName, name),
                            Piece(": "), Piece(message, name), Piece("\n", Encoding::Verbatim)};
    out.Record(pieces);
}

// Whether reading the key named fileName may wait for a writer: standard
// input, and a regular file that reports no size, as /proc files do
// (/proc/kmsg waits for the next kernel message). Any other file is read
// at once or refused without being opened.
bool MayWait(const std::string& fileName)
{
    if (fileName == StandardInput) return true;
    struct stat info {};
    return ::stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

struct Options {
    bool summary = false;
    // Each summary record written as soon as it is made, as grep's option.
    bool lineBuffered = false;
};

int CheckEach(const Options& options, const std::vector<std::string>& fileNames)
{
    // Lines of at most PIPE_BUF bytes go to a pipe whole even beside other
    // writers; a terminal sees each verdict as it is made.
    const bool eachAtOnce = options.lineBuffered || ::isatty(STDOUT_FILENO) == 1;
    LineWriter lines(STDOUT_FILENO, OutputBuffer(), eachAtOnce ? 1 : PIPE_BUF);
    keycheck::StringList keyLines;
    DiscardSink values;
    int worst = ExitAccepted;
    for (const std::string& fileName : fileNames) {
        // The verdicts made so far are not held back by a file that waits.
        if (lines.Holding() && MayWait(fileName)) lines.Flush();
        const int code = CheckKey(keyLines, fileName, values, [&](const Verdict& verdict) {
            SummaryLine(lines, fileName, verdict);
            return verdict.code;
        });
        worst = std::max(worst, code);
        if (lines.Failed()) break;
    }
    return Written(lines.Flush(), worst);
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
    std::vector<std::string> fileNames;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded || arg == StandardInput || arg.empty() || arg[0] != '-') {
            fileNames.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            return Print(Usage);
        } else if (arg == "--version") {
            return Print(std::string(Program) + " " KEYCHECK_VERSION "\n");
        } else if (arg == "-s" || arg == "--summary") {
            options.summary = true;
        } else if (arg == "--line-buffered") {
            options.lineBuffered = true;
        } else {
            return UsageError("unknown option '" + std::string(arg) + "'");
        }
    }
    if (fileNames.empty()) return UsageError("missing KEYFILE");
    if (options.summary) return CheckEach(options, fileNames);
    if (fileNames.size() > 1) return UsageError("one KEYFILE at a time; use --summary for several");
    return CheckOne(fileNames.front());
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
