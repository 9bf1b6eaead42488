#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "analysis/errors.h"
#include "analysis/render.h"

namespace keycheck {
namespace {

// Every output line is two numbers in plain decimal joined by " - ",
// whatever form the key wrote them in: each row gives the two numbers, the
// key's text of the left one and the line.
TEST(OutputLine, PlainDecimalJoinedBySpacedHyphen)
{
    const struct {
        std::int32_t left, right;
        const char* written;
        const char* line;
    } cases[] = {
        {0, 0, "0", "0 - 0"},
        {7, 7, "7", "7 - 7"},
        {10, 10, "10", "10 - 10"},
        {-3, -3, "-3", "-3 - -3"},
        {12, -3, "12", "12 - -3"},
        {2147483647, 2147483647, "2147483647", "2147483647 - 2147483647"},
        {INT32_MIN, INT32_MIN, "-2147483648", "-2147483648 - -2147483648"},
        {INT32_MIN, 2147483647, "-2147483648", "-2147483648 - 2147483647"},
        // Forms the conversion takes, rendered plain.
        {StrToInt("$FF"), 0, "$FF", "255 - 0"},
        {StrToInt("007"), 0, "007", "7 - 0"},
        {StrToInt("+5"), 0, "+5", "5 - 0"},
        {StrToInt("$FFFFFFFF"), 0, "$FFFFFFFF", "-1 - 0"},
        {StrToInt("-0"), 0, "-0", "0 - 0"},
        {StrToInt("  0x10"), 0, "  0x10", "16 - 0"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.written) + " and " + std::to_string(row.right));
        EXPECT_EQ(OutputLine(row.left, row.right), std::string(row.line));
    }
}

} // namespace
} // namespace keycheck
