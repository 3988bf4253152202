// The tables as text and as CSV, each made from its kind's list of columns
// (TableColumns.h): the header, the rows written in place, the most bytes
// of a row and the bounds of a table's size.
#include "TableLayout.h"

#include "Lumak3Unit1.h"
#include "TableColumns.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

namespace {

// The first five lines of every text table's header.
constexpr std::array<std::string_view, 5> Title = {
    "The Easter date calculated with the astronomical algorithm",
    "Ref: The paper 'An Astronomical View-point on the Easter Date'",
    "Table computed by Lumak3",
    "",
    "",
};

// Rows that a thread of a run computes at a time, by what its columns
// need and so what a row costs: some 50 ns where it needs the method's date
// alone; a fraction of a microsecond with a computus or the sky's Easter
// outside its years; some 0.2 ms among the sky's years, where even a few
// centuries should go on every core and a stop be seen soon.  A chunk
// before the sky's years ends where they begin.
constexpr std::int32_t CheapRowsPerChunk = ChunkYears;
constexpr std::int32_t FairRowsPerChunk = 1024;
constexpr std::int32_t DearRowsPerChunk = 64;

std::int32_t RowsPerChunkOf(unsigned needs, std::int32_t first)
{
    if (needs == NeedsNothing)
        return CheapRowsPerChunk;
    if (needs & NeedsSky) {
        if (first >= FirstSkyYear && first <= LastSkyYear)
            return DearRowsPerChunk;
        if (first < FirstSkyYear)
            return static_cast<std::int32_t>(
                std::min<std::int64_t>(FairRowsPerChunk, std::int64_t { FirstSkyYear } - first));
    }
    return FairRowsPerChunk;
}

template <TTableFormat Format> constexpr bool InFormat(const TColumn& column)
{
    if constexpr (Format == TTableFormat::Text)
        return !column.Text.Heading.empty() || column.Text.Marks;
    else
        return !column.Csv.Name.empty();
}

template <TTableFormat Format> constexpr const TCellBytes& BytesIn(const TColumn& column)
{
    if constexpr (Format == TTableFormat::Text)
        return column.Text.Bytes;
    else
        return column.Csv.Bytes;
}

// A table of a kind, its Columns, in a format.
template <const auto& Columns, TTableFormat Format> class TColumnTable final : public TTableLayout {
    static constexpr std::size_t Count = std::size(Columns);
    static constexpr bool IsText = Format == TTableFormat::Text;

    // What the columns in the format need, and so what a row costs.
    static constexpr unsigned Needs = [] {
        unsigned needs = NeedsNothing;
        for (const TColumn& c : Columns)
            needs |= InFormat<Format>(c) ? c.Needs : NeedsNothing;
        return needs;
    }();
    // The columns in the format, those among them with a mark, and whether
    // the marks are shown.
    static constexpr std::size_t Fields
        = std::count_if(std::begin(Columns), std::end(Columns), InFormat<Format>);
    static constexpr std::size_t MarkCount = std::count_if(std::begin(Columns),
        std::end(Columns), [](const TColumn& c) { return c.Mark != 0 && InFormat<Format>(c); });
    static constexpr bool HasMarks = IsText
        && std::any_of(std::begin(Columns), std::end(Columns),
            [](const TColumn& c) { return c.Text.Marks; });
    // The column that a text row ends in at the shortest: the last that
    // cannot vanish.
    static constexpr std::size_t EndColumn = [] {
        std::size_t end = 0;
        for (std::size_t i = 0; i < Count; ++i)
            if (InFormat<Format>(Columns[i]) && (!IsText || Columns[i].Text.EndLeast != 0))
                end = i;
        return end;
    }();

public:
    explicit TColumnTable(bool everyYear)
        : EveryYear(everyYear)
        , HeaderText(MakeHeader())
    {
    }

    std::string_view Header() const override
    {
        return HeaderText;
    }

    std::size_t RowMax() const override
    {
        std::size_t most = 2; // CR LF
        for (const TColumn& c : Columns)
            if (InFormat<Format>(c))
                most += Lead(c) + Room(c) + (IsText ? 0 : 1);
        return most;
    }

    std::int32_t RowsPerChunk(std::int32_t First) const override
    {
        return RowsPerChunkOf(Needs, First);
    }
    std::int32_t MostRowsPerChunk() const override
    {
        return Needs == NeedsNothing ? CheapRowsPerChunk : FairRowsPerChunk;
    }

    std::size_t Row(std::int32_t Year, char* Out) const override
    {
        TRowFacts row = Facts(Year);
        TDates dates;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (Date<I>(row, dates), ...);
        }(std::make_index_sequence<Count> {});
        char* p = Out;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((p = Cell<I>(row, dates[I], p)), ...);
        }(std::make_index_sequence<Count> {});
        if constexpr (IsText)
            while (p > Out && p[-1] == ' ')
                --p;
        *p++ = '\r';
        *p++ = '\n';
        return static_cast<std::size_t>(p - Out);
    }

    TSizeBounds Size(const TYearRange& Years) const override
    {
        const auto rows = static_cast<std::uint64_t>(Years.Count());
        const std::uint64_t yearText = YearTextChars(
            Years.First, Years.Last, IsText ? DecimalYearLength : IsoYearLength);
        const std::uint64_t calendars = CalendarNameChars(Years.First, Years.Last);
        const auto bytes = [&](std::size_t constant, unsigned years, bool calendar) {
            return rows * constant + years * yearText + (calendar ? calendars : 0);
        };
        std::uint64_t least = HeaderText.size() + rows * (2 + (IsText ? 0 : Fields - 1));
        std::uint64_t most = least;
        for (std::size_t i = 0; i < Count; ++i) {
            const TColumn& c = Columns[i];
            if (!InFormat<Format>(c))
                continue;
            const TCellBytes& b = BytesIn<Format>(c);
            most += bytes(Lead(c) + MostOf(c), b.MostYears, b.CalendarName);
            // In text, the columns after the one that a row ends in at the
            // shortest may vanish, and that one may lose its blanks at the end.
            if (i < EndColumn || !IsText)
                least += bytes(Lead(c) + b.Least, b.LeastYears, b.CalendarName);
            else if (i == EndColumn)
                least += bytes(Lead(c) + c.Text.EndLeast, b.LeastYears, b.CalendarName);
        }
        return { least, most };
    }

private:
    const bool EveryYear;
    const std::string HeaderText;

    // The dates of a row's columns, each where the column shows one.
    using TDates = std::array<std::optional<TCivilDate>, Count>;

    static constexpr std::size_t Lead(const TColumn& c)
    {
        return IsText ? c.Text.Lead : 0;
    }
    static constexpr std::size_t Room(const TColumn& c)
    {
        return IsText && c.Text.Marks ? MarkCount : BytesIn<Format>(c).Room;
    }
    static constexpr std::size_t MostOf(const TColumn& c)
    {
        return IsText && c.Text.Marks ? MarkCount : BytesIn<Format>(c).Most;
    }

    // The header: in text, the title, the headings aligned over their
    // cells and a ruler under them, from the first column's cell to the
    // last heading's end; in CSV, a row of the columns' names.
    static std::string MakeHeader()
    {
        std::string header;
        if constexpr (IsText) {
            for (const std::string_view line : Title)
                header.append(line).append("\r\n");
            std::string headings;
            for (const TColumn& c : Columns) {
                if (!InFormat<Format>(c))
                    continue;
                const std::size_t width = std::max(c.Text.Width, c.Text.Heading.size());
                const std::size_t pad = width - c.Text.Heading.size();
                headings.append(c.Text.Lead + (c.Text.Right ? pad : 0), ' ')
                    .append(c.Text.Heading)
                    .append(c.Text.Right ? 0 : pad, ' ');
            }
            headings.erase(headings.find_last_not_of(' ') + 1);
            const std::size_t first = Columns[0].Text.Lead;
            header.append(headings).append("\r\n");
            header.append(first, ' ').append(headings.size() - first, '=').append("\r\n");
        } else {
            for (const TColumn& c : Columns)
                if (InFormat<Format>(c))
                    header.append(header.empty() ? "" : ",").append(c.Csv.Name);
            header.append("\r\n");
        }
        return header;
    }

    // What the row's cells are made from: only what its columns need.
    TRowFacts Facts(std::int32_t year) const
    {
        TRowFacts row;
        row.Year = year;
        row.Calendar = YearCalendar(year);
        row.Astronomical = DateOfEasterDay(
            year, EveryYear ? EasterDayOfYear(year) : EasterDayOfYearInRun(year));
        if constexpr ((Needs & NeedsSky) != 0) {
            row.Sky = SkyEaster(year);
            if (row.Sky)
                row.SkyDate = YearCalendarDate(year, row.Sky->Sunday);
        }
        if constexpr (!IsText)
            row.IsoYear = TIsoYear(year);
        return row;
    }

    // The I-th column's date, where it shows one; and in text its mark,
    // where it has one and the date is given and is not the method's, by
    // day and month as the rows show them.
    template <std::size_t I> static void Date(TRowFacts& row, TDates& dates)
    {
        constexpr const TColumn& c = Columns[I];
        // (Whether it has a DateOf is asked at run time, which the compiler
        // folds: a function's address is no constant under the sanitizers.)
        if constexpr (InFormat<Format>(c)) {
            if (c.DateOf == nullptr)
                return;
            const std::optional<TCivilDate>& date = dates[I] = c.DateOf(row);
            if constexpr (HasMarks && c.Mark != 0)
                if (date
                    && (date->Month != row.Astronomical->Month
                        || date->Day != row.Astronomical->Day))
                    row.Marks[row.MarkCount++] = c.Mark;
        }
    }

    // The I-th column's cell, with what goes before it: its lead in text,
    // the comma in CSV.
    template <std::size_t I>
    static char* Cell(const TRowFacts& row, const std::optional<TCivilDate>& date, char* p)
    {
        constexpr const TColumn& c = Columns[I];
        if constexpr (!InFormat<Format>(c)) {
            return p;
        } else if constexpr (IsText) {
            std::memset(p, ' ', c.Text.Lead);
            p += c.Text.Lead;
            if constexpr (c.Text.Marks) {
                std::memcpy(p, row.Marks, MarkCount);
                return p + row.MarkCount;
            } else {
                return c.Text.Write(c, row, date, p);
            }
        } else {
            if constexpr (I != FirstField())
                *p++ = ',';
            return c.Csv.Write(c, row, date, p);
        }
    }

    static constexpr std::size_t FirstField()
    {
        for (std::size_t i = 0; i < Count; ++i)
            if (InFormat<Format>(Columns[i]))
                return i;
        return Count;
    }
};

} // namespace

std::unique_ptr<TTableLayout> NewTableLayout(
    TTableKind Kind, TTableFormat Format, bool EquinoxEveryYear)
{
    const bool csv = Format == TTableFormat::Csv;
    if (Kind == TTableKind::Compare)
        return csv ? std::unique_ptr<TTableLayout>(
                   std::make_unique<TColumnTable<CompareColumns, TTableFormat::Csv>>(
                       EquinoxEveryYear))
                   : std::make_unique<TColumnTable<CompareColumns, TTableFormat::Text>>(
                       EquinoxEveryYear);
    return csv ? std::unique_ptr<TTableLayout>(
               std::make_unique<TColumnTable<EasterColumns, TTableFormat::Csv>>(EquinoxEveryYear))
               : std::make_unique<TColumnTable<EasterColumns, TTableFormat::Text>>(
                   EquinoxEveryYear);
}
