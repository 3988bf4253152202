// The Easter table: the astronomical Easter date of one year, and the run
// that writes the table of a range of years to LUMAK3.REZ.  No window here:
// the form that starts the run is in Lumak3Unit1Form.h.
#pragma once

#include "Equinox.h"

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// The working values of one year's computation.
struct TEasterDay {
    double EQ; // Julian date of the equinox sample, or NaN where not computed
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

// The Easter days of consecutive years, as a run computes them: Day for each
// year in increasing order, each year's equinox search guided by the year
// before.  Every day is EasterDayOfYear's, except that the equinox sample is
// found only where the choice of the new moon depends on it, when the full
// moon falls inside the equinox window; EQ is NaN elsewhere.  Years in
// another order are only slower.
class TEasterYears {
public:
    TEasterDay Day(const int& Year);

private:
    TEquinoxSearcher Searcher;
};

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

// How far a table run has come, and a way to stop it.  The run writes the
// figures; whoever watches it, from any thread, reads them and may ask it to
// stop.
struct TRunProgress {
    std::atomic<bool> StopRequested { false };
    std::atomic<std::int32_t> FirstYear { 0 }; // set once the texts are read,
    std::atomic<std::int32_t> LastYear { 0 }; // before Years
    std::atomic<std::int64_t> Years { 0 }; // rows the table takes; 0 until known
    std::atomic<std::int64_t> YearsDone { 0 }; // rows written so far
};

// A table that cannot fit where it would be written: nothing was written.
class ETableTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes the table of the years First .. Last takes at the least: its header,
// and each row with the year's digits, the spacing, a two-character day and
// the shortest month name.
std::uint64_t MinimumTableSize(std::int32_t First, std::int32_t Last);

// How the run finds the equinox: the fast search wherever it applies, and
// only for the years whose row depends on it (the program's way), or the
// plain hourly scan for every year (the same table, slower: for checking it,
// and for the tests and the benchmark, which compare the two).
enum class TEquinoxMethod { Fast, Plain };

// The method a run takes unless told otherwise: Plain when the environment
// variable LUMAK3_EQUINOX is "scan", else Fast.
TEquinoxMethod DefaultEquinoxMethod();

// EasterDayOfYear by the given method.
TEasterDay EasterDayOfYear(const int& Year, TEquinoxMethod Method);

// Years in one chunk of a run: each chunk starts its equinox guesses afresh.
inline constexpr std::int32_t ChunkYears = 4096;

// How a run computes: the program always runs the defaults.
struct TRunOptions {
    TEquinoxMethod Method = DefaultEquinoxMethod();
    unsigned Threads = 0; // threads computing the years; 0 for every hardware thread
};

// Where a run writes its table: a file, LUMAK3.REZ in the working directory
// unless another is named, or standard output.
struct TTableOutput {
    std::string FileName = ResultFileName;
    bool StandardOutput = false;
};

// The table run: converts the two texts (trimmed, leniently: malformed text
// gives 0, unreported) to the first year and the number of years, and
// writes the table, its header and one row for each year from the first to
// the first plus the count, both included: at least one row, and never past
// year 2147483647.  The years are computed on every hardware thread, in
// chunks, and written in order.
//
// Notes:
//   1. The file is saved as TTextFile saves it: a run that fails or is
//      stopped leaves the earlier file as it was.  A stop asked for once the
//      table is complete and being put in place comes too late: the run
//      finishes.
//   2. Raises ETableTooLarge, before writing anything, when even the
//      smallest size the table can take exceeds the free space or the
//      file-size limit; EInOutError on any failure to create, write, sync,
//      close or put the file in place; EAbort when Progress's stop is
//      requested before the table is complete.
void EasterTableRun(std::string_view StartYearText, std::string_view YearCountText,
    TRunProgress* Progress = nullptr, const TTableOutput& Output = {},
    const TRunOptions& Options = {});
