#include "Lumak3Unit1.h"

#include "Equinox.h"
#include "Lumak3Unit2.h"
#include "platform/SysUtils.h"
#include "platform/TextFile.h"

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <string>

namespace {

// Mean new moon of lunation 0 (Julian date), the mean synodic month in days,
// and the mean lunations in a year, with lunation 0 in 1900.
// Reference: J. Meeus, Astronomical Formulae for Calculators, ch. 32.
constexpr double NewMoon0 = 2415020.75933;
constexpr double SynodicMonth = 29.53058868;
constexpr double LunationsPerYear = 12.3685;
constexpr int LunationYear0 = 1900;

constexpr std::array<std::string_view, 12> MonthNames = { "January", "February", "March", "April",
    "May", "June", "July", "August", "September", "October", "November", "December" };

constexpr std::array<std::string_view, 7> Header = {
    "The Easter date calculated with the astronomical algorithm",
    "Ref: The paper 'An Astronomical View-point on the Easter Date'",
    "Table computed by Lumak3",
    "",
    "",
    "      Year        Easter",
    "      ==================",
};

// Builds the table row of a year in buf (room for RowMax characters), with
// its CR LF.
constexpr std::size_t RowMax = 64;
std::string_view FormatRow(std::int32_t year, const TEasterDate& date, char* buf)
{
    constexpr std::string_view gap = "      ";
    char* p = buf;
    p = std::copy(gap.begin(), gap.end(), p);
    p += IntToText(year, p);
    p = std::copy(gap.begin(), gap.end(), p);
    if (date.Day >= 0 && date.Day <= 9)
        *p++ = ' ';
    p += IntToText(date.Day, p);
    *p++ = ' ';
    p = std::copy(date.Month.begin(), date.Month.end(), p);
    *p++ = '\r';
    *p++ = '\n';
    return { buf, static_cast<std::size_t>(p - buf) };
}

// The calendar date of a year's Easter day: counted through the months of
// the year where it falls inside it, else through the day count.
TEasterDate DateOf(const int& Year, const TEasterDay& Day)
{
    // Days of a common year before each month, and after the last.
    static constexpr std::array<std::int64_t, 13> before
        = { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365 };
    const auto daysBefore = [&](std::size_t month) { // month 0 .. 12
        return before[month] + (month >= 2 ? Day.Leap : 0);
    };
    if (Day.E >= 1 && Day.E <= daysBefore(12)) {
        std::size_t month = 0;
        while (Day.E > daysBefore(month + 1))
            ++month;
        return { static_cast<int>(Day.E - daysBefore(month)), MonthNames[month] };
    }
    const TCivilDate date = CivilFromDays(DaysFromCivil(Year, 1, 1) + Day.E - 1);
    return { date.Day, MonthNames[static_cast<std::size_t>(date.Month - 1)] };
}

} // namespace

namespace {

// The rest of a year's computation, from the start of its equinox window on.
// Equinox() gives the window's sample; it is asked for only when the choice
// of the new moon depends on it, and r.EQ stays NaN otherwise.
template <class TEquinox>
TEasterDay EasterDayFrom(const int& Year, double start, TEquinox&& Equinox)
{
    TEasterDay r {};
    r.EQ = std::numeric_limits<double>::quiet_NaN();

    r.Leap = PositiveMod(Year, 400) == 0 ? 1
        : PositiveMod(Year, 100) == 0    ? 0
        : PositiveMod(Year, 4) == 0      ? 1
                                         : 0;

    // The first mean new moon after the end of February.  The lunation count
    // is floored: before 1900 it is negative, and truncation would land one
    // lunation late.  Far from 1900 it needs more than 32 bits.
    // f, the part of the year gone at the end of February: (leap + 59) / (leap + 365).
    constexpr double partGone[] = { 59.0 / 365.0, 60.0 / 366.0 };
    const double f = partGone[r.Leap];
    const auto k
        = static_cast<std::int64_t>(std::floor((Year + f - LunationYear0) * LunationsPerYear)) + 1;
    r.NM = NewMoon0 + SynodicMonth * static_cast<double>(k);
    // A new moon whose full moon falls before the equinox gives way to the
    // next.  The equinox sample is one of the window's, from start to
    // start + 7 days at the most: a full moon outside that span settles the
    // choice without it.  The mean lunation drifts from the calendar by a
    // day in some 150 years, so outside the millennia around 1900 it always
    // does.
    const double fullMoon = r.NM + 14;
    bool giveWay = fullMoon < start;
    if (!giveWay && fullMoon < start + EquinoxWindowDays) {
        r.EQ = Equinox();
        giveWay = fullMoon < r.EQ;
    }
    if (giveWay)
        r.NM += SynodicMonth;
    const double J1 = JulianDate(0, 0, 0, 1, 1, Year, 0, 0);
    r.D = static_cast<std::int64_t>(std::floor(r.NM - J1)) + 1;

    // Weekday key, from the year terms of Zeller's congruence (Chr. Zeller,
    // Acta Mathematica 9, 1887): the days of the year congruent to 2 - w
    // modulo 7 are Sundays.  Century and its quarter are floored, so that
    // 100 c + y = Year for negative years too.
    const std::int64_t c = FloorDiv(Year, 100);
    const int y = PositiveMod(Year, 100);
    std::int64_t w = FloorMod(y / 4 + y + FloorDiv(c, 4) - 2 * c, 7) + 1;
    if (r.Leap == 1)
        w -= 1;
    r.E = FloorMod(2 - w - r.D, 7) + r.D + 14;
    return r;
}

bool FastSearchServes(const int& Year)
{
    return Year >= FastSearchFirstYear && Year <= FastSearchLastYear;
}

} // namespace

TEasterDay EasterDayOfYear(const int& Year, TEquinoxMethod Method)
{
    const double start = EquinoxWindowStart(Year);
    const bool fast = Method == TEquinoxMethod::Fast && FastSearchServes(Year);
    const double EQ = fast ? EquinoxSearch(start) : EquinoxScan(start);
    TEasterDay r = EasterDayFrom(Year, start, [EQ] { return EQ; });
    r.EQ = EQ;
    return r;
}

TEasterDay TEasterYears::Day(const int& Year)
{
    const double start = EquinoxWindowStart(Year);
    bool searched = false;
    const TEasterDay r = EasterDayFrom(Year, start, [&] {
        searched = true;
        return FastSearchServes(Year) ? Searcher.Search(start) : EquinoxScan(start);
    });
    // A year passed over leaves the next to a full prediction: a guess moved
    // on over several years misses as often as not.
    if (!searched)
        Searcher.ExpectedWrap.reset();
    return r;
}

TEquinoxMethod DefaultEquinoxMethod()
{
    const char* method = std::getenv("LUMAK3_EQUINOX");
    return method && std::string_view(method) == "scan" ? TEquinoxMethod::Plain
                                                        : TEquinoxMethod::Fast;
}

TEasterDay EasterDayOfYear(const int& Year)
{
    return EasterDayOfYear(Year, TEquinoxMethod::Fast);
}

TEasterDate EasterDate(const int& Year)
{
    return DateOf(Year, EasterDayOfYear(Year));
}

std::uint64_t MinimumTableSize(std::int32_t First, std::int32_t Last)
{
    std::uint64_t size = 0;
    for (const std::string_view line : Header)
        size += line.size() + 2;
    // Each row: 6 blanks, the year, 6 blanks, a two-character day, a blank,
    // a month name of 3 letters at the least, CR LF; the year's text is 1 to
    // 11 characters long.  Counted by the length of the year's text.
    constexpr std::uint64_t rowBeyondYear = 6 + 6 + 2 + 1 + 3 + 2;
    auto rowsOfLength = [&](std::int64_t lo, std::int64_t hi) -> std::uint64_t {
        lo = std::max<std::int64_t>(lo, First);
        hi = std::min<std::int64_t>(hi, Last);
        return lo <= hi ? static_cast<std::uint64_t>(hi - lo + 1) : 0;
    };
    std::int64_t power = 1; // 10^(digits - 1)
    for (std::uint64_t digits = 1; digits <= 10; ++digits, power *= 10) {
        const std::uint64_t positives = rowsOfLength(digits == 1 ? 0 : power, power * 10 - 1);
        const std::uint64_t negatives = rowsOfLength(-(power * 10 - 1), -power);
        size += (positives + negatives) * (digits + rowBeyondYear) + negatives; // and a minus sign
    }
    return size;
}

namespace {

// Decimal text of a size in bytes, in MB or GB, with three significant
// digits at the most and at least one decimal.
std::string SizeText(std::uint64_t bytes)
{
    const bool giga = bytes >= 1000000000;
    const double value = static_cast<double>(bytes) / (giga ? 1e9 : 1e6);
    const int decimals = value >= 100 ? 0 : value >= 10 ? 1 : value >= 1 ? 2 : 3;
    return FormatFixed(value, decimals) + (giga ? " GB" : " MB");
}

// Refuses a table that cannot fit, before anything is written.
void CheckRoom(const TTextFile& out, std::int32_t first, std::int32_t last)
{
    const std::uint64_t needed = MinimumTableSize(first, last);
    const TRoom room = out.Room();
    if (needed <= room.FreeSpace && needed <= room.SizeLimit)
        return;
    const bool limit = room.SizeLimit < room.FreeSpace;
    throw ETableTooLarge(std::string("The table of ")
        + FormatThousands(std::int64_t { last } - first + 1) + " years needs at least "
        + SizeText(needed) + ", but "
        + (limit ? "the file-size limit allows only " + SizeText(room.SizeLimit)
                 : "only " + SizeText(room.FreeSpace) + " is free where " + out.Path() + " goes")
        + ". Nothing was written.");
}

struct TYears {
    std::int64_t First, Last;
};

struct TRows {
    std::string Text; // the rows with their CR LF
    std::int64_t Count;
};

// The rows of the years first .. last, computed in chunks on the threads of
// an arena and written in order; a bounded number of chunks is in flight,
// so memory stays flat.  Ends early once a stop is requested.
//
// No exception leaves a stage: when oneTBB cancels a pipeline it can free a
// chunk in flight without destroying it, and its rows leak.  The first
// failure is kept instead, the stages drain without doing more work, and it
// is thrown once the pipeline is done.
void WriteRows(TTextFile& out, std::int32_t first, std::int32_t last, const TRunOptions& options,
    TRunProgress& progress)
{
    const int threads = options.Threads > 0 ? static_cast<int>(options.Threads)
                                            : tbb::info::default_concurrency();
    std::atomic<bool> failed { false };
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto keepFailure = [&] {
        const std::lock_guard lock(failureLock);
        if (!failure)
            failure = std::current_exception();
        failed.store(true, std::memory_order_relaxed);
    };
    const auto stopped = [&] {
        return failed.load(std::memory_order_relaxed)
            || progress.StopRequested.load(std::memory_order_relaxed);
    };
    std::int64_t next = first;

    const auto chunks = tbb::make_filter<void, TYears>(
        tbb::filter_mode::serial_in_order, [&](tbb::flow_control& control) -> TYears {
            if (next > last || stopped()) {
                control.stop();
                return {};
            }
            const TYears years { next, std::min<std::int64_t>(next + ChunkYears - 1, last) };
            next = years.Last + 1;
            return years;
        });
    const auto compute
        = tbb::make_filter<TYears, TRows>(tbb::filter_mode::parallel, [&](TYears years) {
              TRows rows { {}, years.Last - years.First + 1 };
              try {
                  rows.Text.reserve(static_cast<std::size_t>(rows.Count) * 32);
                  char row[RowMax];
                  TEasterYears chunk;
                  for (std::int64_t y = years.First; y <= years.Last && !stopped(); ++y) {
                      const auto year = static_cast<std::int32_t>(y);
                      const TEasterDay day = options.Method == TEquinoxMethod::Fast
                          ? chunk.Day(year)
                          : EasterDayOfYear(year, options.Method);
                      rows.Text += FormatRow(year, DateOf(year, day), row);
                  }
              } catch (...) {
                  keepFailure();
              }
              return rows;
          });
    const auto write
        = tbb::make_filter<TRows, void>(tbb::filter_mode::serial_in_order, [&](const TRows& rows) {
              if (stopped())
                  return;
              try {
                  out.Write(rows.Text);
                  progress.YearsDone.fetch_add(rows.Count, std::memory_order_relaxed);
              } catch (...) {
                  keepFailure();
              }
          });

    tbb::task_arena arena(threads);
    arena.execute([&] {
        tbb::parallel_pipeline(static_cast<std::size_t>(2 * threads), chunks & compute & write);
    });
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

void EasterTableRun(std::string_view StartYearText, std::string_view YearCountText,
    TRunProgress* Progress, const TTableOutput& Output, const TRunOptions& Options)
{
    TRunProgress unwatched;
    TRunProgress& progress = Progress ? *Progress : unwatched;

    const std::int32_t StartYear = ValInt(Trim(StartYearText));
    const std::int32_t YearCount = ValInt(Trim(YearCountText));
    // The last year: at least the first, and held to the 32-bit range so
    // that the year never overflows.
    const std::int32_t first = StartYear;
    const auto lastYear = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t { StartYear } + YearCount, first, INT32_MAX));
    progress.FirstYear.store(first);
    progress.LastYear.store(lastYear);
    progress.Years.store(std::int64_t { lastYear } - first + 1);

    TTextFile out
        = Output.StandardOutput ? TTextFile(TStandardOutput {}) : TTextFile(Output.FileName);
    out.SetAbortFlag(&progress.StopRequested);
    out.Rewrite();
    CheckRoom(out, first, lastYear);
    for (const std::string_view line : Header)
        out.WriteLn(line);
    WriteRows(out, first, lastYear, Options, progress);
    // Stopped: the unfinished file goes with out, and the earlier one stays.
    if (progress.StopRequested.load())
        throw EAbort();
    out.Commit();
}
