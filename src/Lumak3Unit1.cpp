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
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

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

// The compare table's heading and ruler, in place of the last two lines.
constexpr std::array<std::string_view, 2> CompareHeading = {
    "       Year   Astronomical   Gregorian      Orthodox",
    "====================================================",
};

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

// Builds the table row of a year in buf (room for RowMax characters), with
// its CR LF.
constexpr std::size_t RowMax = 80;
// Writes the decimal text of value right-aligned in Width characters at
// out, blanks before it; Width must hold the text (not checked).
template <std::size_t Width> void IntToTextRight(std::int64_t value, char* out)
{
    std::memset(out, ' ', Width);
    IntToTextBefore(value, out + Width);
}

// A date as a row gives it: day of the month, and the month, 0 .. 11; and
// the year it falls in, which a row does not show.
struct TRowDate {
    int Day;
    std::size_t Month;
    std::int64_t Year;

    bool operator==(const TRowDate&) const = default;
};

std::string_view FormatRow(std::int32_t year, const TRowDate& date, char* buf)
{
    char* p = buf;
    std::memcpy(p, "      ", 6);
    p += 6;
    p += IntToText(year, p);
    std::memcpy(p, "      ", 6);
    p += 6;
    if (date.Day >= 0 && date.Day <= 9)
        *p++ = ' ';
    p += IntToText(date.Day, p);
    *p++ = ' ';
    const TPaddedName& month = PaddedMonthNames[date.Month];
    std::memcpy(p, month.Text, sizeof month.Text);
    p += month.Length;
    *p++ = '\r';
    *p++ = '\n';
    return { buf, static_cast<std::size_t>(p - buf) };
}

// The calendar date of a year's Easter day: counted through the months of
// the year where it falls inside it, else through the day count.
TRowDate DateOf(const int& Year, const TEasterDay& Day)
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
        return { static_cast<int>(Day.E - daysBefore(month)), month, Year };
    }
    const TCivilDate date = CivilFromDays(DaysFromCivil(Year, 1, 1) + Day.E - 1);
    return { date.Day, static_cast<std::size_t>(date.Month - 1), date.Year };
}

TRowDate RowDateOf(const TCivilDate& date)
{
    return { date.Day, static_cast<std::size_t>(date.Month - 1), date.Year };
}

// The row of the compare table: the year right-aligned in 11 characters,
// then each date in a cell of 12 (the day in two, a blank, the month) three
// blanks apart, "-" for a church date not defined; then, where the
// astronomical date differs from a church's, two blanks and a mark: G for
// the Gregorian, O for the Orthodox.  No blank ends it.
std::string_view FormatCompareRow(std::int32_t year, const TRowDate& sky,
    const std::optional<TRowDate>& gregorian, const std::optional<TRowDate>& orthodox, char* buf)
{
    constexpr std::size_t YearWidth = 11, Gap = 3, CellWidth = 12;
    char* p = buf;
    IntToTextRight<YearWidth>(year, p);
    p += YearWidth;
    const auto cell = [&](const std::optional<TRowDate>& date) {
        std::memset(p, ' ', Gap);
        p += Gap;
        if (!date) {
            std::memset(p, ' ', CellWidth);
            p[1] = '-';
        } else {
            IntToTextRight<2>(date->Day, p);
            p[2] = ' ';
            std::memcpy(p + 3, PaddedMonthNames[date->Month].Text, CellWidth - 3);
        }
        p += CellWidth;
    };
    cell(sky);
    cell(gregorian);
    cell(orthodox);
    const bool offGregorian = gregorian && *gregorian != sky;
    const bool offOrthodox = orthodox && *orthodox != sky;
    if (offGregorian || offOrthodox) {
        std::memset(p, ' ', 2);
        p += 2;
        if (offGregorian)
            *p++ = 'G';
        if (offOrthodox)
            *p++ = 'O';
    } else {
        while (p > buf && p[-1] == ' ')
            --p;
    }
    *p++ = '\r';
    *p++ = '\n';
    return { buf, static_cast<std::size_t>(p - buf) };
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
        = static_cast<std::int64_t>(Floor((Year + f - LunationYear0) * LunationsPerYear)) + 1;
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
    r.D = static_cast<std::int64_t>(Floor(r.NM - J1)) + 1;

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

} // namespace

TEasterDay EasterDayOfYear(const int& Year)
{
    const double start = EquinoxWindowStart(Year);
    const double EQ = EquinoxScan(start);
    TEasterDay r = EasterDayFrom(Year, start, [EQ] { return EQ; });
    r.EQ = EQ;
    return r;
}

TEasterDay EasterDayOfYearInRun(const int& Year)
{
    const double start = EquinoxWindowStart(Year);
    return EasterDayFrom(Year, start, [start] { return EquinoxScan(start); });
}

TEasterDate EasterDate(const int& Year)
{
    const TRowDate date = DateOf(Year, EasterDayOfYearInRun(Year));
    return { date.Day, MonthNames[date.Month] };
}

std::optional<TCivilDate> GregorianEaster(const int& Year)
{
    if (Year < FirstChurchYear)
        return std::nullopt;
    // Meeus' names; the quotients and remainders are of positive numbers.
    const std::int64_t Y = Year;
    const std::int64_t a = Y % 19, b = Y / 100, c = Y % 100;
    const std::int64_t d = b / 4, e = b % 4, f = (b + 8) / 25, g = (b - f + 1) / 3;
    const std::int64_t h = (19 * a + b - d - g + 15) % 30; // the epact's part: the full moon
    const std::int64_t i = c / 4, k = c % 4;
    const std::int64_t l = (32 + 2 * e + 2 * i - h - k) % 7; // days on to the Sunday
    const std::int64_t m = (a + 11 * h + 22 * l) / 451;
    const std::int64_t n = h + l - 7 * m + 114;
    return TCivilDate { Y, static_cast<int>(n / 31), static_cast<int>(n % 31 + 1) };
}

std::optional<TCivilDate> OrthodoxEaster(const int& Year)
{
    if (Year < FirstChurchYear)
        return std::nullopt;
    const std::int64_t Y = Year;
    const std::int64_t a = Y % 4, b = Y % 7, c = Y % 19;
    const std::int64_t d = (19 * c + 15) % 30; // the full moon, from 21 March
    const std::int64_t e = (2 * a + 4 * b - d + 34) % 7; // days on to the Sunday
    const std::int64_t n = d + e + 114;
    const int month = static_cast<int>(n / 31), day = static_cast<int>(n % 31 + 1);
    // The Gregorian calendar is ahead of the Julian by the leap days it has
    // dropped, Y / 100 - Y / 400 - 2 of them after February of year Y.  A
    // few weeks on are counted through the months; further on (far from the
    // present), through the day count.
    const std::int64_t ahead = Y / 100 - Y / 400 - 2;
    static constexpr int lengths[] = { 31, 30, 31, 30, 31, 31 }; // March to August
    if (ahead <= 60) {
        int m = month, dd = day + static_cast<int>(ahead);
        while (dd > lengths[m - 3]) {
            dd -= lengths[m - 3];
            ++m;
        }
        return TCivilDate { Y, m, dd };
    }
    return CivilFromDays(DaysFromCivil(Y, month, day) + ahead);
}

TYearRange YearsFrom(std::int32_t StartYear, std::int32_t YearCount)
{
    // Held to the 32-bit range, so that the year never overflows.
    const auto last = std::clamp<std::int64_t>(std::int64_t { StartYear } + YearCount, StartYear,
        std::numeric_limits<std::int32_t>::max());
    return { StartYear, static_cast<std::int32_t>(last) };
}

TYearRange ReadYears(std::string_view StartYearText, std::string_view YearCountText)
{
    return YearsFrom(ValInt(Trim(StartYearText)), ValInt(Trim(YearCountText)));
}

std::string ProgressText(std::int64_t Done, std::int64_t Total, double SecondsLeft)
{
    const std::int64_t percent = Total > 0 ? Done * 100 / Total : 0;
    return FormatThousands(Done) + " of " + FormatThousands(Total) + " years, "
        + std::to_string(percent) + " %, "
        + (SecondsLeft < 0 ? "estimating the time left"
                           : "about " + DurationText(SecondsLeft) + " left");
}

void TRunPace::Note(std::int64_t Done, double Seconds)
{
    if (!Samples.empty() && Seconds - Last > PauseSeconds)
        Paused += Seconds - Last;
    Last = Seconds;
    const double now = Seconds - Paused;
    Samples.push_back({ now, Done });
    // The last PaceSeconds, and the one sample before them.
    std::size_t old = 0;
    while (old + 1 < Samples.size() && Samples[old + 1].Seconds <= now - PaceSeconds)
        ++old;
    Samples.erase(Samples.begin(), Samples.begin() + static_cast<std::ptrdiff_t>(old));
}

double TRunPace::SecondsLeft(std::int64_t Total) const
{
    if (Samples.size() < 2)
        return -1;
    const TSample& first = Samples.front();
    const TSample& last = Samples.back();
    const double span = last.Seconds - first.Seconds;
    if (span < 0.2 || last.Done <= first.Done)
        return -1;
    const double perSecond = static_cast<double>(last.Done - first.Done) / span;
    return static_cast<double>(std::max<std::int64_t>(Total - last.Done, 0)) / perSecond;
}

std::uint64_t MinimumTableSize(const TYearRange& Years, bool Compare)
{
    std::uint64_t size = 0;
    for (std::size_t i = 0; i < Header.size(); ++i)
        size += (Compare && i >= 5 ? CompareHeading[i - 5] : Header[i]).size() + 2;
    if (Compare) {
        // Each row: the year in 11, two full cells and their gaps, the last
        // cell's gap and its "-", CR LF.
        constexpr std::uint64_t row = 11 + 2 * (3 + 12) + 3 + 2 + 2;
        return size + static_cast<std::uint64_t>(Years.Count()) * row;
    }
    // Each row: 6 blanks, the year, 6 blanks, a two-character day, a blank,
    // a month name of 3 letters at the least, CR LF; the year's text is 1 to
    // 11 characters long.  Counted by the length of the year's text.
    constexpr std::uint64_t rowBeyondYear = 6 + 6 + 2 + 1 + 3 + 2;
    auto rowsOfLength = [&](std::int64_t lo, std::int64_t hi) -> std::uint64_t {
        lo = std::max<std::int64_t>(lo, Years.First);
        hi = std::min<std::int64_t>(hi, Years.Last);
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

// Refuses a table that cannot fit, before anything is written.
void CheckRoom(const TTextFile& out, const TYearRange& years, bool compare)
{
    const std::uint64_t needed = MinimumTableSize(years, compare);
    const TRoom room = out.Room();
    if (needed <= room.FreeSpace && needed <= room.SizeLimit)
        return;
    const bool limit = room.SizeLimit < room.FreeSpace;
    throw ETableTooLarge(std::string("The table of ") + FormatThousands(years.Count())
        + " years needs at least " + SizeText(needed, TRounding::Up) + ", but "
        + (limit ? "the file-size limit allows only " + SizeText(room.SizeLimit, TRounding::Down)
                 : "only " + SizeText(room.FreeSpace, TRounding::Down) + " is free where "
                    + out.Path() + " goes")
        + ". Nothing was written.");
}

struct TChunk {
    std::int64_t First, Last;
    char* Text; // the rows with their CR LF, in a buffer of TRowBuffers
    std::size_t Size;
};

// The rows' buffers, one per chunk in flight, kept for the chunks that
// follow instead of being handed back to the system each time.
class TRowBuffers {
public:
    static constexpr std::size_t Capacity = std::size_t { ChunkYears } * RowMax;

    char* Take()
    {
        const std::lock_guard lock(Lock);
        if (Free.empty())
            return All.emplace_back(std::make_unique<char[]>(Capacity)).get();
        char* buffer = Free.back();
        Free.pop_back();
        return buffer;
    }

    void Give(char* buffer)
    {
        if (!buffer)
            return;
        const std::lock_guard lock(Lock);
        Free.push_back(buffer);
    }

private:
    std::mutex Lock;
    std::vector<std::unique_ptr<char[]>> All;
    std::vector<char*> Free;
};

// Whether count more threads can be made now: a user may be held to the
// one thread (ulimit -u), or have too little memory for another stack.
bool ThreadsCanBeMade(int count)
{
    std::vector<std::thread> threads;
    try {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([] {});
    } catch (const std::system_error&) {
        for (std::thread& thread : threads)
            thread.join();
        return false;
    }
    for (std::thread& thread : threads)
        thread.join();
    return true;
}

// The rows of the years, computed in chunks on the threads of an arena and
// written in order; a bounded number of chunks is in flight, so memory stays
// flat.  Where no other thread can be made, they are computed on this one,
// from the first year not yet written.  Ends early once a stop is requested.
//
// No exception leaves a stage: when oneTBB cancels a pipeline it can free a
// chunk in flight without destroying it.  The first failure is kept instead,
// the stages drain without doing more work, and it is thrown once the
// pipeline is done.
void WriteRows(TTextFile& out, const TYearRange& years, bool compare, const TRunOptions& options,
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
    TRowBuffers buffers;
    const auto compute = [&](TChunk chunk) {
        try {
            chunk.Text = buffers.Take();
            char* p = chunk.Text;
            for (std::int64_t y = chunk.First; y <= chunk.Last && !stopped(); ++y) {
                const auto year = static_cast<std::int32_t>(y);
                const TEasterDay day
                    = options.EquinoxEveryYear ? EasterDayOfYear(year) : EasterDayOfYearInRun(year);
                const TRowDate sky = DateOf(year, day);
                if (compare) {
                    const auto church = [](const std::optional<TCivilDate>& date) {
                        return date ? std::optional(RowDateOf(*date)) : std::nullopt;
                    };
                    p += FormatCompareRow(
                        year, sky, church(GregorianEaster(year)), church(OrthodoxEaster(year)), p)
                             .size();
                } else {
                    p += FormatRow(year, sky, p).size();
                }
            }
            chunk.Size = static_cast<std::size_t>(p - chunk.Text);
        } catch (...) {
            keepFailure();
        }
        return chunk;
    };
    std::int64_t unwritten = years.First; // the first year not written yet
    const auto write = [&](const TChunk& chunk) {
        try {
            if (!stopped() && chunk.Text) {
                out.Write(std::string_view(chunk.Text, chunk.Size));
                progress.YearsDone.fetch_add(
                    chunk.Last - chunk.First + 1, std::memory_order_relaxed);
                unwritten = chunk.Last + 1;
            }
        } catch (...) {
            keepFailure();
        }
        buffers.Give(chunk.Text);
    };
    const auto chunkAt = [&](std::int64_t first) {
        return TChunk { first, std::min<std::int64_t>(first + ChunkYears - 1, years.Last), nullptr,
            0 };
    };

    if (threads > 1 && ThreadsCanBeMade(threads - 1)) {
        std::int64_t next = years.First;
        const auto source = tbb::make_filter<void, TChunk>(
            tbb::filter_mode::serial_in_order, [&](tbb::flow_control& control) -> TChunk {
                if (next > years.Last || stopped()) {
                    control.stop();
                    return {};
                }
                const TChunk chunk = chunkAt(next);
                next = chunk.Last + 1;
                return chunk;
            });
        const auto computing
            = tbb::make_filter<TChunk, TChunk>(tbb::filter_mode::parallel, compute);
        const auto writing
            = tbb::make_filter<TChunk, void>(tbb::filter_mode::serial_in_order, write);
        try {
            tbb::task_arena arena(threads);
            arena.execute([&] {
                tbb::parallel_pipeline(
                    static_cast<std::size_t>(2 * threads), source & computing & writing);
            });
        } catch (...) {
            // Only oneTBB's own failures come here (no thread could be
            // started after all, or no memory for its work): the rest is
            // computed on this thread.
        }
    }
    for (std::int64_t first = unwritten; first <= years.Last && !stopped(); first += ChunkYears)
        write(compute(chunkAt(first)));
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

void EasterTableRun(const TYearRange& Years, TRunProgress* Progress, const TTableOutput& Output,
    const TRunOptions& Options)
{
    TRunProgress unwatched;
    TRunProgress& progress = Progress ? *Progress : unwatched;

    TTextFile out
        = Output.StandardOutput ? TTextFile(TStandardOutput {}) : TTextFile(Output.FileName);
    out.SetAbortFlag(&progress.StopRequested);
    try {
        out.Rewrite();
        CheckRoom(out, Years, Output.Compare);
        for (std::size_t i = 0; i < Header.size(); ++i)
            out.WriteLn(Output.Compare && i >= 5 ? CompareHeading[i - 5] : Header[i]);
        WriteRows(out, Years, Output.Compare, Options, progress);
    } catch (const std::bad_alloc&) {
        throw ENotEnoughMemory("Not enough memory to compute the table for \"" + out.Path() + "\"");
    }
    // From here on the table is put in place, and a stop comes too late;
    // one that came before: the unfinished file goes with out, and the
    // earlier one stays.
    progress.Committing = true;
    if (progress.StopRequested.load())
        throw EAbort();
    out.Commit();
}
