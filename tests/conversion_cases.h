// The conversion's rows: texts and the value each stands for, or none.
// parse_int_test converts each text, and the line store contract each as a
// key line, so a row stands once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace keycheck_tests {

struct ConversionCase {
    std::string text;
    std::optional<std::int32_t> value; // nothing: the text is not an integer
};

inline const ConversionCase ConversionCases[] = {
    {"42", 42},
    {"   42", 42},
    {"+42", 42},
    {"-42", -42},
    {"0", 0},
    {"-0", 0},
    {"+0", 0},
    {"007", 7},
    {"00000000000000000000"
     "42",
     42},
    {"012", 12},
    // Every decimal digit, in the short form and past nine digits.
    {"9876543210", std::nullopt},
    {"987654321", 987654321},
    {"-1234567890", -1234567890},
    {"1023456789", 1023456789},

    // Decimal limits, side by side.
    {"2147483647", 2147483647},
    {"+2147483647", 2147483647},
    {"2147483648", std::nullopt},
    {"+2147483648", std::nullopt},
    {"-2147483648", INT32_MIN},
    {"-2147483649", std::nullopt},
    {"4294967295", std::nullopt},
    {"4294967296", std::nullopt},
    {"2147483649", std::nullopt},
    {"2147483650", std::nullopt},
    {"99999999999", std::nullopt},
    {"21474836470", std::nullopt},
    {"0000000000002147483647", 2147483647},
    {"-0000000000002147483648", INT32_MIN},

    // Hexadecimal prefixes and limits.
    {"$1F", 31},
    {"x1f", 31},
    {"X1F", 31},
    {"0x1F", 31},
    {"0X1f", 31},
    {"$aBcD", 0xABCD},
    {"$FFFFFFFF", -1},
    {"$80000000", INT32_MIN},
    {"$7FFFFFFF", 2147483647},
    {"$0FFFFFFF", 0x0FFFFFFF},
    {"$FFFFFFF0", -16},
    {"$000000001", 1},
    {"$100000000", std::nullopt},
    {"$FFFFFFFFF", std::nullopt},
    {"0x000000000FFFFFFFF", -1},
    {"   $10", 16},
    {"0x0", 0},

    // Not integers.
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"$", std::nullopt},
    {"x", std::nullopt},
    {"0x", std::nullopt},
    {"42 ", std::nullopt},
    {"42\t", std::nullopt},
    {"42\x0c", std::nullopt},
    {"\t42", std::nullopt},
    {"- 5", std::nullopt},
    {"+ 5", std::nullopt},
    {"-$10", std::nullopt},
    {"+0x10", std::nullopt},
    {"-x10", std::nullopt},
    {"--5", std::nullopt},
    {"+-5", std::nullopt},
    {"1e3", std::nullopt},
    {"4 2", std::nullopt},
    {"12a", std::nullopt},
    {"  12a", std::nullopt},
    {"0x1G", std::nullopt},
    {"$ 1", std::nullopt},
    {"00x5", std::nullopt},
    {"1,000", std::nullopt},
    {"1.0", std::nullopt},
    {"\xEF\xBB\xBF"
     "1",
     std::nullopt},
    {"\xB2", std::nullopt},
    {std::string("4\0"
                 "2",
                 3),
     std::nullopt},
};

} // namespace keycheck_tests
