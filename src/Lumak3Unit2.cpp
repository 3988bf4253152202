#include "Lumak3Unit2.h"

// Both conversions count in eras of 400 years (146097 days) from 1 March of
// year 0, so that the leap day ends the counted year.
namespace {
constexpr std::int64_t DaysPerEra = 146097;
constexpr std::int64_t DaysFrom0000To1970 = 719468; // from 0000-03-01 to 1970-01-01
}

std::int64_t DaysFromCivil(std::int64_t Year, int Month, int Day)
{
    const std::int64_t y = Year - (Month <= 2);
    const std::int64_t era = FloorDiv(y, 400);
    const std::int64_t yoe = y - era * 400; // year of the era, 0 .. 399
    const std::int64_t doy = (153 * (Month > 2 ? Month - 3 : Month + 9) + 2) / 5 + Day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy; // day of the era
    return era * DaysPerEra + doe - DaysFrom0000To1970;
}

TCivilDate CivilFromDays(std::int64_t Days)
{
    const std::int64_t z = Days + DaysFrom0000To1970;
    const std::int64_t era = FloorDiv(z, DaysPerEra);
    const std::int64_t doe = z - era * DaysPerEra;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153; // month counted from March, 0 .. 11
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return { yoe + era * 400 + (month <= 2), month, static_cast<int>(doy - (153 * mp + 2) / 5 + 1) };
}
