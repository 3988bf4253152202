// Calendar arithmetic: Julian dates against the standard values (Meeus,
// Astronomical Algorithms, ch. 7, and the Explanatory Supplement), the
// calendar of a year and its rules, the proleptic Gregorian day count
// against Unix day numbers, and the floored division and remainders.
#include "DayNumber.h"
#include "Lumak3Unit2.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>

namespace {

double JulianDay(int day, int month, int year)
{
    return JulianDate(0, 0, 0, day, month, year, 0, 0);
}

struct CalendarCase {
    const char* what;
    int year, month, day, hour, minute;
    double jd;
};

TEST(JulianDate, MatchesStandardValues)
{
    const CalendarCase cases[] = {
        { "J2000", 2000, 1, 1, 12, 0, 2451545.0 },
        { "2000 Jan 1.0", 2000, 1, 1, 0, 0, 2451544.5 },
        { "1999 Jan 1.0", 1999, 1, 1, 0, 0, 2451179.5 },
        { "1987 Jan 27.0", 1987, 1, 27, 0, 0, 2446822.5 },
        { "1988 Jun 19.5", 1988, 6, 19, 12, 0, 2447332.0 },
        { "1900 Jan 1.0", 1900, 1, 1, 0, 0, 2415020.5 },
        { "1600 Jan 1.0", 1600, 1, 1, 0, 0, 2305447.5 },
        { "1600 Dec 31.0", 1600, 12, 31, 0, 0, 2305812.5 },
        { "Gregorian 1582 Oct 15.0", 1582, 10, 15, 0, 0, 2299160.5 },
        { "Julian 1582 Oct 4.0", 1582, 10, 4, 0, 0, 2299159.5 },
        { "837 Apr 10.3", 837, 4, 10, 7, 12, 2026871.8 },
        { "-123 Dec 31.0", -123, 12, 31, 0, 0, 1676496.5 },
        { "-122 Jan 1.0", -122, 1, 1, 0, 0, 1676497.5 },
        { "-1000 Jul 12.5", -1000, 7, 12, 12, 0, 1356001.0 },
        { "-1000 Feb 29.0", -1000, 2, 29, 0, 0, 1355866.5 },
        { "-1001 Aug 17.9", -1001, 8, 17, 21, 36, 1355671.4 },
        { "-4712 Jan 1.0", -4712, 1, 1, 0, 0, -0.5 },
        { "-4712 Jan 1.5 (JD 0)", -4712, 1, 1, 12, 0, 0.0 },
    };
    for (const CalendarCase& c : cases) {
        const double jd = JulianDate(c.hour, c.minute, 0, c.day, c.month, c.year, 0, 0);
        if (c.hour == 0 && c.minute == 0)
            EXPECT_EQ(jd, c.jd) << c.what; // whole-day values are exact
        else
            EXPECT_NEAR(jd, c.jd, 1e-6) << c.what;
    }
}

TEST(JulianDate, ChoosesCalendarByUncorrectedCount)
{
    const double oct4 = JulianDay(4, 10, 1582);
    const double oct15 = JulianDay(15, 10, 1582);
    EXPECT_EQ(oct15 - oct4, 1.0);
    // 5 October as typed still counts as Julian: the day after 4 October.
    EXPECT_EQ(JulianDay(5, 10, 1582) - oct4, 1.0);
    // 6 October as typed is corrected and lands nine days before 15 October.
    EXPECT_EQ(oct15 - JulianDay(6, 10, 1582), 9.0);
}

TEST(JulianDate, ConsecutiveMidnightsAreOneDayApart)
{
    // Every day of years on both sides of year 0 and of 1582: Julian leap
    // rule before the reform, Gregorian after.
    for (int year : { -4713, -4712, -1, 0, 1, 1899, 1900, 2000, 2100 }) {
        const int mod4 = ((year % 4) + 4) % 4;
        const bool leap
            = year < 1582 ? mod4 == 0 : (mod4 == 0 && year % 100 != 0) || year % 400 == 0;
        const int days[] = { 31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
        double previous = JulianDay(31, 12, year - 1);
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= days[month - 1]; ++day) {
                const double jd = JulianDay(day, month, year);
                ASSERT_EQ(jd - std::floor(jd), 0.5) << year << '-' << month << '-' << day;
                ASSERT_EQ(jd - previous, 1.0) << year << '-' << month << '-' << day;
                previous = jd;
            }
        }
    }
}

// The years up to 1582 are the Julian calendar's, as JulianDate counts
// them: every fourth year a leap year, those that the Gregorian rule skips
// (1500, 1300, 1100, 900) and year 0 and the negative years included.
TEST(YearRules, LeapYearsOfEachCalendar)
{
    struct Case {
        int year;
        TCalendar calendar;
        int leap;
    } const cases[] = {
        { 1582, TCalendar::Julian, 0 },
        { 1581, TCalendar::Julian, 0 },
        { 1580, TCalendar::Julian, 1 },
        { 1500, TCalendar::Julian, 1 },
        { 1300, TCalendar::Julian, 1 },
        { 1100, TCalendar::Julian, 1 },
        { 900, TCalendar::Julian, 1 },
        { 0, TCalendar::Julian, 1 },
        { -1, TCalendar::Julian, 0 },
        { -100, TCalendar::Julian, 1 },
        { INT_MIN, TCalendar::Julian, 1 },
        { 1583, TCalendar::Gregorian, 0 },
        { 1584, TCalendar::Gregorian, 1 },
        { 1600, TCalendar::Gregorian, 1 },
        { 1700, TCalendar::Gregorian, 0 },
        { 1900, TCalendar::Gregorian, 0 },
        { 2000, TCalendar::Gregorian, 1 },
        { 2100, TCalendar::Gregorian, 0 },
        { INT_MAX, TCalendar::Gregorian, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(YearCalendar(c.year), c.calendar) << c.year;
        EXPECT_EQ(YearRules(c.year).Leap, c.leap) << c.year;
        // The leap day is JulianDate's too: 1 March lies 60 + leap days
        // after 1 January.
        EXPECT_EQ(JulianDay(1, 3, c.year) - JulianDay(1, 1, c.year), 59 + c.leap) << c.year;
    }
}

// The days the key calls Sundays are Sundays of the year's calendar, by the
// Julian day number counted apart: the first of them, day 1 to 7.
TEST(YearRules, SundayKeyGivesTheSundaysOfTheYearsCalendar)
{
    const auto check = [](std::int64_t year) {
        const int key = YearRules(static_cast<int>(year)).SundayKey;
        const std::int64_t january1 = TestDays::DayNumber(year < 1583, year, 1, 1);
        const std::int64_t first = FloorMod(1 - key, 7) + 1;
        ASSERT_TRUE(TestDays::IsSunday(january1 + first - 1)) << year;
    };
    // The count apart, against Meeus' Julian day numbers (Astronomical
    // Algorithms, ch. 7): 1 January 2000, a Saturday; the reform's two days;
    // JD 0.
    EXPECT_EQ(TestDays::DayNumber(false, 2000, 1, 1), 2451545);
    EXPECT_TRUE(TestDays::IsSunday(2451545 + 1));
    EXPECT_EQ(TestDays::DayNumber(true, 1582, 10, 4), 2299160);
    EXPECT_EQ(TestDays::DayNumber(false, 1582, 10, 15), 2299161);
    EXPECT_EQ(TestDays::DayNumber(true, -4712, 1, 1), 0);
    for (std::int64_t year = -10000; year <= 10000; ++year)
        check(year);
    for (std::int64_t year : { std::int64_t { INT_MIN }, std::int64_t { INT_MAX } })
        check(year);
}

TEST(JulianDate, AddsTimeOfDayLessZoneAndDaylightSaving)
{
    const double day = JulianDay(21, 3, 2024);
    // Near JD 2.46e6 a double resolves about 5e-10 days.
    EXPECT_NEAR(JulianDate(12, 30, 1, 21, 3, 2024, 0, 2) - day, 9.5 / 24, 1e-9);
    EXPECT_NEAR(JulianDate(0, 0, 0, 21, 3, 2024, 1800, -1) - day, 1.5 / 24, 1e-9);
}

TEST(PositiveMod, BringsRemainderIntoRange)
{
    struct Case {
        int a, b, r;
    } const cases[] = { { -1, 7, 6 }, { -8, 7, 6 }, { 1950, 400, 350 }, { -400, 400, 0 },
        { 0, 7, 0 }, { 13, 7, 6 }, { -7, 7, 0 }, { 2000, 100, 0 }, { INT_MIN, 7, 5 },
        { INT_MAX, 7, 1 }, { -1, 400, 399 } };
    for (const Case& c : cases)
        EXPECT_EQ(PositiveMod(c.a, c.b), c.r) << c.a << " mod " << c.b;
}

TEST(FloorDiv, RoundsDownWithRemainderOfDivisorsSign)
{
    struct Case {
        std::int64_t a, b, q, r;
    } const cases[] = { { 7, 2, 3, 1 }, { -7, 2, -4, 1 }, { 7, -2, -4, -1 }, { -7, -2, 3, -1 },
        { -8, 4, -2, 0 }, { 0, 5, 0, 0 }, { -1, 400, -1, 399 },
        { INT64_MIN, 7, -1317624576693539402, 6 } };
    for (const Case& c : cases) {
        EXPECT_EQ(FloorDiv(c.a, c.b), c.q) << c.a << " / " << c.b;
        EXPECT_EQ(FloorMod(c.a, c.b), c.r) << c.a << " mod " << c.b;
    }
}

struct CivilCase {
    std::int64_t year;
    int month, day;
    std::int64_t days; // from 1970-01-01 (Unix day number)
};

TEST(CivilDays, MatchUnixDayNumbers)
{
    const CivilCase cases[] = {
        { 1970, 1, 1, 0 },
        { 1969, 12, 31, -1 },
        { 2000, 1, 1, 10957 },
        { 2000, 3, 1, 11017 },
        { 2024, 2, 29, 19782 },
        { 1900, 1, 1, -25567 },
        { 1600, 1, 1, -135140 },
        { 1582, 10, 15, -141427 },
        { 1, 1, 1, -719162 },
        { 0, 1, 1, -719528 }, // year 0 is a leap year
        { 0, 3, 1, -719468 },
        { -4713, 11, 24, -2440588 }, // JD 0 falls at its noon
        { 9999, 12, 31, 2932896 },
    };
    for (const CivilCase& c : cases) {
        EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), c.days) << c.year << '-' << c.month;
        const TCivilDate date = CivilFromDays(c.days);
        EXPECT_EQ(date.Year, c.year) << c.days;
        EXPECT_EQ(date.Month, c.month) << c.days;
        EXPECT_EQ(date.Day, c.day) << c.days;
    }
}

TEST(CivilDays, CountEveryDayOnceAcrossEras)
{
    // Day by day through whole 400-year eras on both sides of year 0 and
    // at the far ends of the 32-bit years, with the month lengths and the
    // leap rule written out here.
    for (std::int64_t first : { std::int64_t { -801 }, std::int64_t { 1599 },
             std::int64_t { INT32_MIN }, std::int64_t { INT32_MAX } - 401 }) {
        std::int64_t expected = DaysFromCivil(first, 1, 1);
        for (std::int64_t year = first; year <= first + 401; ++year) {
            const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
            const int lengths[] = { 31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
            for (int month = 1; month <= 12; ++month)
                for (int day = 1; day <= lengths[month - 1]; ++day, ++expected) {
                    ASSERT_EQ(DaysFromCivil(year, month, day), expected)
                        << year << '-' << month << '-' << day;
                    const TCivilDate date = CivilFromDays(expected);
                    ASSERT_TRUE(date.Year == year && date.Month == month && date.Day == day)
                        << expected;
                }
        }
    }
}

TEST(CivilDays, DayPastMonthEndCountsOn)
{
    EXPECT_EQ(DaysFromCivil(2024, 1, 32), DaysFromCivil(2024, 2, 1));
    EXPECT_EQ(DaysFromCivil(2023, 1, 1 + 365 + 121), DaysFromCivil(2024, 5, 1));
    EXPECT_EQ(DaysFromCivil(2024, 3, 0), DaysFromCivil(2024, 2, 29));
}

struct JulianCase {
    const char* what;
    double jd; // at 0 h
    std::int64_t year;
    int month, day; // in the Julian calendar
};

TEST(JulianCalendar, MatchesStandardJulianDayNumbers)
{
    // Meeus, Astronomical Algorithms, ch. 7, and the reform's dates: the
    // day after 4 October 1582 (Julian) is 15 October (Gregorian), itself
    // 5 October Julian; 1 January 2000 Gregorian is 19 December 1999.
    const JulianCase cases[] = {
        { "reform's last Julian day", 2299159.5, 1582, 10, 4 },
        { "Gregorian 1582 Oct 15", 2299160.5, 1582, 10, 5 },
        { "Gregorian 2000 Jan 1", 2451544.5, 1999, 12, 19 },
        { "Gregorian 1970 Jan 1", 2440587.5, 1969, 12, 19 },
        { "Julian leap day 1900 (Gregorian Mar 13)", 2415091.5, 1900, 2, 29 },
        { "333 Jan 27", 1842712.5, 333, 1, 27 },
        { "837 Apr 10", 2026871.5, 837, 4, 10 },
        { "1 Jan 1", 1721423.5, 1, 1, 1 },
        { "-123 Dec 31", 1676496.5, -123, 12, 31 },
        { "-122 Jan 1", 1676497.5, -122, 1, 1 },
        { "-584 May 28", 1507899.5, -584, 5, 28 },
        { "-1000 Feb 29", 1355866.5, -1000, 2, 29 },
        { "-1000 Jul 12", 1356000.5, -1000, 7, 12 },
        { "JD 0's day", -0.5, -4712, 1, 1 },
    };
    for (const JulianCase& c : cases) {
        const auto days = static_cast<std::int64_t>(c.jd - 2440587.5);
        const TCivilDate date = JulianCalendarDate(days);
        EXPECT_EQ(date.Year, c.year) << c.what;
        EXPECT_EQ(date.Month, c.month) << c.what;
        EXPECT_EQ(date.Day, c.day) << c.what;
        EXPECT_EQ(DaysFromJulian(c.year, c.month, c.day), days) << c.what;
        const TCivilDate same = CalendarDate(TCalendar::Julian, days);
        EXPECT_TRUE(same.Year == date.Year && same.Month == date.Month && same.Day == date.Day);
    }
    const TCivilDate gregorian = CalendarDate(TCalendar::Gregorian, 10957);
    EXPECT_TRUE(gregorian.Year == 2000 && gregorian.Month == 1 && gregorian.Day == 1);
}

TEST(JulianCalendar, CountsEveryDayOnceAcrossCycles)
{
    // Day by day through years on both sides of year 0 and of the reform,
    // every fourth year a leap year, written out here.
    for (std::int64_t first :
        { std::int64_t { -9 }, std::int64_t { 995 }, std::int64_t { 1579 } }) {
        std::int64_t expected = DaysFromJulian(first, 1, 1);
        for (std::int64_t year = first; year <= first + 9; ++year) {
            const bool leap = ((year % 4) + 4) % 4 == 0;
            const int lengths[] = { 31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
            for (int month = 1; month <= 12; ++month)
                for (int day = 1; day <= lengths[month - 1]; ++day, ++expected) {
                    ASSERT_EQ(DaysFromJulian(year, month, day), expected)
                        << year << '-' << month << '-' << day;
                    const TCivilDate date = JulianCalendarDate(expected);
                    ASSERT_TRUE(date.Year == year && date.Month == month && date.Day == day)
                        << expected;
                }
        }
    }
}

} // namespace
