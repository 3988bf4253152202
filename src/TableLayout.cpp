// The tables: LUMAK3.REZ and the compare table, as text and as CSV; their
// headers, their rows written in place and their sizes.
#include "TableLayout.h"

#include "ChurchEaster.h"
#include "Lumak3Unit1.h"
#include "Lumak3Unit2.h"
#include "Sky.h"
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

// The characters of the years' texts, each of a length that Length gives
// for the count of its digits and its sign.
std::uint64_t YearTextChars(
    const TYearRange& years, std::uint64_t (*Length)(std::uint64_t digits, bool negative))
{
    const auto between = [&](std::int64_t lo, std::int64_t hi) -> std::uint64_t {
        lo = std::max<std::int64_t>(lo, years.First);
        hi = std::min<std::int64_t>(hi, years.Last);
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

// The length of a year's decimal text: its digits and a minus sign.
std::uint64_t DecimalYearLength(std::uint64_t digits, bool negative)
{
    return digits + (negative ? 1 : 0);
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
        const std::uint64_t fixed
            = HeaderSize() + YearTextChars(Years, DecimalYearLength) + rows * Beside;
        return { fixed + rows * ShortestMonth, fixed + rows * LongestMonth };
    }

private:
    // A row's bytes beside its year's digits and its month's name: the
    // blanks, a two-character day and CR LF.
    static constexpr std::size_t Beside = 6 + 6 + 2 + 1 + 2;
};

// A year's dates for comparing the method's with: the sky's (Sky.h) and
// the churches', each where it is defined, in the calendar of the year's
// row (the Julian before 1583); and whether two dates are the same as the
// rows show them, by day and month.
struct TCompared {
    TCivilDate Astronomical;
    std::optional<TSkyEaster> Sky;
    std::optional<TCivilDate> SkyDate;
    std::optional<TCivilDate> Gregorian, Orthodox;

    static bool Same(const TCivilDate& a, const TCivilDate& b)
    {
        return a.Month == b.Month && a.Day == b.Day;
    }
    bool OffSky() const
    {
        return SkyDate && !Same(*SkyDate, Astronomical);
    }
    bool OffGregorian() const
    {
        return Gregorian && !Same(*Gregorian, Astronomical);
    }
    bool OffOrthodox() const
    {
        return Orthodox && !Same(*Orthodox, Astronomical);
    }
};

TCompared CompareWith(std::int32_t year, const TCivilDate& astronomical)
{
    TCompared c { astronomical, SkyEaster(year), std::nullopt, GregorianEaster(year),
        OrthodoxEaster(year) };
    if (c.Sky)
        c.SkyDate = YearCalendarDate(year, c.Sky->Sunday);
    return c;
}

// Rows of a compare table a thread takes at a time: among the sky's years,
// whose rows cost some tenths of a millisecond, 64, so that even a few
// centuries go on every core and a stop is seen soon; elsewhere, where a
// row costs a fraction of a microsecond, 1024, so that handing out chunks
// costs little; a chunk before the sky's years ends where they begin.
constexpr std::int32_t SkyRowsPerChunk = 64;
constexpr std::int32_t CompareRowsPerChunkMost = 1024;

std::int32_t CompareRowsPerChunk(std::int32_t first)
{
    if (first >= FirstSkyYear && first <= LastSkyYear)
        return SkyRowsPerChunk;
    if (first < FirstSkyYear)
        return static_cast<std::int32_t>(
            std::min<std::int64_t>(CompareRowsPerChunkMost, std::int64_t { FirstSkyYear } - first));
    return CompareRowsPerChunkMost;
}

// The compare table: the year right-aligned in 11 characters, then each
// date in a cell of 12 (the day in two, a blank, the month) three blanks
// apart: the method's, the sky's ("?" after it where the sky is too close
// to call), the Gregorian and the Orthodox Easter, "-" for a date not
// defined; then, where the method's date differs from another's, two
// blanks and a mark for each in column order: S for the sky's, G for the
// Gregorian, O for the Orthodox.  No blank ends a row.
class TCompareTable final : public TLayoutBase {
public:
    explicit TCompareTable(bool everyYear)
        : TLayoutBase(everyYear,
            HeaderOf("       Year   Astronomical   Sky            Gregorian      Orthodox",
                "==================================================================="))
    {
    }

    std::int32_t RowsPerChunk(std::int32_t First) const override
    {
        return CompareRowsPerChunk(First);
    }
    std::int32_t MostRowsPerChunk() const override
    {
        return CompareRowsPerChunkMost;
    }

    std::size_t RowMax() const override
    {
        return YearWidth + 4 * (Gap + CellWidth) + 2 + 3 + 2;
    }

    std::size_t Row(std::int32_t Year, char* Out) const override
    {
        const TCompared c = CompareWith(Year, Astronomical(Year));
        char* p = Out;
        IntToTextRight<YearWidth>(Year, p);
        p += YearWidth;
        p = Cell(c.Astronomical, p);
        char* sky = p;
        p = Cell(c.SkyDate, p);
        if (c.Sky && !c.Sky->Certain)
            sky[Gap + 3 + PaddedMonth(*c.SkyDate).Length] = '?';
        p = Cell(c.Gregorian, p);
        p = Cell(c.Orthodox, p);
        if (c.OffSky() || c.OffGregorian() || c.OffOrthodox()) {
            std::memset(p, ' ', 2);
            p += 2;
            if (c.OffSky())
                *p++ = 'S';
            if (c.OffGregorian())
                *p++ = 'G';
            if (c.OffOrthodox())
                *p++ = 'O';
        } else {
            while (p > Out && p[-1] == ' ')
                --p;
        }
        return static_cast<std::size_t>(EndRow(p) - Out);
    }

    TSizeBounds Size(const TYearRange& Years) const override
    {
        // The shortest row: the year in 11, three full cells and their gaps,
        // the last cell's gap and its "-", CR LF; the longest is RowMax.
        constexpr std::uint64_t shortest = YearWidth + 3 * (Gap + CellWidth) + Gap + 2 + 2;
        const auto rows = static_cast<std::uint64_t>(Years.Count());
        return { HeaderSize() + rows * shortest, HeaderSize() + rows * RowMax() };
    }

private:
    static constexpr std::size_t YearWidth = 11, Gap = 3, CellWidth = 12;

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

// ---- CSV (RFC 4180): a header row, then a row a year, every row ended by
// CR LF; no field needs quoting.

// A year as a CSV row writes it: at least four digits, "-" before a year
// before 0 and "+" before one past 9999, as ISO 8601 writes expanded years.
char* CsvYear(std::int64_t year, char* p)
{
    if (year < 0 || year > 9999)
        *p++ = year < 0 ? '-' : '+';
    const std::uint64_t magnitude
        = year < 0 ? 0 - static_cast<std::uint64_t>(year) : static_cast<std::uint64_t>(year);
    char digits[IntTextMax];
    char* const end = digits + IntTextMax;
    std::size_t n = IntToTextBefore(static_cast<std::int64_t>(magnitude), end);
    while (n < 4)
        *(end - ++n) = '0';
    std::memcpy(p, end - n, n);
    return p + n;
}

// The length of a year's text there, by the count of its digits.
std::uint64_t CsvYearLength(std::uint64_t digits, bool negative)
{
    return negative ? 1 + std::max<std::uint64_t>(digits, 4) : digits > 4 ? 1 + digits : 4;
}

// The longest year there: "-2147483648".
constexpr std::size_t CsvYearMax = 11;

// A short text of at most N bytes, kept in N: copied whole, at one fixed
// size, and the row goes on after its own length.  The bytes past it are
// overwritten by what follows; where the text is shorter than N, so is the
// row, which therefore still fits in its RowMax bytes.
template <std::size_t N> struct TCsvField {
    char Text[N] = {};
    std::size_t Size = 0;

    char* CopyTo(char* p) const
    {
        std::memcpy(p, Text, N);
        return p + Size;
    }
};

// A row's year, written once for the row's fields.
struct TCsvYear : TCsvField<CsvYearMax> {
    explicit TCsvYear(std::int32_t year)
    {
        Size = static_cast<std::size_t>(CsvYear(year, Text) - Text);
    }
};

// "-MM-DD" for the months and days 1 .. 31, six bytes each.
const std::array<std::array<char, 6>, 13 * 32>& MonthDayTexts()
{
    static const auto texts = [] {
        std::array<std::array<char, 6>, 13 * 32> t {};
        for (int month = 0; month <= 12; ++month)
            for (int day = 0; day < 32; ++day)
                t[static_cast<std::size_t>(month * 32 + day)] = { '-',
                    static_cast<char>('0' + month / 10), static_cast<char>('0' + month % 10), '-',
                    static_cast<char>('0' + day / 10), static_cast<char>('0' + day % 10) };
        return t;
    }();
    return texts;
}

// A date as a CSV row gives it: YYYY-MM-DD, YYYY the row's year and the
// month and day as the text table shows them.
char* CsvDate(const TCsvYear& rowYear, const TCivilDate& date, char* p)
{
    p = rowYear.CopyTo(p);
    std::memcpy(p, MonthDayTexts()[static_cast<std::size_t>(date.Month * 32 + date.Day)].data(), 6);
    return p + 6;
}

char* CsvText(std::string_view text, char* p)
{
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// The calendar's name as the column "calendar" gives it, "Julian" or
// "Gregorian", and the comma after it.
constexpr TCsvField<10> CalendarFieldOf(std::string_view name)
{
    TCsvField<10> f;
    for (std::size_t i = 0; i < name.size(); ++i)
        f.Text[i] = name[i];
    f.Text[name.size()] = ',';
    f.Size = name.size() + 1;
    return f;
}
constexpr TCsvField<10> JulianField = CalendarFieldOf("Julian");
constexpr TCsvField<10> GregorianField = CalendarFieldOf("Gregorian");

const TCsvField<10>& CalendarField(std::int32_t year)
{
    return YearCalendar(year) == TCalendar::Julian ? JulianField : GregorianField;
}

// The rows' bytes that depend on the calendar's name: "Julian" before
// 1583, "Gregorian" from it.
std::uint64_t CalendarNameBytes(const TYearRange& years)
{
    const std::int64_t julian = std::clamp<std::int64_t>(
        std::int64_t { FirstGregorianYear } - years.First, 0, years.Count());
    return static_cast<std::uint64_t>(julian) * 6
        + static_cast<std::uint64_t>(years.Count() - julian) * 9;
}

// The longest date there, an instant.
constexpr std::size_t CsvDateMax = CsvYearMax + 6;
constexpr std::size_t CsvInstantMax = CsvYearMax + 13;

// year,calendar,astronomical
class TEasterCsv final : public TLayoutBase {
public:
    explicit TEasterCsv(bool everyYear)
        : TLayoutBase(everyYear, "year,calendar,astronomical\r\n")
    {
    }

    std::size_t RowMax() const override
    {
        return CsvYearMax + 1 + 9 + 1 + CsvDateMax + 2;
    }

    std::size_t Row(std::int32_t Year, char* Out) const override
    {
        const TCsvYear year(Year);
        char* p = year.CopyTo(Out);
        *p++ = ',';
        p = CalendarField(Year).CopyTo(p);
        p = CsvDate(year, Astronomical(Year), p);
        return static_cast<std::size_t>(EndRow(p) - Out);
    }

    TSizeBounds Size(const TYearRange& Years) const override
    {
        // Exactly: the year twice (in the date too), the date's "-MM-DD",
        // two commas, the calendar's name and CR LF.
        const auto rows = static_cast<std::uint64_t>(Years.Count());
        const std::uint64_t size = HeaderSize() + 2 * YearTextChars(Years, CsvYearLength)
            + rows * (6 + 2 + 2) + CalendarNameBytes(Years);
        return { size, size };
    }
};

// year,calendar,astronomical,sky,sky_certain,equinox,full_moon,gregorian,
// orthodox: the sky's instants in UT, to the minute; empty fields where a
// date is not defined.
class TCompareCsv final : public TLayoutBase {
public:
    explicit TCompareCsv(bool everyYear)
        : TLayoutBase(everyYear,
            "year,calendar,astronomical,sky,sky_certain,equinox,full_moon,gregorian,orthodox\r\n")
    {
    }

    std::int32_t RowsPerChunk(std::int32_t First) const override
    {
        return CompareRowsPerChunk(First);
    }
    std::int32_t MostRowsPerChunk() const override
    {
        return CompareRowsPerChunkMost;
    }

    std::size_t RowMax() const override
    {
        return CsvYearMax + 9 + 4 * CsvDateMax + 3 + 2 * CsvInstantMax + 8 + 2;
    }

    std::size_t Row(std::int32_t Year, char* Out) const override
    {
        const TCompared c = CompareWith(Year, Astronomical(Year));
        const TCalendar calendar = YearCalendar(Year);
        const TCsvYear year(Year);
        const auto date = [&](const std::optional<TCivilDate>& d, char* p) {
            *p++ = ',';
            return d ? CsvDate(year, *d, p) : p;
        };
        char* p = year.CopyTo(Out);
        *p++ = ',';
        p = CalendarField(Year).CopyTo(p);
        p = CsvDate(year, c.Astronomical, p);
        p = date(c.SkyDate, p);
        *p++ = ',';
        if (c.Sky) {
            p = CsvText(c.Sky->Certain ? "yes" : "no", p);
            *p++ = ',';
            p = CsvText(UTMinuteText(c.Sky->EquinoxUT, calendar), p);
            *p++ = ',';
            p = CsvText(UTMinuteText(c.Sky->FullMoonUT, calendar), p);
        } else {
            *p++ = ',';
            *p++ = ',';
        }
        p = date(c.Gregorian, p);
        p = date(c.Orthodox, p);
        return static_cast<std::size_t>(EndRow(p) - Out);
    }

    TSizeBounds Size(const TYearRange& Years) const override
    {
        // At the least the year, its calendar and the method's date, and
        // eight commas; at the most every field, "yes", and the instants.
        const auto rows = static_cast<std::uint64_t>(Years.Count());
        const std::uint64_t years = YearTextChars(Years, CsvYearLength);
        const std::uint64_t least
            = HeaderSize() + 2 * years + rows * (6 + 8 + 2) + CalendarNameBytes(Years);
        const std::uint64_t most = least + 5 * years + rows * (3 * 6 + 3 + 2 * 13);
        return { least, most };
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

std::unique_ptr<TTableLayout> NewTableLayout(
    TTableKind Kind, TTableFormat Format, bool EquinoxEveryYear)
{
    const bool csv = Format == TTableFormat::Csv;
    if (Kind == TTableKind::Compare)
        return csv ? std::unique_ptr<TTableLayout>(std::make_unique<TCompareCsv>(EquinoxEveryYear))
                   : std::make_unique<TCompareTable>(EquinoxEveryYear);
    return csv ? std::unique_ptr<TTableLayout>(std::make_unique<TEasterCsv>(EquinoxEveryYear))
               : std::make_unique<TEasterTable>(EquinoxEveryYear);
}
