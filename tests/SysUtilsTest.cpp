// Run-time helpers: trimming and the number conversions.
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string_view>

namespace {

TEST(Trim, RemovesBlanksAndControlCharactersAtBothEnds)
{
    struct Case {
        std::string_view in, out;
    } const cases[] = { { "  2008  ", "2008" }, { "\t2008\r\n", "2008" }, { "", "" },
        { " \x01 ", "" }, { "19 50", "19 50" }, { "x", "x" } };
    for (const Case& c : cases)
        EXPECT_EQ(Trim(c.in), c.out) << '"' << c.in << '"';
}

TEST(ValInt, ConvertsLeniently)
{
    struct Case {
        std::string_view text;
        std::int32_t value;
    } const cases[] = {
        { "2008", 2008 },
        { "+5", 5 },
        { "-12", -12 },
        { "00012", 12 },
        { "", 0 },
        { "abc", 0 },
        { "-", 0 },
        { "+", 0 },
        { " 5", 0 }, // trimming is the caller's
        { "12abc", 12 },
        { "1 2", 1 },
        { "2147483647", INT_MAX },
        { "-2147483648", INT_MIN },
        { "2147483648", 0 },
        { "-2147483649", 0 },
        { "99999999999", 0 },
        { "99999999999999999999999", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(IntToText, PlainDecimal)
{
    struct Case {
        std::int64_t value;
        std::string_view text;
    } const cases[] = { { 0, "0" }, { 1950, "1950" }, { -44, "-44" },
        { INT64_MIN, "-9223372036854775808" }, { INT64_MAX, "9223372036854775807" } };
    for (const Case& c : cases) {
        char text[IntTextMax];
        EXPECT_EQ(std::string_view(text, IntToText(c.value, text)), c.text);
    }
}

TEST(FormatThousands, GroupsOfThree)
{
    struct Case {
        std::int64_t value;
        std::string_view text;
    } const cases[] = { { 0, "0" }, { 999, "999" }, { 1000, "1,000" }, { -1000, "-1,000" },
        { -100, "-100" }, { 4294967296, "4,294,967,296" },
        { INT64_MIN, "-9,223,372,036,854,775,808" } };
    for (const Case& c : cases)
        EXPECT_EQ(FormatThousands(c.value), c.text);
}

} // namespace
