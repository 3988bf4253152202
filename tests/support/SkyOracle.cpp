// The sky's instants against an independent ephemeris, libnova's: the Sun
// from the full VSOP87 B (with its nutation and aberration), the Moon from
// the full ELP 2000-82B, its secular acceleration brought from -23.8946 to
// -25.858"/cy² (the value Espenak and Meeus' correction assumes), taken
// where it was a light time earlier, both referred to the ecliptic of date
// by the IAU 2006 precession polynomials (not ERFA's long-term model).  For each year the equinox
// and the full moon are found again from SkyEaster's own, in TT, and the differences printed, the
// worst per span of years, and the years whose Sunday the oracle's instants would change.  A test
// tool, built and run by tests/sky_oracle.sh; libnova is nothing of the program's.
//   sky_oracle [FIRST LAST [SPAN]]     (default: the years served, by 250)
#include "Sky.h"

#include <libnova/lunar.h>
#include <libnova/nutation.h>
#include <libnova/solar.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Degree = Pi / 180;
constexpr double Arcsec = Degree / 3600;
constexpr double J2000 = 2451545.0;
constexpr double JulianDate1970 = 2440587.5;
// Light time for 1 km, days.
constexpr double LightDaysPerKm = 1 / 299792.458 / 86400;

double Wrap180(double degrees)
{
    double a = std::fmod(degrees, 360.0);
    if (a > 180)
        a -= 360;
    if (a <= -180)
        a += 360;
    return a;
}

// A longitude and latitude on the ecliptic of J2000 (radians) as a
// longitude on the ecliptic of date, degrees: Meeus' rotation (21.6) by
// the IAU 2006 (P03) ecliptic precession angles of Capitaine et al.
// (2003), as the IERS Conventions (2010) give them, arcsec.
double OfDate(double tt, double lambda, double beta)
{
    const double t = (tt - J2000) / 36525;
    const auto poly = [t](std::initializer_list<double> c) {
        double sum = 0, power = t;
        for (double k : c) {
            sum += k * power;
            power *= t;
        }
        return sum;
    };
    const double eta
        = poly({ 46.998973, -0.0334926, -0.00012559, 0.000000113, -0.0000000022 }) * Arcsec;
    const double bigPi
        = (629546.7936 + poly({ -867.95758, 0.157992, -0.0005371, -0.00004797, 0.000000072 }))
        * Arcsec;
    const double p
        = poly({ 5028.796195, 1.1054348, 0.00007964, -0.000023857, -0.0000000383 }) * Arcsec;
    const double a = std::cos(eta) * std::cos(beta) * std::sin(bigPi - lambda)
        - std::sin(eta) * std::sin(beta);
    const double b = std::cos(beta) * std::cos(bigPi - lambda);
    return (p + bigPi - std::atan2(a, b)) / Degree;
}

// Nutation in longitude, degrees (libnova's, IAU 1980).
double Nutation(double tt)
{
    ln_nutation nutation {};
    ln_get_nutation(tt, &nutation);
    return nutation.longitude;
}

// The Sun's apparent longitude of date, degrees.  libnova's Earth is
// VSOP87 B, on the ecliptic of J2000 (its "apparent" solar coordinates
// add nutation and aberration to that without precession, which is
// done here); aberration by the constant 20.4898" over the distance.
double Sun(double tt)
{
    ln_helio_posn sun {};
    ln_get_solar_geom_coords(tt, &sun);
    return OfDate(tt, sun.L * Degree, sun.B * Degree) + Nutation(tt) - 20.4898 / 3600 / sun.R;
}

// The Moon's apparent longitude of date, degrees.
double Moon(double tt)
{
    ln_rect_posn p {};
    ln_get_lunar_geo_posn(tt, &p, 0);
    const double r = std::sqrt(p.X * p.X + p.Y * p.Y + p.Z * p.Z);
    ln_get_lunar_geo_posn(tt - r * LightDaysPerKm, &p, 0);
    const double lambda = std::atan2(p.Y, p.X);
    const double beta = std::atan2(p.Z, std::hypot(p.X, p.Y));
    // ELP 2000-82B's acceleration -23.8946"/cy², made -25.858: half the
    // difference times T squared in the mean longitude.
    const double t = (tt - J2000) / 36525;
    const double acceleration = 0.5 * (-25.858 + 23.8946) * t * t / 3600;
    return OfDate(tt, lambda, beta) + Nutation(tt) + acceleration;
}

// A root of f near t by the secant method, days.
template <typename F> double Root(F f, double t)
{
    double t0 = t, t1 = t + 1e-3, f0 = f(t0), f1 = f(t1);
    for (int i = 0; i < 30 && f1 != f0 && std::fabs(t1 - t0) > 1e-8; ++i) {
        const double t2 = t1 - f1 * (t1 - t0) / (f1 - f0);
        t0 = t1;
        f0 = f1;
        t1 = t2;
        f1 = f(t1);
    }
    return t1;
}

// The day count of the Sunday after a full moon in UT (Jerusalem's date).
std::int64_t SundayAfter(double fullMoonUT)
{
    const auto day = static_cast<std::int64_t>(
        std::floor(fullMoonUT + JerusalemLongitudeDays - JulianDate1970));
    const std::int64_t weekday = (((day + 4) % 7) + 7) % 7;
    return day + 7 - weekday;
}

struct TWorst {
    double Seconds = 0;
    int Year = 0;
    void Take(double seconds, int year)
    {
        if (std::fabs(seconds) > std::fabs(Seconds)) {
            Seconds = seconds;
            Year = year;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    const int first = argc > 2 ? std::atoi(argv[1]) : FirstSkyYear;
    const int last = argc > 2 ? std::atoi(argv[2]) : LastSkyYear;
    const int span = argc > 3 ? std::atoi(argv[3]) : 250;
    std::printf("%-11s %22s %22s %9s %9s\n", "years", "equinox (s, year)", "full moon (s, year)",
        "margin eq", "margin fm");
    TWorst allEquinox, allFull;
    int sundays = 0, sundaysFlagged = 0;
    for (int from = first; from <= last; from += span) {
        const int to = std::min(last, from + span - 1);
        TWorst equinox, full;
        double marginEquinox = 1e9, marginFull = 1e9;
        for (int year = from; year <= to; ++year) {
            const TSkyEaster sky = *SkyEaster(year);
            const TSkyUncertainty u = SkyUncertainty(year);
            // Back to TT as SkyEaster went to UT: one ΔT, at the equinox,
            // and the lunar correction for the full moon.
            double tt = sky.EquinoxUT;
            for (int i = 0; i < 2; ++i)
                tt = sky.EquinoxUT + DeltaT(2000 + (tt - J2000) / 365.25) / 86400;
            const double decimal = 2000 + (tt - J2000) / 365.25;
            const double deltaT = DeltaT(decimal) / 86400;
            const double correction = LunarAccelerationCorrection(decimal) / 86400;
            const double equinoxTT = sky.EquinoxUT + deltaT;
            const double fullTT = sky.FullMoonUT + deltaT + correction;
            const double oracleEquinox = Root([](double t) { return Wrap180(Sun(t)); }, equinoxTT);
            const double oracleFull
                = Root([](double t) { return Wrap180(Moon(t) - Sun(t) - 180); }, fullTT);
            const double dEquinox = (equinoxTT - oracleEquinox) * 86400;
            const double dFull = (fullTT - oracleFull) * 86400;
            equinox.Take(dEquinox, year);
            full.Take(dFull, year);
            marginEquinox = std::min(marginEquinox, u.Equinox);
            marginFull = std::min(marginFull, u.FullMoon);
            if (SundayAfter(oracleFull - deltaT - correction) != sky.Sunday) {
                ++sundays;
                sundaysFlagged += !sky.Certain;
                std::printf("  %d: the oracle's full moon gives another Sunday%s\n", year,
                    sky.Certain ? "" : " (marked uncertain)");
            }
        }
        std::printf("%5d-%-5d %+12.1f s %7d  %+12.1f s %7d %8.0f s %8.0f s\n", from, to,
            equinox.Seconds, equinox.Year, full.Seconds, full.Year, marginEquinox, marginFull);
        allEquinox.Take(equinox.Seconds, equinox.Year);
        allFull.Take(full.Seconds, full.Year);
    }
    std::printf("worst: equinox %+.1f s (%d), full moon %+.1f s (%d); Sundays changed: %d (%d "
                "of them marked uncertain)\n",
        allEquinox.Seconds, allEquinox.Year, allFull.Seconds, allFull.Year, sundays,
        sundaysFlagged);
}
