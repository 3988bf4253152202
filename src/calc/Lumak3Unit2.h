// Calendar arithmetic: Julian dates, the calendar of a year and its rules,
// the proleptic Gregorian and the Julian calendars as a day count and the
// months' names, and integer division rounded down with its remainder.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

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
// b must be positive (not checked).  PositiveMod(-1, 7) is 6.  Inline, so
// that a constant b becomes a multiplication instead of a division.
constexpr int PositiveMod(const int& a, const int& b)
{
    return static_cast<int>(FloorMod(a, b));
}

// The largest whole number not above x, as std::floor gives it, inline
// where the processor lacks a rounding instruction: the truncation, one
// less below a negative x.  For |x| < 2^52; a zero of either sign gives +0.
constexpr double Floor(double x)
{
    const auto t = static_cast<double>(static_cast<std::int64_t>(x));
    return t > x ? t - 1 : t;
}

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
//   4. Inline, so that the time-of-day terms of a call at 0 h fold away.
// Reference: J. Meeus, Astronomical Formulae for Calculators, ch. 3.
inline double JulianDate(const int& Hour, const int& Minute, const int& DaylightSaving,
    const int& Day, const int& Month, const int& Year, const double& Second, const double& TimeZone)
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
        // back from the epoch; for positive years the two agree.  A is the
        // floor of year / 100, taken in integers: the same value, since the
        // quotient's rounding never reaches the next whole number here.
        const auto A = static_cast<double>(FloorDiv(year, 100));
        double JD = Floor(365.25 * static_cast<double>(year))
            + Floor(30.6001 * static_cast<double>(month + 1)) + day + 1720994.5;
        if (JD >= GregorianStart)
            JD = Floor(A / 4) + (JD + 2 - A);
        return JD;
    };

    const double F = (Hour + Minute / 60.0 + Second / 3600.0 - TimeZone - DaylightSaving) / 24.0;
    // Wider copies, so that January of the lowest year still has a year before it.
    std::int64_t month = Month;
    std::int64_t year = Year;
    return JulianDay(Day, month, year) + F;
}

// The two calendars a date is written in.
enum class TCalendar { Julian, Gregorian };

// The first year counted in the Gregorian calendar, the first after the
// reform of October 1582.  Every date of an earlier year that the Easter
// rule meets (1 January, the equinox window, Easter itself) lies before
// 5 October 1582, and JulianDate counts it in the Julian calendar; every
// date from 1583 on, in the Gregorian.
inline constexpr int FirstGregorianYear = 1583;

// The calendar of a year's dates: the Julian before FirstGregorianYear, the
// Gregorian from it.
constexpr TCalendar YearCalendar(const int& Year)
{
    return Year < FirstGregorianYear ? TCalendar::Julian : TCalendar::Gregorian;
}

// A year's rules in its calendar, for counting its days from 1 January:
// its leap day, which also sets February's length and the part of the year
// gone at its end, and the weekday key.
struct TYearRules {
    // 1 in a leap year, else 0: in the Julian calendar every fourth year
    // (year 0 and the negative years included, as JulianDate counts them);
    // in the Gregorian, those of them that are not hundredth years, and
    // every four-hundredth year.
    int Leap;
    // The weekday key w: the days of the year (1 January = 1) congruent to
    // 2 - w modulo 7 are its Sundays.
    int SundayKey;
};

// The rules of a year, in YearCalendar(Year).
//
// Notes:
//   1. The key is made of the year terms of Zeller's congruence for the
//      year's calendar, 1 added, the leap day taken off: with c the
//      century and y the year of the century, floored so that 100 c + y is
//      the year for negative years too, y + y/4 + c/4 - 2c in the
//      Gregorian calendar and y + y/4 + 5 - c in the Julian, modulo 7.
//   2. Inline, for the run that asks it of every year.
// Reference: Chr. Zeller, "Kalender-Formeln", Acta Mathematica 9 (1887).
constexpr TYearRules YearRules(const int& Year)
{
    const bool julian = YearCalendar(Year) == TCalendar::Julian;
    const bool dropped = !julian && PositiveMod(Year, 100) == 0 && PositiveMod(Year, 400) != 0;
    const int leap = PositiveMod(Year, 4) == 0 && !dropped ? 1 : 0;
    const std::int64_t c = FloorDiv(Year, 100);
    const int y = PositiveMod(Year, 100);
    const std::int64_t centuryTerms = julian ? 5 - c : FloorDiv(c, 4) - 2 * c;
    const auto key = static_cast<int>(FloorMod(y / 4 + y + centuryTerms, 7)) + 1 - leap;
    return { leap, key };
}

// The English names of the months, January first.
inline constexpr std::array<std::string_view, 12> MonthNames = { "January", "February", "March",
    "April", "May", "June", "July", "August", "September", "October", "November", "December" };

// The English name of a month, 1 .. 12 (not checked).
constexpr std::string_view MonthName(int Month)
{
    return MonthNames[static_cast<std::size_t>(Month - 1)];
}

// The Julian date of 1970-01-01 0 h, day 0 of the day counts below.
inline constexpr double JulianDate1970 = 2440587.5;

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
// DaysFromCivil.  Reference: as DaysFromCivil, the day of the era taken
// apart by C. Neri and L. Schneider, "Euclidean affine functions and their
// application to calendar algorithms" (2023).
TCivilDate CivilFromDays(std::int64_t Days);

// The Julian calendar: the date a day count from 1 January 1970 (Gregorian)
// falls on, and its inverse.
//
// Given:
//   Days                 days from 1970-01-01 of the Gregorian calendar
//                        (the scale of DaysFromCivil)
//   Year, Month, Day     a date of the proleptic Julian calendar (every
//                        fourth year a leap year, astronomical numbering)
// Returns:
//   the Julian-calendar date of the day count, or the day count of the date.
//
// Notes:
//   1. 1970-01-01 Gregorian is 1969-12-19 Julian; 15 October 1582
//      Gregorian is 5 October 1582 Julian; JD 0 begins at noon of
//      -4712-01-01 Julian.
//   2. Month in 1 .. 12; in DaysFromJulian, Day may run past the month's
//      end or below 1, and counts on into the next months or back.  Any
//      count whose years fit 64 bits is served; nothing is checked.
// Reference: H. Hinnant, "chrono-Compatible Low-Level Date Algorithms",
// with the Julian calendar's 4-year cycle of 1461 days in place of the
// Gregorian 400-year era; checked against the Julian day numbers of
// J. Meeus, Astronomical Algorithms, 2nd ed., ch. 7.
std::int64_t DaysFromJulian(std::int64_t Year, int Month, int Day);
TCivilDate JulianCalendarDate(std::int64_t Days);

// The date of a day count from 1970-01-01 in either calendar, and the day
// count of a date of either (CivilFromDays and JulianCalendarDate, and
// their inverses).
TCivilDate CalendarDate(TCalendar Calendar, std::int64_t Days);
std::int64_t DaysFromDate(TCalendar Calendar, std::int64_t Year, int Month, int Day);

// A day count from 1970-01-01 as a date of the calendar of Year.
inline TCivilDate YearCalendarDate(const int& Year, const std::int64_t& Days)
{
    return CalendarDate(YearCalendar(Year), Days);
}
