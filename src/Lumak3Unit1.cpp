#include "Lumak3Unit1.h"

#include "Lumak3Unit2.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace
{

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

double SunLongitude(double jd)
{
    const double T = (jd - Epoch1900) / 36525;
    const double L = 279.69668 + 36000.76892 * T + 0.0003025 * T * T;
    const double M = (358.47583 + 35999.04975 * T - 0.00015 * T * T - 0.0000033 * T * T * T)
        * (std::numbers::pi / 180);
    const double C = (1.91946 - 0.004789 * T - 0.000014 * T * T) * std::sin(M)
        + (0.020094 - 0.0001 * T) * std::sin(2 * M) + 0.000293 * std::sin(3 * M);
    // fmod leaves exactly what repeated subtraction of 360 would.
    double lambda = std::fmod(L + C, 360.0);
    if (lambda < 0)
        lambda += 360;
    return lambda;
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

TEasterDay EasterDayOfYear(const int& Year)
{
    TEasterDay r {};

    r.EQ = EquinoxScan(JulianDate(0, 0, 0, 18, 3, Year, 0, 0));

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

TEasterDate EasterDate(const int& Year)
{
    const TEasterDay d = EasterDayOfYear(Year);
    int month = 0;
    int day = 0;
    CivilFromDays(DaysFromCivil(Year, 1, 1) + d.E - 1, month, day);
    return { day, MonthNames[static_cast<std::size_t>(month - 1)] };
}

void EasterTableRun(std::string_view StartYearText, std::string_view YearCountText)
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
        out.WriteLn(FormatRow(year, EasterDate(year), row));
        if (year >= last)
            break;
    }
    out.Close();
}
