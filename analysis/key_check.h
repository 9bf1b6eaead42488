// The key check and the slot analysis.
//
// A key is the values of key lines 0 to KeyLineCount - 1. The value on line
// i passes the bound check when it is at most i + SlotCount - 1. An accepted
// key is replayed over SlotCount slots: each value names the content of the
// slot chosen at its step, and that slot then receives a content no other
// step writes.
#pragma once

#include <array>
#include <cstdint>

#include "analysis/line_store.h"

namespace keycheck {

inline constexpr std::int32_t KeyLineCount = 287;
inline constexpr std::int32_t SlotCount = 32;

// The position shown for a value that no slot holds: one past the last slot.
inline constexpr std::int32_t NoSlot = SlotCount;

// What ReadKeyValues returns when every line passes the bound check.
inline constexpr std::int32_t NoBadLine = -1;

// The analysis tables. They exist once for the run of the program and start
// at zero; a run that stops early leaves the later entries as they were.
extern std::array<std::int32_t, KeyLineCount> KeyValues;
extern std::array<std::int32_t, SlotCount> SlotValues;
extern std::array<std::int32_t, SlotCount> SlotHits;

// Reads and converts key lines 0 to KeyLineCount - 1 into KeyValues,
// appending "i - value" to values as each line is converted. Returns the
// number of the last line that fails the bound check, or NoBadLine. A line
// that does not convert, one past the end of keyLines included, throws
// EConvertError naming that line, and gives no verdict.
std::int32_t ReadKeyValues(const LineStore& keyLines, OutputSink& values);

// Replays KeyValues over the slots: appends "step mod 255 - position" for
// every step to positions, then "slot - hits - 1" for every slot to usage.
// Call only after a ReadKeyValues that returned NoBadLine.
void ReplaySlots(OutputSink& positions, OutputSink& usage);

} // namespace keycheck
