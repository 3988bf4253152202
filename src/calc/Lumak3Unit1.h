// The astronomical Easter date of one year: the rule of the method, from the
// equinox's hourly sample and the mean new moon to the Sunday.  Nothing of
// the table or the platform here: the run that writes the table of a range
// of years is in TableRun.h.
#pragma once

#include "Lumak3Unit2.h"

#include <cstdint>
#include <string_view>

// The mean synodic month, days, as the method counts lunations.
// Reference: J. Meeus, Astronomical Formulae for Calculators, ch. 32.
inline constexpr double MeanSynodicMonth = 29.53058868;

// The working values of one year's computation.
struct TEasterDay {
    double EQ; // Julian date of the equinox sample, or NaN where not computed
    double NM; // Julian date of the mean new moon chosen
    int Leap; // 1 in a leap year of the year's calendar (YearCalendar), else 0
    std::int64_t D; // day of the year (1 January = 1) on which NM falls
    std::int64_t E; // day of the year of Easter Sunday, counted from 1 January
};

// Easter Sunday of a year by the astronomical rule, as a day of that year.
//
// Given:
//   Year    the year, astronomical numbering (1 BC is year 0)
// Returns:
//   the equinox sample EQ (Julian date), the mean new moon NM (Julian date),
//   the leap flag, the day of the year D on which NM falls, and the day of
//   the year E of Easter Sunday (1 January = 1), all in the calendar of
//   the year (YearCalendar: the Julian up to 1582, the Gregorian from
//   1583).  Day E is a Sunday of that calendar.
//
// Notes:
//   1. The vernal equinox is the hourly sample of the Sun's longitude just
//      before it passes 360 degrees, in the week from 18 March 0 h UT
//      (EquinoxScan).  The new moon is the first mean new moon after the
//      end of February, counted in lunations from 1900; it gives way to the
//      next one when its full moon, taken as 14 days later, falls before
//      the equinox.  Easter is the first Sunday on or after the fourteenth
//      day after the day of that new moon.
//   2. Any 32-bit year is accepted.  The leap-year rule, the part of the
//      year gone at the end of February and the weekday key are those of
//      the year's calendar (YearRules), the calendar in which JulianDate
//      counts its 1 January and its equinox window.  Far from 1900 the mean
//      lunation drifts from the calendar and E leaves March and April, even
//      the year itself; nothing is checked.
//   3. The result depends on the year alone.
// Reference: J. Meeus, Astronomical Formulae for Calculators, ch. 18 (the
// Sun) and ch. 32 (the mean new moon).
TEasterDay EasterDayOfYear(const int& Year);

// The same day as a run computes it: EasterDayOfYear's, except that the
// equinox is found only where the choice of the new moon depends on it, when
// the full moon falls inside the equinox window; EQ is NaN elsewhere.
TEasterDay EasterDayOfYearInRun(const int& Year);

// The calendar date of a year's Easter day, computed by either function
// above: counted through the months of the year where the day falls inside
// it; a day of the year outside March and April (only far from 1900, where
// the mean lunation drifts from the calendar) is given as the real date it
// stands for, counted on in the same calendar (YearCalendar(Year)), which
// may lie in another year.
TCivilDate DateOfEasterDay(const int& Year, const TEasterDay& Day);

// A date as written in the table: day of the month and English month name.
struct TEasterDate {
    int Day; // 1 .. 31
    std::string_view Month; // "March" or "April" for -24403 to 3823
};

// Easter Sunday of a year as a calendar date.
//
// Notes:
//   1. The date is in the calendar of the year: the Julian up to 1582,
//      the Gregorian from 1583 (YearCalendar).
//   2. A day of the year outside March and April (only far from 1900,
//      where the mean lunation drifts from the calendar) is given as the
//      real date it stands for, counted on in the same calendar.
TEasterDate EasterDate(const int& Year);
