// The sky's own Easter: the Sunday after the first full moon after the
// March equinox, both found from the Sun's and the Moon's apparent
// positions (ERFA's eraEpv00 and eraMoon98), the full moon's date taken on
// Jerusalem's local mean time, as the 1997 consultation at Aleppo proposed.
// With the instants in UT, ΔT and its uncertainty, and whether the
// uncertainty could change the date.
#pragma once

#include "Lumak3Unit2.h"

#include <cstdint>
#include <optional>

// The years served: 500 .. 3000, where the uncertainty can be stated.
// ΔT's is Morrison and Stephenson's (their parabola holds from 1000 BCE)
// and Espenak and Meeus' polynomials end in 3000.  eraEpv00's error is
// stated back to 1000 (60 times its 1900-2100 error), eraMoon98's for
// 1950-2100 only; both were measured against VSOP87 and ELP 2000-82B
// over 500 .. 3000 (tests/sky_oracle.sh), within the bounds taken.
inline constexpr int FirstSkyYear = 500;
inline constexpr int LastSkyYear = 3000;

// Jerusalem's east longitude, 35°13'47.1", as a fraction of a day: its
// local mean time is UT + 2 h 20 min 55.14 s.
inline constexpr double JerusalemLongitudeDays = (35.0 + 13.0 / 60 + 47.1 / 3600) / 360;

// One year's sky Easter.
struct TSkyEaster {
    std::int64_t Sunday; // Easter Sunday, days from 1970-01-01
    bool Certain; // false where the uncertainty could change the Sunday
    double EquinoxUT; // Julian date (UT) of the March equinox
    double FullMoonUT; // Julian date (UT) of the first full moon after it
};

// The uncertainty of one year's instants, in seconds of time.
struct TSkyUncertainty {
    double DeltaT; // two standard deviations of ΔT
    double Equinox; // the Sun's series error, as time at the Sun's pace
    double FullMoon; // the Moon's and the Sun's series errors, as time at the elongation's pace
};

// Easter Sunday of a year by the sky.
//
// Given:
//   Year    the year, astronomical numbering
// Returns:
//   the Sunday (days from 1970-01-01), whether it is certain, and the
//   equinox and the full moon as Julian dates in UT; nothing outside
//   FirstSkyYear .. LastSkyYear.
//
// Notes:
//   1. The equinox is the instant at which the Sun's apparent geocentric
//      ecliptic longitude, of the true equinox and ecliptic of date,
//      reaches 0; the full moon is the first instant after it at which the
//      Moon's apparent geocentric ecliptic longitude exceeds the Sun's by
//      180 degrees.  Easter is the first Sunday strictly after the full
//      moon's date in Jerusalem's local mean time: a full moon on a Sunday
//      gives the Sunday a week later.
//   2. Positions in TT: the Earth from eraEpv00 (aberration by eraAb), the
//      Moon from eraMoon98 (light time from its geocentric velocity), the
//      ecliptic of date by the long-term precession eraLtecm, nutation in
//      longitude by eraNut00b.  UT = TT - ΔT (DeltaT below), the full moon
//      with Espenak and Meeus' lunar acceleration correction as well.
//   3. Not Certain where moving the full moon by the uncertainty
//      (SkyUncertainty: 2 sigma of ΔT plus the series' errors) would carry
//      it across the Jerusalem midnight that begins a Sunday, or where the
//      full moon lies within the series' errors of the equinox (ΔT moves
//      both alike), so that an earlier full moon could be the first.
//   4. The result depends on the year alone; thread-safe.
// Reference: World Council of Churches, "Towards a Common Date for Easter"
// (Aleppo, 1997); F. Espenak and J. Meeus, Five Millennium Canon of Solar
// Eclipses (NASA TP-2006-214141).
std::optional<TSkyEaster> SkyEaster(const int& Year);

// ΔT = TT - UT at a decimal year, in seconds, by Espenak and Meeus'
// polynomial expressions (valid -1999 .. +3000), without the lunar
// acceleration correction.
// Reference: F. Espenak and J. Meeus, Five Millennium Canon of Solar
// Eclipses (NASA TP-2006-214141), "Polynomial expressions for Delta T".
double DeltaT(const double& DecimalYear);

// The correction c to ΔT that Espenak and Meeus add for a lunar ephemeris
// whose secular acceleration is -25.858"/cy² (theirs, and near enough
// eraMoon98's) rather than the -26"/cy² that the ΔT values assume, in
// seconds: -0.000012932 (y - 1955)².
double LunarAccelerationCorrection(const double& DecimalYear);

// One standard deviation of ΔT at a decimal year, in seconds, such that
// two of them hold the polynomials' known departures: before 1600, Morrison
// and Stephenson's 0.8 t² (t centuries from 1820), 20 s at the least (the
// decade fluctuations of 1300 .. 1600); Stephenson and Houlden's 5 s in
// 1700, 1 s in 1800 and 0.1 s in 1900, linear between; up to 2025, the
// measured ΔT's 0.1 s plus half the polynomials' departure from it (the
// Astronomical Almanac's and the IERS's yearly values, 5.3 s in 2025);
// after 2025, half the spread between the polynomials and today's ΔT
// carried on at today's rate, taken as 0, with the long-term 32 t² s
// (t centuries after 2025), at least 6 s, plus 10.2 t² s, from the standard
// error 0.56 ms/cy of the secular change of the length of day (Huber 2000,
// as the Canon gives it).
double DeltaTSigma(const double& DecimalYear);

// The uncertainty of a year's instants (see SkyEaster, note 3).
TSkyUncertainty SkyUncertainty(const int& Year);
