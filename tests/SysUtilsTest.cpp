// Run-time helpers: trimming and the lenient number conversion.
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <climits>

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

TEST(IntToStr, PlainDecimal)
{
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(1950), "1950");
    EXPECT_EQ(IntToStr(-44), "-44");
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
}

} // namespace
