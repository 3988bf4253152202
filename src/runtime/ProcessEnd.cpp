// How the process ends where its last step may hang, for every platform:
// the step watched, and the process ended as it would have ended once the
// bound has passed.
#include "Process.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

void EndWithinBound(
    const std::function<void()>& Teardown, std::chrono::milliseconds Bound, int Signal)
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watch;
    try {
        watch = std::thread([&] {
            std::unique_lock lock(mutex);
            if (ended.wait_for(lock, Bound, [&] { return done; }))
                return;
            if (Signal)
                EndAsSignal(Signal);
            std::fflush(stdout);
            std::_Exit(0);
        });
    } catch (const std::system_error&) {
        // No thread to watch with: the teardown alone.
    }
    Teardown();
    if (watch.joinable()) {
        {
            const std::lock_guard lock(mutex);
            done = true;
        }
        ended.notify_one();
        watch.join();
    }
}

