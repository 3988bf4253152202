// The run on every core: the same bytes for any number of threads, progress
// that reaches the last year, a stop that leaves the earlier table, and the
// reading of the years.
#include "ScratchDir.h"
#include "SysUtils.h"
#include "TableRun.h"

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

// The compare table, whose chunks are short among the sky's years (500 ..
// 3000) and long elsewhere: the same bytes on any number of threads across
// both ends of those years.
TEST_F(RunControl, CompareTableSameBytesOnAnyNumberOfThreads)
{
    const TYearRange ranges[] = { { -1700, 620 }, { 2940, 5100 } };
    TTableOutput output;
    output.Kind = TTableKind::Compare;
    output.Format = TTableFormat::Csv;
    for (const TYearRange& range : ranges) {
        EasterTableRun(range, nullptr, output, TRunOptions { false, 1 });
        const std::string reference = ReadFile(ResultFileName);
        ASSERT_EQ(std::count(reference.begin(), reference.end(), '\n'), 1 + range.Count());
        for (unsigned threads : { 2u, 3u, 8u }) {
            EasterTableRun(range, nullptr, output, TRunOptions { false, threads });
            ASSERT_EQ(ReadFile(ResultFileName), reference)
                << range.First << ", " << threads << " threads";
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
        progress.Stop.Request();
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
    progress.Stop.Request();
    EXPECT_THROW(EasterTableRun({ 1950, 2050 }, &progress), EAbort);
    EXPECT_TRUE(Entries().empty());
}

TEST(ReadYears, FromTheFirstYearToTheFirstPlusTheCount)
{
    const struct {
        const char *start, *count;
        std::int32_t first, last;
    } cases[] = {
        { "1950", "100", 1950, 2050 },
        { " 2008\t", "0", 2008, 2008 },
        { "\u200F2008",
            "\uFEFF"
            "5\u00A0",
            2008, 2013 }, // pasted with marks no one sees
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
