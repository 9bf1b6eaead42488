// keycheck-cli: the key check and slot analysis for terminals and scripts.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "analysis/errors.h"
#include "analysis/key_check.h"
#include "analysis/line_store.h"
#include "analysis/render.h"

namespace {

// Exit codes, part of the command's contract.
constexpr int ExitAccepted = 0;
constexpr int ExitBadKey = 1;
constexpr int ExitError = 2;
constexpr int ExitUsage = 64; // EX_USAGE

constexpr std::string_view Program = "keycheck-cli";

constexpr std::string_view Usage = "usage: keycheck-cli [--] KEYFILE\n"
                                   "       keycheck-cli --help | --version\n"
                                   "\n"
                                   "Checks the key in KEYFILE and lists its values; for an accepted key, then\n"
                                   "the slot positions and the slot usage, each list after an empty line.\n"
                                   "Exit status: 0 accepted, 1 bad key, 2 the file or a line could not be read,\n"
                                   "64 wrong usage.\n";

void Write(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
}

// Writes each line to a stream as it is produced; stdio buffers it. A list
// after the first one is set off by an empty line.
class StreamSink final : public keycheck::LineSink {
public:
    StreamSink(std::FILE* stream, bool blankLineFirst) : stream_(stream), blankLinePending_(blankLineFirst) {}

    void Add(std::string_view line) override
    {
        if (blankLinePending_) {
            std::fputc('\n', stream_);
            blankLinePending_ = false;
        }
        Write(stream_, line);
        std::fputc('\n', stream_);
    }

private:
    std::FILE* stream_;
    bool blankLinePending_;
};

int Analyse(const std::string& fileName)
{
    using namespace keycheck;
    StringList keyLines;
    StreamSink values(stdout, false);
    try {
        keyLines.LoadFromFile(fileName);
        const std::int32_t badLine = ReadKeyValues(keyLines, values);
        if (badLine != NoBadLine) {
            std::fflush(stdout);
            Write(stderr, BadKeyMessage(badLine));
            std::fputc('\n', stderr);
            return ExitBadKey;
        }
        StreamSink positions(stdout, true);
        StreamSink usage(stdout, true);
        ReplaySlots(positions, usage);
        return ExitAccepted;
    } catch (const Exception& error) {
        std::fflush(stdout);
        Write(stderr, Program);
        Write(stderr, ": ");
        Write(stderr, error.Message());
        std::fputc('\n', stderr);
        return ExitError;
    }
}

int UsageError()
{
    Write(stderr, Usage);
    return ExitUsage;
}

} // namespace

int main(int argc, char** argv)
{
    const char* fileName = nullptr;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--help") {
            Write(stdout, Usage);
            return ExitAccepted;
        } else if (!optionsEnded && arg == "--version") {
            Write(stdout, Program);
            Write(stdout, " " KEYCHECK_VERSION "\n");
            return ExitAccepted;
        } else if ((!optionsEnded && arg.size() > 1 && arg[0] == '-') || fileName != nullptr) {
            return UsageError();  // an unknown option, or a second file
        } else {
            fileName = argv[i];
        }
    }
    if (fileName == nullptr) return UsageError();
    // Whole blocks, even to a terminal: the lists are long and flushed once.
    std::setvbuf(stdout, nullptr, _IOFBF, std::size_t{1} << 16);
    const int status = Analyse(fileName);
    // A full disk or a closed pipe must not pass for a complete listing.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        Write(stderr, Program);
        Write(stderr, ": cannot write the output\n");
        return ExitError;
    }
    return status;
}
