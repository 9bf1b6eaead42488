// keycheck-cli's command line: its options, its usage text, and wrong
// usage told.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "cli/records.h"

struct Options {
    bool summary = false;
    Format format = Format::Lines;
    // Each summary record written as soon as it is made, as grep's option.
    bool lineBuffered = false;
    // Why each key could not be read, on lines after its message.
    bool why = false;
    // The names come NUL-separated from this file ("-": standard input).
    std::optional<std::string_view> filesFrom;
    // The KEYFILE operands: one without --summary, at least one with it,
    // none with filesFrom.
    std::vector<std::string_view> fileNames;
};

// Reads the command line into options. For --help and --version, and for
// wrong usage, says what it has to on stdout or stderr and returns the exit
// status: there is nothing to check.
std::optional<int> ParseCommandLine(int argc, char** argv, Options& options);
