#include "Equinox.h"

#include "Lumak3Unit2.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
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

    // The rate, d/dT.
    constexpr TPolynomial<N - 1> Rate() const
    {
        TPolynomial<N - 1> d {};
        for (std::size_t i = 1; i < N; ++i)
            d.C[i - 1] = static_cast<double>(i) * C[i];
        return d;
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

double EquinoxWindowStart(int Year)
{
    return JulianDate(0, 0, 0, EquinoxWindowDay, EquinoxWindowMonth, Year, 0, 0);
}

double ReduceDegrees(double x)
{
    // The remainder x - 360 n is exact whenever n is the right quotient (x and
    // 360 n are multiples of the spacing of x, and the result is small), so
    // only the quotient needs care: fl(x / 360) may be one off near a multiple
    // of 360, and one exact step of 360 mends it.  Negative x follows fmod's
    // route (a remainder in -360 .. 0, then 360 added, rounded once).
    //
    // The quotient comes from a multiplication by 1/360, a few units off at
    // the most; whole steps of 360, each exact, bring the remainder home.
    if (!(std::fabs(x) < 0x1p52) || x == 0) {
        const double r = std::fmod(x, 360.0);
        return r < 0 ? r + 360 : r;
    }
    constexpr double perTurn = 1.0 / 360;
    double r = x - std::trunc(x * perTurn) * 360;
    if (x >= 0) {
        while (r < 0)
            r += 360;
        while (r >= 360)
            r -= 360;
        return r;
    }
    while (r > 0)
        r -= 360;
    while (r <= -360)
        r += 360;
    return r < 0 ? r + 360 : -0.0; // fmod keeps the sign of x on a zero remainder
}

#ifdef LUMAK3_COUNT_EVALUATIONS
std::atomic<std::uint64_t> SunLongitudeEvaluations { 0 };
std::atomic<std::uint64_t> WrapPredictions { 0 };
#endif

double SunLongitude(double jd)
{
#ifdef LUMAK3_COUNT_EVALUATIONS
    SunLongitudeEvaluations.fetch_add(1, std::memory_order_relaxed);
#endif
    const double T = CenturiesFromEpoch(jd);
    const double M = MeanAnomaly(T) * Radians;
    const double C = CentreSin1(T) * std::sin(M) + CentreSin2(T) * std::sin(2 * M)
        + CentreSin3 * std::sin(3 * M);
    return ReduceDegrees(MeanLongitude(T) + C);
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

namespace {

// The samples of an equinox window as arithmetic: sample i is start + i * Step
// exactly, i = 0 .. Last.  Holds when the whole window lies in one binade:
// there every double is a multiple of the same spacing u, so each accumulated
// addition of HourStep adds HourStep rounded to a multiple of u.
struct TSampleGrid {
    double Start;
    double Step;
    int Last;
    double At(int i) const
    {
        return Start + i * Step;
    }
};

// 2 to the power e, for -1022 <= e <= 1023, built from its bits.
double PowerOfTwo(int e)
{
    return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52);
}

// Sign and exponent fields of a double: equal for two doubles of one binade.
std::uint64_t Head(double x)
{
    return std::bit_cast<std::uint64_t>(x) >> 52;
}

// The binade of a window's start when the whole window lies in it, else 0.
std::uint64_t WindowBinade(double start)
{
    const double end = start + EquinoxWindowDays + 1; // past every sample and every sum formed
    const int exponent = static_cast<int>(Head(start) & 0x7ff) - 1023;
    // 2^3: room for 8 days; up to 2^52 the days are whole multiples of the spacing.
    return Head(start) == Head(end) && exponent >= 3 && exponent <= 52 ? Head(start) : 0;
}

bool UniformGrid(double start, TSampleGrid& grid)
{
    if (WindowBinade(start) == 0)
        return false;
    const int exponent = static_cast<int>(Head(start) & 0x7ff) - 1023;
    const double u = PowerOfTwo(exponent - 52);
    const double q = HourStep * PowerOfTwo(52 - exponent); // exact: HourStep / u
    if (q - std::floor(q) == 0.5)
        return false; // a tie would round by the parity of each sum
    grid.Start = start;
    grid.Step = std::nearbyint(q) * u;
    // The scan goes on while start + EquinoxWindowDays >= jd.
    const double bound = start + EquinoxWindowDays;
    int n = static_cast<int>(EquinoxWindowDays * (1 / HourStep)); // then set right below
    while (grid.At(n + 1) <= bound)
        ++n;
    while (n > 0 && grid.At(n) > bound)
        --n;
    grid.Last = n;
    return true;
}

// Predicts the moment at which the longitude wraps past 360 degrees nearest
// to jd: a second-order step from the longitude and its rates at jd, the
// sines of 2M and 3M taken from those of M.  Only a guess; the search checks it.
double PredictWrap(double jd)
{
#ifdef LUMAK3_COUNT_EVALUATIONS
    WrapPredictions.fetch_add(1, std::memory_order_relaxed);
#endif
    const double T = CenturiesFromEpoch(jd);
    const double L = MeanLongitude(T);
    const double M = MeanAnomaly(T) * Radians;
    const double A = CentreSin1(T);
    const double B = CentreSin2(T);
    // Rates per century, M's in radians.
    const double dL = MeanLongitude.Rate()(T);
    const double ddL = MeanLongitude.Rate().Rate()(T);
    const double dM = MeanAnomaly.Rate()(T) * Radians;
    const double dA = CentreSin1.Rate()(T);
    const double dB = CentreSin2.Rate()(T);
    // Single precision is ample for a guess, once M is reduced to one turn.
    constexpr double turn = 2 * std::numbers::pi;
    const auto m = static_cast<float>(M - turn * std::nearbyint(M / turn));
    const double s1 = std::sin(m), c1 = std::cos(m);
    const double s2 = 2 * s1 * c1, c2 = 1 - 2 * s1 * s1;
    const double s3 = s1 * (3 - 4 * s1 * s1), c3 = c1 * (4 * c1 * c1 - 3);
    const double C = A * s1 + B * s2 + CentreSin3 * s3;
    const double dC
        = dA * s1 + A * c1 * dM + dB * s2 + 2 * B * c2 * dM + 3 * CentreSin3 * c3 * dM;
    const double ddC = -A * s1 * dM * dM + 2 * dA * c1 * dM - 4 * B * s2 * dM * dM;
    const double lambda = ReduceDegrees(L + C);
    const double toGo = lambda >= 180 ? 360 - lambda : -lambda; // degrees
    const double v = (dL + dC) / DaysPerCentury; // degrees a day
    const double a = (ddL + ddC) / (DaysPerCentury * DaysPerCentury); // degrees a day squared
    double dt = toGo / v;
    dt -= 0.5 * a * dt * dt / v;
    return jd + dt;
}

} // namespace

namespace {

// The sample the search settles on, and how the first guess did.
struct TFound {
    int Index; // the last sample before the wrap, or the last sample
    bool Wrapped; // the wrap lies inside the window, after Index
    bool Missed; // the samples beside the guess did not bracket the end
};

// The end of the samples before the wrap, from a first index p to check.
TFound SearchFrom(const TSampleGrid& grid, int p)
{
    // In the window the longitude spans under 13 degrees: a sample lies
    // before the wrap when its longitude is at least 180.  The samples before
    // it form a prefix; the one wanted is the last of that prefix, or the
    // last sample when no wrap is inside the window.
    auto before = [&](int i) { return SunLongitude(grid.At(i)) >= 180; };

    // Bracket the end of the prefix around the guess, widening the step each
    // time: lo is before the wrap (or -1), hi after it (or Last + 1).
    int lo = 0;
    int hi = 0;
    int widened = 0;
    if (before(p)) {
        lo = p;
        hi = p + 1;
        for (int step = 2; hi <= grid.Last && before(hi); step *= 2, ++widened) {
            lo = hi;
            hi = std::min(grid.Last + 1, lo + step);
        }
    } else {
        hi = p;
        lo = p - 1;
        for (int step = 2; lo >= 0 && !before(lo); step *= 2, ++widened) {
            hi = lo;
            lo = std::max(-1, hi - step);
        }
    }
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (before(mid) ? lo : hi) = mid;
    }
    const bool wrapped = lo >= 0 && lo < grid.Last;
    return { lo < 0 ? grid.Last : lo, wrapped, widened > 0 };
}

// The index to check first for a wrap expected at the moment wrap; perStep
// is 1 / grid.Step (only the guess depends on it).
int IndexOf(const TSampleGrid& grid, double perStep, double wrap)
{
    const double guess = std::floor((wrap - grid.Start) * perStep);
    return static_cast<int>(std::clamp(guess, 0.0, static_cast<double>(grid.Last)));
}

// Days in a tropical year at a Julian date: a turn of the mean longitude at
// its rate there.  For the guess only, so a reciprocal does for a division.
double TropicalYear(double jd)
{
    constexpr double centuriesPerDay = 1 / DaysPerCentury;
    return 360 * DaysPerCentury / MeanLongitude.Rate()((jd - Epoch1900) * centuriesPerDay);
}

} // namespace

double EquinoxSearch(double start)
{
    // A searcher with nothing expected yet: the full prediction.
    return TEquinoxSearcher().Search(start);
}

double TEquinoxSearcher::Search(double start)
{
    // In one binade sample i lies i steps from the start exactly, and the
    // bound start + 7 days is exact too, so the step and the last index hold
    // for every window there.
    TSampleGrid grid { start, GridStep, GridLast };
    const std::uint64_t binade = WindowBinade(start);
    if (binade == 0 || binade != GridHead) {
        GridHead = 0;
        if (!UniformGrid(start, grid)) {
            ExpectedWrap.reset();
            return EquinoxScan(start);
        }
        GridHead = binade;
        GridStep = grid.Step;
        GridPerStep = 1 / grid.Step;
        GridLast = grid.Last;
    }
    const double wrap = ExpectedWrap ? *ExpectedWrap : PredictWrap(start + EquinoxWindowDays / 2);
    const TFound found = SearchFrom(grid, IndexOf(grid, GridPerStep, wrap));
    if (found.Missed) {
        ExpectedWrap.reset();
    } else {
        // The wrap lies between the sample found and the next, or, with no
        // wrap inside the window, where it was expected.
        const double here = found.Wrapped ? grid.At(found.Index) + grid.Step / 2 : wrap;
        ExpectedWrap = here + TropicalYear(here);
    }
    return grid.At(found.Index);
}
