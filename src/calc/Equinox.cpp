#include "Equinox.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace {

// Julian date of the epoch of the solar elements (1900 January 0.5).
constexpr double Epoch1900 = 2415020.0;
// Days in a Julian century, the unit of T.
constexpr double DaysPerCentury = 36525;
constexpr double Radians = std::numbers::pi / 180;

// T, Julian centuries from the epoch, of a Julian date.
double CenturiesFromEpoch(double jd)
{
    return (jd - Epoch1900) / DaysPerCentury;
}

// A polynomial in T, coefficients lowest power first.
template <std::size_t N> struct TPolynomial {
    std::array<double, N> C;

    // The terms as the method writes them, C[i] * T * ... * T multiplied out
    // left to right and added from the lowest power, so that every run gives
    // the same doubles.
    constexpr double operator()(double T) const
    {
        double sum = C[0];
        for (std::size_t i = 1; i < N; ++i) {
            double term = C[i];
            for (std::size_t k = 0; k < i; ++k)
                term *= T;
            sum += term;
        }
        return sum;
    }
};

// Newcomb's solar elements (Meeus, Astronomical Formulae for Calculators,
// ch. 18): mean longitude and mean anomaly in degrees, and the coefficients
// of sin M, sin 2M and sin 3M in the equation of the centre, in degrees.
constexpr TPolynomial<3> MeanLongitude { { 279.69668, 36000.76892, 0.0003025 } };
constexpr TPolynomial<4> MeanAnomaly { { 358.47583, 35999.04975, -0.00015, -0.0000033 } };
constexpr TPolynomial<3> CentreSin1 { { 1.91946, -0.004789, -0.000014 } };
constexpr TPolynomial<2> CentreSin2 { { 0.020094, -0.0001 } };
constexpr double CentreSin3 = 0.000293;

} // namespace

double SunLongitude(double jd)
{
    const double T = CenturiesFromEpoch(jd);
    const double M = MeanAnomaly(T) * Radians;
    const double C = CentreSin1(T) * std::sin(M) + CentreSin2(T) * std::sin(2 * M)
        + CentreSin3 * std::sin(3 * M);
    // Whole turns off, as subtracting or adding 360 until the angle lies in
    // 0 .. 360 would leave it (fmod is exact).
    const double lambda = std::fmod(MeanLongitude(T) + C, 360.0);
    return lambda < 0 ? lambda + 360 : lambda;
}

double EquinoxScan(double start)
{
    double best = 1000.0;
    double EQ = start;
    for (double jd = start; start + EquinoxWindowDays >= jd; jd += HourStep) {
        const double distance = 360 - SunLongitude(jd);
        if (distance < best) {
            best = distance;
            EQ = jd;
        }
    }
    return EQ;
}
