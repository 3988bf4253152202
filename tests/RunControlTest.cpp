// The run on every core: the same bytes for any number of threads, progress
// that reaches the last year, and a stop that leaves the earlier table.
#include "Equinox.h"
#include "LongRun.h"
#include "Lumak3Unit1.h"
#include "ScratchDir.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

class RunControl : public testing::Test {
protected:
    TScratchDir scratch;
};

TEST_F(RunControl, SameBytesOnAnyNumberOfThreads)
{
    // Slices of a little more than one chunk, so that each crosses a chunk
    // boundary: across both ends of the fast search's years (scan years on
    // one side of the end, the fast search on the other), and at both ends
    // of the 32-bit years (the last slice clipped at 2147483647).
    constexpr std::int64_t years = ChunkYears + 104;
    const std::pair<std::int64_t, std::int64_t> ranges[] = {
        { FastSearchFirstYear - 10, years - 1 },
        { FastSearchLastYear + 10 - (years - 1), years - 1 },
        { INT32_MIN, years - 1 },
        { INT32_MAX - (years - 1), years + 1000 },
    };
    for (const auto& [start, count] : ranges) {
        const std::string first = std::to_string(start), number = std::to_string(count);
        EasterTableRun(first, number, nullptr, {}, TRunOptions { TEquinoxMethod::Plain, 1 });
        const std::string reference = ReadFile(ResultFileName);
        ASSERT_EQ(std::count(reference.begin(), reference.end(), '\n'), 7 + years) << first;
        for (unsigned threads : { 1u, 2u, 3u, 8u }) {
            EasterTableRun(
                first, number, nullptr, {}, TRunOptions { TEquinoxMethod::Fast, threads });
            ASSERT_EQ(ReadFile(ResultFileName), reference)
                << first << ", " << threads << " threads";
        }
    }
}

TEST_F(RunControl, ProgressReachesTheLastYear)
{
    TRunProgress progress;
    EasterTableRun("1950", "10050", &progress);
    EXPECT_EQ(progress.FirstYear, 1950);
    EXPECT_EQ(progress.LastYear, 12000);
    EXPECT_EQ(progress.Years, 10051);
    EXPECT_EQ(progress.YearsDone, 10051);
}

TEST_F(RunControl, StopLeavesTheEarlierTable)
{
    const std::string earlier = "the earlier table\r\n";
    std::ofstream(ResultFileName, std::ios::binary) << earlier;
    // Scan years, each scanned, some seconds' worth: stopped once 20,000 of
    // them are written.
    // The watcher also ends when the run does, however it ends.
    TRunProgress progress;
    std::atomic<bool> ended = false;
    struct TNoteEnd {
        std::atomic<bool>& Ended;
        ~TNoteEnd()
        {
            Ended = true;
        }
    };
    std::thread watcher([&] {
        while (progress.YearsDone < 20000 && !ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        progress.StopRequested = true;
    });
    EXPECT_THROW(
        {
            const TNoteEnd noteEnd { ended };
            EasterTableRun(
                "1000000", "2000000", &progress, {}, TRunOptions { TEquinoxMethod::Plain });
        },
        EAbort);
    watcher.join();
    EXPECT_LT(progress.YearsDone, progress.Years);
    EXPECT_EQ(ReadFile(ResultFileName), earlier);
    EXPECT_EQ(Entries(), std::vector<std::string> { ResultFileName });
}

TEST_F(RunControl, StopBeforeStartWritesNothing)
{
    TRunProgress progress;
    progress.StopRequested = true;
    EXPECT_THROW(EasterTableRun("1950", "100", &progress), EAbort);
    EXPECT_TRUE(Entries().empty());
}

TEST(RunOptions, ScanEveryYearOnlyWhenTheEnvironmentSaysScan)
{
    const struct {
        const char* value; // nullptr: not set
        TEquinoxMethod method;
    } cases[] = {
        { nullptr, TEquinoxMethod::Fast },
        { "scan", TEquinoxMethod::Plain },
        { "", TEquinoxMethod::Fast },
        { "SCAN", TEquinoxMethod::Fast },
        { "scan ", TEquinoxMethod::Fast },
    };
    const TScanEveryYear restores; // the variable as it was, afterwards
    for (const auto& c : cases) {
#ifdef _WIN32
        if (c.value && !*c.value)
            continue; // an empty value cannot be set on Windows
#endif
        TScanEveryYear::Set(c.value);
        EXPECT_EQ(TRunOptions().Method, c.method) << (c.value ? c.value : "(not set)");
    }
}

} // namespace
