#include "Lumak3Unit2.h"

#include <cmath>
#include <cstdint>

double JulianDate(const int& Hour, const int& Minute, const int& DaylightSaving, const int& Day,
    const int& Month, const int& Year, const double& Second, const double& TimeZone)
{
    // Julian date at 0 h of a calendar date; adjusts its month and year in place.
    auto JulianDay = [](const int& day, std::int64_t& month, std::int64_t& year) {
        // First day counted on the Gregorian calendar (15 October 1582).
        constexpr double GregorianStart = 2299161.0;
        if (month <= 2) {
            year -= 1;
            month += 12;
        }
        // Floors, not truncations, so that years before 1 count whole days
        // back from the epoch; for positive years the two agree.
        const double A = std::floor(static_cast<double>(year) / 100);
        double JD = std::floor(365.25 * static_cast<double>(year))
            + std::floor(30.6001 * (month + 1)) + day + 1720994.5;
        if (JD >= GregorianStart)
            JD = std::floor(A / 4) + (JD + 2 - A);
        return JD;
    };

    const double F = (Hour + Minute / 60.0 + Second / 3600.0 - TimeZone - DaylightSaving) / 24.0;
    // Wider copies, so that January of the lowest year still has a year before it.
    std::int64_t month = Month;
    std::int64_t year = Year;
    return JulianDay(Day, month, year) + F;
}

int PositiveMod(const int& a, const int& b)
{
    int r = a % b;
    while (r < 0)
        r += b;
    return r;
}
