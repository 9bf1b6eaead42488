#include "cli/listing.h"

#include <array>
#include <cstdint>
#include <initializer_list>

#include <unistd.h>

#include "analysis/render.h"
#include "cli/check.h"
#include "cli/records.h"
#include "cli/report.h"
#include "cli/writer.h"

namespace {

// Sends each output line to a writer. A list after the first one is set off
// by an empty line.
class WriterSink final : public keycheck::OutputSink {
public:
    WriterSink(LineWriter& out, bool blankLineFirst) : out_(out), blankLinePending_(blankLineFirst) {}

    // An output line holds only digits, hyphens and spaces, which pass as
    // they are to a terminal too.
    void AddOutputLine(std::int32_t left, std::int32_t right) override
    {
        if (blankLinePending_) {
            out_.Line({});
            blankLinePending_ = false;
        }
        out_.VerbatimLine(keycheck::OutputLine(left, right));
    }

private:
    LineWriter& out_;
    bool blankLinePending_;
};

// A bad key's text, or an error with why when asked for, on stderr.
void TellOnStderr(std::string_view name, const Verdict& verdict, bool why)
{
    const keycheck::MessageParts& message = verdict.message;
    if (verdict.code == ExitBadKey) {
        Errors().Line({message.before, message.inserted, message.after});
    } else if (verdict.code == ExitError && !why) {
        Report(message, name);
    } else if (verdict.code == ExitError) {
        // The message and why in one write; stdout's buffer is free once
        // flushed.
        LineWriter told(STDERR_FILENO, OutputBuffer(), LineWriter::WholeText);
        const std::array<std::string_view, 5> first{Program, ": ", message.before, message.inserted, message.after};
        told.NamedLine(name, first);
        WhyLines(verdict, [&told, name](std::initializer_list<std::string_view> texts) {
            std::array<std::string_view, 6> line{Program, ": "};
            std::copy(texts.begin(), texts.end(), line.begin() + 2);
            told.NamedLine(name, std::span(line.data(), 2 + texts.size()));
        });
        told.Flush();
    }
}

} // namespace

int ListOne(std::string_view name, bool why)
{
    // Whole blocks, even to a terminal: the lists are short and written at
    // once.
    LineWriter out(STDOUT_FILENO, OutputBuffer(), LineWriter::Capacity);
    WriterSink values(out, false);
    WriterSink positions(out, true);
    WriterSink usage(out, true);
    KeyChecker checker(why, {});
    return checker.Check(Name{name}, Lists{values, &positions, &usage}, [&out, name, why](const Verdict& verdict) {
        // What was listed comes first, for a reader of both streams in one;
        // when memory ran out, the lines listed before stay.
        const bool written = out.Flush();
        TellOnStderr(name, verdict, why);
        return Written(written, verdict.code);
    });
}

int ListOneAsJson(std::string_view name)
{
    LineWriter out(STDOUT_FILENO, OutputBuffer(), LineWriter::Capacity);
    // Static: some 4 KiB each.
    static NumberList values;
    static NumberList positions;
    static NumberList usage;
    KeyChecker checker(true, {});
    const int code = checker.Check(Name{name}, Lists{values, &positions, &usage}, [&](const Verdict& verdict) {
        JsonRecord record;
        VerdictFields(record, name, verdict);
        record.Raw("values", values.Json());
        record.Raw("positions", positions.Json());
        record.Raw("usage", usage.Json());
        out.Record(record.Close());
        return verdict.code;
    });
    return Written(out.Flush(), code);
}
