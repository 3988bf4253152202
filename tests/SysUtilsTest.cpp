// Run-time helpers: trimming and the number conversions.
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(Trim, RemovesBlanksControlAndInvisibleCharactersAtBothEnds)
{
    struct Case {
        std::string_view in, out;
    } const cases[] = { { "  2008  ", "2008" }, { "\t2008\r\n", "2008" }, { "", "" },
        { " \x01 ", "" }, { "19 50", "19 50" }, { "x", "x" },
        // Unicode's spaces and the characters that show nothing.
        { "\u200F2008", "2008" }, // right-to-left mark
        { "\uFEFF2008\u200B", "2008" }, // byte-order mark, zero-width space
        { "\u00A02008\u3000", "2008" }, // no-break and ideographic spaces
        { "\u2003 \u202F2008\u2028", "2008" }, // em space, narrow no-break, line separator
        { "\u00AD\u2066\U000E00412008\u2069", "2008" }, // soft hyphen, isolates, a tag
        { "\xC2\x85"
          "2008",
            "2008" }, // NEL, a C1 control
        { "\x7F"
          "2008\x7F",
            "2008" }, // DEL
        { "\x1B\x7F\xC2\x9F"
          "2008\x07",
            "2008" }, // ESC, DEL, APC, BEL
        { "20\u200F08", "20\u200F08" }, // only at the ends
        { "\u00E92008", "\u00E92008" }, // a letter stays
        { "\u20AC", "\u20AC" }, // so does a sign beside the spaces
        { "\xE2\x80", "\xE2\x80" }, // a cut sequence stays as it is
        { "\xC0\xA0", "\xC0\xA0" }, // and so does an overlong space
        { "\u200F", "" } };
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
        // As many leading zeros as the strict reading takes.
        { "0000000000002000", 2000 },
        { "000000000002147483647", INT_MAX },
        { "-000000000000000000002147483648", INT_MIN },
        { "000000000002147483648", 0 },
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

TEST(TryStrToInt, TakesWholeNumbersWithinThirtyTwoBitsAlone)
{
    struct Case {
        std::string_view text;
        bool ok;
        std::int32_t value; // when ok
    } const cases[] = {
        { "2008", true, 2008 },
        { "+5", true, 5 },
        { "-0", true, 0 },
        { "0007", true, 7 },
        { "2147483647", true, INT_MAX },
        { "-2147483648", true, INT_MIN },
        { "2147483648", false, 0 },
        { "-2147483649", false, 0 },
        // Any number of leading zeros, as the window reads them.
        { "0000000000002000", true, 2000 },
        { "000000000002147483647", true, INT_MAX },
        { "-000000000000000000002147483648", true, INT_MIN },
        { "+00000000000000000000", true, 0 },
        { "000000000002147483648", false, 0 },
        { "00000000010000000000", false, 0 }, // eleven digits past the zeros
        { "12345678901", false, 0 },
        { "", false, 0 },
        { "-", false, 0 },
        { "+-1", false, 0 },
        { "12abc", false, 0 },
        { " 5", false, 0 },
        { "5 ", false, 0 },
        { "1e3", false, 0 },
    };
    for (const Case& c : cases) {
        std::int32_t value = 12345;
        EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : 12345) << '"' << c.text << '"';
    }
}

// Outside text in a message: as it is between its quotes, valid UTF-8
// beyond ASCII too; in $'...' with escapes where it holds a control
// character, a byte that is not UTF-8 or its quote mark, whatever the
// terminal would do with them.
TEST(Quoted, EscapesControlCharactersAndBytesThatAreNotUtf8)
{
    struct Case {
        std::string_view text;
        char quote;
        std::string_view quoted;
    } const cases[] = {
        { "LUMAK3.REZ", '"', "\"LUMAK3.REZ\"" },
        { "", '"', "\"\"" },
        { "/tmp/Jahrb\xc3\xbc"
          "cher/x.rez",
            '"',
            "\"/tmp/Jahrb\xc3\xbc"
            "cher/x.rez\"" },
        { "\u65e5\u672c.rez", '"', "\"\u65e5\u672c.rez\"" },
        { "C:\\Users\\ann's\\x.rez", '"', "\"C:\\Users\\ann's\\x.rez\"" },
        { "extra", '\'', "'extra'" },
        { "a b\u00A0c", '\'', "'a b\u00A0c'" },
        // Control characters.
        { "a\nb.rez", '"', "$'a\\nb.rez'" },
        { "\tx\r", '"', "$'\\tx\\r'" },
        { "\x1B[31mred\x1B[0m", '"', "$'\\x1B[31mred\\x1B[0m'" },
        { std::string_view("a\0b", 3), '"', "$'a\\x00b'" },
        { "\x07\x7F\x1F", '"', "$'\\x07\\x7F\\x1F'" },
        { "\xC2\x9B"
          "2J",
            '"', "$'\\xC2\\x9B2J'" }, // CSI, a C1 control
        { "\xC2\xA0", '"', "\"\xC2\xA0\"" }, // no-break space: past the C1 controls
        // Bytes that are not UTF-8.
        { "caf\xE9", '"', "$'caf\\xE9'" },
        { "\xFF\xFE", '"', "$'\\xFF\\xFE'" },
        { "\xE2\x80", '"', "$'\\xE2\\x80'" }, // a cut sequence
        { "\xC0\xAF", '"', "$'\\xC0\\xAF'" }, // an overlong slash
        { "\xED\xA0\x80", '"', "$'\\xED\\xA0\\x80'" }, // a surrogate
        { "\xF4\x90\x80\x80", '"', "$'\\xF4\\x90\\x80\\x80'" }, // past U+10FFFF
        // Within $'...', backslashes and single quotes are escaped too.
        { "C:\\a\n", '"', "$'C:\\\\a\\n'" },
        { "it's\n", '\'', "$'it\\'s\\n'" },
        // The quote mark itself.
        { "don't", '\'', "$'don\\'t'" },
        { "say \"x\"", '"', "$'say \"x\"'" },
        // Beyond ASCII beside an escape stays as it is.
        { "Jahrb\xc3\xbc"
          "cher\n",
            '"',
            "$'Jahrb\xc3\xbc"
            "cher\\n'" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Quoted(c.text, c.quote), c.quoted) << '"' << c.text << '"';
}

TEST(SizeText, BytesInTheUnitThatReadsNaturally)
{
    struct Case {
        std::uint64_t bytes;
        TRounding rounding;
        std::string_view text;
    } const cases[] = {
        { 0, TRounding::Up, "0 B" },
        { 999, TRounding::Down, "999 B" },
        { 1000, TRounding::Up, "1.00 kB" },
        { 3117, TRounding::Up, "3.12 kB" },
        { 3117, TRounding::Down, "3.11 kB" },
        { 3100, TRounding::Up, "3.10 kB" },
        { 120345, TRounding::Up, "121 kB" },
        { 100352, TRounding::Down, "100 kB" },
        { 999999, TRounding::Up, "1.00 MB" },
        { 999999, TRounding::Down, "999 kB" },
        { 2000000000, TRounding::Down, "2.00 GB" },
        { 128774280523, TRounding::Up, "129 GB" },
        { 18446744073709551615u, TRounding::Down, "18446744073 GB" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SizeText(c.bytes, c.rounding), c.text) << c.bytes;
}

TEST(IntToText, PlainDecimalAtEveryLengthOfDigits)
{
    struct Case {
        std::int64_t value;
        std::string_view text;
    } const cases[] = { { 0, "0" }, { 7, "7" }, { 9, "9" }, { 10, "10" }, { 99, "99" },
        { 100, "100" }, { 1950, "1950" }, { -1, "-1" }, { -44, "-44" }, { -100, "-100" },
        { INT32_MIN, "-2147483648" }, { 999999999999999999, "999999999999999999" },
        { 1000000000000000000, "1000000000000000000" }, { INT64_MIN, "-9223372036854775808" },
        { INT64_MAX, "9223372036854775807" } };
    for (const Case& c : cases) {
        char text[IntTextMax];
        EXPECT_EQ(std::string_view(text, IntToText(c.value, text)), c.text);
    }
    // Around every power of ten, and a spread of others, against the C++
    // library's text.
    std::vector<std::int64_t> values;
    for (std::int64_t power = 1;; power *= 10) {
        for (std::int64_t v : { power - 1, power, power + 1 })
            values.insert(values.end(), { v, -v });
        if (power > INT64_MAX / 10)
            break;
    }
    std::uint64_t seed = 88172645463325252u;
    for (int i = 0; i < 10000; ++i) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        values.push_back(static_cast<std::int64_t>(seed >> (i % 64)));
    }
    for (std::int64_t v : values) {
        char text[IntTextMax];
        ASSERT_EQ(std::string_view(text, IntToText(v, text)), std::to_string(v));
    }
}

TEST(FormatThousands, GroupsOfThree)
{
    struct Case {
        std::int64_t value;
        std::string_view text;
    } const cases[]
        = { { 0, "0" }, { 999, "999" }, { 1000, "1,000" }, { -1000, "-1,000" }, { -100, "-100" },
              { 4294967296, "4,294,967,296" }, { INT64_MIN, "-9,223,372,036,854,775,808" } };
    for (const Case& c : cases)
        EXPECT_EQ(FormatThousands(c.value), c.text);
}

// What a terminal shows is what was last written over the line: each case
// gives the line before, the line written, and the bytes.
TEST(StatusLineBytes, ErasesOrPadsWhatTheEarlierLineLeft)
{
    struct Case {
        std::string_view line;
        std::size_t earlier;
        bool escape;
        std::string_view bytes;
    } const cases[] = {
        { "8 of 10", 0, true, "\r8 of 10\033[K" },
        { "", 7, true, "\r\033[K" },
        // Without the escape: blanks over the rest of a longer earlier line,
        // none over a shorter one, and a clear that leaves the cursor at the
        // line's start.
        { "9 of 10", 12, false, "\r9 of 10     " },
        { "10 of 10", 7, false, "\r10 of 10" },
        { "", 8, false, "\r        \r" },
        { "", 0, false, "\r\r" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusLineBytes(c.line, c.earlier, c.escape), c.bytes)
            << "\"" << c.line << "\" over " << c.earlier << (c.escape ? " with" : " without")
            << " the escape";
}

// On a terminal 10 columns wide a line keeps to 9 of them, so that it never
// wraps onto a line of its own; the next one pads over what was shown.
TEST(StatusLineBytes, KeepsToTheTerminalsWidth)
{
    struct Case {
        std::string_view line;
        std::size_t earlier;
        bool escape;
        std::size_t width;
        std::string_view bytes;
        std::size_t shown;
    } const cases[] = {
        { "8 of 10 years", 0, true, 10, "\r8 of 10 y\033[K", 9 },
        { "8 of 10 years", 0, false, 10, "\r8 of 10 y", 9 },
        { "9 of 10", 9, false, 10, "\r9 of 10  ", 7 },
        { "123456789", 0, true, 10, "\r123456789\033[K", 9 },
        { "1234567890", 0, true, 10, "\r123456789\033[K", 9 },
        { "8 of 10 years", 0, true, 0, "\r8 of 10 years\033[K", 13 }, // width not known
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusLineBytes(c.line, c.earlier, c.escape, c.width), c.bytes) << c.line;
        EXPECT_EQ(StatusLineShown(c.line, c.width), c.shown) << c.line;
    }
}

} // namespace
