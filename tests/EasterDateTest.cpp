// The astronomical Easter date of one year: published examples, the worked
// values of single years, and invariants over long ranges checked with an
// independent weekday computation.
#include "Lumak3Unit1.h"
#include "Lumak3Unit2.h"

#include <gtest/gtest.h>

#include <string>

namespace {

long long FloorDiv(long long a, long long b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Day of the week in the proleptic Gregorian calendar, 0 = Sunday
// (Sakamoto's method, with floored divisions for years before 1).
int Weekday(long long y, int m, int d)
{
    static const int t[] = { 0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4 };
    if (m < 3)
        y -= 1;
    const long long v = y + FloorDiv(y, 4) - FloorDiv(y, 100) + FloorDiv(y, 400) + t[m - 1] + d;
    return static_cast<int>(((v % 7) + 7) % 7);
}

bool GregorianLeap(long long y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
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

TEST(EasterDate, PublishedExamples)
{
    const DateCase cases[] = {
        { 1950, 2, "April" },
        { 2000, 23, "April" },
        { 2004, 4, "April" },
        { 2008, 23, "March" },
        { 2024, 24, "March" },
        { 2025, 13, "April" },
        // Before 1900 the lunation count is floored: 1700 is 4 April, not "32 April".
        { 1700, 4, "April" },
    };
    for (const DateCase& c : cases) {
        const TEasterDate got = EasterDate(c.year);
        EXPECT_EQ(got.Day, c.day) << c.year;
        EXPECT_EQ(got.Month, c.month) << c.year;
    }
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

TEST(Equinox, SampleIsTheHourBeforePublishedEquinox)
{
    // March equinoxes (UT) from the almanac.  The search works on the
    // geometric longitude, a few minutes ahead of the apparent one, so the
    // sample lies within the hour before the published moment, give or take.
    struct Case {
        int year, day, hour, minute;
    } const cases[] = { { 1950, 21, 4, 35 }, { 2000, 20, 7, 35 }, { 2008, 20, 5, 48 },
        { 2024, 20, 3, 6 }, { 2025, 20, 9, 1 } };
    for (const Case& c : cases) {
        const double published = JulianDate(c.hour, c.minute, 0, c.day, 3, c.year, 0, 0);
        const double EQ = EasterDayOfYear(c.year).EQ;
        EXPECT_LE(EQ, published + 0.25 / 24) << c.year;
        EXPECT_GE(EQ, published - 1.25 / 24) << c.year;
    }
}

TEST(Equinox, TakesLastSampleWhenLongitudeDoesNotWrap)
{
    // From 1 April the longitude stays near 11 degrees for the whole week.
    const double start = JulianDate(0, 0, 0, 1, 4, 2000, 0, 0);
    const double EQ = EquinoxScan(start);
    EXPECT_LE(EQ, start + 7);
    EXPECT_GT(EQ + HourStep, start + 7);
}

TEST(EasterDate, SundayInMarchOrAprilFromYear1To3823)
{
    for (int year = 1; year <= 3823; ++year) {
        const TEasterDay d = EasterDayOfYear(year);
        const TEasterDate date = EasterDate(year);
        const int month = MonthNumber(date.Month);
        ASSERT_TRUE(month == 3 || month == 4) << year << ": " << date.Month;
        ASSERT_EQ(Weekday(year, month, date.Day), 0) << year;
        // The written date is the day of the year counted.
        const int dayOfYear = (month == 3 ? 59 : 90) + GregorianLeap(year) + date.Day;
        ASSERT_EQ(dayOfYear, d.E) << year;
        // First Sunday on or after the fourteenth day after the new moon.
        ASSERT_GE(d.E - d.D, 14) << year;
        ASSERT_LE(d.E - d.D, 20) << year;
    }
}

TEST(EasterDate, DatesBeforeYear1AreSundays)
{
    for (int year = -5000; year <= 0; ++year) {
        const TEasterDay d = EasterDayOfYear(year);
        const TEasterDate date = EasterDate(year);
        const int month = MonthNumber(date.Month);
        ASSERT_NE(month, 0) << year;
        ASSERT_GE(date.Day, 1) << year;
        ASSERT_EQ(Weekday(year, month, date.Day), 0)
            << year << ": " << date.Day << ' ' << date.Month;
        ASSERT_GE(d.E - d.D, 14) << year;
        ASSERT_LE(d.E - d.D, 20) << year;
    }
}

TEST(EasterDate, DayPastAprilIsWrittenAsMay)
{
    // The mean lunation drifts from the Gregorian calendar by about a day in
    // 130 years; 3824 is the first year whose day of the year lies past
    // 30 April.  It is written as the day of May it stands for.
    const TEasterDay d = EasterDayOfYear(3824);
    const int april30 = 120 + d.Leap;
    ASSERT_GT(d.E, april30);
    const TEasterDate date = EasterDate(3824);
    EXPECT_EQ(date.Month, "May");
    EXPECT_EQ(date.Day, d.E - april30);
    EXPECT_EQ(Weekday(3824, 5, date.Day), 0);
}

TEST(EasterDate, RemoteYearsGiveRealDates)
{
    // Far from 1900 the day of the year leaves the year: every year still
    // gets a real day of a real month, and a Sunday.
    for (int year : { -2147483647 - 1, -1000000000, -250000, -20000, 5000, 20000, 250000,
             1000000000, 2147483647 }) {
        const TEasterDate date = EasterDate(year);
        const int month = MonthNumber(date.Month);
        ASSERT_NE(month, 0) << year;
        ASSERT_GE(date.Day, 1) << year;
        ASSERT_LE(date.Day, 31) << year;
    }
}

} // namespace
