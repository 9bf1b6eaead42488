/*
 * Holds the process-wide stderr writer and stdout buffer as function-local statics made on first
 * use, and builds the program's error lines from them.
 */
#include "cli/report.h"

#include <array>

#include <unistd.h>

LineWriter& Errors()
{
    static std::array<char, LineWriter::Capacity> buffer;
    // A flushAt of 1 writes each message out as soon as it is recorded.
    static LineWriter errors(STDERR_FILENO, buffer, 1);
    return errors;
}

std::span<char, LineWriter::Capacity> OutputBuffer()
{
    static std::array<char, LineWriter::Capacity> buffer;
    return buffer;
}

void Report(const keycheck::MessageParts& message, std::string_view name)
{
    const std::array<std::string_view, 5> line{Program, ": ", message.before, message.inserted, message.after};
    Errors().NamedLine(name, line);
}

int Written(bool flushed, int status)
{
    if (flushed) return status;
    Report({"cannot write the output"});
    return ExitError;
}
