// The two tables of the text kind, LUMAK3.REZ and the compare table: their
// headers, their rows written in place and their sizes.
#include "TableLayout.h"

#include "ChurchEaster.h"
#include "Lumak3Unit1.h"
#include "Lumak3Unit2.h"
#include "SysUtils.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace {

// The first five lines of every table's header.
constexpr std::array<std::string_view, 5> Title = {
    "The Easter date calculated with the astronomical algorithm",
    "Ref: The paper 'An Astronomical View-point on the Easter Date'",
    "Table computed by Lumak3",
    "",
    "",
};

std::string HeaderOf(std::string_view heading, std::string_view ruler)
{
    std::string header;
    for (const std::string_view line : Title)
        header.append(line).append("\r\n");
    return header.append(heading).append("\r\n").append(ruler).append("\r\n");
}

// The month names, each padded with blanks to a fixed width, so that a row
// copies a constant number of bytes and moves on by the name's length.
struct TPaddedName {
    char Text[12];
    std::size_t Length;
};
constexpr std::array<TPaddedName, 12> PaddedMonthNames = [] {
    std::array<TPaddedName, 12> names {};
    for (std::size_t i = 0; i < names.size(); ++i) {
        names[i].Length = MonthNames[i].size();
        for (std::size_t k = 0; k < sizeof names[i].Text; ++k)
            names[i].Text[k] = k < names[i].Length ? MonthNames[i][k] : ' ';
    }
    return names;
}();

// The shortest and the longest month names.
constexpr std::size_t ShortestMonth = 3; // May
constexpr std::size_t LongestMonth = 9; // September

const TPaddedName& PaddedMonth(const TCivilDate& date)
{
    return PaddedMonthNames[static_cast<std::size_t>(date.Month - 1)];
}

// Writes the decimal text of value right-aligned in Width characters at
// out, blanks before it; Width must hold the text (not checked).
template <std::size_t Width> void IntToTextRight(std::int64_t value, char* out)
{
    std::memset(out, ' ', Width);
    IntToTextBefore(value, out + Width);
}

char* EndRow(char* p)
{
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

// The characters of the years' decimal texts, minus signs included.
std::uint64_t YearDigits(const TYearRange& years)
{
    const auto between = [&](std::int64_t lo, std::int64_t hi) -> std::uint64_t {
        lo = std::max<std::int64_t>(lo, years.First);
        hi = std::min<std::int64_t>(hi, years.Last);
        return lo <= hi ? static_cast<std::uint64_t>(hi - lo + 1) : 0;
    };
    std::uint64_t digits = 0;
    std::int64_t power = 1; // 10^(length - 1)
    for (std::uint64_t length = 1; length <= 10; ++length, power *= 10) {
        const std::uint64_t positives = between(length == 1 ? 0 : power, power * 10 - 1);
        const std::uint64_t negatives = between(-(power * 10 - 1), -power);
        digits += (positives + negatives) * length + negatives;
    }
    return digits;
}

// What every layout here has: its header, and the astronomical date of a
// year, computed as the run was asked to.
class TLayoutBase : public TTableLayout {
public:
    std::string_view Header() const override
    {
        return HeaderText;
    }

protected:
    TLayoutBase(bool everyYear, std::string header)
        : EveryYear(everyYear)
        , HeaderText(std::move(header))
    {
    }

    TCivilDate Astronomical(std::int32_t year) const
    {
        return DateOfEasterDay(
            year, EveryYear ? EasterDayOfYear(year) : EasterDayOfYearInRun(year));
    }

    std::uint64_t HeaderSize() const
    {
        return HeaderText.size();
    }

private:
    const bool EveryYear;
    const std::string HeaderText;
};

// LUMAK3.REZ: a row is six blanks, the year, six blanks, the day padded
// with a blank to two characters, a blank and the month's name.
class TEasterTable final : public TLayoutBase {
public:
    explicit TEasterTable(bool everyYear)
        : TLayoutBase(everyYear, HeaderOf("      Year        Easter", "      =================="))
    {
    }

    std::size_t RowMax() const override
    {
        return Beside + IntTextMax + LongestMonth;
    }

    std::size_t Row(std::int32_t Year, char* Out) const override
    {
        const TCivilDate date = Astronomical(Year);
        char* p = Out;
        std::memcpy(p, "      ", 6);
        p += 6;
        p += IntToText(Year, p);
        std::memcpy(p, "      ", 6);
        p += 6;
        if (date.Day >= 0 && date.Day <= 9)
            *p++ = ' ';
        p += IntToText(date.Day, p);
        *p++ = ' ';
        const TPaddedName& month = PaddedMonth(date);
        std::memcpy(p, month.Text, sizeof month.Text);
        p += month.Length;
        return static_cast<std::size_t>(EndRow(p) - Out);
    }

    TSizeBounds Size(const TYearRange& Years) const override
    {
        const auto rows = static_cast<std::uint64_t>(Years.Count());
        const std::uint64_t fixed = HeaderSize() + YearDigits(Years) + rows * Beside;
        return { fixed + rows * ShortestMonth, fixed + rows * LongestMonth };
    }

private:
    // A row's bytes beside its year's digits and its month's name: the
    // blanks, a two-character day and CR LF.
    static constexpr std::size_t Beside = 6 + 6 + 2 + 1 + 2;
};

// The compare table: the year right-aligned in 11 characters, then each
// date in a cell of 12 (the day in two, a blank, the month) three blanks
// apart, "-" for a church date not defined; then, where the astronomical
// date differs from a church's, two blanks and a mark: G for the Gregorian,
// O for the Orthodox.  No blank ends a row.
class TCompareTable final : public TLayoutBase {
public:
    explicit TCompareTable(bool everyYear)
        : TLayoutBase(everyYear,
            HeaderOf("       Year   Astronomical   Gregorian      Orthodox",
                "===================================================="))
    {
    }

    std::size_t RowMax() const override
    {
        return YearWidth + 3 * (Gap + CellWidth) + 2 + 2 + 2;
    }

    std::size_t Row(std::int32_t Year, char* Out) const override
    {
        const TCivilDate sky = Astronomical(Year);
        const std::optional<TCivilDate> gregorian = GregorianEaster(Year);
        const std::optional<TCivilDate> orthodox = OrthodoxEaster(Year);
        char* p = Out;
        IntToTextRight<YearWidth>(Year, p);
        p += YearWidth;
        p = Cell(sky, p);
        p = Cell(gregorian, p);
        p = Cell(orthodox, p);
        const bool offGregorian = gregorian && !Same(*gregorian, sky);
        const bool offOrthodox = orthodox && !Same(*orthodox, sky);
        if (offGregorian || offOrthodox) {
            std::memset(p, ' ', 2);
            p += 2;
            if (offGregorian)
                *p++ = 'G';
            if (offOrthodox)
                *p++ = 'O';
        } else {
            while (p > Out && p[-1] == ' ')
                --p;
        }
        return static_cast<std::size_t>(EndRow(p) - Out);
    }

    TSizeBounds Size(const TYearRange& Years) const override
    {
        // The shortest row: the year in 11, two full cells and their gaps,
        // the last cell's gap and its "-", CR LF; the longest is RowMax.
        constexpr std::uint64_t shortest = YearWidth + 2 * (Gap + CellWidth) + Gap + 2 + 2;
        const auto rows = static_cast<std::uint64_t>(Years.Count());
        return { HeaderSize() + rows * shortest, HeaderSize() + rows * RowMax() };
    }

private:
    static constexpr std::size_t YearWidth = 11, Gap = 3, CellWidth = 12;

    static bool Same(const TCivilDate& a, const TCivilDate& b)
    {
        return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day;
    }

    static char* Cell(const std::optional<TCivilDate>& date, char* p)
    {
        std::memset(p, ' ', Gap);
        p += Gap;
        if (!date) {
            std::memset(p, ' ', CellWidth);
            p[1] = '-';
        } else {
            IntToTextRight<2>(date->Day, p);
            p[2] = ' ';
            std::memcpy(p + 3, PaddedMonth(*date).Text, CellWidth - 3);
        }
        return p + CellWidth;
    }
};

} // namespace

TYearRange YearsFrom(std::int32_t StartYear, std::int32_t YearCount)
{
    // Held to the 32-bit range, so that the year never overflows.
    const auto last = std::clamp<std::int64_t>(std::int64_t { StartYear } + YearCount, StartYear,
        std::numeric_limits<std::int32_t>::max());
    return { StartYear, static_cast<std::int32_t>(last) };
}

std::unique_ptr<TTableLayout> NewTableLayout(TTableKind Kind, bool EquinoxEveryYear)
{
    switch (Kind) {
    case TTableKind::Compare:
        return std::make_unique<TCompareTable>(EquinoxEveryYear);
    case TTableKind::Easter:
        break;
    }
    return std::make_unique<TEasterTable>(EquinoxEveryYear);
}
