// The equinox sample: the hourly scan against published equinoxes, the fast
// search against the scan for every year it serves (as a run and as a year
// alone computes it, and from wrong guesses), and the bit-exact angle
// reduction both rely on.
#include "Equinox.h"
#include "Lumak3Unit1.h"
#include "Lumak3Unit2.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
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

// Every year from first to last, searched as a run from first searches them
// (in chunks of ChunkYears, each year's guess from the year before within a
// chunk), and as a year alone computes it: both samples are the scan's.
void ExpectSameAsScan(int first, int last)
{
    std::optional<TEquinoxSearcher> chunk;
    for (std::int64_t y = first; y <= last; ++y) {
        const auto year = static_cast<int>(y);
        if ((y - first) % ChunkYears == 0)
            chunk.emplace();
        const double start = EquinoxWindowStart(year);
        const double scan = EquinoxScan(start);
        ASSERT_EQ(chunk->Search(start), scan) << year;
        ASSERT_EQ(EasterDayOfYear(year).EQ, scan) << year;
    }
}

// The whole fast range, in slices that can run side by side.
TEST(FastSearchIdentity, FirstYearToMinus100001)
{
    ExpectSameAsScan(FastSearchFirstYear, -100001);
}

TEST(FastSearchIdentity, Minus100000ToMinus1)
{
    ExpectSameAsScan(-100000, -1);
}

TEST(FastSearchIdentity, Year0To99999)
{
    ExpectSameAsScan(0, 99999);
}

TEST(FastSearchIdentity, Year100000ToLastYear)
{
    ExpectSameAsScan(100000, FastSearchLastYear);
}

TEST(FastSearch, EdgesAndRemoteYearsMatchScan)
{
    for (int year : { FastSearchFirstYear - 1, FastSearchFirstYear, FastSearchLastYear,
             FastSearchLastYear + 1, -2147483647 - 1, -1000000, 1000000, 2147483647 })
        EXPECT_EQ(EasterDayOfYear(year).EQ, EquinoxScan(EquinoxWindowStart(year))) << year;
}

TEST(FastSearch, WrongGuessStillGivesTheScansSample)
{
    // A searcher told to expect the wrap days or hours away from it, or far
    // outside the window, in years with and without a wrap in their window:
    // the miss costs evaluations, never the sample, and the years after it
    // are right too.
    for (int year : { FastSearchFirstYear, -100000, -5000, 1582, 1950, 2008, 2024, 100000,
             FastSearchLastYear - 3 })
        for (double offset : { -1000.0, -30.0, -3.0, -0.2, -HourStep, HourStep, 0.2, 2.0, 10.0 }) {
            TEquinoxSearcher searcher;
            for (int next = year; next < year + 3; ++next) {
                const double start = EquinoxWindowStart(next);
                if (next == year)
                    searcher.ExpectedWrap = EquinoxScan(start) + offset;
                ASSERT_EQ(searcher.Search(start), EquinoxScan(start)) << next << ' ' << offset;
            }
        }
}

TEST(FastSearch, WindowWithoutWrapGivesLastSample)
{
    // Windows starting well after and well before the equinox.
    for (int month : { 1, 4, 9 })
        for (int year : { 1950, 2024 }) {
            const double start = JulianDate(0, 0, 0, 1, month, year, 0, 0);
            EXPECT_EQ(EquinoxSearch(start), EquinoxScan(start)) << year << '-' << month;
        }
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
