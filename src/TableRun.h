// The table run: the years of a table computed on every core and written in
// order, through a table's layout, to LUMAK3.REZ or the file or stream
// named.  No window here: the form that starts a run is Lumak3Unit1Form.h,
// the command line CommandLine.h; what they show of a run is RunPace.h.
#pragma once

#include "SysUtils.h"
#include "TableLayout.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// Name of the result file, in the current working directory.
inline constexpr const char* ResultFileName = "LUMAK3.REZ";

// The years from StartYear to StartYear + YearCount: at least StartYear
// alone, and never past year 2147483647.
TYearRange YearsFrom(std::int32_t StartYear, std::int32_t YearCount);

// The window's reading of its two texts: each trimmed of blanks and control
// characters and converted leniently (malformed text gives 0, unreported),
// then YearsFrom.
TYearRange ReadYears(std::string_view StartYearText, std::string_view YearCountText);

// How far a table run has come, what it waits for, and its stop.  The run
// writes the count and its waits; whoever watches it, from any thread,
// reads them and may ask the run to stop, until the new table is being put
// in place (Stop's point of no return).
struct TRunProgress {
    TStopSwitch Stop;
    std::atomic<std::int64_t> YearsDone { 0 }; // rows written so far
    // Before any row: the table fits only in the room that a stopped run,
    // still ending, frees as it ends.
    std::atomic<bool> WaitingForRoom { false };
    // Once every row is written: another program holds a lock on the file.
    std::atomic<bool> WaitingForLock { false };
};

// A table that cannot fit where it would be written: nothing was written.
class ETableTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TRoom;

// ETableTooLarge's text for a table of the years that needs at least the
// bytes given where the room at path (TextFile.h) is less: the figures, and
// what would fit.
std::string TableTooLargeMessage(
    std::int64_t years, std::uint64_t needed, const TRoom& room, const std::string& path);

// A run that could not have the memory it needs: nothing was written.
class ENotEnoughMemory : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a run computes: the program always runs the defaults.
struct TRunOptions {
    // The equinox for every year, also where no row depends on it: the same
    // table, slower; for the tests and the benchmark, which compare the two.
    bool EquinoxEveryYear = false;
    unsigned Threads = 0; // threads computing the years; 0 for every hardware thread
};

// Which table a run writes, and where: a file, LUMAK3.REZ in the working
// directory unless another is named, or standard output.
struct TTableOutput {
    std::string FileName = ResultFileName;
    bool StandardOutput = false;
    TTableKind Kind = TTableKind::Easter;
    TTableFormat Format = TTableFormat::Text;
};

// The threads that runs compute on, for as long as one of these lives: made
// by the first run, and joined when it ends (or at Join), so that none is
// still ending while the process exits; under Wine a 32-bit program whose
// threads end as it exits can crash.  One, made before the first run, on
// the thread that starts the runs.
class TRunThreads {
public:
    // Raises ENotEnoughMemory where oneTBB cannot have the memory it keeps
    // for them.
    TRunThreads();
    ~TRunThreads();
    TRunThreads(const TRunThreads&) = delete;
    TRunThreads& operator=(const TRunThreads&) = delete;

    // Waits until every thread of the runs has ended; a run after it makes
    // them anew, and they are joined no more.
    void Join() noexcept;

private:
    struct THandle;
    std::unique_ptr<THandle> Handle;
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
//      smallest size the table can take exceeds the room of the way the file
//      is saved (TRoom: by rename, or in place over the earlier table) or
//      the file-size limit (where it fits once another run of this process,
//      stopped, has freed what it wrote, it waits for that first); EInOutError on any failure to
//      create, write, sync, close or put the file in place; ENotEnoughMemory where the memory it
//      needs cannot be had; EAbort when Progress's stop is honoured.
//   3. Where no other thread can be made, the years are computed on the
//      calling thread.
void EasterTableRun(const TYearRange& Years, TRunProgress* Progress = nullptr,
    const TTableOutput& Output = {}, const TRunOptions& Options = {});
