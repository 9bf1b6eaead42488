#include "analysis/key_check.h"

#include <algorithm>
#include <span>
#include <utility>

#include "analysis/errors.h"

namespace keycheck {

namespace {

// How far a value may lie above its line number: one less than the number
// of slots, the most a fresh content can exceed its step.
constexpr std::int32_t BoundMargin = SlotCount - 1;

// Steps are numbered modulo 255 in the positions list; the wrap at 255, not
// 256, is part of the list's format.
constexpr std::int32_t StepNumbering = 255;

std::int32_t FindSlot(std::int32_t value)
{
    // The first slot from slot 0 that holds value; one past the last (NoSlot)
    // when none does.
    return static_cast<std::int32_t>(std::find(SlotValues.begin(), SlotValues.end(), value) - SlotValues.begin());
}

} // namespace

std::array<std::int32_t, KeyLineCount> KeyValues{};
std::array<std::int32_t, SlotCount> SlotValues{};
std::array<std::int32_t, SlotCount> SlotHits{};

std::int32_t ReadKeyValues(const LineStore& keyLines, OutputSink& values)
{
    // Every line converted, then the converted ones listed: the conversion
    // then calls out for no line, and values still holds every line before
    // one that fails when its error leaves.
    const std::int32_t converted = keyLines.ConvertLines(KeyValues);
    values.AddNumberedLines(std::span<const std::int32_t>(KeyValues).first(static_cast<std::size_t>(converted)));
    if (converted < KeyLineCount) {
        QuotedText line = keyLines.QuotedLine(converted);
        // An empty text is an empty line or none at all; only the store knows which.
        if (line.View().empty() && converted >= keyLines.Count()) {
            throw EConvertError(NotAnInteger{QuotedText(), converted, keyLines.Count(), KeyLineCount});
        }
        throw EConvertError(std::move(line), converted);
    }
    std::int32_t badLine = NoBadLine;
    for (std::int32_t n = 0; n < KeyLineCount; ++n) {
        if (n + BoundMargin < KeyValues[static_cast<std::size_t>(n)]) badLine = n;
    }
    return badLine;
}

void ReplaySlots(OutputSink& positions, OutputSink& usage)
{
    for (std::int32_t slot = 0; slot < SlotCount; ++slot) {
        SlotValues[static_cast<std::size_t>(slot)] = slot;
        SlotHits[static_cast<std::size_t>(slot)] = 0;
    }
    for (std::int32_t step = 0; step < KeyLineCount; ++step) {
        const std::int32_t slot = FindSlot(KeyValues[static_cast<std::size_t>(step)]);
        positions.AddOutputLine(step % StepNumbering, slot);
        // A value no slot holds changes neither a content nor a count.
        if (slot == NoSlot) continue;
        SlotValues[static_cast<std::size_t>(slot)] = step + SlotCount;
        ++SlotHits[static_cast<std::size_t>(slot)];
    }
    for (std::int32_t slot = 0; slot < SlotCount; ++slot) {
        usage.AddOutputLine(slot, SlotHits[static_cast<std::size_t>(slot)] - 1);
    }
}

} // namespace keycheck
