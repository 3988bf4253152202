#include "TableCells.h"

#include "SysUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// Two decimal digits of 0 .. 99.
char* TwoDigits(unsigned value, char* p)
{
    *p++ = static_cast<char>('0' + value / 10);
    *p++ = static_cast<char>('0' + value % 10);
    return p;
}

// The minutes of a day.
constexpr std::int64_t MinutesPerDay = 24 * 60;

} // namespace

std::uint64_t DecimalYearLength(std::uint64_t Digits, bool Negative)
{
    return Digits + (Negative ? 1 : 0);
}

std::uint64_t IsoYearLength(std::uint64_t Digits, bool Negative)
{
    return Negative ? 1 + std::max<std::uint64_t>(Digits, 4) : Digits > 4 ? 1 + Digits : 4;
}

std::uint64_t YearTextChars(std::int64_t First, std::int64_t Last,
    std::uint64_t (*Length)(std::uint64_t Digits, bool Negative))
{
    const auto between = [&](std::int64_t lo, std::int64_t hi) -> std::uint64_t {
        lo = std::max(lo, First);
        hi = std::min(hi, Last);
        return lo <= hi ? static_cast<std::uint64_t>(hi - lo + 1) : 0;
    };
    std::uint64_t chars = 0;
    std::int64_t power = 1; // 10^(digits - 1)
    for (std::uint64_t digits = 1; digits <= 10; ++digits, power *= 10) {
        chars += between(digits == 1 ? 0 : power, power * 10 - 1) * Length(digits, false);
        chars += between(-(power * 10 - 1), -power) * Length(digits, true);
    }
    return chars;
}

char* UTMinuteText(double JulianDateUT, TCalendar Calendar, char* p)
{
    // Whole minutes from 1970-01-01 0 h, rounded half up: at a few million
    // days a double resolves some 5e-10 days, a small fraction of a minute.
    const auto minutes = static_cast<std::int64_t>(
        std::floor((JulianDateUT - JulianDate1970) * static_cast<double>(MinutesPerDay) + 0.5));
    const std::int64_t days = FloorDiv(minutes, MinutesPerDay);
    const std::int64_t ofDay = minutes - days * MinutesPerDay;
    const TCivilDate date = CalendarDate(Calendar, days);
    p = MonthDay(date, TIsoYear(date.Year).CopyTo(p));
    *p++ = 'T';
    p = TwoDigits(static_cast<unsigned>(ofDay / 60), p);
    *p++ = ':';
    p = TwoDigits(static_cast<unsigned>(ofDay % 60), p);
    *p++ = 'Z';
    return p;
}

std::uint64_t CalendarNameChars(std::int64_t First, std::int64_t Last)
{
    const std::int64_t count = Last - First + 1;
    const std::int64_t julian = std::clamp<std::int64_t>(FirstGregorianYear - First, 0, count);
    return static_cast<std::uint64_t>(julian) * CalendarName(TCalendar::Julian).size()
        + static_cast<std::uint64_t>(count - julian) * CalendarName(TCalendar::Gregorian).size();
}

