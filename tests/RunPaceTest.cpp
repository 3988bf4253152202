// What a person is shown of a run: the progress text, the pace of the time
// left (pauses taken out), and when the watcher starts to show it.
#include "RunPace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace {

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

TEST(RunWatch, ShowsNothingForHalfASecondThenTheShareAndTheTimeLeft)
{
    using namespace std::chrono_literals;
    TRunProgress progress;
    const auto started = std::chrono::steady_clock::now();
    TRunWatch watch(progress, { 1, 1000 }, "LUMAK3.REZ", started);
    watch.Tick(started + 499ms);
    EXPECT_FALSE(watch.Due());
    progress.YearsDone = 100;
    watch.Tick(started + 500ms);
    EXPECT_TRUE(watch.Due());
    EXPECT_EQ(watch.Percent(), 10);
    // A thousandth of a second noted: too short for a pace.
    EXPECT_EQ(watch.Text(), "100 of 1,000 years, 10 %, estimating the time left");
    // 500 years in the second since the first tick: 500 to go, 1 s.
    progress.YearsDone = 300;
    watch.Tick(started + 1000ms);
    progress.YearsDone = 500;
    watch.Tick(started + 1499ms);
    EXPECT_EQ(watch.Percent(), 50);
    EXPECT_EQ(watch.Text(), "500 of 1,000 years, 50 %, about 1 s left");

    // What the run waits for, said plainly.
    progress.WaitingForRoom = true;
    EXPECT_EQ(watch.Text(), "waiting for a stopped run to free the room this table needs");
    progress.WaitingForRoom = false;
    progress.YearsDone = 1000;
    progress.WaitingForLock = true;
    watch.Tick(started + 1600ms);
    EXPECT_EQ(watch.Text(),
        "all 1,000 years computed, waiting for another program's lock on \"LUMAK3.REZ\" to go");
    // The file's name as the user gave it, in the quotes of any name in a
    // message.
    TRunWatch named(progress, { 1, 1000 }, "x\x1B[2J.rez", started);
    named.Tick(started + 1600ms);
    EXPECT_EQ(named.Text(),
        "all 1,000 years computed, waiting for another program's lock on $'x\\x1B[2J.rez' to go");
}

} // namespace
