// The sky's Easter: the consultation's table for 2001-2025, published
// equinoxes and full moons, Espenak and Meeus' ΔT and the Canon's
// uncertainty against their tables, the years served, and the certainty
// flag worked out again here from the returned instants, with an own
// weekday and an own rule for the Sunday.
#include "Sky.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

constexpr double JulianDate1970 = 2440587.5;

// Weekday of a day count from 1970-01-01 by the Julian day number: JDN
// mod 7 is 0 on a Monday, so 6 is a Sunday.
bool IsSunday(std::int64_t days)
{
    const std::int64_t jdn = days + 2440588;
    return ((jdn % 7) + 7) % 7 == 6;
}

// The Sunday after the day a moment (days from 1970-01-01, fractional)
// falls on, walked day by day.
std::int64_t SundayAfter(double moment)
{
    auto day = static_cast<std::int64_t>(std::floor(moment)) + 1;
    while (!IsSunday(day))
        ++day;
    return day;
}

// Jerusalem's local mean time less UT, days: 2 h 20 min 55.1 s.
constexpr double JerusalemDays = (2 * 3600 + 20 * 60 + 55.1) / 86400;

TEST(SkyEaster, GivesTheConsultationsTable2001To2025)
{
    // The table of the 1997 consultation (Aleppo), the dates an ephemeris
    // gives, Gregorian.  2019 tells: the full moon came some four hours
    // after the equinox, so the sky's Easter was 24 March where the
    // churches' was 21 April.
    struct Case {
        int year, month, day;
    } const cases[] = {
        { 2001, 4, 15 },
        { 2002, 3, 31 },
        { 2003, 4, 20 },
        { 2004, 4, 11 },
        { 2005, 3, 27 },
        { 2006, 4, 16 },
        { 2007, 4, 8 },
        { 2008, 3, 23 },
        { 2009, 4, 12 },
        { 2010, 4, 4 },
        { 2011, 4, 24 },
        { 2012, 4, 8 },
        { 2013, 3, 31 },
        { 2014, 4, 20 },
        { 2015, 4, 5 },
        { 2016, 3, 27 },
        { 2017, 4, 16 },
        { 2018, 4, 1 },
        { 2019, 3, 24 },
        { 2020, 4, 12 },
        { 2021, 4, 4 },
        { 2022, 4, 17 },
        { 2023, 4, 9 },
        { 2024, 3, 31 },
        { 2025, 4, 20 },
    };
    for (const Case& c : cases) {
        const std::optional<TSkyEaster> sky = SkyEaster(c.year);
        ASSERT_TRUE(sky) << c.year;
        const TCivilDate date = YearCalendarDate(c.year, sky->Sunday);
        EXPECT_EQ(date.Year, c.year);
        EXPECT_EQ(date.Month, c.month) << c.year;
        EXPECT_EQ(date.Day, c.day) << c.year;
        EXPECT_TRUE(sky->Certain) << c.year;
    }
}

TEST(SkyEaster, FindsPublishedEquinoxesAndFullMoonsWithinTwoMinutes)
{
    // The almanacs' instants, UT.
    struct Case {
        const char* what;
        int year, month, day, hour, minute;
        bool equinox;
    } const cases[] = {
        { "March equinox 2019", 2019, 3, 20, 21, 58, true },
        { "March equinox 2024", 2024, 3, 20, 3, 6, true },
        { "full moon 2019", 2019, 3, 21, 1, 43, false },
        { "full moon 2024", 2024, 3, 25, 7, 0, false },
    };
    for (const Case& c : cases) {
        const std::optional<TSkyEaster> sky = SkyEaster(c.year);
        ASSERT_TRUE(sky);
        const double got = c.equinox ? sky->EquinoxUT : sky->FullMoonUT;
        const double published = JulianDate(c.hour, c.minute, 0, c.day, c.month, c.year, 0, 0);
        EXPECT_NEAR((got - published) * 1440, 0, 2) << c.what;
    }
}

TEST(SkyEaster, ServesTheYearsWhoseErrorsAreStated)
{
    for (int year : { INT_MIN, FirstSkyYear - 1, LastSkyYear + 1, INT_MAX })
        EXPECT_FALSE(SkyEaster(year)) << year;
    for (int year : { FirstSkyYear, LastSkyYear })
        EXPECT_TRUE(SkyEaster(year)) << year;
    EXPECT_EQ(FirstSkyYear, 500);
    EXPECT_EQ(LastSkyYear, 3000);
}

TEST(SkyEaster, EveryYearHasASundayAfterAFullMoonAfterTheEquinox)
{
    // Over every year served: the equinox in March of the row's calendar
    // (Julian before 1583), the full moon after it within a month, and the
    // Sunday the first one after the full moon's day in Jerusalem.
    for (int year = FirstSkyYear; year <= LastSkyYear; ++year) {
        const std::optional<TSkyEaster> sky = SkyEaster(year);
        ASSERT_TRUE(sky) << year;
        const auto equinoxDay
            = static_cast<std::int64_t>(std::floor(sky->EquinoxUT - JulianDate1970));
        const TCivilDate equinox = YearCalendarDate(year, equinoxDay);
        ASSERT_EQ(equinox.Year, year);
        ASSERT_EQ(equinox.Month, 3) << year;
        ASSERT_GE(equinox.Day, 10) << year;
        ASSERT_LE(equinox.Day, 22) << year;
        const double afterEquinox = sky->FullMoonUT - sky->EquinoxUT;
        ASSERT_GT(afterEquinox, 0) << year;
        ASSERT_LT(afterEquinox, 29.9) << year;
        ASSERT_EQ(sky->Sunday, SundayAfter(sky->FullMoonUT + JerusalemDays - JulianDate1970))
            << year;
        const TCivilDate sunday = YearCalendarDate(year, sky->Sunday);
        ASSERT_TRUE(sunday.Month == 3 || sunday.Month == 4) << year;
    }
}

TEST(SkyEaster, IsUncertainExactlyWhereTheUncertaintyCouldMoveTheSunday)
{
    // From the returned instants and the stated uncertainty: the Sunday
    // after the full moon moved by the uncertainty either way, and the
    // full moon's lead on the equinox against the series' errors (ΔT moves
    // both instants alike).
    int undecided = 0, byTheSunday = 0;
    for (int year = FirstSkyYear; year <= LastSkyYear; ++year) {
        const TSkyEaster sky = *SkyEaster(year);
        const TSkyUncertainty u = SkyUncertainty(year);
        const double local = sky.FullMoonUT + JerusalemDays - JulianDate1970;
        const double moved = (u.DeltaT + u.FullMoon) / 86400;
        const bool sundayMoves = SundayAfter(local - moved) != SundayAfter(local + moved);
        const bool orderMoves = (sky.FullMoonUT - sky.EquinoxUT) * 86400 < u.Equinox + u.FullMoon;
        EXPECT_EQ(sky.Certain, !sundayMoves && !orderMoves) << year;
        undecided += !sky.Certain;
        byTheSunday += sundayMoves;
    }
    // Some years do fall so close; not many.
    EXPECT_GT(byTheSunday, 0);
    EXPECT_LT(undecided, 40);

    // Two of them, where ΔT's 2 sigma reaches across the midnight that
    // begins a Sunday in Jerusalem: in 2214 the full moon comes some two
    // minutes after it (2 sigma: the polynomial's 477 s less today's ΔT
    // carried on, 184 s, plus 2 x 10.2 s x 1.89², some 6 minutes), in 2559
    // some minutes before it (1729 s less 982 s, plus 2 x 10.2 s x 5.34²,
    // some 22 minutes).
    struct Near {
        int year;
        double withinMinutes, twoSigmaMinutes;
    } const nears[] = { { 2214, 3, 6 }, { 2559, 5, 22 } };
    for (const Near& n : nears) {
        const TSkyEaster sky = *SkyEaster(n.year);
        const double local = sky.FullMoonUT + JerusalemDays - JulianDate1970;
        const auto day = static_cast<std::int64_t>(std::floor(local));
        const double since = local - std::floor(local);
        // The Sunday's midnight is the day's start or its end.
        EXPECT_TRUE(IsSunday(day) || IsSunday(day + 1)) << n.year;
        EXPECT_LT((IsSunday(day) ? since : 1 - since) * 1440, n.withinMinutes) << n.year;
        EXPECT_GT(SkyUncertainty(n.year).DeltaT, n.twoSigmaMinutes * 60) << n.year;
        EXPECT_FALSE(sky.Certain) << n.year;
    }
}

TEST(SkyEaster, GivesTheSameFromManyThreads)
{
    std::vector<TSkyEaster> alone;
    for (int year = 1900; year < 2100; ++year)
        alone.push_back(*SkyEaster(year));
    std::vector<std::vector<TSkyEaster>> each(4);
    std::vector<std::thread> threads;
    for (auto& results : each)
        threads.emplace_back([&results] {
            for (int year = 1900; year < 2100; ++year)
                results.push_back(*SkyEaster(year));
        });
    for (std::thread& t : threads)
        t.join();
    for (const auto& results : each)
        for (std::size_t i = 0; i < alone.size(); ++i) {
            ASSERT_EQ(results[i].Sunday, alone[i].Sunday);
            ASSERT_EQ(results[i].FullMoonUT, alone[i].FullMoonUT);
            ASSERT_EQ(results[i].EquinoxUT, alone[i].EquinoxUT);
        }
}

TEST(DeltaT, FollowsTheTabulatedValuesInEverySegment)
{
    // Tabulated ΔT (for the lunar acceleration -26"/cy² the polynomials
    // assume), seconds, at least one inside each of Espenak and Meeus'
    // segments, each within the table's rounding plus the fit: Morrison and
    // Stephenson 2004, Table 1 (the Canon's Table 1, "M&S"); the Canon's
    // table of 1955-2005 ("Canon"); the Astronomical Almanac's historical
    // ΔT, 1 January ("AA").
    struct Case {
        double year, deltaT, within;
    } const cases[] = {
        // Before -500, M&S's parabola; their table gives it to 100 s.
        { -1000, 25400, 50 },
        // -500 .. 500: the Canon's fit holds Table 1 within 4 s, but at
        // -500 it took 17203.7 s for 17190 s, to meet the parabola.
        { -500, 17190, 14 },
        { -400, 15530, 4 },
        { -200, 12790, 4 },
        { 0, 10580, 4 },
        { 200, 8640, 4 },
        { 400, 6700, 4 },
        // 500 .. 1600: the fit leaves 4.3 s (800) of Table 1's 10 s steps.
        { 500, 5710, 5 },
        { 600, 4740, 5 },
        { 700, 3810, 5 },
        { 800, 2960, 5 },
        { 900, 2200, 5 },
        { 1000, 1570, 5 },
        { 1100, 1090, 5 },
        { 1200, 740, 5 },
        { 1300, 490, 5 },
        { 1400, 320, 5 },
        { 1500, 200, 5 },
        // 1600 .. 1700: M&S's 120 s; AA to the second, the fit 2.2 s off in
        // 1650, 0.7 s in 1680.
        { 1600, 120, 1 },
        { 1650, 48, 3 },
        { 1680, 16, 1 },
        // 1700 .. 1800 and 1800 .. 1860: M&S to the second; AA, the fit
        // within 0.7 s (1858).
        { 1700, 9, 1 },
        { 1705, 9, 1 },
        { 1750, 13, 1 },
        { 1800, 14, 1 },
        { 1805, 12.60, 0.7 },
        { 1830, 7.50, 0.7 },
        { 1850, 7, 1 },
        // 1860 .. 1900: AA, the fit within 0.7 s (1870).
        { 1870, 1.61, 0.7 },
        { 1880, -5.40, 0.7 },
        { 1890, -5.87, 0.7 },
        // 1900 .. 1920: M&S to the second; AA, the fit within 0.3 s.
        { 1900, -3, 0.5 },
        { 1905, 3.86, 0.3 },
        { 1910, 10.46, 0.3 },
        // 1920 .. 1941: AA, the fit within 0.4 s (1927).
        { 1925, 23.62, 0.4 },
        { 1930, 24.02, 0.4 },
        { 1935, 23.93, 0.4 },
        { 1940, 24.33, 0.4 },
        // 1941 .. 1961: AA and the Canon, the fit within 0.2 s.
        { 1945, 26.77, 0.2 },
        { 1950, 29.15, 0.2 },
        { 1955, 31.1, 0.2 },
        { 1960, 33.2, 0.2 },
        // 1961 .. 1986 and 1986 .. 2005: the Canon to 0.1 s, the fit within
        // 0.1 s and 0.05 s.
        { 1965, 35.7, 0.15 },
        { 1970, 40.2, 0.15 },
        { 1975, 45.5, 0.15 },
        { 1980, 50.5, 0.15 },
        { 1985, 54.3, 0.15 },
        { 1990, 56.9, 0.1 },
        { 1995, 60.8, 0.1 },
        { 2000, 63.8, 0.1 },
        // 2005 .. 2050 starts from the Canon's last value; the IERS's
        // measured 66.07 s of 2010 is 0.63 s below the Canon's extrapolation.
        { 2005, 64.7, 0.1 },
        { 2010, 66.07, 0.7 },
        // 2050 .. 2150: the Canon's 203 s for 2100, to the second.
        { 2100, 203, 0.5 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DeltaT(c.year), c.deltaT, c.within) << c.year;
}

TEST(DeltaT, GivesTheCanonsValuesAtItsEclipses)
{
    // The ΔT that Espenak and Meeus give, to 0.1 s, with the Besselian
    // elements of eclipses of the Canon (NASA's eclipse pages): ΔT with
    // the lunar acceleration correction, at the instant of greatest
    // eclipse, as the year and the part of it gone (Julian calendar before
    // 1582).  Some in every segment.  Within 0.06 s; before 1000, where ΔT
    // changes by up to 17 s a year and the hours of the date's reckoning
    // show, within 0.15 s.
    struct Case {
        const char* eclipse;
        double year, deltaT;
    } const cases[] = {
        { "-1552 Nov 14", -1551.1293, 36187.4 },
        { "-768 Apr 24", -767.6883, 21311.7 },
        { "-514 Aug 31", -513.3364, 17323.5 },
        { "-282 Feb 21", -281.8594, 13769.0 },
        { "61 Apr 8", 61.2683, 9927.0 },
        { "361 Aug 17", 361.6254, 7045.9 },
        { "551 May 21", 551.3849, 5180.7 },
        { "824 Apr 3", 824.2551, 2745.3 },
        { "1036 Apr 29", 1036.3252, 1370.7 },
        { "1324 Apr 24", 1324.3120, 439.8 },
        { "1604 Oct 22", 1604.8084, 113.4 },
        { "1652 Oct 2", 1652.7532, 45.0 },
        { "1656 Jan 26", 1656.0698, 40.4 },
        { "1777 Jan 9", 1777.0237, 16.6 },
        { "1778 Dec 18", 1778.9641, 16.7 },
        { "1845 Oct 30", 1845.8301, 6.2 },
        { "1854 May 26", 1854.3996, 7.1 },
        { "1862 Dec 21", 1862.9704, 7.4 },
        { "1883 May 6", 1883.3450, -5.6 },
        { "1913 Aug 31", 1913.6654, 15.4 },
        { "1939 Apr 19", 1939.2978, 24.2 },
        { "1954 Jun 30", 1954.4946, 30.8 },
        { "1979 Feb 26", 1979.1554, 49.7 },
        { "1991 Jul 11", 1991.5255, 57.9 },
        { "2017 Aug 21", 2017.6377, 70.3 },
        { "2052 Mar 30", 2052.2453, 97.5 },
        { "2083 Aug 13", 2083.6151, 164.8 },
        { "2143 May 14", 2143.3668, 310.4 },
        { "2160 Jun 4", 2160.4254, 350.3 },
        { "2187 Dec 29", 2187.9939, 412.6 },
        { "2414 Apr 20", 2414.2998, 1107.5 },
        { "2624 Jan 12", 2624.0316, 2042.9 },
        { "2930 Jul 17", 2930.5407, 3914.3 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DeltaT(c.year) + LunarAccelerationCorrection(c.year), c.deltaT,
            c.year < 1000 ? 0.15 : 0.06)
            << c.eclipse;
}

TEST(DeltaT, ItsSegmentsMeetAtTheirBounds)
{
    // Each segment's value just below a bound against the next one's at
    // it, seconds: within 0.1 s, as the fits meet; within 0.3 s at 1600
    // and 1700, where the telescopic polynomials start from M&S's whole
    // seconds; within 0.01 s at 2050 and 2150, which the Canon's term
    // -0.5628 (2150 - y) was made to join.
    struct Case {
        double bound, within;
    } const cases[] = {
        { -500, 0.1 },
        { 500, 0.1 },
        { 1600, 0.3 },
        { 1700, 0.3 },
        { 1800, 0.1 },
        { 1860, 0.1 },
        { 1900, 0.1 },
        { 1920, 0.1 },
        { 1941, 0.1 },
        { 1961, 0.1 },
        { 1986, 0.1 },
        { 2005, 0.1 },
        { 2050, 0.01 },
        { 2150, 0.01 },
    };
    for (const Case& c : cases) {
        const double below = std::nextafter(c.bound, -INFINITY);
        EXPECT_NEAR(DeltaT(below), DeltaT(c.bound), c.within) << c.bound;
    }
}

TEST(DeltaT, ItsSigmaIsTheCanonsAndTheUncertaintyAddsTheSeries)
{
    // The Canon's uncertainty tables: Morrison and Stephenson's parabola
    // to 1200, 20 s for 1300-1600, Stephenson and Houlden's for 1700-1900.
    struct Case {
        double year, sigma;
    } const cases[] = {
        { 500, 139 },
        { 1000, 54 },
        { 1200, 31 },
        { 1450, 20 },
        { 1700, 5 },
        { 1800, 1 },
        { 1900, 0.1 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DeltaTSigma(c.year), c.sigma, 0.5 + 0.01 * c.sigma) << c.year;

    // The series' errors, from their notes: eraEpv00's 11.2 km times 60 by
    // 1000 is 0.93" of the Sun, 23 s at its slowest 0.95 degrees a day,
    // with 1" of precession 47 s; near 2000, 0.015" (0.4 s) alone.
    // eraMoon98's 18.3" near 2000, at the elongation's slowest 10.7
    // degrees a day, 41 s.  ΔT's in 2000.25: 0.2 s, and the polynomial's
    // 63.940 s less the measured 63.895 s (63.83 s and 64.09 s, a quarter
    // of the way).
    const TSkyUncertainty at1000 = SkyUncertainty(1000);
    EXPECT_NEAR(at1000.DeltaT, 2 * 54, 1);
    EXPECT_NEAR(at1000.Equinox, (0.93 + 1) / 3600 / 0.95 * 86400, 2);
    const TSkyUncertainty at2000 = SkyUncertainty(2000);
    EXPECT_NEAR(at2000.DeltaT, 0.2 + (63.940 - 63.895), 0.01);
    EXPECT_NEAR(at2000.Equinox, 0.4, 0.1);
    EXPECT_NEAR(at2000.FullMoon, 18.3 / 3600 / 10.7 * 86400, 1);
}

TEST(DeltaT, TwoSigmaHoldTheModelsDepartureFromTheMeasuredValues)
{
    // Measured ΔT, seconds: the Astronomical Almanac's historical values
    // (1 January) and the IERS's (USNO deltat.data, 1st of the month, here
    // as decimal years), some after 2025 too.  Two sigma are never below
    // the polynomials' departure from them.
    struct Case {
        const char* date;
        double year, deltaT;
    } const cases[] = {
        { "1620", 1620, 124 },
        { "1650", 1650, 48 },
        { "1774", 1774, 16 },
        { "1870", 1870, 1.61 },
        { "1880", 1880, -5.40 },
        { "1906", 1906, 5.37 },
        { "1927", 1927, 24.49 },
        { "1943", 1943, 25.70 },
        { "1973-02-01", 1973.085, 43.4724 },
        { "1984-04-01", 1984.249, 54.0856 },
        { "1990-09-01", 1990.666, 57.3073 },
        { "2000-01-01", 2000, 63.8285 },
        { "2010-01-01", 2010, 66.0699 },
        { "2016-01-01", 2016, 68.1024 },
        { "2017-12-01", 2017.915, 68.9355 },
        { "2019-12-01", 2019.915, 69.3540 },
        { "2020-06-01", 2020.415, 69.4386 },
        { "2021-12-01", 2021.915, 69.2908 },
        { "2022-12-01", 2022.915, 69.2036 },
        { "2023-11-01", 2023.833, 69.1727 },
        { "2024-08-01", 2024.582, 69.1588 },
        { "2024-12-01", 2024.915, 69.1345 },
        { "2025-07-01", 2025.496, 69.1406 },
        { "2025-10-01", 2025.748, 69.0909 },
        { "2026-04-01", 2026.247, 69.1330 },
    };
    for (const Case& c : cases)
        EXPECT_GE(2 * DeltaTSigma(c.year), std::fabs(DeltaT(c.year) - c.deltaT)) << c.date;

    // By hand, the measured 0.1 s and half the departure: the polynomial
    // gives 71.60 s for 2020, 73.87 s for 2024 and 74.47 s for 2025, where
    // 69.36 s, 69.18 s and 69.14 s were measured.
    EXPECT_NEAR(DeltaTSigma(2020), 0.1 + (71.60 - 69.36) / 2, 0.01);
    EXPECT_NEAR(2 * DeltaTSigma(2024), 0.2 + (73.87 - 69.18), 0.02);
    EXPECT_NEAR(2 * DeltaTSigma(2025), 0.2 + (74.47 - 69.14), 0.02);
}

TEST(DeltaT, AfterTodayTwoSigmaHoldTheSpreadOfTwoExtrapolations)
{
    // After 2025 two sigma are the spread between the polynomial and
    // today's ΔT carried on, 69.14 s + 32 t² s (t centuries after 2025),
    // at least 12 s, plus 2 x 10.227 t² s; by hand, seconds:
    //   2100: the Canon's 202.74 s less 87.14 s, plus 11.51 s;
    //   2214: 476.76 s less 183.45 s, plus 73.06 s;
    //   2525: 1570.48 s less 869.14 s, plus 511.35 s;
    //   3000: 4435.68 s less 3111.14 s, plus 1944.41 s.
    struct Case {
        double year, twoSigma;
    } const cases[] = {
        { 2100, 127.11 },
        { 2214, 366.37 },
        { 2525, 1212.69 },
        { 3000, 3268.95 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(2 * DeltaTSigma(c.year), c.twoSigma, 0.1) << c.year;
    // The spread alone, against the Canon's own 203 s for 2100.
    EXPECT_GT(2 * DeltaTSigma(2100), 203 - (69.14 + 32 * 0.75 * 0.75));

    // It grows year by year, and is never less than the 6 s + 10.2 t² s
    // taken before, twice.
    double before = 2 * DeltaTSigma(2025);
    for (int year = 2026; year <= LastSkyYear; ++year) {
        const double twoSigma = 2 * DeltaTSigma(year);
        const double t = (year - 2025) / 100.0;
        ASSERT_GT(twoSigma, before) << year;
        ASSERT_GE(twoSigma, 2 * (6 + 10.2 * t * t)) << year;
        before = twoSigma;
    }
}

} // namespace
