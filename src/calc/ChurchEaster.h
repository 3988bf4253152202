// The Easter of the churches, by their own computus, for comparing the
// astronomical date with: the Gregorian one of the Western churches and the
// Julian one of the Orthodox churches.
#pragma once

#include "Lumak3Unit2.h"

#include <optional>

// The first year of the Gregorian calendar's computus (its Easter of 1583
// is the first after the reform of October 1582).
inline constexpr int FirstGregorianEasterYear = FirstGregorianYear;

// The first year of the Julian computus as the table gives it, the first
// Easter after the Council of Nicaea (325).  Up to the reform the Western
// churches kept it too.
inline constexpr int FirstJulianEasterYear = 326;

// Easter Sunday of the Western churches: the Gregorian computus.
//
// Given:
//   Year    the year, astronomical numbering
// Returns:
//   the date of Easter Sunday in the Gregorian calendar, in March or April
//   of the year; nothing before FirstGregorianEasterYear, where the
//   Gregorian computus is not defined.
// Reference: J. Meeus, Astronomical Algorithms, 2nd ed., ch. 8 (the
// anonymous Gregorian algorithm).
std::optional<TCivilDate> GregorianEaster(const int& Year);

// Easter Sunday of the Orthodox churches: the Julian computus, its date
// given in the calendar of the year (YearCalendar).
//
// Given:
//   Year    the year, astronomical numbering
// Returns:
//   up to 1582, the Julian-calendar Easter of the year as it is, in March
//   or April; from 1583, its date in the Gregorian calendar (13 days later
//   than the Julian date from 1900 to 2099); nothing before
//   FirstJulianEasterYear.
//
// Notes:
//   1. Far from the present the Julian calendar drifts from the Gregorian
//      by 3 days in 400 years, and the Gregorian date leaves April and May,
//      and the year itself, as it stands (not checked).
// Reference: J. Meeus, Astronomical Algorithms, 2nd ed., ch. 8 (the Julian
// algorithm), and the Julian day number.
std::optional<TCivilDate> OrthodoxEaster(const int& Year);
