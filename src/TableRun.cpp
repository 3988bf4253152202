// The table run: the room checked, the header, the rows computed in chunks
// on oneTBB's ordered pipeline and written in order, and the commit.
#include "TableRun.h"

#include "SysUtils.h"
#include "TextFile.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// The runs of this process under way, stopped ones still ending among them.
std::atomic<int> RunsUnderWay { 0 };

class TRunUnderWay {
public:
    TRunUnderWay()
    {
        ++RunsUnderWay;
    }
    ~TRunUnderWay()
    {
        --RunsUnderWay;
    }
    TRunUnderWay(const TRunUnderWay&) = delete;
    TRunUnderWay& operator=(const TRunUnderWay&) = delete;
};

// How often a run that waits for the room of another looks again.
constexpr auto RoomRetry = std::chrono::milliseconds(50);

bool Fits(const TTextFile& out, std::uint64_t needed)
{
    const TRoom room = out.Room();
    return needed <= room.FreeSpace && needed <= room.SizeLimit;
}

// Refuses a table that cannot fit, before anything is written.  Where
// another run is still ending, a stopped one that frees what it wrote as it
// ends (of this process, or the process of another's stopped run that
// frees it apart), the room is looked at again once it has.
void CheckRoom(
    TTextFile& out, const TYearRange& years, const TTableLayout& layout, TRunProgress& progress)
{
    const std::uint64_t needed = layout.Size(years).Least;
    const auto roomComing = [&] { return RunsUnderWay > 1 || out.RoomComingFree(); };
    if (!Fits(out, needed) && roomComing()) {
        progress.WaitingForRoom = true;
        while (roomComing() && !progress.Stop.Requested())
            std::this_thread::sleep_for(RoomRetry);
        progress.WaitingForRoom = false;
        if (progress.Stop.Requested())
            throw EAbort();
        out.Rewrite();
    }
    if (Fits(out, needed))
        return;
    throw ETableTooLarge(TableTooLargeMessage(years.Count(), needed, out.Room(), out.Path()));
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
    TRowBuffers(std::int32_t rowsPerChunk, std::size_t rowMax)
        : Capacity(static_cast<std::size_t>(rowsPerChunk) * rowMax)
    {
    }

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
    const std::size_t Capacity;
    std::mutex Lock;
    std::vector<std::unique_ptr<char[]>> All;
    std::vector<char*> Free;
};

// The rows of the years, computed in chunks on the threads of an arena and
// written in order; a bounded number of chunks is in flight, so memory stays
// flat.  Where no other thread can be made, they are computed on this one,
// from the first year not yet written.  Ends early once a stop is requested.
//
// No exception leaves a stage: when oneTBB cancels a pipeline it can free a
// chunk in flight without destroying it.  The first failure is kept instead,
// the stages drain without doing more work, and it is thrown once the
// pipeline is done.
class TRowPipeline {
public:
    TRowPipeline(
        const TTableLayout& layout, const TYearRange& years, TTextFile& out, TRunProgress& progress)
        : Layout(layout)
        , Years(years)
        , Out(out)
        , Progress(progress)
        , Buffers(layout.MostRowsPerChunk(), layout.RowMax())
        , Unwritten(years.First)
    {
    }

    void Run(int threads)
    {
        if (threads > 1 && ThreadsCanBeMade(threads - 1))
            RunInArena(threads);
        for (std::int64_t first = Unwritten; first <= Years.Last && !Stopped();) {
            const TChunk chunk = ChunkAt(first);
            first = chunk.Last + 1;
            Write(Compute(chunk));
        }
        if (Failure)
            std::rethrow_exception(Failure);
    }

private:
    bool Stopped() const
    {
        return Failed.load(std::memory_order_relaxed) || Progress.Stop.Requested();
    }

    void KeepFailure()
    {
        const std::lock_guard lock(FailureLock);
        if (!Failure)
            Failure = std::current_exception();
        Failed.store(true, std::memory_order_relaxed);
    }

    TChunk ChunkAt(std::int64_t first) const
    {
        const std::int32_t rows = Layout.RowsPerChunk(static_cast<std::int32_t>(first));
        return { first, std::min<std::int64_t>(first + rows - 1, Years.Last), nullptr, 0 };
    }

    TChunk Compute(TChunk chunk)
    {
        try {
            chunk.Text = Buffers.Take();
            char* p = chunk.Text;
            for (std::int64_t y = chunk.First; y <= chunk.Last && !Stopped(); ++y)
                p += Layout.Row(static_cast<std::int32_t>(y), p);
            chunk.Size = static_cast<std::size_t>(p - chunk.Text);
        } catch (...) {
            KeepFailure();
        }
        return chunk;
    }

    void Write(const TChunk& chunk)
    {
        try {
            if (!Stopped() && chunk.Text) {
                Out.Write(std::string_view(chunk.Text, chunk.Size));
                Progress.YearsDone.fetch_add(
                    chunk.Last - chunk.First + 1, std::memory_order_relaxed);
                Unwritten = chunk.Last + 1;
            }
        } catch (...) {
            KeepFailure();
        }
        Buffers.Give(chunk.Text);
    }

    // A serial source of chunks in order, their rows computed in parallel,
    // and a serial writer in order.
    void RunInArena(int threads)
    {
        std::int64_t next = Years.First;
        const auto source = tbb::make_filter<void, TChunk>(
            tbb::filter_mode::serial_in_order, [&](tbb::flow_control& control) -> TChunk {
                if (next > Years.Last || Stopped()) {
                    control.stop();
                    return {};
                }
                const TChunk chunk = ChunkAt(next);
                next = chunk.Last + 1;
                return chunk;
            });
        const auto computing = tbb::make_filter<TChunk, TChunk>(
            tbb::filter_mode::parallel, [this](TChunk chunk) { return Compute(chunk); });
        const auto writing = tbb::make_filter<TChunk, void>(
            tbb::filter_mode::serial_in_order, [this](const TChunk& chunk) { Write(chunk); });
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

    const TTableLayout& Layout;
    const TYearRange Years;
    TTextFile& Out;
    TRunProgress& Progress;
    TRowBuffers Buffers;
    std::int64_t Unwritten; // the first year not written yet
    std::atomic<bool> Failed { false };
    std::exception_ptr Failure;
    std::mutex FailureLock;
};

} // namespace

std::string TableTooLargeMessage(
    std::int64_t years, std::uint64_t needed, const TRoom& room, const std::string& path)
{
    const auto up = [](std::uint64_t bytes) { return SizeText(bytes, TRounding::Up); };
    const auto down = [](std::uint64_t bytes) { return SizeText(bytes, TRounding::Down); };
    const std::uint64_t earlier = room.Earlier;
    // Off the file's own file system, written in place: the table and a copy
    // of the earlier one.
    const std::uint64_t elsewhereNeeded = needed + earlier;
    const bool elsewhereShort = !room.Elsewhere.empty() && room.FreeElsewhere < elsewhereNeeded;
    const std::string both = "it and a copy of the earlier table";
    const std::string elsewhere = room.Elsewhere == "memory"
        ? "at most " + down(room.FreeElsewhere) + " may be taken in memory"
        : "only " + down(room.FreeElsewhere) + " is free in " + room.Elsewhere;
    const std::string freeHere = "only " + down(room.FreeHere) + " is free where " + path + " goes";
    std::string why;
    if (needed > room.SizeLimit && room.SizeLimit < room.FreeSpace) {
        why = "the file-size limit allows only " + down(room.SizeLimit);
    } else if (room.StagedHere) {
        // The staged table, and the file grown to it or the earlier table's
        // copy, whichever is larger.
        why = "staged on the same file system to be written in place, it needs "
            + up(needed + std::max(needed, earlier)) + " where " + path + " goes, and only "
            + down(room.FreeHere) + " is free there";
    } else if (room.InPlace) {
        const bool hereShort = room.FreeHere < needed - std::min(needed, earlier);
        if (hereShort)
            why = freeHere + " and " + down(earlier)
                + " would come free from the earlier table it overwrites";
        if (elsewhereShort)
            why += std::string(hereShort ? "; and " : "") + "written in place, "
                + (earlier > 0 ? both + " need " : "it needs ") + up(elsewhereNeeded)
                + " elsewhere, but " + elsewhere;
    } else {
        why = freeHere;
        // By rename, where in place over the earlier table the table would
        // fit on its file system, but nothing elsewhere takes it and the
        // earlier table's copy.
        if (elsewhereShort && earlier > 0 && room.FreeHere + earlier >= needed)
            why += "; written in place over the earlier table's " + down(earlier)
                + ", it would fit there, but " + both + " would need " + up(elsewhereNeeded)
                + " elsewhere, and " + elsewhere;
    }
    if (why.empty())
        why = "only " + down(room.FreeSpace) + " is free for it where " + path + " goes";
    return "The table of " + FormatThousands(years) + " years needs at least " + up(needed)
        + ", but " + why + ". Nothing was written.";
}

struct TRunThreads::THandle {
    tbb::task_scheduler_handle Scheduler { tbb::attach {} };
};

TRunThreads::TRunThreads()
try : Handle(std::make_unique<THandle>()) {
} catch (const std::bad_alloc&) {
    throw ENotEnoughMemory("Not enough memory to start the threads that compute the table");
}

TRunThreads::~TRunThreads()
{
    Join();
}

void TRunThreads::Join() noexcept
{
    // Fails, and then nothing waits, only where a run is under way on
    // another thread.
    if (Handle && Handle->Scheduler)
        tbb::finalize(Handle->Scheduler, std::nothrow);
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

void EasterTableRun(const TYearRange& Years, TRunProgress* Progress, const TTableOutput& Output,
    const TRunOptions& Options)
{
    TRunProgress unwatched;
    TRunProgress& progress = Progress ? *Progress : unwatched;
    const int threads = Options.Threads > 0 ? static_cast<int>(Options.Threads)
                                            : tbb::info::default_concurrency();

    const TRunUnderWay underWay;
    // The file as messages name it: its absolute path once it is made.
    std::string path = Output.StandardOutput ? "standard output" : Output.FileName;
    try {
        const std::unique_ptr<TTableLayout> layout
            = NewTableLayout(Output.Kind, Output.Format, Options.EquinoxEveryYear);
        TTextFile out
            = Output.StandardOutput ? TTextFile(TStandardOutput {}) : TTextFile(Output.FileName);
        path = out.Path();
        out.SetStop(&progress.Stop);
        out.SetLockWaitNote(&progress.WaitingForLock);
        out.SetLargestSize(layout->Size(Years).Most);
        out.Rewrite();
        CheckRoom(out, Years, *layout, progress);
        out.Write(layout->Header());
        TRowPipeline(*layout, Years, out, progress).Run(threads);
        // A stop before the table takes its place: the unfinished file goes
        // with out, and the earlier one stays (Commit decides when it is too
        // late).
        if (progress.Stop.Requested())
            throw EAbort();
        out.Commit();
    } catch (const std::bad_alloc&) {
        throw ENotEnoughMemory("Not enough memory to compute the table for " + Quoted(path));
    }
}
