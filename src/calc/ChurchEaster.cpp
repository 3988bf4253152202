// The churches' Easter by their computus, in Meeus' arithmetic.
#include "ChurchEaster.h"

#include <cstdint>

std::optional<TCivilDate> GregorianEaster(const int& Year)
{
    if (Year < FirstGregorianEasterYear)
        return std::nullopt;
    // Meeus' names; the quotients and remainders are of positive numbers.
    const std::int64_t Y = Year;
    const std::int64_t a = Y % 19, b = Y / 100, c = Y % 100;
    const std::int64_t d = b / 4, e = b % 4, f = (b + 8) / 25, g = (b - f + 1) / 3;
    const std::int64_t h = (19 * a + b - d - g + 15) % 30; // the epact's part: the full moon
    const std::int64_t i = c / 4, k = c % 4;
    const std::int64_t l = (32 + 2 * e + 2 * i - h - k) % 7; // days on to the Sunday
    const std::int64_t m = (a + 11 * h + 22 * l) / 451;
    const std::int64_t n = h + l - 7 * m + 114;
    return TCivilDate { Y, static_cast<int>(n / 31), static_cast<int>(n % 31 + 1) };
}

std::optional<TCivilDate> OrthodoxEaster(const int& Year)
{
    if (Year < FirstJulianEasterYear)
        return std::nullopt;
    const std::int64_t Y = Year;
    const std::int64_t a = Y % 4, b = Y % 7, c = Y % 19;
    const std::int64_t d = (19 * c + 15) % 30; // the full moon, from 21 March
    const std::int64_t e = (2 * a + 4 * b - d + 34) % 7; // days on to the Sunday
    const std::int64_t n = d + e + 114;
    const int month = static_cast<int>(n / 31), day = static_cast<int>(n % 31 + 1);
    if (YearCalendar(Year) == TCalendar::Julian)
        return TCivilDate { Y, month, day };
    // The Gregorian calendar is ahead of the Julian by the leap days it has
    // dropped, Y / 100 - Y / 400 - 2 of them after February of year Y.  A
    // few weeks on are counted through the months; further on (far from the
    // present), through the day count.
    const std::int64_t ahead = Y / 100 - Y / 400 - 2;
    static constexpr int lengths[] = { 31, 30, 31, 30, 31, 31 }; // March to August
    if (ahead <= 60) {
        int m = month, dd = day + static_cast<int>(ahead);
        while (dd > lengths[m - 3]) {
            dd -= lengths[m - 3];
            ++m;
        }
        return TCivilDate { Y, m, dd };
    }
    return CivilFromDays(DaysFromCivil(Y, month, day) + ahead);
}
