#include <gtest/gtest.h>

#include <string>

#include "analysis/parse_int.h"
#include "analysis/render.h"

namespace keycheck {
namespace {

TEST(IntToStr, PlainDecimal)
{
    const struct {
        std::int32_t value;
        const char* text;
    } cases[] = {{0, "0"}, {7, "7"}, {-3, "-3"}, {10, "10"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"}};
    for (const auto& row : cases) {
        EXPECT_EQ(IntToStr(row.value), row.text);
    }
}

TEST(IntToStr, RendersConvertedTextInPlainForm)
{
    const struct {
        const char* text;
        const char* rendered;
    } cases[] = {{"$FF", "255"}, {"007", "7"}, {"+5", "5"}, {"$FFFFFFFF", "-1"}, {"-0", "0"}, {"  0x10", "16"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(IntToStr(StrToInt(row.text)), row.rendered);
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
