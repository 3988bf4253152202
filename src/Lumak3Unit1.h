// The Easter table: the astronomical Easter date of one year, and the run
// that writes the table of a range of years to LUMAK3.REZ.  No window here:
// the form that starts the run is in Lumak3Unit1Form.h.
#pragma once

#include "Lumak3Unit2.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The working values of one year's computation.
struct TEasterDay {
    double EQ; // Julian date of the equinox sample, or NaN where not computed
    double NM; // Julian date of the mean new moon chosen
    int Leap; // 1 in a Gregorian leap year, else 0
    std::int64_t D; // day of the year (1 January = 1) on which NM falls
    std::int64_t E; // day of the year of Easter Sunday, counted from 1 January
};

// Easter Sunday of a year by the astronomical rule, as a day of that year.
//
// Given:
//   Year    the year, astronomical numbering (1 BC is year 0)
// Returns:
//   the equinox sample EQ (Julian date), the mean new moon NM (Julian date),
//   the Gregorian leap flag, the day of the year D on which NM falls, and
//   the day of the year E of Easter Sunday (1 January = 1).
//
// Notes:
//   1. The vernal equinox is the hourly sample of the Sun's longitude just
//      before it passes 360 degrees, in the week from 18 March 0 h UT
//      (EquinoxScan).  The new moon is the first mean new moon after the
//      end of February, counted in lunations from 1900; it gives way to the
//      next one when its full moon, taken as 14 days later, falls before
//      the equinox.  Easter is the first Sunday on or after the fourteenth
//      day after the day of that new moon.
//   2. Any 32-bit year is accepted; the Gregorian leap-year rule and
//      weekdays are used for every year.  Far from 1900 the mean lunation
//      drifts from the calendar and E leaves March and April, even the
//      year itself; nothing is checked.
//   3. The result depends on the year alone.
// Reference: J. Meeus, Astronomical Formulae for Calculators, ch. 18 (the
// Sun) and ch. 32 (the mean new moon).
TEasterDay EasterDayOfYear(const int& Year);

// The same day as a run computes it: EasterDayOfYear's, except that the
// equinox is found only where the choice of the new moon depends on it, when
// the full moon falls inside the equinox window; EQ is NaN elsewhere.
TEasterDay EasterDayOfYearInRun(const int& Year);

// A date as written in the table: day of the month and English month name.
struct TEasterDate {
    int Day; // 1 .. 31
    std::string_view Month; // "March" or "April" for 1 to 3823
};

// Easter Sunday of a year as a calendar date.
//
// Notes:
//   1. A day of the year outside March and April (only far from 1900,
//      where the mean lunation drifts from the calendar) is given as the
//      real date it stands for, in the proleptic Gregorian calendar.
TEasterDate EasterDate(const int& Year);

// The first year of the Gregorian calendar's computus (its Easter of 1583
// is the first after the reform of October 1582).
inline constexpr int FirstChurchYear = 1583;

// Easter Sunday of the Western churches: the Gregorian computus.
//
// Given:
//   Year    the year, astronomical numbering
// Returns:
//   the date of Easter Sunday in the Gregorian calendar, in March or April
//   of the year; nothing before FirstChurchYear, where the Gregorian
//   computus is not defined.
// Reference: J. Meeus, Astronomical Algorithms, 2nd ed., ch. 8 (the
// anonymous Gregorian algorithm).
std::optional<TCivilDate> GregorianEaster(const int& Year);

// Easter Sunday of the Orthodox churches: the Julian computus, its date
// given in the Gregorian calendar.
//
// Given:
//   Year    the year, astronomical numbering
// Returns:
//   the date in the Gregorian calendar of the Julian-calendar Easter of the
//   year (13 days later than the Julian date from 1900 to 2099); nothing
//   before FirstChurchYear, where the Gregorian dates do not serve.
//
// Notes:
//   1. Far from the present the Julian calendar drifts from the Gregorian
//      by 3 days in 400 years, and the date leaves April and May, and the
//      year itself, as it stands (not checked).
// Reference: J. Meeus, Astronomical Algorithms, 2nd ed., ch. 8 (the Julian
// algorithm), and the Julian day number.
std::optional<TCivilDate> OrthodoxEaster(const int& Year);

// Name of the result file, in the current working directory.
inline constexpr const char* ResultFileName = "LUMAK3.REZ";

// The years of a table, First to Last, both included; First <= Last.
struct TYearRange {
    std::int32_t First;
    std::int32_t Last;

    std::int64_t Count() const
    {
        return std::int64_t { Last } - First + 1;
    }
};

// The years from StartYear to StartYear + YearCount: at least StartYear
// alone, and never past year 2147483647.
TYearRange YearsFrom(std::int32_t StartYear, std::int32_t YearCount);

// The window's reading of its two texts: each trimmed of blanks and control
// characters and converted leniently (malformed text gives 0, unreported),
// then YearsFrom.
TYearRange ReadYears(std::string_view StartYearText, std::string_view YearCountText);

// How far a table run has come, and a way to stop it.  The run writes the
// count; whoever watches it, from any thread, reads it and may ask the run
// to stop.
struct TRunProgress {
    std::atomic<bool> StopRequested { false };
    std::atomic<std::int64_t> YearsDone { 0 }; // rows written so far
    // Set once every row is written, just before the table is put in place.
    std::atomic<bool> Committing { false };
};

// How far a run has come, for a person: "8,192 of 300,001 years, 2 %, about
// 18 s left", or "estimating the time left" for a negative SecondsLeft.
std::string ProgressText(std::int64_t Done, std::int64_t Total, double SecondsLeft);

// The pace of a run, for the time it has left: the years done over the last
// PaceSeconds of the notes, where a gap of more than PauseSeconds between two
// notes (a process stopped and continued, a watcher held up) counts as no
// time.  Whoever watches a run notes its progress every tick.
class TRunPace {
public:
    static constexpr double PaceSeconds = 5;
    static constexpr double PauseSeconds = 1;

    // The years done at Seconds, on a steady clock, in increasing order.
    void Note(std::int64_t Done, double Seconds);
    // The seconds the rest of Total takes at the pace noted, or -1 while
    // there is none yet (under a fifth of a second noted, or no year done in
    // it).
    double SecondsLeft(std::int64_t Total) const;

private:
    struct TSample {
        double Seconds; // with the pauses taken out
        std::int64_t Done;
    };
    std::vector<TSample> Samples; // the last PaceSeconds, and one before
    double Paused = 0;
    double Last = 0;
};

// A table that cannot fit where it would be written: nothing was written.
class ETableTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A run that could not have the memory it needs: nothing was written.
class ENotEnoughMemory : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes the table of the years takes at the least: its header, and each row
// with the year's digits, the spacing, a two-character day and the shortest
// month name; with Compare, the compare table's (TTableOutput).
std::uint64_t MinimumTableSize(const TYearRange& Years, bool Compare = false);

// Years in one chunk of a run, computed together on one thread.
inline constexpr std::int32_t ChunkYears = 4096;

// How a run computes: the program always runs the defaults.
struct TRunOptions {
    // The equinox for every year, also where no row depends on it: the same
    // table, slower; for the tests and the benchmark, which compare the two.
    bool EquinoxEveryYear = false;
    unsigned Threads = 0; // threads computing the years; 0 for every hardware thread
};

// Where a run writes its table: a file, LUMAK3.REZ in the working directory
// unless another is named, or standard output.
struct TTableOutput {
    std::string FileName = ResultFileName;
    bool StandardOutput = false;
    // The table of four columns instead: the astronomical date beside the
    // Gregorian and the Orthodox ones, each row marked where they differ.
    bool Compare = false;
};

// The table run: writes the table of the years, its header and one row for
// each year in increasing order.  The years are computed on every hardware
// thread, in chunks, and written in order.
//
// Notes:
//   1. The file is saved as TTextFile saves it: a run that fails or is
//      stopped leaves the earlier file as it was.  A stop asked for once the
//      table is complete and being put in place comes too late: the run
//      finishes.
//   2. Raises ETableTooLarge, before writing anything, when even the
//      smallest size the table can take exceeds the free space or the
//      file-size limit; EInOutError on any failure to create, write, sync,
//      close or put the file in place; ENotEnoughMemory where the memory
//      it needs cannot be had; EAbort when Progress's stop is requested
//      before the table is complete.
//   3. Where no other thread can be made, the years are computed on the
//      calling thread.
void EasterTableRun(const TYearRange& Years, TRunProgress* Progress = nullptr,
    const TTableOutput& Output = {}, const TRunOptions& Options = {});
