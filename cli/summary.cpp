#include "cli/summary.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <initializer_list>
#include <new>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "analysis/line_store.h"
#include "cli/check.h"
#include "cli/names.h"
#include "cli/records.h"
#include "cli/report.h"
#include "cli/writer.h"

namespace {

// list: the file the names are read from, named when they cannot be read.
template <class Names> int CheckEach(const Options& options, Names& names, std::string_view list)
{
    // Records of at most PIPE_BUF bytes go to a pipe whole even beside
    // other writers; a terminal sees each verdict as it is made.
    LineWriter out(STDOUT_FILENO, OutputBuffer(), PIPE_BUF);
    if (options.lineBuffered || out.ToTerminal()) out.FlushEachRecord();
    // The verdicts made so far are not held back by a read that waits,
    // for a key or for the next name.
    const std::function<void()> flushBeforeWaiting = [&out] {
        if (out.Holding()) out.Flush();
    };
    KeyChecker checker(options.format == Format::Json || options.why, flushBeforeWaiting);
    keycheck::NullSink values;
    int worst = ExitAccepted;
    try {
        std::string_view name;
        while (true) {
            if (!names.Next(name, flushBeforeWaiting)) break;
            if constexpr (Names::EmptyIsNoName) {
                if (name.empty()) {
                    // On stderr, after the verdicts before it, as wc tells it.
                    flushBeforeWaiting();
                    const std::string place = ":" + std::to_string(names.Place()) + ": ";
                    Report({list, place, "invalid zero-length file name"}, list);
                    worst = std::max(worst, ExitError);
                    continue;
                }
            }
            const int code =
                checker.Check(Name{name, Names::DashIsStandardInput}, Lists{values}, [&](const Verdict& verdict) {
                    SummaryRecord(out, options.format, name, verdict);
                    if (options.why) {
                        WhyLines(verdict,
                                 [&](std::initializer_list<std::string_view> texts) { SummaryLine(out, name, texts); });
                    }
                    return verdict.code;
                });
            worst = std::max(worst, code);
            if (out.Failed()) break;
        }
    } catch (const std::bad_alloc&) {
        // No room for the next name: what was checked stays reported.
        const bool written = out.Flush();
        Report({keycheck::OutOfMemoryMessage});
        return Written(written, ExitError);
    }
    const bool written = out.Flush();
    if (names.Failed()) {
        Report({"cannot read the list of names ", list, {}}, list);
        return Written(written, ExitError);
    }
    return Written(written, worst);
}

} // namespace

int SummarizeArguments(const Options& options, const std::vector<std::string_view>& names)
{
    ArgumentNames arguments(names);
    return CheckEach(options, arguments, {});
}

int SummarizeListed(const Options& options, std::string_view listed)
{
    const std::string list(listed);
    const bool standardInput = list == StandardInput;
    const int fd = standardInput ? STDIN_FILENO : ::open(list.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        Report({"cannot read the list of names ", list, {}}, list);
        return ExitError;
    }
    NulSeparatedNames names(fd);
    const int status = CheckEach(options, names, list);
    if (!standardInput) ::close(fd);
    return status;
}
