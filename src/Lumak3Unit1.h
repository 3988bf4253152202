// The Easter table: the astronomical Easter date of one year, the run that
// writes the table of a range of years to LUMAK3.REZ, and the window that
// starts it.
#pragma once

#include "platform/Forms.h"

#include <cstdint>
#include <string_view>

// Hour step of the equinox search, the decimal the method prescribes (not 1/24).
inline constexpr double HourStep = 0.041666667;

// An angle in degrees brought into 0 <= result < 360: exactly the value of
// std::fmod(x, 360) with 360 added when negative (which is also what repeated
// subtraction or addition of 360 leaves), at a fraction of fmod's cost.
double ReduceDegrees(double x);
// The same through std::fmod; the reference for ReduceDegrees.
double ReduceDegreesByFmod(double x);

// The Sun's true longitude at a Julian date, in degrees, 0 <= result < 360.
// Mean longitude, mean anomaly and equation of the centre from Newcomb's
// theory, T in Julian centuries from JD 2415020 (1900 January 0.5).
// Reference: J. Meeus, Astronomical Formulae for Calculators, ch. 18.
double SunLongitude(double jd);

// Equinox estimate by the plain hourly search: of the samples start,
// start + HourStep, ... (accumulated one step at a time, while they do not
// pass start + 7), the one whose longitude lies closest below 360 degrees;
// the earlier sample on a tie.  When the longitude does not wrap past 360
// inside the window, that is the last sample.
double EquinoxScan(double start);

// Years in which the longitude is sure to increase from sample to sample,
// and so EquinoxSearch applies.  Within them T stays inside -2000 .. +1700
// centuries of 1900; the Sun's mean motion, 36000 degrees a century, then
// exceeds the fastest rate the equation of the centre can reach anywhere in
// its cycle (|A'| + |A| M' + |B'| + 2 |B| M' + 3 * 0.000293 M', with the
// amplitude A growing as 0.000014 T^2), which happens first near T = +1888 and
// T = -2228.  Beyond them the plain scan is used.
inline constexpr int FastSearchFirstYear = -200000;
inline constexpr int FastSearchLastYear = 170000;

// The same sample as EquinoxScan, found with a few evaluations instead of one
// per hour: the sample times are the very doubles the scan accumulates, and
// since the longitude increases and wraps at most once in the window, the
// chosen sample is the last one before the wrap, found from a predicted index
// checked on both sides.  Valid for the windows of the years
// FastSearchFirstYear .. FastSearchLastYear.
double EquinoxSearch(double start);

// How the equinox sample is found: by the fast search wherever it applies
// (the program's way), or by the plain scan everywhere (for comparison).
enum class TEquinoxMethod { Fast, Plain };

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
TEasterDay EasterDayOfYear(const int& Year, TEquinoxMethod Method = TEquinoxMethod::Fast);

// A date as written in the table: day of the month and English month name.
struct TEasterDate {
    int Day; // 1 .. 31
    std::string_view Month; // "March" or "April" for 1583 to 3823
};

// Easter Sunday of a year as a calendar date.  A day of the year outside
// March and April (only far from 1900, where the mean lunation drifts from
// the calendar) is given as the real date it stands for, in the proleptic
// Gregorian calendar.
TEasterDate EasterDate(const int& Year, TEquinoxMethod Method = TEquinoxMethod::Fast);

// Name of the result file, in the current working directory.
inline constexpr const char* ResultFileName = "LUMAK3.REZ";

// The table run: creates or empties LUMAK3.REZ, writes its header, converts
// the two texts (trimmed, leniently: malformed text gives 0, unreported) to
// the first year and the number of years, and writes one row for each year
// from the first to the first plus the count, both included; at least one
// row, and never past year 2147483647.  Raises EInOutError on any failure to
// create, write or close the file; what was written before stays.
void EasterTableRun(std::string_view StartYearText, std::string_view YearCountText,
    TEquinoxMethod Method = TEquinoxMethod::Fast);

// The program's window: the first year and the number of years, Start and Cancel.
class TEasterForm : public TForm {
public:
    explicit TEasterForm(TComponent* Owner);

    TLabel* Label1;
    TLabel* Label2;
    TLabel* Label3;
    TLabel* Label4;
    TLabel* Label5;
    TEdit* Edit1;
    TEdit* Edit2;
    TButton* Button1;
    TButton* Button2;

    // Start: runs the table with the two texts, then shows "Finished".
    void Button1Click(TObject* Sender);
    // Cancel: closes the window, which ends the program.
    void Button2Click(TObject* Sender);
};

extern TEasterForm* EasterForm;
