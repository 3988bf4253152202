#include "Lumak3Unit2.h"

// Both conversions count in eras of 400 years (146097 days) from 1 March of
// year 0, so that the leap day ends the counted year (H. Hinnant's
// "chrono-Compatible Low-Level Date Algorithms").
//
// Counts within ShiftEras eras of year 0 (some 6.7 billion years, beyond
// every date the table meets) are first shifted by that many eras, so that
// they divide as unsigned numbers, the era within 32 bits; others go the
// same way with floored signed divisions.
namespace {
constexpr std::int64_t DaysPerEra = 146097;
constexpr std::int64_t DaysFrom0000To1970 = 719468; // from 0000-03-01 to 1970-01-01
constexpr std::int64_t ShiftEras = std::int64_t { 1 } << 24;
constexpr std::int64_t ShiftYears = 400 * ShiftEras;
constexpr std::int64_t ShiftDays = DaysPerEra * ShiftEras;
} // namespace

std::int64_t DaysFromCivil(std::int64_t Year, int Month, int Day)
{
    const std::int64_t y = Year - (Month <= 2);
    std::int64_t era = 0;
    std::uint32_t yoe = 0; // year of the era, 0 .. 399
    if (y > -ShiftYears && y < ShiftYears) {
        const auto shifted = static_cast<std::uint64_t>(y + ShiftYears);
        const std::uint64_t eras = shifted / 400;
        yoe = static_cast<std::uint32_t>(shifted - eras * 400);
        era = static_cast<std::int64_t>(eras) - ShiftEras;
    } else {
        era = FloorDiv(y, 400);
        yoe = static_cast<std::uint32_t>(y - era * 400);
    }
    const std::int64_t doy = (153 * (Month > 2 ? Month - 3 : Month + 9) + 2) / 5 + Day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy; // day of the era
    return era * DaysPerEra + doe - DaysFrom0000To1970;
}

TCivilDate CivilFromDays(std::int64_t Days)
{
    const std::int64_t z = Days + DaysFrom0000To1970;
    std::int64_t era = 0;
    std::uint32_t doe = 0; // day of the era, 0 .. 146096
    if (z > -ShiftDays && z < ShiftDays) {
        const auto shifted = static_cast<std::uint64_t>(z + ShiftDays);
        const std::uint64_t eras = shifted / DaysPerEra;
        doe = static_cast<std::uint32_t>(shifted - eras * DaysPerEra);
        era = static_cast<std::int64_t>(eras) - ShiftEras;
    } else {
        era = FloorDiv(z, DaysPerEra);
        doe = static_cast<std::uint32_t>(z - era * DaysPerEra);
    }
    // The year, month and day of the era's day by C. Neri and L. Schneider's
    // Euclidean affine functions ("Euclidean affine functions and their
    // application to calendar algorithms", Software: Practice and
    // Experience 53, 2023): the century, the year of the century and the
    // day of the year (from 1 March), then the month (3 .. 14) and the day.
    const std::uint32_t n1 = 4 * doe + 3;
    const std::uint32_t century = n1 / 146097;
    const std::uint32_t n2 = (n1 % 146097) | 3;
    const std::uint64_t p2 = std::uint64_t { 2939745 } * n2;
    const auto yearOfCentury = static_cast<std::uint32_t>(p2 >> 32);
    const std::uint32_t dayOfYear = static_cast<std::uint32_t>(p2) / 2939745 / 4;
    const std::uint32_t n3 = 2141 * dayOfYear + 197913;
    const bool january = dayOfYear >= 306; // January or February, of the year after
    const auto month = static_cast<int>((n3 >> 16) - (january ? 12 : 0));
    const auto day = static_cast<int>((n3 & 0xffff) / 2141 + 1);
    return { era * 400 + 100 * century + yearOfCentury + january, month, day };
}

// The Julian calendar's cycle is 4 years of 1461 days, counted from 1 March
// of year 0 (Julian), which is 719470 days before 1970-01-01 (Gregorian):
// 1970-01-01 is 1969-12-19 Julian, and 0000-03-01 Julian is 0000-02-28
// Gregorian.
namespace {
constexpr std::int64_t DaysPerJulianCycle = 1461;
constexpr std::int64_t DaysFromJulian0000To1970 = 719470;
} // namespace

std::int64_t DaysFromJulian(std::int64_t Year, int Month, int Day)
{
    const std::int64_t y = Year - (Month <= 2);
    const std::int64_t cycle = FloorDiv(y, 4);
    const std::int64_t yoc = y - cycle * 4; // year of the cycle, 0 .. 3
    const std::int64_t doy = (153 * (Month > 2 ? Month - 3 : Month + 9) + 2) / 5 + Day - 1;
    return cycle * DaysPerJulianCycle + yoc * 365 + doy - DaysFromJulian0000To1970;
}

TCivilDate JulianCalendarDate(std::int64_t Days)
{
    const std::int64_t z = Days + DaysFromJulian0000To1970;
    const std::int64_t cycle = FloorDiv(z, DaysPerJulianCycle);
    const std::int64_t doc = z - cycle * DaysPerJulianCycle; // day of the cycle, 0 .. 1460
    const std::int64_t yoc = (doc - doc / 1460) / 365; // the leap day ends the cycle's year 3
    const std::int64_t doy = doc - 365 * yoc; // from 1 March, 0 .. 365
    const std::int64_t mp = (5 * doy + 2) / 153; // month from March, 0 .. 11
    const auto day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return { cycle * 4 + yoc + (month <= 2), month, day };
}

TCivilDate CalendarDate(TCalendar Calendar, std::int64_t Days)
{
    return Calendar == TCalendar::Julian ? JulianCalendarDate(Days) : CivilFromDays(Days);
}

std::int64_t DaysFromDate(TCalendar Calendar, std::int64_t Year, int Month, int Day)
{
    return Calendar == TCalendar::Julian ? DaysFromJulian(Year, Month, Day)
                                         : DaysFromCivil(Year, Month, Day);
}
