// The run on every core: the same bytes for any number of threads, progress
// that reaches the last year, and a stop that leaves the earlier table.
#include "Lumak3Unit1.h"
#include "RunOptions.h"
#include "ScratchDir.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <chrono>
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
    // Chunk edges, both ends of the fast search's years, scan years beyond
    // them, and both ends of the 32-bit years (the last clipped at 2147483647).
    const std::pair<const char*, const char*> ranges[] = { { "-200010", "20000" },
        { "160000", "20000" }, { "-2147483648", "5000" }, { "2147470000", "20000" } };
    for (const auto& [start, count] : ranges) {
        EasterTableRun(start, count, TRunOptions { TEquinoxMethod::Plain, 1 });
        const std::string reference = ReadFile(ResultFileName);
        for (unsigned threads : { 1u, 2u, 3u, 8u }) {
            EasterTableRun(start, count, TRunOptions { TEquinoxMethod::Fast, threads });
            ASSERT_EQ(ReadFile(ResultFileName), reference) << start << ", " << threads << " threads";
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
    // Scan years, some seconds' worth: stopped once 20,000 of them are written.
    TRunProgress progress;
    std::thread watcher([&] {
        while (progress.YearsDone < 20000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        progress.StopRequested = true;
    });
    EXPECT_THROW(EasterTableRun("1000000", "2000000", &progress), EAbort);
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

} // namespace
