// The Julian day number of a date of either calendar, written apart from
// the program's day counts (which count in eras from 1 March): the integer
// formulas of H. F. Fliegel and T. C. Van Flandern (Communications of the
// ACM 11, 1968, 657), with floored divisions, so that they hold for years
// before 1 too.  The weekday follows from it: JDN 0 was a Monday.
#pragma once

#include <cstdint>

namespace TestDays {

inline std::int64_t FloorQuotient(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The Julian day number (the Julian date at noon) of a date of the Julian
// calendar (every fourth year a leap year) or of the proleptic Gregorian.
inline std::int64_t DayNumber(bool Julian, std::int64_t Year, int Month, int Day)
{
    const std::int64_t a = Month <= 2 ? 1 : 0; // January and February: of the year before
    const std::int64_t y = Year + 4800 - a;
    const std::int64_t m = Month + 12 * a - 3;
    const std::int64_t days = Day + (153 * m + 2) / 5 + 365 * y + FloorQuotient(y, 4);
    return Julian ? days - 32083 : days - FloorQuotient(y, 100) + FloorQuotient(y, 400) - 32045;
}

inline bool IsSunday(std::int64_t DayNumber)
{
    return DayNumber - 7 * FloorQuotient(DayNumber, 7) == 6;
}

} // namespace TestDays
