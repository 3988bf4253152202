#include "Lumak3Unit1.h"

#include "Lumak3Unit2.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>

namespace {

// Julian date of the epoch of the solar and lunar elements (1900 January 0.5).
constexpr double Epoch1900 = 2415020.0;
// Mean new moon of lunation 0 and the mean synodic month, in days.
constexpr double NewMoon0 = 2415020.75933;
constexpr double SynodicMonth = 29.53058868;
// Mean lunations in a year.
constexpr double LunationsPerYear = 12.3685;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days from 1 January 1970 to a date of the proleptic Gregorian calendar.
// Reference: H. Hinnant, "chrono-Compatible Low-Level Date Algorithms".
std::int64_t DaysFromCivil(std::int64_t y, int m, int d)
{
    y -= m <= 2;
    const std::int64_t era = FloorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Month (1 .. 12) and day of the month of a day count from 1 January 1970.
// Reference: as DaysFromCivil.
void CivilFromDays(std::int64_t z, int& month, int& day)
{
    z += 719468;
    const std::int64_t era = FloorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
}

constexpr std::array<std::string_view, 12> MonthNames = { "January", "February", "March", "April",
    "May", "June", "July", "August", "September", "October", "November", "December" };

constexpr std::array<std::string_view, 7> Header = {
    "The Easter date calculated with the astronomical algorithm",
    "Ref: The paper 'An Astronomical View-point on the Easter Date'",
    "Table computed by Lumak3",
    "",
    "",
    "      Year        Easter",
    "      ==================",
};

// Builds the table row of a year in buf (room for RowMax characters).
constexpr std::size_t RowMax = 64;
std::string_view FormatRow(std::int32_t year, const TEasterDate& date, char* buf)
{
    constexpr std::string_view gap = "      ";
    char* p = buf;
    p = std::copy(gap.begin(), gap.end(), p);
    p += IntToText(year, p);
    p = std::copy(gap.begin(), gap.end(), p);
    if (date.Day >= 0 && date.Day <= 9)
        *p++ = ' ';
    p += IntToText(date.Day, p);
    *p++ = ' ';
    p = std::copy(date.Month.begin(), date.Month.end(), p);
    return { buf, static_cast<std::size_t>(p - buf) };
}

} // namespace

double ReduceDegrees(double x)
{
    // The remainder x - 360 n is exact whenever n is the right quotient (x and
    // 360 n are multiples of the spacing of x, and the result is small), so
    // only the quotient needs care: fl(x / 360) may be one off near a multiple
    // of 360, and one exact step of 360 mends it.  Negative x follows fmod's
    // route (a remainder in -360 .. 0, then 360 added, rounded once).
    if (!(std::fabs(x) < 0x1p52) || x == 0)
        return ReduceDegreesByFmod(x);
    double r = x - std::trunc(x / 360) * 360;
    if (x >= 0) {
        if (r < 0)
            r += 360;
        else if (r >= 360)
            r -= 360;
        return r;
    }
    if (r > 0)
        r -= 360;
    else if (r <= -360)
        r += 360;
    return r < 0 ? r + 360 : -0.0; // fmod keeps the sign of x on a zero remainder
}

double ReduceDegreesByFmod(double x)
{
    double r = std::fmod(x, 360.0);
    if (r < 0)
        r += 360;
    return r;
}

namespace {

// The Sun's elements at T Julian centuries from 1900 January 0.5: mean
// longitude L (degrees), mean anomaly M (radians), and the coefficients A, B
// of sin M and sin 2M in the equation of the centre (degrees).
struct TSolarElements {
    double L, M, A, B;
};

TSolarElements SolarElements(double T)
{
    return { 279.69668 + 36000.76892 * T + 0.0003025 * T * T,
        (358.47583 + 35999.04975 * T - 0.00015 * T * T - 0.0000033 * T * T * T)
            * (std::numbers::pi / 180),
        1.91946 - 0.004789 * T - 0.000014 * T * T, 0.020094 - 0.0001 * T };
}

// Coefficient of sin 3M in the equation of the centre, degrees.
constexpr double C3 = 0.000293;

} // namespace

double SunLongitude(double jd)
{
    const TSolarElements e = SolarElements((jd - Epoch1900) / 36525);
    const double C = e.A * std::sin(e.M) + e.B * std::sin(2 * e.M) + C3 * std::sin(3 * e.M);
    return ReduceDegrees(e.L + C);
}

double EquinoxScan(double start)
{
    double best = 1000.0;
    double EQ = start;
    for (double jd = start; start + 7 >= jd; jd += HourStep) {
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

bool UniformGrid(double start, TSampleGrid& grid)
{
    const double end = start + 8; // past every sample and every sum formed
    // Sign and exponent fields: equal for start and end when both lie in one binade.
    const auto head = [](double x) { return std::bit_cast<std::uint64_t>(x) >> 52; };
    const int exponent = static_cast<int>(head(start) & 0x7ff) - 1023;
    if (head(start) != head(end) || exponent < 3 || exponent > 1000) // 2^3: room for 8 days
        return false;
    const double u = PowerOfTwo(exponent - 52);
    const double q = HourStep * PowerOfTwo(52 - exponent); // exact: HourStep / u
    if (q - std::floor(q) == 0.5)
        return false; // a tie would round by the parity of each sum
    grid.Start = start;
    grid.Step = std::nearbyint(q) * u;
    // The scan goes on while start + 7 >= jd.
    const double bound = start + 7;
    int n = static_cast<int>(7 * (1 / HourStep)); // then set right below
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
    constexpr double rad = std::numbers::pi / 180;
    const double T = (jd - Epoch1900) * (1 / 36525.0);
    const auto [L, M, A, B] = SolarElements(T);
    // Their rates, per century.
    const double dL = 36000.76892 + 0.000605 * T;
    const double dM = (35999.04975 - 0.0003 * T - 0.0000099 * T * T) * rad;
    const double dA = -0.004789 - 0.000028 * T;
    constexpr double dB = -0.0001;
    // Single precision is ample for a guess, once M is reduced to one turn.
    const auto m
        = static_cast<float>(M - 2 * std::numbers::pi * std::nearbyint(M / (2 * std::numbers::pi)));
    const double s1 = std::sin(m), c1 = std::cos(m);
    const double s2 = 2 * s1 * c1, c2 = 1 - 2 * s1 * s1;
    const double s3 = s1 * (3 - 4 * s1 * s1), c3 = c1 * (4 * c1 * c1 - 3);
    const double C = A * s1 + B * s2 + C3 * s3;
    const double dC = dA * s1 + A * c1 * dM + dB * s2 + 2 * B * c2 * dM + 3 * C3 * c3 * dM;
    const double ddC = -A * s1 * dM * dM + 2 * dA * c1 * dM - 4 * B * s2 * dM * dM;
    const double lambda = ReduceDegrees(L + C);
    const double toGo = lambda >= 180 ? 360 - lambda : -lambda; // degrees
    const double v = (dL + dC) * (1 / 36525.0); // degrees a day
    const double a = (0.000605 + ddC) * (1 / (36525.0 * 36525.0)); // degrees a day squared
    double dt = toGo / v;
    dt -= 0.5 * a * dt * dt / v;
    return jd + dt;
}

} // namespace

double EquinoxSearch(double start)
{
    TSampleGrid grid;
    if (!UniformGrid(start, grid))
        return EquinoxScan(start);

    // In the window the longitude spans under 14 degrees: a sample lies
    // before the wrap when its longitude is at least 180.  The samples before
    // it form a prefix; the one wanted is the last of that prefix, or the
    // last sample when no wrap is inside the window.
    auto before = [&](int i) { return SunLongitude(grid.At(i)) >= 180; };

    const double guess = std::floor((PredictWrap(start + 3.5) - start) / grid.Step);
    const int p = static_cast<int>(std::clamp(guess, 0.0, static_cast<double>(grid.Last)));

    // Bracket the end of the prefix around the guess, widening the step each
    // time: lo is before the wrap (or -1), hi after it (or Last + 1).
    int lo = 0;
    int hi = 0;
    if (before(p)) {
        lo = p;
        hi = p + 1;
        for (int step = 2; hi <= grid.Last && before(hi); step *= 2) {
            lo = hi;
            hi = std::min(grid.Last + 1, lo + step);
        }
    } else {
        hi = p;
        lo = p - 1;
        for (int step = 2; lo >= 0 && !before(lo); step *= 2) {
            hi = lo;
            lo = std::max(-1, hi - step);
        }
    }
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (before(mid) ? lo : hi) = mid;
    }
    return grid.At(lo < 0 ? grid.Last : lo);
}

TEasterDay EasterDayOfYear(const int& Year, TEquinoxMethod Method)
{
    TEasterDay r {};

    const double start = JulianDate(0, 0, 0, 18, 3, Year, 0, 0);
    const bool fast = Method == TEquinoxMethod::Fast && Year >= FastSearchFirstYear
        && Year <= FastSearchLastYear;
    r.EQ = fast ? EquinoxSearch(start) : EquinoxScan(start);

    r.Leap = PositiveMod(Year, 400) == 0 ? 1
        : PositiveMod(Year, 100) == 0    ? 0
        : PositiveMod(Year, 4) == 0      ? 1
                                         : 0;

    // The first mean new moon after the end of February.  The lunation count
    // is floored: before 1900 it is negative, and truncation would land one
    // lunation late.  Far from 1900 it needs more than 32 bits.
    const double f = (r.Leap + 59.0) / (r.Leap + 365.0);
    const auto k = static_cast<std::int64_t>(std::floor((Year + f - 1900) * LunationsPerYear)) + 1;
    r.NM = NewMoon0 + SynodicMonth * static_cast<double>(k);
    // A new moon whose full moon falls before the equinox gives way to the next.
    if (r.NM + 14 < r.EQ)
        r.NM += SynodicMonth;
    const double J1 = JulianDate(0, 0, 0, 1, 1, Year, 0, 0);
    r.D = static_cast<std::int64_t>(std::floor(r.NM - J1)) + 1;

    // Weekday key: the days of the year congruent to 2 - w modulo 7 are Sundays.
    // Century and its quarter are floored, so that 100 c + y = Year for
    // negative years too.
    const auto c = static_cast<int>(FloorDiv(Year, 100));
    const int y = PositiveMod(Year, 100);
    int w = PositiveMod(y / 4 + y + static_cast<int>(FloorDiv(c, 4)) - 2 * c, 7) + 1;
    if (r.Leap == 1)
        w -= 1;
    const auto offset = static_cast<int>((2 - w - r.D) % 7);
    r.E = PositiveMod(offset, 7) + r.D + 14;
    return r;
}

TEasterDate EasterDate(const int& Year, TEquinoxMethod Method)
{
    const TEasterDay d = EasterDayOfYear(Year, Method);
    int month = 0;
    int day = 0;
    CivilFromDays(DaysFromCivil(Year, 1, 1) + d.E - 1, month, day);
    return { day, MonthNames[static_cast<std::size_t>(month - 1)] };
}

void EasterTableRun(
    std::string_view StartYearText, std::string_view YearCountText, TEquinoxMethod Method)
{
    TTextFile out(ResultFileName);
    out.Rewrite();
    for (const std::string_view line : Header)
        out.WriteLn(line);

    const std::int32_t StartYear = ValInt(Trim(StartYearText));
    const std::int32_t YearCount = ValInt(Trim(YearCountText));
    // The last year, held to the 32-bit range so that the counter never overflows.
    const std::int64_t last
        = std::min<std::int64_t>(std::int64_t { StartYear } + YearCount, INT32_MAX);

    char row[RowMax];
    for (std::int32_t year = StartYear;; ++year) {
        out.WriteLn(FormatRow(year, EasterDate(year, Method), row));
        if (year >= last)
            break;
    }
    out.Close();
}
