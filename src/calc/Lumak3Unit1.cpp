// The astronomical Easter day of a year, and its calendar date.
#include "Lumak3Unit1.h"

#include "Equinox.h"
#include "Lumak3Unit2.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

// Mean new moon of lunation 0 (Julian date), and the mean lunations in a
// year, with lunation 0 in 1900 (the month: MeanSynodicMonth).
// Reference: J. Meeus, Astronomical Formulae for Calculators, ch. 32.
constexpr double NewMoon0 = 2415020.75933;
constexpr double LunationsPerYear = 12.3685;
constexpr int LunationYear0 = 1900;

// The rest of a year's computation, from the start of its equinox window on.
// Equinox() gives the window's sample; it is asked for only when the choice
// of the new moon depends on it, and r.EQ stays NaN otherwise.
template <class TEquinox>
TEasterDay EasterDayFrom(const int& Year, double start, TEquinox&& Equinox)
{
    TEasterDay r {};
    r.EQ = std::numeric_limits<double>::quiet_NaN();

    // The leap year and the weekday key of the year's own calendar, in which
    // its 1 January and its equinox window are counted.
    const TYearRules rules = YearRules(Year);
    r.Leap = rules.Leap;

    // The first mean new moon after the end of February.  The lunation count
    // is floored: before 1900 it is negative, and truncation would land one
    // lunation late.  Far from 1900 it needs more than 32 bits.
    // f, the part of the year gone at the end of February: (leap + 59) / (leap + 365).
    constexpr double partGone[] = { 59.0 / 365.0, 60.0 / 366.0 };
    const double f = partGone[r.Leap];
    const auto k
        = static_cast<std::int64_t>(Floor((Year + f - LunationYear0) * LunationsPerYear)) + 1;
    r.NM = NewMoon0 + MeanSynodicMonth * static_cast<double>(k);
    // A new moon whose full moon falls before the equinox gives way to the
    // next.  The equinox sample is one of the window's, from start to
    // start + 7 days at the most: a full moon outside that span settles the
    // choice without it.  The mean lunation drifts from the calendar by a
    // day in some 150 years, so outside the millennia around 1900 it always
    // does.
    const double fullMoon = r.NM + 14;
    bool giveWay = fullMoon < start;
    if (!giveWay && fullMoon < start + EquinoxWindowDays) {
        r.EQ = Equinox();
        giveWay = fullMoon < r.EQ;
    }
    if (giveWay)
        r.NM += MeanSynodicMonth;
    const double J1 = JulianDate(0, 0, 0, 1, 1, Year, 0, 0);
    r.D = static_cast<std::int64_t>(Floor(r.NM - J1)) + 1;

    // The first Sunday on or after day D + 14.
    r.E = FloorMod(2 - rules.SundayKey - r.D, 7) + r.D + 14;
    return r;
}

} // namespace

TEasterDay EasterDayOfYear(const int& Year)
{
    const double start = EquinoxWindowStart(Year);
    const double EQ = EquinoxScan(start);
    TEasterDay r = EasterDayFrom(Year, start, [EQ] { return EQ; });
    r.EQ = EQ;
    return r;
}

TEasterDay EasterDayOfYearInRun(const int& Year)
{
    const double start = EquinoxWindowStart(Year);
    return EasterDayFrom(Year, start, [start] { return EquinoxScan(start); });
}

TCivilDate DateOfEasterDay(const int& Year, const TEasterDay& Day)
{
    // Days of a common year before each month, and after the last; the
    // months are those of both calendars, February's leap day the year's.
    static constexpr std::array<std::int64_t, 13> before
        = { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365 };
    const auto daysBefore = [&](std::size_t month) { // month 0 .. 12
        return before[month] + (month >= 2 ? Day.Leap : 0);
    };
    if (Day.E >= 1 && Day.E <= daysBefore(12)) {
        std::size_t month = 0;
        while (Day.E > daysBefore(month + 1))
            ++month;
        return { Year, static_cast<int>(month + 1), static_cast<int>(Day.E - daysBefore(month)) };
    }
    const TCalendar calendar = YearCalendar(Year);
    return CalendarDate(calendar, DaysFromDate(calendar, Year, 1, 1) + Day.E - 1);
}

TEasterDate EasterDate(const int& Year)
{
    const TCivilDate date = DateOfEasterDay(Year, EasterDayOfYearInRun(Year));
    return { date.Day, MonthName(date.Month) };
}
