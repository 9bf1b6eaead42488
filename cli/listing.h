// One key's listing: its values, and for an accepted key its slot
// positions and slot usage, as lines or as one JSON object.
#pragma once

#include <string_view>

// The lists as lines, each list after the first set off by an empty line;
// a bad key's text or an error (with why, when asked for) on stderr.
// Returns the exit status.
int ListOne(std::string_view name, bool why);

// The verdict's fields, then the numbers of the three lists, as one JSON
// object. Returns the exit status.
int ListOneAsJson(std::string_view name);
