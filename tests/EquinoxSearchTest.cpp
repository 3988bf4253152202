// The fast equinox search against the plain hourly scan: the very same
// sample, for every year in which the fast search is used.
#include "Lumak3Unit1.h"
#include "Lumak3Unit2.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

double WindowStart(int year)
{
    return JulianDate(0, 0, 0, 18, 3, year, 0, 0);
}

// Every year from first to last: the search's sample is the scan's, and so is
// the day of Easter.
void ExpectSameAsScan(int first, int last)
{
    for (int year = first; year <= last; ++year) {
        const double scan = EquinoxScan(WindowStart(year));
        // Through the per-year computation, which chooses the search.
        const TEasterDay fast = EasterDayOfYear(year);
        ASSERT_EQ(fast.EQ, scan) << year;
        const TEasterDay plain = EasterDayOfYear(year, TEquinoxMethod::Plain);
        ASSERT_EQ(fast.E, plain.E) << year;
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

TEST(FastSearch, CoversTheUsualYears)
{
    EXPECT_LE(FastSearchFirstYear, -100000);
    EXPECT_GE(FastSearchLastYear, 100000);
}

TEST(FastSearch, EdgesAndRemoteYearsMatchScan)
{
    for (int year : { FastSearchFirstYear - 1, FastSearchFirstYear, FastSearchLastYear,
             FastSearchLastYear + 1, -2147483647 - 1, -1000000, 1000000, 2147483647 })
        EXPECT_EQ(EasterDayOfYear(year).EQ, EquinoxScan(WindowStart(year))) << year;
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

class FastRun : public testing::Test {
protected:
    static std::string Table(const char* start, const char* count, TEquinoxMethod method)
    {
        EasterTableRun(start, count, method);
        return ReadFile(ResultFileName);
    }
    TScratchDir scratch;
};

TEST_F(FastRun, WritesTheSameBytesAsPlainRun)
{
    // Across the lower edge of the fast range and through the present.
    for (const auto& [start, count] : { std::pair { "-200010", "20" }, std::pair { "1500", "1000" },
             std::pair { "169990", "20" } }) {
        const std::string fast = Table(start, count, TEquinoxMethod::Fast);
        EXPECT_EQ(fast, Table(start, count, TEquinoxMethod::Plain)) << start;
        EXPECT_GT(fast.size(), 200u);
    }
}

} // namespace

namespace {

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
        ASSERT_EQ(
            std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(ReduceDegreesByFmod(x)))
            << std::hexfloat << x << " gives " << got;
        ASSERT_TRUE(got >= 0 && got <= 360) << std::hexfloat << x;
    }
}

} // namespace
