#include <gtest/gtest.h>

#include <string>

#include "analysis/parse_int.h"
#include "analysis/render.h"

namespace keycheck {
namespace {

// Each number is rendered on both sides of an output line.
TEST(OutputLine, PlainDecimal)
{
    const struct {
        std::int32_t value;
        std::string text;
    } cases[] = {{0, "0"}, {7, "7"}, {-3, "-3"}, {10, "10"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"}};
    for (const auto& row : cases) {
        EXPECT_EQ(OutputLine(row.value, row.value), row.text + " - " + row.text);
    }
}

TEST(OutputLine, RendersConvertedTextInPlainForm)
{
    const struct {
        const char* text;
        const char* rendered;
    } cases[] = {{"$FF", "255 - 0"}, {"007", "7 - 0"}, {"+5", "5 - 0"}, {"$FFFFFFFF", "-1 - 0"}, {"-0", "0 - 0"}, {"  0x10", "16 - 0"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(OutputLine(StrToInt(row.text), 0), row.rendered);
    }
}

TEST(OutputLine, JoinsTwoNumbersWithSpacedHyphen)
{
    EXPECT_EQ(OutputLine(12, -3), "12 - -3");
    EXPECT_EQ(OutputLine(0, 0), "0 - 0");
    EXPECT_EQ(OutputLine(INT32_MIN, 2147483647), "-2147483648 - 2147483647");
}

} // namespace
} // namespace keycheck
