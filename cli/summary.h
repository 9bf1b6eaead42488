// The summary: one record for each key named, in the arguments or in a
// file of NUL-separated names, and the worst exit status met.
#pragma once

#include <string_view>
#include <vector>

#include "cli/options.h"

int SummarizeArguments(const Options& options, const std::vector<std::string_view>& names);

// The keys named in the file list, options.filesFrom ("-": standard input).
int SummarizeListed(const Options& options, std::string_view list);
