// The stop that a signal or a console event requests, for the two halves
// of Process.h: set by a run, and let go at its end without waiting for a
// handler that is requesting it on another thread just then.  Lock-free, so
// safe in a signal handler.
#pragma once

#include "SysUtils.h"

#include <atomic>
#include <thread>

class TStopTarget {
public:
    // From now on the handlers request Stop.
    void Set(TStopSwitch* Stop) noexcept
    {
        Target.store(Stop);
    }

    // For a handler: requests the stop set, if any.
    void Request() noexcept
    {
        ++Requesting;
        if (TStopSwitch* stop = Target.load())
            stop->Request();
        --Requesting;
    }

    // The handlers request nothing from now on; returns once none is still
    // requesting the stop that was set, which may then go.  (All four steps
    // are sequentially consistent: a handler either is counted before the
    // target goes, and waited for, or finds no target.)
    void Release() noexcept
    {
        Target.store(nullptr);
        while (Requesting.load() > 0)
            std::this_thread::yield();
    }

private:
    std::atomic<TStopSwitch*> Target { nullptr };
    std::atomic<int> Requesting { 0 };
    static_assert(std::atomic<TStopSwitch*>::is_always_lock_free);
    static_assert(std::atomic<int>::is_always_lock_free);
};
