// The vernal equinox of a year as the table needs it: the hourly sample of
// the Sun's longitude just before it passes 360 degrees.
#pragma once

#include "Lumak3Unit2.h"

// The window searched: from 18 March 0 h UT of the year, for 7 days.
inline constexpr int EquinoxWindowDay = 18;
inline constexpr int EquinoxWindowMonth = 3;
inline constexpr double EquinoxWindowDays = 7;

// Hour step of the search, the decimal the method prescribes (not 1/24).
inline constexpr double HourStep = 0.041666667;

// Julian date of the start of a year's window.  Inline, as JulianDate is,
// for the run that asks it of every year.
inline double EquinoxWindowStart(int Year)
{
    return JulianDate(0, 0, 0, EquinoxWindowDay, EquinoxWindowMonth, Year, 0, 0);
}

// The Sun's true longitude at a Julian date, in degrees, brought into
// 0 .. 360 by whole turns (360 itself only where a tiny negative angle plus
// 360 rounds up to it).  Mean longitude, mean anomaly and equation of the centre from
// Newcomb's theory, T in Julian centuries from JD 2415020 (1900 January 0.5).
// Reference: J. Meeus, Astronomical Formulae for Calculators, ch. 18.
double SunLongitude(double jd);

// Equinox estimate by the plain hourly scan: of the samples start,
// start + HourStep, ... (accumulated one step at a time, while they do not
// pass start + EquinoxWindowDays), the one whose longitude lies closest below
// 360 degrees; the earlier sample on a tie.  When the longitude does not wrap
// past 360 inside the window, that is the last sample.
double EquinoxScan(double start);
