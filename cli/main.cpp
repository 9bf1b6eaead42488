// keycheck-cli: the key check and slot analysis for terminals and scripts.
// The command line says what to do: one key's listing, as lines or as
// JSON, or the summary of many keys.
#include <new>

#include "analysis/errors.h"
#include "cli/listing.h"
#include "cli/options.h"
#include "cli/report.h"
#include "cli/summary.h"

namespace {

int Run(int argc, char** argv)
{
    Options options;
    if (const auto status = ParseCommandLine(argc, argv, options)) return *status;
    if (options.filesFrom) return SummarizeListed(options, *options.filesFrom);
    if (options.summary) return SummarizeArguments(options, options.fileNames);
    const std::string_view name = options.fileNames.front();
    return options.format == Format::Json ? ListOneAsJson(name) : ListOne(name, options.why);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        Report({keycheck::OutOfMemoryMessage});
        return ExitError;
    }
}
