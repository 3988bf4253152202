// The Easter table: the astronomical Easter date of one year, and the run
// that writes the table of a range of years to LUMAK3.REZ.  No window here:
// the form that starts the run is in Lumak3Unit1Form.h.
#pragma once

#include <cstdint>
#include <string_view>

// The working values of one year's computation.
struct TEasterDay {
    double EQ; // Julian date of the equinox sample
    double NM; // Julian date of the mean new moon chosen
    int Leap; // 1 in a Gregorian leap year, else 0
    std::int64_t D; // day of the year (1 January = 1) on which NM falls
    std::int64_t E; // day of the year of Easter Sunday, counted from 1 January
};

// Easter Sunday of a year as a day of that year: the first Sunday on or after
// the fourteenth day after the mean new moon whose full moon, taken as 14 days
// later, does not fall before the vernal equinox.
//
// Notes:
//   1. Any 32-bit year is accepted (astronomical numbering); the Gregorian
//      leap-year rule and weekdays are used for every year.
//   2. The result depends on the year alone.
TEasterDay EasterDayOfYear(const int& Year);

// A date as written in the table: day of the month and English month name.
struct TEasterDate {
    int Day; // 1 .. 31
    std::string_view Month; // "March" or "April" for 1 to 3823
};

// Easter Sunday of a year as a calendar date.  A day of the year outside
// March and April (only far from 1900, where the mean lunation drifts from
// the calendar) is given as the real date it stands for, in the proleptic
// Gregorian calendar.
TEasterDate EasterDate(const int& Year);

// Name of the result file, in the current working directory.
inline constexpr const char* ResultFileName = "LUMAK3.REZ";

// The table run: creates or empties LUMAK3.REZ, writes its header, converts
// the two texts (trimmed, leniently: malformed text gives 0, unreported) to
// the first year and the number of years, and writes one row for each year
// from the first to the first plus the count, both included; at least one
// row, and never past year 2147483647.  Raises EInOutError on any failure to
// create, write or close the file; what was written before stays.
void EasterTableRun(std::string_view StartYearText, std::string_view YearCountText);
