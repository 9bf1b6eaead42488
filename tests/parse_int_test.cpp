/*
 * Holds TryStrToInt and StrToInt to the shared conversion cases: a text with a value must give it
 * from both, and a text without one must make StrToInt throw EConvertError quoting the whole text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "analysis/errors.h"
#include "analysis/parse_int.h"
#include "tests/conversion_cases.h"

namespace keycheck {
namespace {

using keycheck_tests::ConversionCases;

TEST(StrToInt, ConvertsOrFailsQuotingTheWholeText)
{
    for (const auto& row : ConversionCases) {
        SCOPED_TRACE("text: '" + row.text + "'");
        EXPECT_EQ(TryStrToInt(row.text), row.value);
        if (row.value) {
            EXPECT_EQ(StrToInt(row.text), *row.value);
            continue;
        }
        // Reached only when the row has no value, so a return from StrToInt is itself the failure.
        try {
            StrToInt(row.text);
            ADD_FAILURE() << "no EConvertError";
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.Message(), "'" + row.text + "' is not a valid integer value");
        }
    }
}

} // namespace
} // namespace keycheck
