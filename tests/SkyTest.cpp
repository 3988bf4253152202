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

    // One of them: in 2559 the full moon comes minutes before the midnight
    // that begins a Sunday in Jerusalem, within ΔT's 2 sigma there
    // (6 s + 10.2 s x 5.34², some 5 minutes, twice).
    const TSkyEaster sky = *SkyEaster(2559);
    const double local = sky.FullMoonUT + JerusalemDays - JulianDate1970;
    const double toMidnight = (std::floor(local) + 1 - local) * 86400;
    EXPECT_TRUE(IsSunday(static_cast<std::int64_t>(std::floor(local)) + 1));
    EXPECT_LT(toMidnight, 5 * 60);
    EXPECT_GT(SkyUncertainty(2559).DeltaT, 9 * 60);
    EXPECT_FALSE(sky.Certain);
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

TEST(DeltaT, ReproducesMorrisonAndStephensonsValues)
{
    // Table 1 of Espenak and Meeus' Canon (Morrison and Stephenson 2004),
    // and the measured values of 1950 to 2005, seconds; the polynomials
    // follow them within a few seconds before 1600 and within one after.
    struct Case {
        double year, deltaT, within;
    } const cases[] = {
        { 500, 5710, 5 },
        { 700, 3810, 5 },
        { 900, 2200, 5 },
        { 1000, 1570, 5 },
        { 1100, 1090, 5 },
        { 1200, 740, 5 },
        { 1300, 490, 5 },
        { 1400, 320, 5 },
        { 1500, 200, 5 },
        { 1600, 120, 1 },
        { 1700, 9, 1 },
        { 1750, 13, 1 },
        { 1800, 14, 1 },
        { 1850, 7, 1 },
        { 1900, -3, 1 },
        { 1950, 29.1, 0.5 },
        { 1975, 45.5, 0.5 },
        { 2000, 63.8, 0.5 },
        { 2005, 64.7, 0.5 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DeltaT(c.year), c.deltaT, c.within) << c.year;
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
        { 2020, 0.1 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DeltaTSigma(c.year), c.sigma, 0.5 + 0.01 * c.sigma) << c.year;
    // After 2025 it grows with the square of the time: 6 s, plus 10.2 s a
    // century squared.
    EXPECT_NEAR(DeltaTSigma(2525), 6 + 10.2 * 25, 1);

    // The series' errors, from their notes: eraEpv00's 11.2 km times 60 by
    // 1000 is 0.93" of the Sun, 23 s at its slowest 0.95 degrees a day,
    // with 1" of precession 47 s; near 2000, 0.015" (0.4 s) alone.
    // eraMoon98's 18.3" near 2000, at the elongation's slowest 10.7
    // degrees a day, 41 s.
    const TSkyUncertainty at1000 = SkyUncertainty(1000);
    EXPECT_NEAR(at1000.DeltaT, 2 * 54, 1);
    EXPECT_NEAR(at1000.Equinox, (0.93 + 1) / 3600 / 0.95 * 86400, 2);
    const TSkyUncertainty at2000 = SkyUncertainty(2000);
    EXPECT_NEAR(at2000.DeltaT, 0.2, 0.01);
    EXPECT_NEAR(at2000.Equinox, 0.4, 0.1);
    EXPECT_NEAR(at2000.FullMoon, 18.3 / 3600 / 10.7 * 86400, 1);
}

} // namespace
