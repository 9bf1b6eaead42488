/*
 * Checks how key lines are read into values and how an accepted key is replayed over the slots.
 * Analyse passes a list of lines through a StringList to ReadKeyValues. That call lists each line
 * it reads as "line - text", and it either returns the last out-of-bounds line or NoBadLine, or
 * throws EConvertError at the first line that is not an integer. Only an accepted key goes on to
 * ReplaySlots, which lists each step's position and each slot's usage. KeyValues keeps what
 * earlier reads wrote, while each replay starts from fresh slots.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "analysis/errors.h"
#include "analysis/key_check.h"
#include "analysis/line_store.h"
#include "tests/key_text_oracle.h"

namespace keycheck {
namespace {

using Lines = std::vector<std::string>;
using keycheck_tests::AllLines;

// Adds each string as its own line, so line n of the store is lines[n].
StringList Store(const Lines& lines)
{
    StringList store;
    for (const auto& line : lines) store.Add(line);
    return store;
}

// A key of KeyLineCount lines that all hold fill.
Lines UniformKey(const std::string& fill)
{
    Lines key(KeyLineCount, fill);
    return key;
}

Lines IdentityKey()
{
    Lines key;
    for (int i = 0; i < KeyLineCount; ++i) key.push_back(std::to_string(i));
    return key;
}

// badLine starts at NoBadLine; positions and usage stay empty unless the key is accepted.
struct Analysis {
    std::int32_t badLine = NoBadLine;
    StringList values, positions, usage;
};

// Reads the key and, when it is accepted, replays it.
Analysis Analyse(const Lines& key)
{
    Analysis result;
    result.badLine = ReadKeyValues(Store(key), result.values);
    // ReplaySlots takes no key, so it must follow a read that accepted one.
    if (result.badLine == NoBadLine) ReplaySlots(result.positions, result.usage);
    return result;
}

TEST(KeyCheck, IdentityKeyCyclesThroughTheSlots)
{
    const Analysis result = Analyse(IdentityKey());
    ASSERT_EQ(result.badLine, NoBadLine);
    // One line of values and one of positions per key line, and one line of usage per slot.
    ASSERT_EQ(AllLines(result.values).size(), 287U);
    ASSERT_EQ(AllLines(result.positions).size(), 287U);
    ASSERT_EQ(AllLines(result.usage).size(), 32U);
    for (int i = 0; i < KeyLineCount; ++i) {
        EXPECT_EQ(result.values.Line(i), std::to_string(i) + " - " + std::to_string(i));
        EXPECT_EQ(result.positions.Line(i), std::to_string(i % 255) + " - " + std::to_string(i % 32));
    }
    EXPECT_EQ(result.positions.Line(254), "254 - 30");
    EXPECT_EQ(result.positions.Line(255), "0 - 31");
    EXPECT_EQ(result.positions.Line(286), "31 - 30");
    // Usage reads one less than a slot's finds: the 287 steps reach slots 0 to 30 nine times each,
    // giving 8, and slot 31 eight times, giving 7.
    for (int s = 0; s < 31; ++s) EXPECT_EQ(result.usage.Line(s), std::to_string(s) + " - 8");
    EXPECT_EQ(result.usage.Line(31), "31 - 7");
}

TEST(KeyCheck, ValuesNameContentsWrittenByEarlierSteps)
{
    Lines key = UniformKey("-1");
    key[0] = "5";
    key[1] = "32";
    key[2] = "0";
    key[3] = "33";
    key[4] = "34";
    // The expected positions show that fresh slot s holds s and that a find leaves its slot
    // holding 32 plus the step. Step 0 finds 5 and leaves 32, step 1 finds 32 and leaves 33, and
    // step 2 finds 0 and leaves 34. So 33 is found at slot 5 and 34 at slot 0.
    const Analysis result = Analyse(key);
    ASSERT_EQ(result.badLine, NoBadLine);
    const Lines positions = AllLines(result.positions);
    const Lines firstFive(positions.begin(), positions.begin() + 5);
    EXPECT_EQ(firstFive, (Lines{"0 - 5", "1 - 5", "2 - 0", "3 - 5", "4 - 0"}));
    EXPECT_EQ(result.usage.Line(5), "5 - 2");
    EXPECT_EQ(result.usage.Line(0), "0 - 1");
    // Slot 7 is never found, so it reads -1.
    EXPECT_EQ(result.usage.Line(7), "7 - -1");
}

TEST(KeyCheck, BoundCheckNamesTheLastFailingLine)
{
    const struct {
        std::vector<std::pair<int, std::string>> lines; // on a key of zeros
        std::int32_t badLine;
    } cases[] = {
        {{{0, "31"}}, NoBadLine},
        {{{0, "32"}}, 0},
        {{{286, "317"}}, NoBadLine},
        {{{286, "318"}}, 286},
        {{{100, "-2147483648"}}, NoBadLine},
        {{{5, "2147483647"}}, 5},
        {{{3, "100"}, {200, "300"}}, 200},
        {{{200, "300"}, {201, "-5"}}, 200},
    };
    for (const auto& row : cases) {
        Lines key = UniformKey("0");
        for (const auto& [line, text] : row.lines) key[line] = text;
        SCOPED_TRACE(::testing::PrintToString(row.lines));
        StringList values;
        // A bound failure does not stop the read, so the later of two failing lines is returned,
        // and a passing -5 after a failure changes nothing.
        EXPECT_EQ(ReadKeyValues(Store(key), values), row.badLine);
        // Failing lines are read and listed like any other.
        ASSERT_EQ(AllLines(values).size(), 287U);
        for (const auto& [line, text] : row.lines) EXPECT_EQ(values.Line(line), std::to_string(line) + " - " + text);
    }
}

TEST(KeyCheck, OnlyTheFirstKeyLinesAreRead)
{
    Lines key = IdentityKey();
    // Lines past KeyLineCount are never converted, so neither text nor a large number there
    // changes the verdict or the replay.
    key.emplace_back("not a number");
    key.emplace_back("999999");
    const Analysis result = Analyse(key);
    EXPECT_EQ(result.badLine, NoBadLine);
    EXPECT_EQ(AllLines(result.values).size(), 287U);
    EXPECT_EQ(AllLines(result.positions), AllLines(Analyse(IdentityKey()).positions));
}

TEST(KeyCheck, ConversionErrorEndsTheReadingWithoutVerdict)
{
    const struct {
        const char* name;
        Lines key;
        std::size_t listed;
        const char* message;
    } cases[] = {
        {"bad line after a bound failure",
         [] {
             Lines key = UniformKey("1");
             key[3] = "100";
             key[10] = " 12a";
             return key;
         }(),
         10, "' 12a' is not a valid integer value"},
        {"key of 100 lines", Lines(100, "7"), 100, "'' is not a valid integer value"},
        {"empty key", {}, 0, "'' is not a valid integer value"},
        {"empty line 1", {"1", "", "3"}, 1, "'' is not a valid integer value"},
        {"last key line",
         [] {
             Lines key = UniformKey("1");
             key[286] = "$";
             return key;
         }(),
         286, "'$' is not a valid integer value"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        StringList values;
        try {
            ReadKeyValues(Store(row.key), values);
            ADD_FAILURE() << "no EConvertError";
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.Message(), row.message);
            // The line that failed is the one after those listed.
            EXPECT_EQ(error.Line(), static_cast<std::int32_t>(row.listed));
        }
        // Values keep the lines read before the failure, but not the failing line itself.
        ASSERT_EQ(AllLines(values).size(), row.listed);
        if (row.listed > 0) {
            EXPECT_EQ(AllLines(values).back(), std::to_string(row.listed - 1) + " - " + row.key[row.listed - 1]);
        }
    }
}

// An error quotes a loaded file's line from the file's text, which it
// shares; the quote must outlive the store's move to another text and the
// store itself. A store's own lines are quoted from a copy.
TEST(KeyCheck, ConversionErrorQuotesItsLineAfterTheStoreMovesOn)
{
    const std::string junk(5000, 'x');
    const std::string text = "0\r\n" + junk + "\r\n2";
    for (const bool loaded : {true, false}) {
        SCOPED_TRACE(loaded ? "loaded" : "added");
        std::optional<EConvertError> error;
        {
            StringList store;
            if (loaded) {
                // Filled to its exact size, the buffer makes the store hold the text the way a
                // loaded file's text is held.
                KeyBuffer buffer(text.size());
                std::copy(text.begin(), text.end(), buffer.Data());
                buffer.Resize(text.size());
                store.TakeFileText(std::move(buffer));
            } else {
                store.SetText(text);
            }
            NullSink values;
            try {
                ReadKeyValues(store, values);
            } catch (const EConvertError& caught) {
                error = caught;
            }
            KeyBuffer other(2);
            other.Data()[0] = '7';
            other.Resize(1);
            store.TakeFileText(std::move(other));
            EXPECT_EQ(store.Line(0), "7");
        }
        // With no error caught there is nothing to dereference, so the row is reported and
        // skipped.
        if (!error) {
            ADD_FAILURE() << "line 1 converted";
            continue;
        }
        EXPECT_EQ(error->Line(), 1);
        EXPECT_EQ(error->Text(), junk);
        EXPECT_EQ(error->Message(), "'" + junk + "' is not a valid integer value");
    }
}

TEST(KeyCheck, ReadingThatStopsEarlyKeepsOlderKeyValues)
{
    // The identity read first fills KeyValues with 0 to 286, so any entries the short read never
    // reaches show whether they were overwritten.
    Analyse(IdentityKey());
    StringList values;
    EXPECT_THROW(ReadKeyValues(Store({"-7", "x"}), values), EConvertError);
    EXPECT_EQ(KeyValues[0], -7);
    EXPECT_EQ(KeyValues[1], 1);
    EXPECT_EQ(KeyValues[286], 286);
}

TEST(SlotReplay, ValueThatNoSlotHoldsChangesNothing)
{
    Lines key = UniformKey("-1");
    key[0] = "5";
    key[1] = "5";  // slot 5 now holds 32
    key[2] = "32"; // still found, so step 1 did not touch slot 5
    key[12] = "-3";
    const Analysis result = Analyse(key);
    ASSERT_EQ(result.badLine, NoBadLine);
    EXPECT_EQ(result.values.Line(12), "12 - -3");
    EXPECT_EQ(result.positions.Line(0), "0 - 5");
    EXPECT_EQ(result.positions.Line(1), "1 - 32");
    EXPECT_EQ(result.positions.Line(2), "2 - 5");
    EXPECT_EQ(result.positions.Line(12), "12 - 32");
    // Steps at position 32 count for no slot.
    Lines expectedUsage;
    // Slot 5 is found at steps 0 and 2, so it reads 1, and every other slot reads -1.
    for (int s = 0; s < SlotCount; ++s) expectedUsage.push_back(std::to_string(s) + (s == 5 ? " - 1" : " - -1"));
    EXPECT_EQ(AllLines(result.usage), expectedUsage);
}

TEST(SlotReplay, EveryReplayStartsFromFreshSlots)
{
    // This replay changes the slots, so the second run's expectations hold only if the slots start
    // fresh again.
    Analyse(IdentityKey());
    const Analysis second = Analyse(UniformKey("3"));
    EXPECT_EQ(second.positions.Line(0), "0 - 3");
    // Step 0 leaves slot 3 holding 32, so the second 3 is found nowhere, and slot 3's single find
    // reads 0.
    EXPECT_EQ(second.positions.Line(1), "1 - 32");
    EXPECT_EQ(second.usage.Line(3), "3 - 0");
    EXPECT_EQ(second.usage.Line(0), "0 - -1");
}

} // namespace
} // namespace keycheck
