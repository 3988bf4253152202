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

    // Waits until the run says that it waits for another program's lock on
    // the file (30 s at the most); false where it does not.
    bool WaitForTheLock()
    {
        for (int i = 0; i < 30000 && !Progress.WaitingForLock && !Ended; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Progress.WaitingForLock;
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
