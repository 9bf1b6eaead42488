// The command line: what it asks for once Qt has taken its own options out,
// and the usage message when it asks for what the program does not do.
#pragma once

#include <optional>
#include <string>

// What the command line asks for once Qt has taken its own options out.
struct TCommandLine {
    bool valid = true;
    // A key file to load at start, as its bytes were given.
    std::optional<std::string> keyFile;
    // What is wrong when the line is not valid: the option or file it names.
    std::string problem;
};
TCommandLine ParseCommandLine(int argc, char** argv);

// Says what is wrong and how the program is called, on stderr, and
// returns the exit code.
int UsageError(const std::string& problem);
