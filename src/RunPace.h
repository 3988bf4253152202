// What a person is shown of a run: its pace, the time it has left, and the
// one watcher that both views use, the command line's status line and the
// window's progress box.
#pragma once

#include "TableRun.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// How far a run has come, for a person: "8,192 of 300,001 years, 2 %, about
// 18 s left", or "estimating the time left" for a negative SecondsLeft.
std::string ProgressText(std::int64_t Done, std::int64_t Total, double SecondsLeft);

// The pace of a run, for the time it has left: the years done over the last
// PaceSeconds of the notes, where a gap of more than PauseSeconds between two
// notes (a process stopped and continued, a watcher held up) counts as no
// time.  Whoever watches a run notes its progress every tick.
class TRunPace {
public:
    static constexpr double PaceSeconds = 5;
    static constexpr double PauseSeconds = 1;

    // The years done at Seconds, on a steady clock, in increasing order.
    void Note(std::int64_t Done, double Seconds);
    // The seconds the rest of Total takes at the pace noted, or -1 while
    // there is none yet (under a fifth of a second noted, or no year done in
    // it).
    double SecondsLeft(std::int64_t Total) const;

private:
    struct TSample {
        double Seconds; // with the pauses taken out
        std::int64_t Done;
    };
    std::vector<TSample> Samples; // the last PaceSeconds, and one before
    double Paused = 0;
    double Last = 0;
};

// The watcher of a run: nothing for a run shorter than ShowDelay, then how
// far it has come and the time left at its recent pace, or what it waits
// for.  Ticked from one thread, which shows what it says.
class TRunWatch {
public:
    // A run shorter than this shows nothing.
    static constexpr std::chrono::milliseconds ShowDelay { 500 };

    // FileName: the table's, as the user named it.
    TRunWatch(const TRunProgress& Progress, const TYearRange& Years, std::string FileName,
        std::chrono::steady_clock::time_point Started = std::chrono::steady_clock::now());

    // Notes the run's progress at Now, on the steady clock.
    void Tick(std::chrono::steady_clock::time_point Now = std::chrono::steady_clock::now());
    // Whether the run has lasted ShowDelay, at the last tick: from then on
    // it is shown.
    bool Due() const
    {
        return DueValue;
    }
    // The share of the years done, 0 to 100, and the text of it all, as of
    // the last tick: ProgressText's, or the wait, where the run waits for
    // the room a stopped run frees or for another program's lock on the
    // file.
    int Percent() const;
    std::string Text() const;

private:
    using TClock = std::chrono::steady_clock;

    const TRunProgress& Progress;
    const TYearRange Years;
    const std::string FileName;
    const TClock::time_point Started;
    TRunPace Pace;
    std::int64_t Done = 0;
    bool DueValue = false;
};
