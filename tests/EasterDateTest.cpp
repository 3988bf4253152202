// The astronomical Easter date of one year: the method's worked examples,
// the worked values of single years, and invariants over long ranges checked
// with an independent weekday computation and calendar.
#include "ChurchEaster.h"
#include "DayNumber.h"
#include "Equinox.h"
#include "Lumak3Unit1.h"
#include "Lumak3Unit2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

// Rounded-down quotient, written here again so that the checks stand apart
// from the code under test.
std::int64_t Div(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Day of the week in the proleptic Gregorian calendar, 0 = Sunday
// (Sakamoto's method, with floored divisions for years before 1).
int Weekday(std::int64_t y, int m, int d)
{
    static const int t[] = { 0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4 };
    if (m < 3)
        y -= 1;
    const std::int64_t v = y + Div(y, 4) - Div(y, 100) + Div(y, 400) + t[m - 1] + d;
    return static_cast<int>(((v % 7) + 7) % 7);
}

int MonthNumber(std::string_view name)
{
    static const char* names[] = { "January", "February", "March", "April", "May", "June", "July",
        "August", "September", "October", "November", "December" };
    for (int i = 0; i < 12; ++i)
        if (name == names[i])
            return i + 1;
    return 0;
}

struct DateCase {
    int year;
    int day;
    const char* month;
};

TEST(EasterDate, WorkedExamples)
{
    // The values the method's own worked examples give; no published table
    // of these astronomical dates is known to us to cite.  They differ from
    // the church's dates (1950: 9 April, 2004: 11 April, 2024: 31 March,
    // 2025: 20 April), and tests/golden_table.py, the method computed apart
    // in Python, gives the same.
    const DateCase cases[] = {
        { 1950, 2, "April" },
        { 2000, 23, "April" },
        { 2004, 4, "April" },
        { 2008, 23, "March" },
        { 2024, 24, "March" },
        { 2025, 13, "April" },
    };
    for (const DateCase& c : cases) {
        const TEasterDate got = EasterDate(c.year);
        EXPECT_EQ(got.Day, c.day) << c.year;
        EXPECT_EQ(got.Month, c.month) << c.year;
    }
}

TEST(EasterDate, Year1700FollowsTheFirstNewMoonAfterFebruary)
{
    // Not a published value, but the one the rule gives once the lunation
    // count is rounded down before 1900: truncated, the count lands a
    // lunation late and the day "32 April" follows.  The new moon is the
    // first after February that does not give way to the equinox, and
    // 4 April is a Sunday 14 to 20 days after it.
    const TEasterDay d = EasterDayOfYear(1700);
    const double march1 = JulianDate(0, 0, 0, 1, 3, 1700, 0, 0);
    EXPECT_GE(d.NM, march1);
    EXPECT_GE(d.NM + 14, d.EQ);
    EXPECT_LT(d.NM - 29.53058868, d.EQ - 14); // the lunation before gave way
    const TEasterDate date = EasterDate(1700);
    EXPECT_EQ(date.Day, 4);
    EXPECT_EQ(date.Month, "April");
    EXPECT_EQ(Weekday(1700, 4, 4), 0);
}

TEST(EasterDate, WorkedYears)
{
    // 1950: new moon on day 77 (18 March), day 91 a Saturday, Easter day 92.
    const TEasterDay y1950 = EasterDayOfYear(1950);
    EXPECT_EQ(y1950.D, 77);
    EXPECT_EQ(Weekday(1950, 4, 1), 6);
    EXPECT_EQ(y1950.E, 92);

    // 2004: day D + 14 = 95 is itself a Sunday, and is Easter.
    const TEasterDay y2004 = EasterDayOfYear(2004);
    EXPECT_EQ(y2004.D, 81);
    EXPECT_EQ(y2004.E, 95);
    EXPECT_EQ(Weekday(2004, 4, 4), 0);

    // 2008: the full moon lies less than a day after the equinox sample, so
    // the new moon stands and Easter is 23 March.
    const TEasterDay y2008 = EasterDayOfYear(2008);
    EXPECT_GT(y2008.NM + 14 - y2008.EQ, 0.0);
    EXPECT_LT(y2008.NM + 14 - y2008.EQ, 1.0);
    EXPECT_EQ(y2008.Leap, 1);
    EXPECT_EQ(y2008.E, 83);
}

// The years around the reform, and Julian leap years that the Gregorian
// rule skips, as tests/golden_table.py computes the method apart (the
// Julian calendar up to 1582): each a Sunday of its calendar.
TEST(EasterDate, YearsAroundTheReformAndJulianLeapYears)
{
    struct TCase {
        int year, leap, day;
        const char* month;
    } const cases[] = {
        { 900, 1, 20, "April" },
        { 1100, 1, 1, "April" },
        { 1300, 1, 10, "April" },
        { 1500, 1, 19, "April" },
        { 1581, 0, 23, "April" },
        { 1582, 0, 8, "April" },
        { 1583, 0, 10, "April" },
        { 1600, 1, 2, "April" },
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(EasterDayOfYear(c.year).Leap, c.leap) << c.year;
        const TEasterDate date = EasterDate(c.year);
        EXPECT_EQ(date.Day, c.day) << c.year;
        EXPECT_EQ(date.Month, c.month) << c.year;
        EXPECT_TRUE(TestDays::IsSunday(
            TestDays::DayNumber(c.year < 1583, c.year, MonthNumber(date.Month), date.Day)))
            << c.year;
    }
}

// Over a range of years: the written date is the one that day E stands for
// in the year's own calendar (the Julian up to 1582, the Gregorian from
// 1583), counted on past the year's end where E lies there, and a Sunday of
// that calendar, 14 to 20 days after the new moon's day; both counted apart
// by the Julian day number, the weekday as that number modulo 7.
void ExpectSundaysInTheirCalendar(std::int64_t first, std::int64_t last)
{
    for (std::int64_t y = first; y <= last; ++y) {
        const auto year = static_cast<int>(y);
        const bool julian = y < 1583;
        const TEasterDay d = EasterDayOfYear(year);
        const TCivilDate date = DateOfEasterDay(year, d);
        const TEasterDate written = EasterDate(year);
        ASSERT_EQ(written.Day, date.Day) << year;
        ASSERT_EQ(MonthNumber(written.Month), date.Month) << year << ": " << written.Month;
        const std::int64_t day = TestDays::DayNumber(julian, date.Year, date.Month, date.Day);
        ASSERT_EQ(day - TestDays::DayNumber(julian, y, 1, 1) + 1, d.E) << year;
        ASSERT_TRUE(TestDays::IsSunday(day)) << year;
        ASSERT_GE(d.E - d.D, 14) << year;
        ASSERT_LE(d.E - d.D, 20) << year;
    }
}

TEST(EasterDate, SundaysInTheirCalendarFromMinus10000To10000)
{
    ExpectSundaysInTheirCalendar(-10000, 10000);
}

TEST(EasterDate, MarchOrAprilFromMinus24403To3823)
{
    // The mean lunation year (365.249 days) keeps to the Julian calendar's
    // within a day in a thousand years, and drifts from the Gregorian by a
    // day in some 150: from -24403 to 3823 every date lies in March or
    // April of its year, and at both ends the next year's does not.
    for (std::int64_t y = -24403; y <= 3823; ++y) {
        const auto year = static_cast<int>(y);
        const TCivilDate date = DateOfEasterDay(year, EasterDayOfYearInRun(year));
        ASSERT_TRUE(date.Year == year && (date.Month == 3 || date.Month == 4)) << year;
    }
    for (const int year : { -24404, 3824 }) {
        const int month = DateOfEasterDay(year, EasterDayOfYearInRun(year)).Month;
        EXPECT_TRUE(month != 3 && month != 4) << year;
    }
}

TEST(EasterDate, DayPastAprilIsWrittenAsMay)
{
    // The mean lunation drifts from the Gregorian calendar by about a day in
    // 150 years; 3824 is the first year whose Easter lies past 30 April.
    const TEasterDate date = EasterDate(3824);
    EXPECT_EQ(date.Day, 2);
    EXPECT_EQ(date.Month, "May");
    EXPECT_EQ(Weekday(3824, 5, 2), 0);
}

TEST(EasterDate, RemoteYearsGiveRealDates)
{
    // Far from 1900 the day of the year leaves the year, by up to some 45,000
    // years at the ends of the range: the date is still the real one, counted
    // on in the year's calendar, a Sunday.
    for (int year : { -2147483647 - 1, -1000000000, -250000, -20000, 5000, 20000, 250000,
             1000000000, 2147483647 })
        ExpectSundaysInTheirCalendar(year, year);
}

// A run's days against each year computed alone with its equinox: the same
// new moon and Easter day.  The run looks for the equinox only where the
// full moon falls inside the equinox window, which happens in the millennia
// around 1900 and never far from it.
TEST(EasterDayOfYearInRun, SameDaysAsWithTheEquinoxSearchingOnlyWhereItDecides)
{
    struct TCase {
        std::int64_t first, last;
        bool searches; // some year of the range needs the equinox
    };
    const TCase cases[] = {
        { 1583, 3000, true },
        { -3000, -2000, true },
        { -23000, -22000, true }, // the earliest years that need it
        { 3000, 3500, true }, // and the latest
        { 169500, 170500, false },
        { 1000000, 1002000, false },
        { INT32_MIN, INT32_MIN + 1000, false },
        { INT32_MAX - 1000, INT32_MAX, false },
    };
    for (const TCase& c : cases) {
        int searched = 0;
        for (std::int64_t y = c.first; y <= c.last; ++y) {
            const auto year = static_cast<int>(y);
            const TEasterDay run = EasterDayOfYearInRun(year);
            const TEasterDay alone = EasterDayOfYear(year);
            ASSERT_EQ(run.NM, alone.NM) << year;
            ASSERT_EQ(run.D, alone.D) << year;
            ASSERT_EQ(run.E, alone.E) << year;
            if (!std::isnan(run.EQ)) {
                ASSERT_EQ(run.EQ, alone.EQ) << year;
                ++searched;
            }
        }
        EXPECT_EQ(searched > 0, c.searches) << c.first << ": " << searched << " searched";
    }
}

// The churches' Easter against published dates: Western (Gregorian
// computus, from 1583) and Orthodox (Julian computus, from 326: up to 1582
// its Julian date, which the Western churches kept too, from 1583 its
// Gregorian date).
TEST(ChurchEaster, PublishedDates)
{
    struct TCase {
        int year;
        int westernMonth, westernDay; // 0 0: not defined
        int orthodoxMonth, orthodoxDay; // 0 0: not defined, or not checked
    } const cases[] = {
        { 1066, 0, 0, 4, 16 }, { 1100, 0, 0, 4, 1 }, { 1492, 0, 0, 4, 22 }, // Julian
        { 1582, 0, 0, 4, 15 }, // the last Julian Easter of the Western churches
        { 1583, 4, 10, 0, 0 }, // the first year of the Gregorian computus
        { 1818, 3, 22, 0, 0 }, // the earliest Western date
        { 1954, 4, 18, 0, 0 }, { 2010, 4, 4, 4, 4 }, { 2011, 4, 24, 4, 24 }, { 2014, 4, 20, 4, 20 },
        { 2017, 4, 16, 4, 16 }, { 2021, 4, 4, 5, 2 }, { 2023, 4, 9, 4, 16 }, { 2024, 3, 31, 5, 5 },
        { 2025, 4, 20, 4, 20 }, { 2038, 4, 25, 0, 0 }, // the latest Western date
        { 2285, 3, 22, 0, 0 }, // the earliest again
    };
    for (const TCase& c : cases) {
        const std::optional<TCivilDate> western = GregorianEaster(c.year);
        const std::optional<TCivilDate> orthodox = OrthodoxEaster(c.year);
        ASSERT_EQ(western.has_value(), c.westernMonth != 0) << c.year;
        ASSERT_TRUE(orthodox.has_value()) << c.year;
        if (western) {
            EXPECT_EQ(western->Year, c.year);
            EXPECT_EQ(western->Month, c.westernMonth) << c.year;
            EXPECT_EQ(western->Day, c.westernDay) << c.year;
        }
        if (c.orthodoxMonth != 0) {
            EXPECT_EQ(orthodox->Year, c.year);
            EXPECT_EQ(orthodox->Month, c.orthodoxMonth) << c.year;
            EXPECT_EQ(orthodox->Day, c.orthodoxDay) << c.year;
        }
    }
    EXPECT_FALSE(GregorianEaster(1582).has_value());
    EXPECT_FALSE(GregorianEaster(-2147483647 - 1).has_value());
    EXPECT_TRUE(OrthodoxEaster(326).has_value());
    EXPECT_FALSE(OrthodoxEaster(325).has_value());
    EXPECT_FALSE(OrthodoxEaster(-2147483647 - 1).has_value());
}

// Over the years of the computus, both are Sundays, the Western from 22
// March to 25 April, the Orthodox (Julian 22 March to 25 April) so in the
// Julian calendar up to 1582, and 10 to 13 days later in the Gregorian
// calendar from 1583 to 2099.
TEST(ChurchEaster, SundaysInTheirSeasons)
{
    for (int year = FirstJulianEasterYear; year <= 1582; ++year) {
        const TCivilDate o = *OrthodoxEaster(year);
        ASSERT_TRUE(TestDays::IsSunday(TestDays::DayNumber(true, o.Year, o.Month, o.Day))) << year;
        const int marchDay = o.Month == 3 ? o.Day : 31 + o.Day;
        ASSERT_TRUE(
            o.Year == year && o.Month >= 3 && o.Month <= 4 && marchDay >= 22 && marchDay <= 56)
            << year;
    }
    for (int year = 1583; year <= 100000; ++year) {
        const TCivilDate w = *GregorianEaster(year);
        ASSERT_EQ(Weekday(w.Year, w.Month, w.Day), 0) << year;
        const int westernMarchDay = w.Month == 3 ? w.Day : 31 + w.Day;
        ASSERT_TRUE(w.Month >= 3 && w.Month <= 4 && westernMarchDay >= 22 && westernMarchDay <= 56)
            << year;
        const TCivilDate o = *OrthodoxEaster(year);
        ASSERT_EQ(Weekday(o.Year, o.Month, o.Day), 0) << year;
        if (year < 2100) {
            const int orthodoxMarchDay = o.Month == 3 ? o.Day
                : o.Month == 4                        ? 31 + o.Day
                                                      : 61 + o.Day;
            const int shift = year < 1700 ? 10 : year < 1800 ? 11 : year < 1900 ? 12 : 13;
            ASSERT_GE(orthodoxMarchDay, 22 + shift) << year;
            ASSERT_LE(orthodoxMarchDay, 56 + shift) << year;
        }
    }
}

} // namespace
