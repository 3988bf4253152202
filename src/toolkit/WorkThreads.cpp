// The threads that work off the window's thread runs on, for every back
// end (RunInBackground, Work.cpp).
#include "FormsNative.h"
#include "FormsShared.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The threads that work runs on, kept from one work to the next and joined
// once the windows have closed: the window's thread waits for a work's end,
// never for a thread's, which comes after it (the system's notices of a
// thread's end, the thread's own clean-up, oneTBB's of a thread that ran a
// pipeline) and may take any time.  One thread, and one more for each work
// let go after a stop that is still ending when the next starts.
class TWorkThreads {
public:
    void Start(std::packaged_task<void()>& task)
    {
        const std::lock_guard hold(Lock);
        if (Tasks.size() >= Waiting) {
            Threads.reserve(Threads.size() + 1);
            Threads.emplace_back([this] { Serve(); });
        }
        Tasks.push_back(std::move(task));
        Ready.notify_one();
    }

    // Waits until every task has ended, and every thread with it.
    void JoinAll()
    {
        {
            const std::lock_guard hold(Lock);
            Ending = true;
        }
        Ready.notify_all();
        for (std::thread& thread : Threads)
            thread.join();
        Threads.clear();
        Ending = false;
    }

    ~TWorkThreads()
    {
        JoinAll();
    }

private:
    void Serve()
    {
        std::unique_lock hold(Lock);
        for (;;) {
            ++Waiting;
            Ready.wait(hold, [this] { return !Tasks.empty() || Ending; });
            --Waiting;
            if (Tasks.empty())
                return;
            std::packaged_task<void()> task = std::move(Tasks.front());
            Tasks.pop_front();
            hold.unlock();
            task();
            task = {}; // what the work holds goes with it
            hold.lock();
        }
    }

    std::mutex Lock;
    std::condition_variable Ready;
    std::deque<std::packaged_task<void()>> Tasks;
    std::size_t Waiting = 0; // threads waiting for a task
    bool Ending = false;
    std::vector<std::thread> Threads;
} WorkThreads;

} // namespace

void StartWork(std::packaged_task<void()>& Task)
{
    WorkThreads.Start(Task);
}

void WaitForReleasedWork()
{
    WorkThreads.JoinAll();
}
