// Calendar arithmetic: Julian dates and a remainder that is never negative.
#pragma once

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
//   4. The arguments are read only.
// Reference: J. Meeus, Astronomical Formulae for Calculators, ch. 3.
double JulianDate(const int& Hour, const int& Minute, const int& DaylightSaving, const int& Day,
    const int& Month, const int& Year, const double& Second, const double& TimeZone);

// Remainder of a divided by b brought into 0 .. b-1.
//
// b must be positive (not checked).  PositiveMod(-1, 7) is 6.
int PositiveMod(const int& a, const int& b);
