// The table run: the file it writes, its inputs and its bounds, each in a
// fresh working directory.
#include "Equinox.h"
#include "Lumak3Unit1.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The lines of a CR LF text, each checked to end in CR LF.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t eol = text.find("\r\n", pos);
        if (eol == std::string::npos) {
            ADD_FAILURE() << "last line without CR LF: " << text.substr(pos);
            break;
        }
        lines.push_back(text.substr(pos, eol - pos));
        pos = eol + 2;
    }
    return lines;
}

class TableRun : public testing::Test {
protected:
    std::vector<std::string> Rows()
    {
        std::vector<std::string> lines = Lines(ReadFile(ResultFileName));
        EXPECT_GE(lines.size(), 7u);
        lines.erase(lines.begin(), lines.begin() + std::min<std::size_t>(7, lines.size()));
        return lines;
    }

    TScratchDir scratch;
    const fs::path& dir = scratch.Path();
};

TEST_F(TableRun, WritesTheFileByteForByte)
{
    EasterTableRun("2024", "1");
    EXPECT_EQ(ReadFile(ResultFileName), ReadFile(LUMAK3_FIXTURES "/LUMAK3-2024-2025.REZ"));
}

TEST_F(TableRun, DefaultsGive108LinesInColumns)
{
    EasterTableRun("1950", "100");
    const std::vector<std::string> lines = Lines(ReadFile(ResultFileName));
    ASSERT_EQ(lines.size(), 108u);
    EXPECT_EQ(lines[5], "      Year        Easter");
    EXPECT_EQ(lines[6], "      ==================");
    EXPECT_EQ(lines[7], "      1950       2 April");
    EXPECT_EQ(lines.back().substr(0, 10), "      2050");
    for (std::size_t i = 7; i < lines.size(); ++i) {
        const std::string& row = lines[i];
        ASSERT_EQ(row.size(), 24u) << row;
        EXPECT_EQ(row.substr(6, 4), std::to_string(1950 + i - 7));
        EXPECT_TRUE(row.substr(19) == "March" || row.substr(19) == "April") << row;
        EXPECT_NE(row.back(), ' ');
    }
}

// The year column of rows.
std::vector<int> Years(const std::vector<std::string>& rows)
{
    std::vector<int> years;
    for (const std::string& row : rows)
        years.push_back(std::stoi(row.substr(6, row.find(' ', 6) - 6)));
    return years;
}

TEST_F(TableRun, ReadsTrimmedAndLenientInputs)
{
    struct Case {
        const char* start;
        const char* count;
        std::vector<int> years;
    } const cases[] = {
        { "  2008 \t", "0", { 2008 } },
        { "2024", "-5", { 2024 } },
        { "2024", "", { 2024 } },
        { "2024", " 1x", { 2024, 2025 } },
        { "", "0", { 0 } },
        { "abc", "2", { 0, 1, 2 } },
        { "99999999999", "0", { 0 } },
        { "-1", "+1", { -1, 0 } },
        { "\r\n1950\r\n", "-2147483648", { 1950 } },
    };
    for (const Case& c : cases) {
        EasterTableRun(c.start, c.count);
        EXPECT_EQ(Years(Rows()), c.years) << '"' << c.start << "\", \"" << c.count << '"';
    }
    EasterTableRun(" 2008\t", "0");
    EXPECT_EQ(Rows(), std::vector<std::string> { "      2008      23 March" });
}

TEST_F(TableRun, DefaultRunIsTheGoldenTable)
{
    // The fixture is tests/golden_table.py 1950 100: the method computed
    // apart, by the plain hourly scan, in Python's doubles.
    EasterTableRun("1950", "100");
    EXPECT_EQ(ReadFile(ResultFileName), ReadFile(LUMAK3_FIXTURES "/LUMAK3-1950-2050.REZ"));
}

TEST_F(TableRun, YearInsideRunEqualsYearAlone)
{
    EasterTableRun("1950", "100");
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 101u);
    EXPECT_EQ(rows[58], "      2008      23 March");
    for (int i = 0; i < 101; ++i) {
        EasterTableRun(std::to_string(1950 + i), "0");
        ASSERT_EQ(Rows(), std::vector<std::string> { rows[static_cast<std::size_t>(i)] });
    }
}

TEST_F(TableRun, FastSearchWritesTheSameBytesAsPlainScan)
{
    // Across the lower edge of the fast range, through the present, and across its upper edge.
    auto table = [](const char* start, const char* count, TEquinoxMethod method) {
        EasterTableRun(start, count, nullptr, {}, TRunOptions { method });
        return ReadFile(ResultFileName);
    };
    const std::string belowFast = std::to_string(FastSearchFirstYear - 10);
    const std::string belowTop = std::to_string(FastSearchLastYear - 10);
    for (const auto& [start, count] : { std::pair { belowFast.c_str(), "20" },
             std::pair { "1500", "1000" }, std::pair { belowTop.c_str(), "20" } }) {
        const std::string fast = table(start, count, TEquinoxMethod::Fast);
        EXPECT_EQ(fast, table(start, count, TEquinoxMethod::Plain)) << start;
        EXPECT_GT(fast.size(), 200u);
    }
}

TEST_F(TableRun, StopsAtTopOfIntegerRange)
{
    EasterTableRun("2147483646", "2147483647");
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].substr(0, 16), "      2147483646");
    EXPECT_EQ(rows[1].substr(0, 16), "      2147483647");

    EasterTableRun("-2147483648", "-1");
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0].substr(0, 17), "      -2147483648");
}

TEST_F(TableRun, SecondRunReplacesFirst)
{
    EasterTableRun("1950", "100");
    EasterTableRun("2024", "1");
    EXPECT_EQ(ReadFile(ResultFileName), ReadFile(LUMAK3_FIXTURES "/LUMAK3-2024-2025.REZ"));
}

} // namespace
