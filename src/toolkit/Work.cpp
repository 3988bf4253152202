// Work off the window's thread, for every back end: the window's messages
// and ticks meanwhile, the input held back from the forms and none made
// meanwhile taken after it, a stopped work let go to end on its own, the
// session's end held back while work is under way, and the work stopped
// and waited for where the process ends.  The threads it runs on are
// WorkThreads.cpp's.
#include "Forms.h"

#include "FormsNative.h"
#include "FormsShared.h"
#include "SysUtils.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

namespace {

// The work under way off the window's thread, if any, and whether the
// session's end is held back until it has ended.
const std::shared_future<void>* CurrentWork = nullptr;
bool SessionHeld = false;
// Its stop and its end, for an end of the process, which may come on
// another thread.
std::mutex EndLock;
std::shared_ptr<TStopSwitch> CurrentStop;
std::shared_future<void> CurrentEnd;

// The process ends by exit while work runs (Qt's X11 platform ends it so
// once its connection is gone): as where the window system is lost.
extern "C" void StopWorkAtExit()
{
    WindowSystemLost();
}

} // namespace

void WindowSystemLost()
{
    std::shared_ptr<TStopSwitch> stop;
    std::shared_future<void> end;
    {
        const std::lock_guard hold(EndLock);
        stop = CurrentStop;
        end = CurrentEnd;
    }
    if (stop)
        stop->Request();
    if (end.valid())
        end.wait();
}

bool FormMayEndSession(TForm* Form)
{
    bool canEnd = true;
    std::string reason;
    if (Form->OnQueryEndSession)
        Application->Dispatch([&] { Form->OnQueryEndSession(Form, canEnd, reason); });
    if (!canEnd && CurrentWork) {
        SessionHeld = true;
        NativeHoldSessionEnd(reason);
        return false;
    }
    return true;
}

void SessionEnds()
{
    if (CurrentWork)
        CurrentWork->wait();
}

namespace {

// Waits for the work, the window's messages going on and OnTick called each
// tick, until it has ended or its stop has been requested; true for that.
bool WaitForWork(const std::shared_future<void>& work, const std::function<void()>& OnTick,
    const TStopSwitch* Stop, std::chrono::milliseconds tick)
{
    using Clock = std::chrono::steady_clock;
    const auto ended
        = [&work] { return work.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    const auto released = [&] { return Stop && Stop->Requested(); };
    auto next = Clock::now() + tick;
    while (!ended() && !released()) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
        NativeProcessMessagesFor(static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ended() || released())
            break;
        if (Clock::now() >= next) {
            Application->Dispatch(OnTick);
            next += tick;
        }
    }
    return !ended() && released();
}

} // namespace

void RunInBackground(const std::function<void()>& Work, const std::function<void()>& OnTick,
    const std::shared_ptr<TStopSwitch>& Stop, int TickMilliseconds)
{
    // Run at exit before the threads' own end, which waits for them: they
    // were made before main, and what is registered later runs first.
    static const bool stopsAtExit = std::atexit(StopWorkAtExit) == 0;
    (void)stopsAtExit;
    const THandling handling;
    const std::chrono::milliseconds tick(TickMilliseconds);
    // Its future tells the work's end alone; one of std::async would wait
    // for the thread's end too.
    std::packaged_task<void()> task(Work);
    const std::shared_future<void> work = task.get_future().share();
    try {
        StartWork(task);
    } catch (const std::system_error&) {
        // No thread can be made (a limit on processes): the work runs here,
        // the window waiting meanwhile, and shows no progress.
        Work();
        return;
    }
    CurrentWork = &work;
    {
        const std::lock_guard hold(EndLock);
        CurrentStop = Stop;
        CurrentEnd = work;
    }
    // However the wait below ends, the work is no longer under way, what
    // the session's end waited for is done, and input made meanwhile (a key
    // typed ahead, a second press of Stop) is not taken.
    struct TWorkEnded {
        ~TWorkEnded()
        {
            CurrentWork = nullptr;
            {
                const std::lock_guard hold(EndLock);
                CurrentStop.reset();
                CurrentEnd = {};
            }
            if (std::exchange(SessionHeld, false))
                NativeHoldSessionEnd({});
            FenceForms();
        }
    } workEnded;
    // Most runs end within a tick and show nothing, as if run right here.
    if (work.wait_for(tick) == std::future_status::ready) {
        work.get();
        return;
    }
    // The forms take no keys or clicks meanwhile; windows repaint, and a
    // box the ticks show takes input.
    HoldInput(true);
    NativeWorkUnderWay(true);
    const bool released = WaitForWork(work, OnTick, Stop.get(), tick);
    HoldInput(false);
    NativeWorkUnderWay(false);
    if (released)
        throw EAbort();
    work.get(); // raises what Work raised
}
