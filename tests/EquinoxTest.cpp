// The equinox sample: the hourly scan against published equinoxes, and its
// window.
#include "Equinox.h"
#include "Lumak3Unit1.h"
#include "Lumak3Unit2.h"

#include <gtest/gtest.h>

namespace {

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

TEST(Equinox, WindowStartsOnMarch18AtMidnight)
{
    EXPECT_EQ(EquinoxWindowStart(2000), 2451621.5); // 2000 March 18.0
    EXPECT_EQ(EquinoxWindowStart(1950), 2433358.5); // 1950 March 18.0
}

TEST(Equinox, ScanTakesLastSampleWhenLongitudeDoesNotWrap)
{
    // From 1 April the longitude stays near 11 degrees for the whole week.
    const double start = JulianDate(0, 0, 0, 1, 4, 2000, 0, 0);
    const double EQ = EquinoxScan(start);
    EXPECT_LE(EQ, start + EquinoxWindowDays);
    EXPECT_GT(EQ + HourStep, start + EquinoxWindowDays);
}

} // namespace
