// The table run: the file it writes, its inputs and its bounds, each in a
// fresh working directory.
#include "TableRun.h"
#include "ScratchDir.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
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

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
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

// Whole files: a run's file, over whatever was there before, is the
// fixture byte for byte.  LUMAK3-1950-2050.REZ is tests/golden_table.py
// 1950 100, the method computed apart by the plain hourly scan in Python's
// doubles; LUMAK3-2024-2025.REZ was checked by hand against the worked dates.
TEST_F(TableRun, WholeFileOverAnyEarlierFileIsTheFixture)
{
    const std::string golden = ReadFile(LUMAK3_FIXTURES "/LUMAK3-1950-2050.REZ");
    const std::string short2024 = ReadFile(LUMAK3_FIXTURES "/LUMAK3-2024-2025.REZ");
    const struct {
        const char* name;
        const char* start;
        const char* count;
        std::string earlier; // the file before the run; none when empty
        const std::string& fixture;
    } cases[] = {
        { "defaults, no earlier file", "1950", "100", "", golden },
        { "two years, no earlier file", "2024", "1", "", short2024 },
        { "a second run over the first", "2024", "1", golden, short2024 },
        { "over a shorter file", "1950", "100", "x\r\n", golden },
        { "over a far longer file, nothing of it left", "2024", "1", std::string(1 << 20, 'x'),
            short2024 },
    };
    for (const auto& c : cases) {
        fs::remove(ResultFileName);
        if (!c.earlier.empty())
            WriteFile(ResultFileName, c.earlier);
        EasterTableRun(ReadYears(c.start, c.count));
        EXPECT_EQ(ReadFile(ResultFileName), c.fixture) << c.name;
        EXPECT_EQ(Entries(), std::vector<std::string> { ResultFileName }) << c.name;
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
        EasterTableRun(ReadYears(c.start, c.count));
        EXPECT_EQ(Years(Rows()), c.years) << '"' << c.start << "\", \"" << c.count << '"';
    }
    EasterTableRun(ReadYears(" 2008\t", "0"));
    EXPECT_EQ(Rows(), std::vector<std::string> { "      2008      23 March" });
}

TEST_F(TableRun, YearInsideRunEqualsYearAlone)
{
    EasterTableRun({ 1950, 2050 });
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 101u);
    EXPECT_EQ(rows[58], "      2008      23 March");
    for (int i = 0; i < 101; ++i) {
        EasterTableRun({ 1950 + i, 1950 + i });
        ASSERT_EQ(Rows(), std::vector<std::string> { rows[static_cast<std::size_t>(i)] });
    }
}

TEST_F(TableRun, SameBytesAsWithTheEquinoxForEveryYear)
{
    // Across the first and the last years that need the equinox, through
    // the present, and far from 1900.
    auto table = [](std::int32_t first, std::int32_t last, bool every) {
        EasterTableRun({ first, last }, nullptr, {}, TRunOptions { every });
        return ReadFile(ResultFileName);
    };
    for (const auto& [first, last] : { std::pair { -22300, -22100 }, std::pair { 1500, 2500 },
             std::pair { 3200, 3400 }, std::pair { 1000000, 1000100 } }) {
        const std::string run = table(first, last, false);
        EXPECT_EQ(run, table(first, last, true)) << first;
        EXPECT_GT(run.size(), 200u);
    }
}

// The compare table of 1950 to 2050 against the fixture made apart by
// tests/golden_table.py --compare 1950 100 (the sky's dates by another
// ephemeris, the churches' by other methods than the program's); at 1583
// the Gregorian column begins, and before it the dates are the Julian
// calendar's, the Orthodox column's the Julian computus from 326 (326:
// 3 April, 1582: 15 April); before 500 the sky has no date.
TEST_F(TableRun, CompareTableIsTheFixture)
{
    TTableOutput compare;
    compare.Kind = TTableKind::Compare;
    EasterTableRun({ 1950, 2050 }, nullptr, compare);
    EXPECT_EQ(ReadFile(ResultFileName), ReadFile(LUMAK3_FIXTURES "/LUMAK3-COMPARE-1950-2050.REZ"));
    EasterTableRun({ 1582, 1583 }, nullptr, compare);
    const std::vector<std::string> lines = Lines(ReadFile(ResultFileName));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(
        lines[7], "       1582    8 April       15 April        -             15 April      SO");
    EXPECT_EQ(lines[8], "       1583   10 April       10 April       10 April       10 April");
    EasterTableRun({ 325, 326 }, nullptr, compare);
    const std::vector<std::string> nicaea = Lines(ReadFile(ResultFileName));
    ASSERT_EQ(nicaea.size(), 9u);
    EXPECT_EQ(nicaea[7], "        325   18 April        -              -              -");
    EXPECT_EQ(nicaea[8], "        326    3 April        -              -              3 April");
    // Each row is at least as long as the compare table's smallest.
    EasterTableRun({ 1000000, 1000100 }, nullptr, compare);
    EXPECT_GE(ReadFile(ResultFileName).size(),
        NewTableLayout(TTableKind::Compare)->Size({ 1000000, 1000100 }).Least);
    // A year before 500, with no date but the method's, is a row of the
    // smallest: 61 characters and CR LF, after the 292 bytes of the header.
    EasterTableRun({ 100, 100 }, nullptr, compare);
    EXPECT_EQ(ReadFile(ResultFileName).size(), 292u + 63);
    EXPECT_EQ(NewTableLayout(TTableKind::Compare)->Size({ 100, 100 }).Least, 292u + 63);
}

// The ordinary table as CSV against the fixture made apart by
// tests/golden_table.py --csv 1950 100.
TEST_F(TableRun, CsvTableIsTheFixture)
{
    TTableOutput csv;
    csv.Format = TTableFormat::Csv;
    EasterTableRun({ 1950, 2050 }, nullptr, csv);
    EXPECT_EQ(ReadFile(ResultFileName), ReadFile(LUMAK3_FIXTURES "/LUMAK3-1950-2050.CSV"));
}

TEST_F(TableRun, StopsAtTopOfIntegerRange)
{
    EasterTableRun(ReadYears("2147483646", "2147483647"));
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].substr(0, 16), "      2147483646");
    EXPECT_EQ(rows[1].substr(0, 16), "      2147483647");

    EasterTableRun(ReadYears("-2147483648", "-1"));
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0].substr(0, 17), "      -2147483648");
}

// The refusal of a table that fits in no way says what would fit: for a
// table of at least 10.0 MB, where the file goes 5.34 MB free (or 4.00 MB),
// an earlier table of 5.40 MB, and 8.00 MB free in /tmp (or to be had in
// memory), according to the way and the room it leaves.
TEST(TableTooLarge, SaysWhatWouldFit)
{
    constexpr std::uint64_t needed = 10'000'000, here = 5'340'000, earlier = 5'400'000;
    constexpr std::uint64_t elsewhere = 8'000'000, unlimited = ~std::uint64_t { 0 };
    const auto room = [&](auto change) {
        TRoom r { here, unlimited };
        r.FreeHere = here;
        change(r);
        return r;
    };
    const auto inPlace = [&](std::uint64_t free, std::uint64_t there, std::uint64_t kept) {
        return room([=](TRoom& r) {
            r.FreeSpace = std::min(there - std::min(there, kept), free + kept);
            r.FreeHere = free;
            r.Earlier = kept;
            r.InPlace = true;
            r.Elsewhere = "/tmp";
            r.FreeElsewhere = there;
        });
    };
    const std::string where = " where /d/LUMAK3.REZ goes";
    const struct {
        const char* what;
        TRoom room;
        std::string why;
    } cases[] = {
        { "a new file beside it", room([](TRoom&) {}), "only 5.34 MB is free" + where },
        { "the file-size limit", room([](TRoom& r) { r.SizeLimit = 1000; }),
            "the file-size limit allows only 1.00 kB" },
        { "in place, the file's own file system short", inPlace(4'000'000, 1'000'000'000, earlier),
            "only 4.00 MB is free" + where
                + " and 5.40 MB would come free from the earlier table it overwrites" },
        { "in place, the place elsewhere short", inPlace(6'000'000, elsewhere, earlier),
            "written in place, it and a copy of the earlier table need 15.4 MB elsewhere, but "
            "only 8.00 MB is free in /tmp" },
        { "in place, both short", inPlace(4'000'000, elsewhere, earlier),
            "only 4.00 MB is free" + where
                + " and 5.40 MB would come free from the earlier table it overwrites; and "
                  "written in place, it and a copy of the earlier table need 15.4 MB "
                  "elsewhere, but only 8.00 MB is free in /tmp" },
        { "in place, no earlier table, the place elsewhere short", inPlace(here * 2, elsewhere, 0),
            "written in place, it needs 10.0 MB elsewhere, but only 8.00 MB is free in /tmp" },
        { "in place, staged on the same file system", room([&](TRoom& r) {
             r.FreeHere = 15'000'000;
             r.Earlier = earlier;
             r.InPlace = true;
             r.StagedHere = true;
             r.FreeSpace = 7'500'000;
         }),
            "staged on the same file system to be written in place, it needs 20.0 MB" + where
                + ", and only 15.0 MB is free there" },
        { "by rename, over the earlier table it would fit, but memory takes too little",
            room([&](TRoom& r) {
                r.Earlier = earlier;
                r.Elsewhere = "memory";
                r.FreeElsewhere = elsewhere;
            }),
            "only 5.34 MB is free" + where
                + "; written in place over the earlier table's 5.40 MB, it would fit there, but "
                  "it and a copy of the earlier table would need 15.4 MB elsewhere, and at most "
                  "8.00 MB may be taken in memory" },
        { "by rename, not even over the earlier table", room([&](TRoom& r) {
             r.Earlier = 1'000'000;
             r.Elsewhere = "memory";
             r.FreeElsewhere = elsewhere;
         }),
            "only 5.34 MB is free" + where },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TableTooLargeMessage(2000, needed, c.room, "/d/LUMAK3.REZ"),
            "The table of 2,000 years needs at least 10.0 MB, but " + c.why
                + ". Nothing was written.");
    }
}

} // namespace
