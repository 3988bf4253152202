// What the cells of the tables show, each written once: a year in decimal
// and as ISO 8601 writes it, a date as the text table and as CSV give it,
// an instant to the minute, a calendar's name.  Each writer puts its text
// at p and returns its end; some copy a few bytes more at one fixed size,
// never more than the room stated, and what follows overwrites them.
#pragma once

#include "Lumak3Unit2.h"
#include "SysUtils.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// (The writers of a row's cells are inline: a row costs some 50 ns.)

// A month's name padded with blanks, so that a cell copies a constant
// number of bytes and moves on by the name's length.
struct TPaddedName {
    char Text[12];
    std::size_t Length;
};

// The months' padded names, January first.
inline constexpr std::array<TPaddedName, 12> PaddedMonthNames = [] {
    std::array<TPaddedName, 12> names {};
    for (std::size_t i = 0; i < names.size(); ++i) {
        names[i].Length = MonthNames[i].size();
        for (std::size_t k = 0; k < sizeof names[i].Text; ++k)
            names[i].Text[k] = k < names[i].Length ? MonthNames[i][k] : ' ';
    }
    return names;
}();

// The padded name of a date's month.
inline const TPaddedName& PaddedMonth(const TCivilDate& Date)
{
    return PaddedMonthNames[static_cast<std::size_t>(Date.Month - 1)];
}

// The shortest and the longest month names: "May", "September".
inline constexpr std::size_t ShortestMonth = 3;
inline constexpr std::size_t LongestMonth = 9;

// A year as ISO 8601 writes it: at least four digits, "-" before a year
// before 0 and "+" before one past 9999 (an expanded year), so that its
// text sorts as the year does within each length.  Kept in one fixed-size
// field: written once for the row, copied into each field that holds it.
struct TIsoYear {
    // The longest: "-2147483648", "+2147483647".
    static constexpr std::size_t Most = 11;

    char Text[Most];
    std::size_t Size = 0;

    // No text (Size 0; the bytes of Text are not set).
    TIsoYear() = default;
    explicit TIsoYear(std::int64_t Year)
    {
        char* p = Text;
        if (Year < 0 || Year > 9999)
            *p++ = Year < 0 ? '-' : '+';
        const std::uint64_t magnitude
            = Year < 0 ? 0 - static_cast<std::uint64_t>(Year) : static_cast<std::uint64_t>(Year);
        char digits[IntTextMax];
        char* const end = digits + IntTextMax;
        std::size_t n = IntToTextBefore(static_cast<std::int64_t>(magnitude), end);
        while (n < 4)
            *(end - ++n) = '0';
        std::memcpy(p, end - n, n);
        Size = static_cast<std::size_t>(p - Text) + n;
    }

    // Copies the text at p; returns its end.  Writes Most bytes.
    char* CopyTo(char* p) const
    {
        std::memcpy(p, Text, Most);
        return p + Size;
    }
};

// The length of a year's text, by the count of its digits and its sign:
// in decimal (a minus sign before a negative year), and as ISO 8601.
std::uint64_t DecimalYearLength(std::uint64_t Digits, bool Negative);
std::uint64_t IsoYearLength(std::uint64_t Digits, bool Negative);

// The characters that the texts of the years First .. Last take, each of
// the length that Length gives.
std::uint64_t YearTextChars(std::int64_t First, std::int64_t Last,
    std::uint64_t (*Length)(std::uint64_t Digits, bool Negative));

// "dd Month" as the text table writes a date: the day padded with a blank
// to two characters, a blank and the month's name; writes 15 bytes at most.
inline char* TextDate(const TCivilDate& Date, char* p)
{
    if (Date.Day >= 0 && Date.Day <= 9)
        *p++ = ' ';
    p += IntToText(Date.Day, p);
    *p++ = ' ';
    const TPaddedName& month = PaddedMonth(Date);
    std::memcpy(p, month.Text, sizeof month.Text);
    return p + month.Length;
}

// The same in a cell of 12, the name padded with blanks: "dd Month   ".
inline char* TextDateCell(const TCivilDate& Date, char* p)
{
    std::memset(p, ' ', 2);
    IntToTextBefore(Date.Day, p + 2);
    p[2] = ' ';
    std::memcpy(p + 3, PaddedMonth(Date).Text, LongestMonth);
    return p + 3 + LongestMonth;
}

// "-MM-DD" for the months 0 .. 12 and the days 0 .. 31, six bytes each.
inline constexpr std::array<std::array<char, 6>, 13 * 32> MonthDayTexts = [] {
    std::array<std::array<char, 6>, 13 * 32> t {};
    for (int month = 0; month <= 12; ++month)
        for (int day = 0; day < 32; ++day)
            t[static_cast<std::size_t>(month * 32 + day)] = { '-',
                static_cast<char>('0' + month / 10), static_cast<char>('0' + month % 10), '-',
                static_cast<char>('0' + day / 10), static_cast<char>('0' + day % 10) };
    return t;
}();

// "-MM-DD" of a date.
inline char* MonthDay(const TCivilDate& Date, char* p)
{
    std::memcpy(p, MonthDayTexts[static_cast<std::size_t>(Date.Month * 32 + Date.Day)].data(), 6);
    return p + 6;
}

// "YYYY-MM-DD": the row's year, and the month and day of Date (which may
// lie in another year, far from 1900, as the text table shows it too);
// writes TIsoYear::Most + 6 bytes at most.
inline char* IsoDate(const TIsoYear& Year, const TCivilDate& Date, char* p)
{
    return MonthDay(Date, Year.CopyTo(p));
}

// A Julian date in UT as "YYYY-MM-DDTHH:MMZ", rounded to the nearest
// minute (half a minute up), the date in the given calendar, the year as
// TIsoYear writes it; writes TIsoYear::Most + 13 bytes at most.
char* UTMinuteText(double JulianDateUT, TCalendar Calendar, char* p);

// The calendar's name: "Julian" or "Gregorian".
constexpr std::string_view CalendarName(TCalendar Calendar)
{
    return Calendar == TCalendar::Julian ? "Julian" : "Gregorian";
}

// The same, written as a cell: copied at one fixed size, 9 bytes.
inline char* CalendarNameText(TCalendar Calendar, char* p)
{
    static constexpr char names[2][9] = { { 'J', 'u', 'l', 'i', 'a', 'n', ' ', ' ', ' ' },
        { 'G', 'r', 'e', 'g', 'o', 'r', 'i', 'a', 'n' } };
    const bool julian = Calendar == TCalendar::Julian;
    std::memcpy(p, names[julian ? 0 : 1], sizeof names[0]);
    return p + CalendarName(Calendar).size();
}

// The bytes that the calendars' names of the years First .. Last take:
// "Julian" up to 1582, "Gregorian" from 1583.
std::uint64_t CalendarNameChars(std::int64_t First, std::int64_t Last);

// Copies a text at p; returns its end.
inline char* CopyText(std::string_view Text, char* p)
{
    std::memcpy(p, Text.data(), Text.size());
    return p + Text.size();
}
