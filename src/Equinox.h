// The vernal equinox of a year as the table needs it: the hourly sample of
// the Sun's longitude just before it passes 360 degrees.
#pragma once

// The window searched: from 18 March 0 h UT of the year, for 7 days.
inline constexpr int EquinoxWindowDay = 18;
inline constexpr int EquinoxWindowMonth = 3;
inline constexpr double EquinoxWindowDays = 7;

// Hour step of the search, the decimal the method prescribes (not 1/24).
inline constexpr double HourStep = 0.041666667;

// Julian date of the start of a year's window.
double EquinoxWindowStart(int Year);

// An angle in degrees reduced by whole turns: exactly std::fmod(x, 360), plus
// 360 when that is negative, which is also what repeated subtraction or
// addition of 360 leaves; at a fraction of fmod's cost.
//
// The result lies in 0 .. 360 and is below 360 except for a negative x so
// close below a multiple of 360 that the remainder plus 360 rounds to 360
// (for example x = -1e-20, whose remainder -1e-20 is under half a spacing of
// the doubles near 360).
double ReduceDegrees(double x);

// The Sun's true longitude at a Julian date, in degrees, as ReduceDegrees
// leaves it.  Mean longitude, mean anomaly and equation of the centre from
// Newcomb's theory, T in Julian centuries from JD 2415020 (1900 January 0.5).
// Reference: J. Meeus, Astronomical Formulae for Calculators, ch. 18.
double SunLongitude(double jd);

// Equinox estimate by the plain hourly scan: of the samples start,
// start + HourStep, ... (accumulated one step at a time, while they do not
// pass start + EquinoxWindowDays), the one whose longitude lies closest below
// 360 degrees; the earlier sample on a tie.  When the longitude does not wrap
// past 360 inside the window, that is the last sample.
double EquinoxScan(double start);
