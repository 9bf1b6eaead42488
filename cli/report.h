// What keycheck-cli tells on stderr and how it exits: its exit statuses,
// messages that start with its name, and the buffers its writers share.
#pragma once

#include <span>
#include <string_view>

#include <sysexits.h>

#include "analysis/errors.h"
#include "cli/writer.h"

// Exit statuses, which scripts rely on. In the summary, the worst one met
// stands for all the files. Wrong usage is EX_USAGE.
inline constexpr int ExitAccepted = 0;
inline constexpr int ExitBadKey = 1;
inline constexpr int ExitError = 2;

inline constexpr std::string_view Program = "keycheck-cli";

// Messages, each in one write of its own.
LineWriter& Errors();

// The buffer of the one writer to stdout, and of a usage error's or an
// error's told with why, which come before any or after it is flushed.
std::span<char, LineWriter::Capacity> OutputBuffer();

// A message that starts with the program's name, about the file name,
// which it may quote (LineWriter::NamedLine).
void Report(const keycheck::MessageParts& message, std::string_view name = {});

// The status to exit with once the output is flushed, or went wrong: a
// full disk or a closed pipe must not pass for a complete listing.
int Written(bool flushed, int status);
