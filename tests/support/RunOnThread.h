// A table run on a thread of its own, for the tests that look on while it
// runs: its progress, whether it has ended, and the error it raised.
#pragma once

#include "TableRun.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <string>
#include <thread>

class TRunOnThread {
public:
    explicit TRunOnThread(const TYearRange& Years)
        : Thread([this, Years] {
            try {
                EasterTableRun(Years, &Progress);
            } catch (const std::exception& e) {
                Failure = e.what();
            }
            Ended = true;
        })
    {
    }
    ~TRunOnThread()
    {
        Join();
    }
    TRunOnThread(const TRunOnThread&) = delete;
    TRunOnThread& operator=(const TRunOnThread&) = delete;

    // Waits until the run has written its rows (5 s at the most), then a
    // moment more, in which a run that is not held would end.
    void WaitPastItsRows()
    {
        for (int i = 0; i < 5000 && Progress.YearsDone < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    void Join()
    {
        if (Thread.joinable())
            Thread.join();
    }

    TRunProgress Progress;
    std::atomic<bool> Ended { false };
    std::string Failure = "no error"; // to be read once joined

private:
    std::thread Thread; // last: starts once the rest is ready
};
