// The tables' layouts: the least size a table can take, which the room
// check uses, and the bounds that every table written keeps within.
#include "TableLayout.h"
#include "ScratchDir.h"
#include "TableCells.h"
#include "TableRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace {

TEST(TableLayout, LeastSizeCountsTheShortestRows)
{
    const std::unique_ptr<TTableLayout> layout = NewTableLayout(TTableKind::Easter);
    // The fixture's two rows end in "March" and "April", two letters longer
    // than the shortest month name.
    const auto fixture
        = static_cast<std::uint64_t>(ReadFile(LUMAK3_FIXTURES "/LUMAK3-2024-2025.REZ").size());
    EXPECT_EQ(layout->Size({ 2024, 2025 }).Least, fixture - 2 * 2);
    // -12 .. 12: years of 3, 2, 1 and 2 characters (3, 9, 10 and 3 of them),
    // 43 characters in all, 20 more for each row, and the 206-byte header.
    EXPECT_EQ(layout->Size({ -12, 12 }).Least, 43 + 25 * 20 + 206u);
    // The whole 32-bit range: 2^32 rows of 20 bytes and the 206-byte
    // header, the year's digits (0 to 9 one each, 10 to 99 two, ..., and the
    // 2,147,483,648 ten-digit years twice over with the negatives) and
    // 2^31 minus signs; summed by a separate program.
    EXPECT_EQ(layout->Size({ INT32_MIN, INT32_MAX }).Least, 128774280523u);
    // At the most each month's name is as long as "September", 6 letters
    // more than "May".
    EXPECT_EQ(layout->Size({ INT32_MIN, INT32_MAX }).Most, 128774280523u + 6 * (1ull << 32));
}

// Tables written whole, of both kinds, near 1900 and where a far year's
// Easter falls in any month: within their bounds, the header first, and no
// row longer than the layout allows.
TEST(TableLayout, TablesWrittenKeepWithinTheirBounds)
{
    const TScratchDir scratch;
    const TYearRange ranges[]
        = { { 1950, 2050 }, { -12, 12 }, { 1000000, 1003000 }, { -2000003000, -2000000000 },
              { INT32_MAX - 100, INT32_MAX }, { 1570, 1600 }, { 9990, 10010 }, { -10010, -9990 } };
    for (const auto& [kind, format] : { std::pair { TTableKind::Easter, TTableFormat::Text },
             std::pair { TTableKind::Compare, TTableFormat::Text },
             std::pair { TTableKind::Easter, TTableFormat::Csv },
             std::pair { TTableKind::Compare, TTableFormat::Csv } }) {
        const std::unique_ptr<TTableLayout> layout = NewTableLayout(kind, format);
        TTableOutput output;
        output.Kind = kind;
        output.Format = format;
        for (const TYearRange& years : ranges) {
            SCOPED_TRACE(std::to_string(years.First) + " .. " + std::to_string(years.Last)
                + (kind == TTableKind::Compare ? ", compare" : "")
                + (format == TTableFormat::Csv ? ", CSV" : ""));
            EasterTableRun(years, nullptr, output);
            const std::string table = ReadFile(ResultFileName);
            const TSizeBounds bounds = layout->Size(years);
            EXPECT_LE(bounds.Least, table.size());
            EXPECT_GE(bounds.Most, table.size());
            // The ordinary table as CSV has but one size.
            if (kind == TTableKind::Easter && format == TTableFormat::Csv) {
                EXPECT_EQ(bounds.Least, table.size());
            }
            ASSERT_EQ(table.substr(0, layout->Header().size()), layout->Header());
            for (std::size_t row = layout->Header().size(), end = 0; row < table.size();
                 row = end + 2) {
                end = table.find("\r\n", row);
                ASSERT_NE(end, std::string::npos);
                ASSERT_LE(end + 2 - row, layout->RowMax()) << table.substr(row, end - row);
            }
        }
    }
}

// A row is written within the RowMax bytes it is given, whatever the
// year's length and calendar: nothing past them changes (the sanitizer
// build would see a write past a buffer of exactly that size, too).
TEST(TableLayout, RowsStayWithinTheirRoom)
{
    constexpr std::size_t Guard = 32;
    const std::int32_t years[] = { INT32_MIN, -10000, -1, 0, 5, 999, 1582, 1583, 2019, 2559, 3000,
        3001, 9999, 10000, INT32_MAX };
    for (const TTableKind kind : { TTableKind::Easter, TTableKind::Compare })
        for (const TTableFormat format : { TTableFormat::Text, TTableFormat::Csv }) {
            const std::unique_ptr<TTableLayout> layout = NewTableLayout(kind, format);
            for (const std::int32_t year : years) {
                SCOPED_TRACE(std::to_string(year) + (kind == TTableKind::Compare ? ", compare" : "")
                    + (format == TTableFormat::Csv ? ", CSV" : ""));
                const auto exact = std::make_unique<char[]>(layout->RowMax());
                const std::size_t size = layout->Row(year, exact.get());
                ASSERT_LE(size, layout->RowMax());
                EXPECT_EQ(std::string(exact.get() + size - 2, 2), "\r\n");
                std::string room(layout->RowMax() + Guard, '\x7f');
                EXPECT_EQ(layout->Row(year, room.data()), size);
                EXPECT_EQ(room.substr(layout->RowMax()), std::string(Guard, '\x7f'));
                EXPECT_EQ(room.substr(0, size), std::string(exact.get(), size));
            }
        }
}

// A chunk of the compare table that holds any of the sky's years (500 ..
// 3000), whose rows are dear, is short, so that a run of a few centuries
// goes on every core and a stop is seen within milliseconds; elsewhere a
// chunk is long, so that handing it out costs little, up to the most the
// run makes room for.
TEST(TableLayout, CompareChunksAreShortAmongTheSkysYears)
{
    for (const TTableFormat format : { TTableFormat::Text, TTableFormat::Csv }) {
        const std::unique_ptr<TTableLayout> layout = NewTableLayout(TTableKind::Compare, format);
        for (const std::int32_t first :
            { INT32_MIN, -100000, 0, 400, 499, 500, 1950, 2999, 3000, 3001, 100000 }) {
            const std::int64_t rows = layout->RowsPerChunk(first);
            const std::int64_t last = first + rows - 1;
            EXPECT_GE(rows, 1) << first;
            EXPECT_LE(rows, layout->MostRowsPerChunk()) << first;
            if (last >= 500 && first <= 3000) {
                EXPECT_LE(rows, 64) << first;
            } else { // long, or up to the sky's first year
                EXPECT_TRUE(rows >= 1024 || last == 499) << first << ": " << rows;
            }
        }
    }
}

TEST(UTMinuteText, RoundsToTheNearestMinuteInTheRowsCalendar)
{
    struct Case {
        double jd;
        TCalendar calendar;
        const char* text;
    } const cases[] = {
        { 2451545.0, TCalendar::Gregorian, "2000-01-01T12:00Z" },
        { 2451545.0, TCalendar::Julian, "1999-12-19T12:00Z" },
        { 2299160.5, TCalendar::Gregorian, "1582-10-15T00:00Z" },
        { 2299160.5, TCalendar::Julian, "1582-10-05T00:00Z" },
        // 29 s past 12:00 stays, 31 s goes on; 23:59:40 is the next day.
        { 2451545.0 + 29.0 / 86400, TCalendar::Gregorian, "2000-01-01T12:00Z" },
        { 2451545.0 + 31.0 / 86400, TCalendar::Gregorian, "2000-01-01T12:01Z" },
        { 2451544.5 - 20.0 / 86400, TCalendar::Gregorian, "2000-01-01T00:00Z" },
        { 2086308.0, TCalendar::Julian, "1000-01-01T12:00Z" },
        { 2816788.0, TCalendar::Gregorian, "3000-01-01T12:00Z" },
    };
    for (const Case& c : cases) {
        char text[TIsoYear::Most + 13];
        EXPECT_EQ(std::string(text, UTMinuteText(c.jd, c.calendar, text)), c.text) << c.jd;
    }
}

// A year as every CSV field and instant writes it, ISO 8601's way: four
// digits at the least, a minus sign before the years before 0 and a plus
// sign before those past 9999.
TEST(IsoYear, FourDigitsAtTheLeastAndASignOutside0To9999)
{
    const std::pair<std::int64_t, const char*> cases[] = { { 0, "0000" }, { 7, "0007" },
        { 999, "0999" }, { 2024, "2024" }, { 9999, "9999" }, { 10000, "+10000" }, { -1, "-0001" },
        { -10000, "-10000" }, { INT32_MAX, "+2147483647" }, { INT32_MIN, "-2147483648" } };
    for (const auto& [year, text] : cases) {
        const TIsoYear iso(year);
        char out[TIsoYear::Most];
        EXPECT_EQ(std::string(out, iso.CopyTo(out)), text) << year;
    }
}

} // namespace
