#include "Lumak3Unit1.h"

#include "Equinox.h"
#include "Lumak3Unit2.h"
#include "RunOptions.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace {

// Mean new moon of lunation 0 (Julian date), the mean synodic month in days,
// and the mean lunations in a year, with lunation 0 in 1900.
// Reference: J. Meeus, Astronomical Formulae for Calculators, ch. 32.
constexpr double NewMoon0 = 2415020.75933;
constexpr double SynodicMonth = 29.53058868;
constexpr double LunationsPerYear = 12.3685;
constexpr int LunationYear0 = 1900;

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

TEasterDate EasterDate(const int& Year, TEquinoxMethod Method)
{
    const TEasterDay d = EasterDayOfYear(Year, Method);
    const TCivilDate date = CivilFromDays(DaysFromCivil(Year, 1, 1) + d.E - 1);
    return { date.Day, MonthNames[static_cast<std::size_t>(date.Month - 1)] };
}

} // namespace

TEasterDay EasterDayOfYear(const int& Year, TEquinoxMethod Method)
{
    TEasterDay r {};

    const double start = EquinoxWindowStart(Year);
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
    const auto k = static_cast<std::int64_t>(
                       std::floor((Year + f - LunationYear0) * LunationsPerYear))
        + 1;
    r.NM = NewMoon0 + SynodicMonth * static_cast<double>(k);
    // A new moon whose full moon falls before the equinox gives way to the next.
    if (r.NM + 14 < r.EQ)
        r.NM += SynodicMonth;
    const double J1 = JulianDate(0, 0, 0, 1, 1, Year, 0, 0);
    r.D = static_cast<std::int64_t>(std::floor(r.NM - J1)) + 1;

    // Weekday key, from the year terms of Zeller's congruence (Chr. Zeller,
    // Acta Mathematica 9, 1887): the days of the year congruent to 2 - w
    // modulo 7 are Sundays.  Century and its quarter are floored, so that
    // 100 c + y = Year for negative years too.
    const std::int64_t c = FloorDiv(Year, 100);
    const int y = PositiveMod(Year, 100);
    std::int64_t w = FloorMod(y / 4 + y + FloorDiv(c, 4) - 2 * c, 7) + 1;
    if (r.Leap == 1)
        w -= 1;
    r.E = FloorMod(2 - w - r.D, 7) + r.D + 14;
    return r;
}

TEasterDay EasterDayOfYear(const int& Year)
{
    return EasterDayOfYear(Year, TEquinoxMethod::Fast);
}

TEasterDate EasterDate(const int& Year)
{
    return EasterDate(Year, TEquinoxMethod::Fast);
}

void EasterTableRun(
    std::string_view StartYearText, std::string_view YearCountText, const TRunOptions& Options)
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
        out.WriteLn(FormatRow(year, EasterDate(year, Options.Method), row));
        if (year >= last)
            break;
    }
    out.Close();
}

void EasterTableRun(std::string_view StartYearText, std::string_view YearCountText)
{
    EasterTableRun(StartYearText, YearCountText, TRunOptions {});
}
