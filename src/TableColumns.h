// The columns of the tables, and each table kind as its list of columns.
// A column says what it shows, its heading in the text table and its name
// in CSV, how its cell is written in each, and the bytes it takes there.
// The text and the CSV tables (TableLayout.cpp) are made from the lists
// alone: the header, the ruler, the marks, the most bytes of a row and the
// bounds of a table's size follow from them, so that a column is added,
// or shown over more years, in one place.
#pragma once

#include "ChurchEaster.h"
#include "Sky.h"
#include "SysUtils.h"
#include "TableCells.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

// What a column needs computed for its row, beside the method's date, and
// so what a row costs (TableLayout.cpp gives a chunk of a run its rows by
// it).
enum TNeeds : unsigned {
    NeedsNothing = 0,
    NeedsSky = 1, // the sky's Easter: some 0.2 ms a year among its years
    NeedsComputus = 2, // a date of the column's own, by a computus: some 0.1 us
};

// What a year's cells are made from, computed once for its row: what
// several columns share.
struct TRowFacts {
    std::int32_t Year = 0;
    TCalendar Calendar = TCalendar::Gregorian; // of the row's dates
    std::optional<TCivilDate> Astronomical; // the method's date, always there
    // With NeedsSky: the sky's Easter where it is served, and its Sunday
    // in the row's calendar.
    std::optional<TSkyEaster> Sky;
    std::optional<TCivilDate> SkyDate;
    // In CSV, the year's text for every field that holds it.
    TIsoYear IsoYear;
    // In text, the marks of the dates that are not the method's, in column
    // order (MarkCount of them; the rest is not set).
    char Marks[8];
    std::size_t MarkCount = 0;
};

struct TColumn;

// Writes a column's cell of a row at p and returns its end; Date is the
// column's date in the row (TColumn::DateOf), if it shows one.
using TCellWriter = char* (*)(
    const TColumn& Column, const TRowFacts& Row, const std::optional<TCivilDate>& Date, char* p);

// The date a column shows in a row, where it is given.
using TDateOf = std::optional<TCivilDate> (*)(const TRowFacts& Row);

// The bytes of a column's cell in one format: a constant part, Least to
// Most, and the row's year text (as the format writes years) LeastYears to
// MostYears times, and the calendar's name where CalendarName.  Room is
// the most bytes its writer touches in one row, its fixed-size copies
// included.
struct TCellBytes {
    std::size_t Least = 0, Most = 0;
    unsigned LeastYears = 0, MostYears = 0;
    bool CalendarName = false;
    std::size_t Room = 0;
};

// A column in the text table, where it has a heading or is the marks' (a
// column without either is not in the text table): Lead blanks, then the
// cell; the heading is aligned in Width, to the right where Right.
// EndLeast is the fewest bytes of the cell where it ends a row, its blanks
// at the end dropped (no blank ends a row); 0 where it may then be empty
// and vanish with its lead.  Marks: the cell is the row's marks.
struct TTextForm {
    TCellWriter Write = nullptr;
    std::string_view Heading;
    std::size_t Lead = 0, Width = 0;
    bool Right = false;
    TCellBytes Bytes;
    std::size_t EndLeast = 0;
    bool Marks = false;
};

// A column in CSV, where it has a name: its name in the header row, and its
// field.
struct TCsvForm {
    TCellWriter Write = nullptr;
    std::string_view Name;
    TCellBytes Bytes;
};

struct TColumn {
    unsigned Needs = NeedsNothing;
    TTextForm Text;
    TCsvForm Csv;
    // The date the column shows, computed once for the row, and the mark
    // of the text table where it is given and is not the method's (0:
    // none).
    TDateOf DateOf = nullptr;
    char Mark = 0;
    // The sky's instant the column shows.
    double TSkyEaster::*Instant = nullptr;
};

// ---- The cells

inline char* DecimalYearCell(const TColumn&, const TRowFacts& Row, const std::optional<TCivilDate>&, char* p)
{
    return p + IntToText(Row.Year, p);
}

inline char* RightYearCell(const TColumn& Column, const TRowFacts& Row, const std::optional<TCivilDate>&, char* p)
{
    std::memset(p, ' ', Column.Text.Width);
    IntToTextBefore(Row.Year, p + Column.Text.Width);
    return p + Column.Text.Width;
}

inline char* IsoYearCell(const TColumn&, const TRowFacts& Row, const std::optional<TCivilDate>&, char* p)
{
    return Row.IsoYear.CopyTo(p);
}

inline char* CalendarCell(const TColumn&, const TRowFacts& Row, const std::optional<TCivilDate>&, char* p)
{
    return CalendarNameText(Row.Calendar, p);
}

inline char* TextDateOf(
    const TColumn&, const TRowFacts&, const std::optional<TCivilDate>& Date, char* p)
{
    return TextDate(*Date, p);
}

// A date in a cell of 12, or "-" where it is not given.
inline char* DateCell(
    const TColumn&, const TRowFacts&, const std::optional<TCivilDate>& Date, char* p)
{
    if (Date)
        return TextDateCell(*Date, p);
    std::memset(p, ' ', 12);
    p[1] = '-';
    return p + 12;
}

// The sky's date, and "?" after it where the sky is too close to call.
inline char* SkyDateCell(
    const TColumn& Column, const TRowFacts& Row, const std::optional<TCivilDate>& Date, char* p)
{
    char* const end = DateCell(Column, Row, Date, p);
    if (Row.Sky && !Row.Sky->Certain && 3 + PaddedMonth(*Date).Length < 12)
        p[3 + PaddedMonth(*Date).Length] = '?';
    return end;
}

inline char* IsoDateOf(
    const TColumn&, const TRowFacts& Row, const std::optional<TCivilDate>& Date, char* p)
{
    return Date ? IsoDate(Row.IsoYear, *Date, p) : p;
}

inline char* SkyCertainCell(const TColumn&, const TRowFacts& Row, const std::optional<TCivilDate>&, char* p)
{
    return Row.Sky ? CopyText(Row.Sky->Certain ? "yes" : "no", p) : p;
}

inline char* InstantCell(const TColumn& Column, const TRowFacts& Row, const std::optional<TCivilDate>&, char* p)
{
    return Row.Sky ? UTMinuteText((*Row.Sky).*Column.Instant, Row.Calendar, p) : p;
}

// ---- The dates the columns show

inline std::optional<TCivilDate> MethodDate(const TRowFacts& Row)
{
    return Row.Astronomical;
}

inline std::optional<TCivilDate> SkyDate(const TRowFacts& Row)
{
    return Row.SkyDate;
}

inline std::optional<TCivilDate> GregorianDate(const TRowFacts& Row)
{
    return GregorianEaster(Row.Year);
}

inline std::optional<TCivilDate> OrthodoxDate(const TRowFacts& Row)
{
    return OrthodoxEaster(Row.Year);
}

// ---- The columns' forms

// (A designated initializer leaves the members it does not name at their
// defaults; GCC before 14 warns of each.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// The bytes of a year's text, and of a date that holds it.
inline constexpr TCellBytes YearBytes { .LeastYears = 1, .MostYears = 1, .Room = TIsoYear::Most };
constexpr TCellBytes IsoDateBytes(bool always)
{
    return { .Least = always ? 6u : 0u, .Most = 6, .LeastYears = always ? 1u : 0u, .MostYears = 1,
        .Room = TIsoYear::Most + 6 };
}

// The year, in CSV.
inline constexpr TCsvForm CsvYear { IsoYearCell, "year", YearBytes };

// A date in CSV, always given or not.
constexpr TCsvForm CsvDate(std::string_view name, bool always)
{
    return { IsoDateOf, name, IsoDateBytes(always) };
}

// A date in a text table of fixed cells, three blanks apart.
constexpr TTextForm DateInCell(std::string_view heading, TCellWriter write = DateCell)
{
    return { .Write = write, .Heading = heading, .Lead = 3, .Width = 12,
        .Bytes = { .Least = 12, .Most = 12, .Room = 12 }, .EndLeast = 2 };
}

// The calendar of the row's dates, in CSV alone.
inline constexpr TColumn CalendarColumn { .Csv = { CalendarCell, "calendar",
                                              { .CalendarName = true, .Room = 9 } } };

// ---- The table kinds

// LUMAK3.REZ: six blanks, the year, six blanks, the method's date.
inline constexpr TColumn EasterColumns[] = {
    { .Text = { .Write = DecimalYearCell, .Heading = "Year", .Lead = 6, .Width = 4,
          .Bytes = { .LeastYears = 1, .MostYears = 1, .Room = 11 } },
        .Csv = CsvYear },
    CalendarColumn,
    { .Text = { .Write = TextDateOf, .Heading = "Easter", .Lead = 6, .Width = 8, .Right = true,
          .Bytes = { .Least = 2 + 1 + ShortestMonth, .Most = 2 + 1 + LongestMonth, .Room = 15 },
          .EndLeast = 2 + 1 + ShortestMonth },
        .Csv = CsvDate("astronomical", true), .DateOf = MethodDate },
};

// The compare table: the method's date beside the sky's (with the instants
// of its equinox and full moon, in CSV), the Gregorian and the Orthodox
// Easter, "-" (CSV: empty) where one is not given; in text, the marks of
// those that differ from the method's.
inline constexpr TColumn CompareColumns[] = {
    { .Text = { .Write = RightYearCell, .Heading = "Year", .Width = 11, .Right = true,
          .Bytes = { .Least = 11, .Most = 11, .Room = 11 } },
        .Csv = CsvYear },
    CalendarColumn,
    { .Text = DateInCell("Astronomical"), .Csv = CsvDate("astronomical", true),
        .DateOf = MethodDate },
    { .Needs = NeedsSky, .Text = DateInCell("Sky", SkyDateCell), .Csv = CsvDate("sky", false),
        .DateOf = SkyDate, .Mark = 'S' },
    { .Needs = NeedsSky,
        .Csv = { SkyCertainCell, "sky_certain", { .Most = 3, .Room = 3 } } },
    { .Needs = NeedsSky,
        .Csv = { InstantCell, "equinox", { .Most = 13, .MostYears = 1, .Room = TIsoYear::Most + 13 } },
        .Instant = &TSkyEaster::EquinoxUT },
    { .Needs = NeedsSky,
        .Csv = { InstantCell, "full_moon", { .Most = 13, .MostYears = 1, .Room = TIsoYear::Most + 13 } },
        .Instant = &TSkyEaster::FullMoonUT },
    { .Needs = NeedsComputus, .Text = DateInCell("Gregorian"), .Csv = CsvDate("gregorian", false),
        .DateOf = GregorianDate, .Mark = 'G' },
    { .Needs = NeedsComputus, .Text = DateInCell("Orthodox"), .Csv = CsvDate("orthodox", false),
        .DateOf = OrthodoxDate, .Mark = 'O' },
    { .Text = { .Lead = 2, .Marks = true } },
};

#pragma GCC diagnostic pop
