// Calendar arithmetic: Julian dates, the proleptic Gregorian calendar as a day
// count, and integer division rounded down with its remainder.
#pragma once

#include <cstdint>

// Julian date of a civil date and time of day.
//
// Given:
//   Hour, Minute         time of day (whole hours and minutes)
//   DaylightSaving       daylight-saving offset, whole hours
//   Day, Month, Year     calendar date: Julian calendar up to 4 October 1582,
//                        Gregorian from 15 October 1582; astronomical year
//                        numbering (1 BC is year 0, 2 BC is -1)
//   Second               seconds of the minute
//   TimeZone             zone offset from UT, hours (east positive)
// Returns:
//   the Julian date (days; a date at 0 h UT ends in .5).
//
// Notes:
//   1. The calendar is chosen by the uncorrected day count: a date typed in
//      between 5 and 14 October 1582 is taken as Julian if its count lies
//      before JD 2299161, Gregorian otherwise.  No date is rejected.
//   2. January and February count as months 13 and 14 of the year before.
//   3. Month is expected in 1..12 and the fields within their usual ranges;
//      nothing is checked.  Any 32-bit year is accepted.
// Reference: J. Meeus, Astronomical Formulae for Calculators, ch. 3.
double JulianDate(const int& Hour, const int& Minute, const int& DaylightSaving, const int& Day,
    const int& Month, const int& Year, const double& Second, const double& TimeZone);

// Quotient of a by b rounded down (toward minus infinity), and the remainder
// that goes with it, a - b * FloorDiv(a, b), which has the sign of b: for a
// positive b it lies in 0 .. b-1.  b must not be 0 (not checked).
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

constexpr std::int64_t FloorMod(std::int64_t a, std::int64_t b)
{
    const std::int64_t r = a % b;
    return (r != 0 && (r < 0) != (b < 0)) ? r + b : r;
}

// Remainder of a divided by b brought into 0 .. b-1.
//
// b must be positive (not checked).  PositiveMod(-1, 7) is 6.
int PositiveMod(const int& a, const int& b);

// Days from 1 January 1970 to a date of the proleptic Gregorian calendar
// (the Gregorian rules applied to every year, astronomical year numbering).
//
// Month in 1 .. 12; Day may run past the month's end or below 1, and then
// counts on into the next months or back into the previous ones.
// Reference: H. Hinnant, "chrono-Compatible Low-Level Date Algorithms".
std::int64_t DaysFromCivil(std::int64_t Year, int Month, int Day);

// A date of the proleptic Gregorian calendar.
struct TCivilDate {
    std::int64_t Year;
    int Month; // 1 .. 12
    int Day; // 1 .. length of the month
};

// The date a day count from 1 January 1970 falls on; the inverse of
// DaysFromCivil.  Reference: as DaysFromCivil.
TCivilDate CivilFromDays(std::int64_t Days);
