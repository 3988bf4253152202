// The sky's Easter: the equinox and the full moon from ERFA, found with a
// cheap solar model corrected by few exact positions; ΔT and the
// uncertainty; the Sunday.
#include "Sky.h"

#include "Equinox.h"
#include "Lumak3Unit1.h"

#include <erfa.h>
#include <erfam.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>

namespace {

// Days in a Julian year and century.
constexpr double DaysPerYear = 365.25;
constexpr double DaysPerCentury = 36525;
// Seconds in a day.
constexpr double SecondsPerDay = 86400;
// The elongation's mean pace, degrees a day: for first guesses only.
constexpr double ElongationMeanPace = 360 / MeanSynodicMonth;
// The general precession in longitude, degrees a day (IAU 2006: 5028.80"
// a century): longitudes of date move on by it.
constexpr double PrecessionPace = 5028.80 / 3600 / DaysPerCentury;
// Newton's steps end when one is below this, days (some 0.1 ms), far
// below the half minute at which the instants are rounded; on the cheap
// solar model, once below the coarser one (some 9 s), within which one
// exact solar position serves as a straight line.
constexpr double TimeTolerance = 1e-9;
constexpr double CoarseTolerance = 1e-4;
constexpr int MaxIterations = 50;

// An angle in degrees brought into -180 .. 180.
double Wrap180(double degrees)
{
    double a = std::fmod(degrees, 360.0);
    if (a > 180)
        a -= 360;
    else if (a <= -180)
        a += 360;
    return a;
}

// The decimal year (Julian epoch) of a Julian date.
double DecimalYear(double jd)
{
    return 2000 + (jd - ERFA_DJ00) / DaysPerYear;
}

// A body's ecliptic longitude of date and its pace.
struct TLongitude {
    double Degrees; // on the mean equinox of date
    double Pace; // degrees a day
};

// The ecliptic longitude of a GCRS position moving at a velocity (any
// units of length, per day), referred to the mean ecliptic and equinox of
// date by the long-term precession.
TLongitude EclipticLongitude(double tt, double p[3], double v[3])
{
    double rm[3][3], e[3], ev[3];
    eraLtecm(DecimalYear(tt), rm);
    eraRxp(rm, p, e);
    eraRxp(rm, v, ev);
    const double pace = (e[0] * ev[1] - e[1] * ev[0]) / (e[0] * e[0] + e[1] * e[1]);
    return { std::atan2(e[1], e[0]) / ERFA_DD2R, pace / ERFA_DD2R + PrecessionPace };
}

// The Sun's apparent geocentric longitude at a TT Julian date, on the mean
// equinox of date, and its nutation in longitude (degrees), the true
// longitude being their sum.
struct TSun {
    TLongitude Mean;
    double Nutation;
};

TSun ApparentSun(double tt)
{
    // The Earth, heliocentric and barycentric (au, au/day); the Sun's
    // direction from it, displaced by the aberration of the Earth's
    // barycentric velocity (in units of c).  The Sun's own motion during the
    // light time (some 13 m/s for 8 minutes) is below 0.01".
    double pvh[2][3], pvb[2][3];
    eraEpv00(ERFA_DJ00, tt - ERFA_DJ00, pvh, pvb);
    double toSun[3], sunPace[3], distance = 0, natural[3], v[3], apparent[3];
    eraSxp(-1, pvh[0], toSun);
    eraSxp(-1, pvh[1], sunPace);
    eraPn(toSun, &distance, natural);
    eraSxp(ERFA_AULT / ERFA_DAYSEC, pvb[1], v);
    eraAb(natural, v, distance, std::sqrt(1 - eraPdp(v, v)), apparent);
    double dpsi = 0, deps = 0;
    eraNut00b(ERFA_DJ00, tt - ERFA_DJ00, &dpsi, &deps);
    return { EclipticLongitude(tt, apparent, sunPace), dpsi / ERFA_DD2R };
}

// The Moon's apparent geocentric longitude at a TT Julian date, on the
// mean equinox of date.  eraMoon98 leaves out the light time: the Moon is
// taken where it was |p|/c earlier, by its geocentric velocity, which also
// holds the annual aberration that the Earth and the Moon share (the rest
// is below 0.01").
TLongitude ApparentMoon(double tt)
{
    double pv[2][3], p[3];
    eraMoon98(ERFA_DJ00, tt - ERFA_DJ00, pv);
    const double lightTime = eraPm(pv[0]) * ERFA_AULT / ERFA_DAYSEC;
    eraPpsp(pv[0], -lightTime, pv[1], p);
    return EclipticLongitude(tt, p, pv[1]);
}

// Newton's method from a guess, for f giving a wrapped angle (degrees)
// and its pace (degrees a day), until a step is below the tolerance.
template <typename F> double Newton(F f, double t, double tolerance)
{
    for (int i = 0; i < MaxIterations; ++i) {
        const TLongitude g = f(t);
        const double step = g.Degrees / g.Pace;
        t -= step;
        if (std::fabs(step) < tolerance)
            break;
    }
    return t;
}

// The March equinox in TT, and the Sun there.
struct TEquinox {
    double TT;
    TSun Sun; // at TT0, the cheap model's equinox
    double TT0;
};

TEquinox FindEquinox(int Year)
{
    // The cheap model, SunLongitude (Newcomb's elements, within some
    // 0.01 degrees), from 20 March; then one Newton step on the exact
    // position: its curvature over the step is below 1e-9 days.
    const double march20 = JulianDate1970 + static_cast<double>(DaysFromCivil(Year, 3, 20)) + 0.5;
    const auto cheap = [](double t) {
        constexpr double Pace = 360 / 365.2422;
        return TLongitude { Wrap180(SunLongitude(t)), Pace };
    };
    const double tt0 = Newton(cheap, march20, TimeTolerance);
    const TSun sun = ApparentSun(tt0);
    const double tt = tt0 - Wrap180(sun.Mean.Degrees + sun.Nutation) / sun.Mean.Pace;
    return { tt, sun, tt0 };
}

// The first full moon (TT) after a TT instant: the Moon 180 degrees from
// the Sun, on the mean equinox of date (nutation moves both alike).  The
// Moon by eraMoon98; the Sun first by the cheap model set to the exact
// position at the equinox, then by the exact position at that estimate,
// as a straight line.
double FullMoonAfter(const TEquinox& equinox, double after)
{
    const double offset = Wrap180(equinox.Sun.Mean.Degrees - SunLongitude(equinox.TT0));
    const double sunPace = equinox.Sun.Mean.Pace;
    const auto cheap = [&](double t) {
        const TLongitude moon = ApparentMoon(t);
        return TLongitude { Wrap180(moon.Degrees - SunLongitude(t) - offset - 180),
            moon.Pace - sunPace };
    };
    // The elongation still to go from the instant, at its mean pace.
    const double from = cheap(after).Degrees;
    double guess = after + (from <= 0 ? -from : 360 - from) / ElongationMeanPace;
    for (;;) {
        const double coarse = Newton(cheap, guess, CoarseTolerance);
        const TSun sun = ApparentSun(coarse);
        const auto exact = [&](double t) {
            const TLongitude moon = ApparentMoon(t);
            const double sunNow = sun.Mean.Degrees + sun.Mean.Pace * (t - coarse);
            return TLongitude { Wrap180(moon.Degrees - sunNow - 180), moon.Pace - sun.Mean.Pace };
        };
        const double full = Newton(exact, coarse, TimeTolerance);
        if (full > after)
            return full;
        guess = full + MeanSynodicMonth;
    }
}

// eraEpv00's worst heliocentric position error over 1900-2100, km, and
// the factor it grows by at a distance from 2000 in years (its note 4:
// double by 1800 and 2200, 10 times by 1500 and 2500, 60 times by 1000
// and 3000), linear between, and kept at 60 before 1000, where the note
// ends (there its equinoxes part from VSOP87's by 16 s at most).
constexpr double EarthErrorKm = 11.2;
constexpr double EarthErrorYears[] = { 0, 100, 200, 500, 1000 };
constexpr double EarthErrorFactors[] = { 1, 1, 2, 10, 60 };
// The astronomical unit, km.
constexpr double AstronomicalUnitKm = ERFA_DAU / 1000;
// The long-term precession's accuracy "a few arcseconds throughout the
// historical period" (eraLtecm, note 3), taken as 1" a thousand years from
// 2000 and growing with the square of the distance; within 0.0001" of
// IAU 2006 in the 20th and 21st centuries.  (Against VSOP87 precessed by
// the IAU 2006 polynomials the equinoxes of 500 .. 3000 part by 20 s at
// most, some 0.8", tests/sky_oracle.sh.)
constexpr double PrecessionErrorArcsec = 1;
// eraMoon98's worst error in direction over 1950-2100 (its note 3), and
// its growth away from 2000, arcsec per century squared.  Against the full
// ELP 2000-82B (its acceleration made -25.858"/cy²) its full moons part by
// 38 s at most over 1000 .. 3000, within the 18.3" alone, and by 90 s by
// 500, drifting by some 0.1 to 0.13"/cy² (tests/sky_oracle.sh): the
// growth is taken at twice that.
constexpr double MoonErrorArcsec = 18.3;
constexpr double MoonErrorGrowth = 0.25;
// The slowest paces, degrees a day: the Sun's at aphelion (0.953), the
// elongation's with the Moon at apogee (11.8) and the Sun at perihelion
// (1.02); the errors in angle become errors in time at these.
constexpr double SunSlowestPace = 0.95;
constexpr double ElongationSlowestPace = 10.7;
constexpr double ArcsecPerDegree = 3600;

// The Sun's error in direction at a year, arcsec: the Earth's position
// error over one astronomical unit.
double SunErrorArcsec(double year)
{
    const double away = std::fabs(year - 2000);
    double factor = EarthErrorFactors[4];
    for (int i = 1; i < 5; ++i)
        if (away <= EarthErrorYears[i]) {
            const double f
                = (away - EarthErrorYears[i - 1]) / (EarthErrorYears[i] - EarthErrorYears[i - 1]);
            factor
                = EarthErrorFactors[i - 1] + f * (EarthErrorFactors[i] - EarthErrorFactors[i - 1]);
            break;
        }
    return EarthErrorKm * factor / AstronomicalUnitKm / ERFA_DAS2R;
}

// ΔT measured on 1 January of each year 1900 .. 2025, seconds: the
// Astronomical Almanac's historical values to 2018 (before 1955 for the
// lunar acceleration -26"/cy², as Espenak and Meeus' polynomials), then the
// IERS's (USNO, deltat.data).
constexpr int FirstMeasuredYear = 1900;
constexpr int LastMeasuredYear = 2025;
constexpr double MeasuredDeltaT[] = {
    -2.72, -1.54, -0.02, 1.24, 2.64, 3.86, 5.37, 6.14, 7.75, 9.13, // 1900
    10.46, 11.53, 13.36, 14.65, 16.01, 17.20, 18.24, 19.06, 20.25, 20.95, // 1910
    21.16, 22.25, 22.41, 23.03, 23.49, 23.62, 23.86, 24.49, 24.34, 24.08, // 1920
    24.02, 24.00, 23.87, 23.95, 23.86, 23.93, 23.73, 23.92, 23.96, 24.02, // 1930
    24.33, 24.83, 25.30, 25.70, 26.24, 26.77, 27.28, 27.78, 28.25, 28.71, // 1940
    29.15, 29.57, 29.97, 30.36, 30.72, 31.07, 31.35, 31.68, 32.18, 32.68, // 1950
    33.15, 33.59, 34.00, 34.47, 35.03, 35.73, 36.54, 37.43, 38.29, 39.20, // 1960
    40.18, 41.17, 42.23, 43.37, 44.49, 45.48, 46.46, 47.52, 48.53, 49.59, // 1970
    50.54, 51.38, 52.17, 52.96, 53.79, 54.34, 54.87, 55.32, 55.82, 56.30, // 1980
    56.86, 57.57, 58.31, 59.12, 59.98, 60.78, 61.63, 62.30, 62.97, 63.47, // 1990
    63.83, 64.09, 64.30, 64.47, 64.57, 64.69, 64.85, 65.15, 65.46, 65.78, // 2000
    66.07, 66.32, 66.60, 66.91, 67.28, 67.64, 68.10, 68.59, 68.97, 69.22, // 2010
    69.36, 69.36, 69.29, 69.20, 69.18, 69.14, // 2020
};
static_assert(std::size(MeasuredDeltaT) == LastMeasuredYear - FirstMeasuredYear + 1);

// The measured ΔT at a decimal year of FirstMeasuredYear .. LastMeasuredYear,
// straight between the years.
double MeasuredDeltaTAt(double year)
{
    const double since = year - FirstMeasuredYear;
    const int i = std::min(static_cast<int>(since), LastMeasuredYear - FirstMeasuredYear - 1);
    return MeasuredDeltaT[i] + (since - i) * (MeasuredDeltaT[i + 1] - MeasuredDeltaT[i]);
}

} // namespace

double DeltaT(const double& DecimalYear)
{
    const double y = DecimalYear;
    // Horner's rule over coefficients of increasing powers.
    const auto poly = [](double t, std::initializer_list<double> c) {
        double sum = 0;
        for (auto it = c.end(); it != c.begin();)
            sum = sum * t + *--it;
        return sum;
    };
    const double u = (y - 1820) / 100;
    if (y < -500)
        return -20 + 32 * u * u;
    if (y < 500)
        return poly(y / 100,
            { 10583.6, -1014.41, 33.78311, -5.952053, -0.1798452, 0.022174192, 0.0090316521 });
    if (y < 1600)
        return poly((y - 1000) / 100,
            { 1574.2, -556.01, 71.23472, 0.319781, -0.8503463, -0.005050998, 0.0083572073 });
    if (y < 1700)
        return poly(y - 1600, { 120, -0.9808, -0.01532, 1.0 / 7129 });
    if (y < 1800)
        return poly(y - 1700, { 8.83, 0.1603, -0.0059285, 0.00013336, -1.0 / 1174000 });
    if (y < 1860)
        return poly(y - 1800,
            { 13.72, -0.332447, 0.0068612, 0.0041116, -0.00037436, 0.0000121272, -0.0000001699,
                0.000000000875 });
    if (y < 1900)
        return poly(y - 1860, { 7.62, 0.5737, -0.251754, 0.01680668, -0.0004473624, 1.0 / 233174 });
    if (y < 1920)
        return poly(y - 1900, { -2.79, 1.494119, -0.0598939, 0.0061966, -0.000197 });
    if (y < 1941)
        return poly(y - 1920, { 21.20, 0.84493, -0.076100, 0.0020936 });
    if (y < 1961)
        return poly(y - 1950, { 29.07, 0.407, -1.0 / 233, 1.0 / 2547 });
    if (y < 1986)
        return poly(y - 1975, { 45.45, 1.067, -1.0 / 260, -1.0 / 718 });
    if (y < 2005)
        return poly(y - 2000, { 63.86, 0.3345, -0.060374, 0.0017275, 0.000651814, 0.00002373599 });
    if (y < 2050)
        return poly(y - 2000, { 62.92, 0.32217, 0.005589 });
    if (y < 2150)
        return -20 + 32 * u * u - 0.5628 * (2150 - y);
    return -20 + 32 * u * u;
}

double LunarAccelerationCorrection(const double& DecimalYear)
{
    // -0.91072 (ndot + 26) seconds per century squared from 1955, for the
    // ephemeris' ndot = -25.858"/cy².
    constexpr double PerYearSquared = -0.000012932;
    const double t = DecimalYear - 1955;
    return PerYearSquared * t * t;
}

double DeltaTSigma(const double& DecimalYear)
{
    const double y = DecimalYear;
    // Morrison and Stephenson's parabola, seconds per century squared
    // from 1820, and the floor of the decade fluctuations, seconds.
    constexpr double ParabolaPerCenturySquared = 0.8;
    constexpr double DecadeFluctuations = 20;
    // The telescopic era, Stephenson and Houlden: seconds at 1600, 1700,
    // 1800 and 1900.
    constexpr double Telescopic[] = { 20, 5, 1, 0.1 };
    // The measured era: the measurement's own, seconds.
    constexpr double Measured = 0.1;
    // After it, two extrapolations from today: the polynomials, and the
    // last measured ΔT carried on at today's rate (-0.04 s a year over
    // 2020-2025, taken as 0) with Morrison and Stephenson's long-term
    // curvature, seconds per century squared.  One sigma is half their
    // spread, at least the 6 s taken before (the polynomial's departure in
    // 2025, 74.6 s for 69.1 s), plus the secular change of the length of
    // day's standard error, 0.56 ms a day per century (Huber 2000, as the
    // Canon gives it), as ΔT: 1/2 * 0.00056 s * 36525 days, seconds per
    // century squared.
    constexpr double LongTermPerCenturySquared = 32;
    constexpr double Departure = 6;
    constexpr double ExtrapolationPerCenturySquared = 0.5 * 0.00056 * 36525;
    if (y < 1600) {
        const double t = (y - 1820) / 100;
        return std::max(ParabolaPerCenturySquared * t * t, DecadeFluctuations);
    }
    if (y < FirstMeasuredYear) {
        const int i = static_cast<int>((y - 1600) / 100);
        const double f = (y - 1600) / 100 - i;
        return Telescopic[i] + f * (Telescopic[i + 1] - Telescopic[i]);
    }
    // Half the polynomials' departure from the measured ΔT, so that two
    // sigma hold it whole.
    if (y <= LastMeasuredYear)
        return Measured + std::fabs(DeltaT(y) - MeasuredDeltaTAt(y)) / 2;
    const double t = (y - LastMeasuredYear) / 100;
    const double carriedOn
        = MeasuredDeltaT[std::size(MeasuredDeltaT) - 1] + LongTermPerCenturySquared * t * t;
    const double spread = std::fabs(DeltaT(y) - carriedOn);
    return std::max(spread / 2, Departure) + ExtrapolationPerCenturySquared * t * t;
}

TSkyUncertainty SkyUncertainty(const int& Year)
{
    // Two standard deviations of ΔT.
    constexpr double Sigmas = 2;
    const double y = Year + 0.25; // near the equinox
    const double centuries = (y - 2000) / 100;
    const double sun = SunErrorArcsec(y);
    const double precession = PrecessionErrorArcsec * centuries * centuries / 100;
    const double moon = MoonErrorArcsec + MoonErrorGrowth * centuries * centuries;
    return {
        Sigmas * DeltaTSigma(y),
        (sun + precession) / ArcsecPerDegree / SunSlowestPace * SecondsPerDay,
        (moon + sun) / ArcsecPerDegree / ElongationSlowestPace * SecondsPerDay,
    };
}

std::optional<TSkyEaster> SkyEaster(const int& Year)
{
    if (Year < FirstSkyYear || Year > LastSkyYear)
        return std::nullopt;
    const TEquinox equinox = FindEquinox(Year);
    // One ΔT for both instants, at the equinox (it changes by under a
    // second in the month between), so that their order in UT is their
    // order in TT; the full moon's with the lunar correction, by which its
    // instant in TT is taken later (c is negative).
    const double year = DecimalYear(equinox.TT);
    const double deltaT = DeltaT(year) / SecondsPerDay;
    const double correction = LunarAccelerationCorrection(year) / SecondsPerDay;
    const double fullMoonTT = FullMoonAfter(equinox, equinox.TT + correction);

    TSkyEaster sky {};
    sky.EquinoxUT = equinox.TT - deltaT;
    sky.FullMoonUT = fullMoonTT - deltaT - correction;
    // The full moon's day and moment in Jerusalem's local mean time; the
    // first Sunday after that day (1970-01-01 was a Thursday).
    const double local = sky.FullMoonUT + JerusalemLongitudeDays - JulianDate1970;
    const double day = std::floor(local);
    const double sinceMidnight = local - day;
    const auto days = static_cast<std::int64_t>(day);
    const std::int64_t weekday = FloorMod(days + 4, 7); // 0 = Sunday
    sky.Sunday = days + 7 - weekday;

    // Undecided where the full moon may lie on the other side of the
    // midnight that begins a Sunday (after it, on the Sunday, the Sunday a
    // week on; before it, on the Saturday, the next day), or of the
    // equinox.  Other midnights leave the Sunday as it is.
    const TSkyUncertainty u = SkyUncertainty(Year);
    const double fullMoonDays = (u.DeltaT + u.FullMoon) / SecondsPerDay;
    const bool nearSundayMidnight = (weekday == 0 && sinceMidnight < fullMoonDays)
        || (weekday == 6 && 1 - sinceMidnight < fullMoonDays);
    const bool nearEquinox
        = sky.FullMoonUT - sky.EquinoxUT < (u.Equinox + u.FullMoon) / SecondsPerDay;
    sky.Certain = !nearSundayMidnight && !nearEquinox;
    return sky;
}
