// The equinox sample: the hourly scan against published equinoxes, its
// window, and the bit-exact angle reduction of the longitude.
#include "Equinox.h"
#include "Lumak3Unit1.h"
#include "Lumak3Unit2.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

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

// The reduction ReduceDegrees must equal, bit for bit.
double ReduceByFmod(double x)
{
    const double r = std::fmod(x, 360.0);
    return r < 0 ? r + 360 : r;
}

TEST(ReduceDegrees, EqualsFmodReduction)
{
    // Multiples of 360 and their neighbours a few spacings away, both signs,
    // small and large magnitudes, and a spread of ordinary angles.
    std::vector<double> values = { 0.0, -0.0, 1e-300, -1e-300, 1e-20, -1e-20, 359.99999999999994,
        -359.99999999999994, 0x1p52 - 1, -(0x1p52 - 1) };
    for (double k : { 1.0, 2.0, 3.0, 1e3, 12345.0, 1e6, 2.5e9, 1e12, 3e15 / 360 }) {
        for (double sign : { 1.0, -1.0 }) {
            double x = sign * k * 360;
            double down = x, up = x;
            for (int i = 0; i < 4; ++i) {
                values.push_back(down = std::nextafter(down, -INFINITY));
                values.push_back(up = std::nextafter(up, INFINITY));
            }
            values.push_back(x);
            values.push_back(x + sign * 180);
        }
    }
    std::uint64_t seed = 88172645463325252u;
    for (int i = 0; i < 200000; ++i) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        const double unit = static_cast<double>(seed >> 11) / 0x1p53;
        values.push_back((unit - 0.5) * std::pow(10.0, static_cast<double>(i % 13)));
    }
    for (double x : values) {
        const double got = ReduceDegrees(x);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(ReduceByFmod(x)))
            << std::hexfloat << x << " gives " << got;
        // 360 itself only where a tiny negative remainder rounds up to it.
        ASSERT_TRUE((got >= 0 && got < 360) || (got == 360 && x < 0)) << std::hexfloat << x;
    }
    EXPECT_EQ(ReduceDegrees(-1e-20), 360.0);
}

} // namespace
