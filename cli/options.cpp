/*
 * Turns argv into Options, and answers at once for --help, --version and wrong usage by returning
 * the exit status they end with; nullopt means there is a check to run. Arguments are taken in
 * order, a later format option replacing an earlier one, and most combination rules are checked
 * only once the whole line is read. UsageError and Print each build their own LineWriter on the
 * shared output buffer and flush it before returning.
 */
#include "cli/options.h"

#include <string>

#include <sysexits.h>
#include <unistd.h>

#include "cli/check.h"
#include "cli/report.h"
#include "cli/writer.h"

namespace {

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

// KEYCHECK_VERSION must expand to a string literal, since it is joined to the others at compile
// time.
constexpr std::string_view Version = "keycheck-cli " KEYCHECK_VERSION "\n";

// The problem and the usage text in one write. Nothing is on stdout yet, so
// its buffer is free.
int UsageError(std::string_view problem)
{
    LineWriter out(STDERR_FILENO, OutputBuffer(), LineWriter::WholeText);
    out.Line({Program, ": ", problem});
    out.Lines(Usage);
    out.Flush();
    return EX_USAGE;
}

// --help and --version: text on stdout, and a failure to write it reported.
int Print(std::string_view text)
{
    // Capacity as flushAt means the buffer is written only when full or at Flush, and Flush's
    // result decides the exit status.
    LineWriter out(STDOUT_FILENO, OutputBuffer(), LineWriter::Capacity);
    out.Lines(text);
    return Written(out.Flush(), ExitAccepted);
}

} // namespace

std::optional<int> ParseCommandLine(int argc, char** argv, Options& options)
{
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        constexpr std::string_view FilesFrom = "--files0-from";
        // After "--", and for the StandardInput name, an empty argument or one not starting with
        // '-', the argument is a KEYFILE operand even if it looks like an option.
        if (optionsEnded || arg == StandardInput || arg.empty() || arg[0] != '-') {
            options.fileNames.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            return Print(Usage);
        } else if (arg == "--version") {
            return Print(Version);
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
            // The next argument is taken whole as FILE, even if it starts with '-'.
            if (i + 1 == argc) return UsageError("option '--files0-from' needs a FILE");
            options.filesFrom = std::string_view(argv[++i]);
        } else if (arg.size() > 1 && arg[1] != '-' && arg.find_first_not_of("sz", 1) == std::string_view::npos) {
            // Short options, alone or together: -s, -z, -sz.
            options.summary = options.summary || arg.find('s') != std::string_view::npos;
            // As with the long forms, a later format option wins: "--json -z" ends with NulEnded,
            // "-z --json" with Json.
            if (arg.find('z') != std::string_view::npos) options.format = Format::NulEnded;
        } else {
            return UsageError("unknown option '" + std::string(arg) + "'");
        }
    }
    // Checked after the loop so that option order does not matter: "--why --json" and "--json
    // --why" are both refused.
    if (options.why && options.format != Format::Lines) {
        return UsageError("--why goes with the line form; -z has no room for it and --json holds the reason");
    }
    if (options.filesFrom) {
        if (!options.fileNames.empty()) return UsageError("KEYFILE operands cannot be combined with --files0-from");
        // A list always means the summary, whether -s was given or not.
        options.summary = true;
        return std::nullopt;
    }
    if (options.fileNames.empty()) return UsageError("missing KEYFILE");
    // With --summary any number of operands and any format go; the checks below apply only to one
    // file's listing.
    if (options.summary) return std::nullopt;
    // Without --summary, -z is refused while --json is allowed, since ListOneAsJson handles one
    // file.
    if (options.format == Format::NulEnded) return UsageError("-z goes with --summary");
    if (options.fileNames.size() > 1) return UsageError("one KEYFILE at a time; use --summary for several");
    return std::nullopt;
}
