// The command line's run, called more than once in one process, as a
// program that embeds it may: each run starts afresh.
#include "CommandRun.h"

#include "ScratchDir.h"
#include "SlowTable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

// A run's stop is its own.  The first run puts its table in place, past
// its stop's point of no return; the second, into a slow reader, is still
// stopped by SIGINT, and the process ends as the signal ends it, where a
// stop kept from the first run would refuse it and the run would go on.
TEST(CommandRun, EachRunHasAStopOfItsOwn)
{
#ifdef _WIN32
    GTEST_SKIP() << "a POSIX signal; the console's Ctrl+C is command_line.sh's";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TScratchDir scratch;
    EXPECT_EXIT(
        {
            if (RunCommand(ReadCommandLine({ "lumak3", "--write" })) != 0)
                std::_Exit(3);
            // About 2 MB at 100 kB a second: some 20 s unless stopped.
            const TSlowReader reader("slow.rez", 100000);
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                ::kill(::getpid(), SIGINT);
            }).detach();
            std::_Exit(RunCommand(
                ReadCommandLine({ "lumak3", "--write", "-n", "100000", "-o", "slow.rez" })));
        },
        testing::KilledBySignal(SIGINT), "");
#endif
}
