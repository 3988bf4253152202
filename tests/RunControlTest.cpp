// The run on every core: the same bytes for any number of threads, progress
// that reaches the last year, and a stop that leaves the earlier table.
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
    // boundary: across the first and the last years that need the equinox,
    // and at both ends of the 32-bit years (the last slice clipped at
    // 2147483647).  The reference finds the equinox for every year, on one
    // thread.
    constexpr std::int32_t years = ChunkYears + 104;
    const std::pair<std::int32_t, std::int32_t> ranges[] = {
        { -22195 - 10, years - 1 },
        { 3292 + 10 - (years - 1), years - 1 },
        { INT32_MIN, years - 1 },
        { INT32_MAX - (years - 1), years + 1000 },
    };
    for (const auto& [start, count] : ranges) {
        const TYearRange range = YearsFrom(start, count);
        EasterTableRun(range, nullptr, {}, TRunOptions { true, 1 });
        const std::string reference = ReadFile(ResultFileName);
        ASSERT_EQ(std::count(reference.begin(), reference.end(), '\n'), 7 + years) << start;
        for (unsigned threads : { 1u, 2u, 3u, 8u }) {
            EasterTableRun(range, nullptr, {}, TRunOptions { false, threads });
            ASSERT_EQ(ReadFile(ResultFileName), reference)
                << start << ", " << threads << " threads";
        }
    }
}

TEST_F(RunControl, ProgressReachesTheLastYear)
{
    TRunProgress progress;
    EasterTableRun({ 1950, 12000 }, &progress);
    EXPECT_EQ(progress.YearsDone, 10051);
}

TEST_F(RunControl, StopLeavesTheEarlierTable)
{
    const std::string earlier = "the earlier table\r\n";
    std::ofstream(ResultFileName, std::ios::binary) << earlier;
    // Years with the equinox found for each, some seconds' worth: stopped
    // once 20,000 of them are written.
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
            EasterTableRun({ 1000000, 3000000 }, &progress, {}, TRunOptions { true });
        },
        EAbort);
    watcher.join();
    EXPECT_LT(progress.YearsDone, 2000001);
    EXPECT_EQ(ReadFile(ResultFileName), earlier);
    EXPECT_EQ(Entries(), std::vector<std::string> { ResultFileName });
}

TEST_F(RunControl, StopBeforeStartWritesNothing)
{
    TRunProgress progress;
    progress.StopRequested = true;
    EXPECT_THROW(EasterTableRun({ 1950, 2050 }, &progress), EAbort);
    EXPECT_TRUE(Entries().empty());
}

TEST(ProgressText, SaysHowFarAndAboutHowLongIsLeft)
{
    const struct {
        std::int64_t done, total;
        double left;
        const char* text;
    } cases[] = {
        { 0, 101, -1, "0 of 101 years, 0 %, estimating the time left" },
        { 8192, 300001, 17.8, "8,192 of 300,001 years, 2 %, about 18 s left" },
        { 1000000, 4000000, 180, "1,000,000 of 4,000,000 years, 25 %, about 3 min 0 s left" },
        { 1, 3601, 3600, "1 of 3,601 years, 0 %, about 1 h 0 min left" },
        { 60000001, 60000001, 0, "60,000,001 of 60,000,001 years, 100 %, about 0 s left" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgressText(c.done, c.total, c.left), c.text);
}

// Notes every tenth of a second of a run of years a second, from one moment
// to another; the years done go on from where they stood.
void NoteSteadily(TRunPace& pace, std::int64_t& done, double from, double to, double perSecond)
{
    for (double t = from; t <= to + 1e-9; t += 0.1) {
        pace.Note(done, t);
        done += static_cast<std::int64_t>(perSecond / 10);
    }
}

TEST(RunPace, TimeLeftFromTheRecentPaceWithoutThePauses)
{
    // Nothing to go by at first.
    TRunPace pace;
    EXPECT_LT(pace.SecondsLeft(1000), 0);
    pace.Note(0, 0);
    EXPECT_LT(pace.SecondsLeft(1000), 0);

    // 100 years a second for 2.9 s: 290 noted, 710 to go, 7.1 s.
    std::int64_t done = 0;
    NoteSteadily(pace, done, 0, 2.95, 100);
    EXPECT_NEAR(pace.SecondsLeft(1000), 7.1, 0.05);
    // Stopped for 10 s (SIGSTOP and SIGCONT), then on: the pause counts for
    // nothing, so 350 in 3.4 s of running, 650 to go (at the pace over the
    // whole 13.45 s it would be 25 s).
    NoteSteadily(pace, done, 12.95, 13.5, 100);
    EXPECT_NEAR(pace.SecondsLeft(1000), 650 / (350 / 3.4), 0.05);

    // Slow, then ten times faster: after the pace's seconds, the new pace alone.
    TRunPace changing;
    done = 0;
    NoteSteadily(changing, done, 0, 10, 10);
    NoteSteadily(changing, done, 10.1, 20, 100);
    EXPECT_NEAR(changing.SecondsLeft(done + 1000), 10.0, 0.5);

    // No year done in the pace's seconds: no estimate.
    TRunPace stalled;
    for (double t = 0; t < 8; t += 0.1)
        stalled.Note(5, t);
    EXPECT_LT(stalled.SecondsLeft(1000), 0);
}

TEST(ReadYears, FromTheFirstYearToTheFirstPlusTheCount)
{
    const struct {
        const char *start, *count;
        std::int32_t first, last;
    } cases[] = {
        { "1950", "100", 1950, 2050 },
        { " 2008\t", "0", 2008, 2008 },
        { "\u200F2008", "\uFEFF" "5\u00A0", 2008, 2013 }, // pasted with marks no one sees
        { "2024", "-5", 2024, 2024 },
        { "x", "y", 0, 0 },
        { "2147483000", "1000", 2147483000, INT32_MAX },
        { "-2147483648", "2147483647", INT32_MIN, -1 },
    };
    for (const auto& c : cases) {
        const TYearRange years = ReadYears(c.start, c.count);
        EXPECT_EQ(years.First, c.first) << c.start << ", " << c.count;
        EXPECT_EQ(years.Last, c.last) << c.start << ", " << c.count;
    }
}

} // namespace
