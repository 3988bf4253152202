// The process on Windows: console events as stop requests, the end as
// Ctrl+C ends a console program, and terminals.  A new file needs no
// handler here: it is marked for deletion until it is put in place.
#include "platform/Process.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <io.h>

namespace {

// The signal that a console event stands for, once one asked to stop.
std::atomic<int> StopSignal { 0 };

// And the flag the run watches, once one is given.
std::atomic<std::atomic<bool>*> StopFlag { nullptr };

// Set once the run has ended, however it ended.
HANDLE RunEnded = nullptr;

// Windows' console events stand for the signals.  Ctrl+C and Ctrl+Break ask
// the run to stop, as SIGINT does.  Closing the console, logging off and
// shutting down end the process as soon as the handler returns, so then the
// handler also waits for the run to end: a table being put in place is
// finished, not cut off half copied (Windows waits some seconds for it).
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    const bool ending
        = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    StopSignal.store(ending ? SIGTERM : SIGINT);
    if (std::atomic<bool>* stop = StopFlag.load())
        stop->store(true);
    if (ending && RunEnded)
        ::WaitForSingleObject(RunEnded, INFINITE);
    return TRUE;
}

} // namespace

void GuardNewFiles()
{
    // Nothing to guard: see above.
}

void EndQuietlyWhenOutputCloses()
{
    // A write to a closed pipe fails here, and the run reports it.
}

void CatchStopRequests(std::atomic<bool>* Stop)
{
    StopFlag.store(Stop);
    RunEnded = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int StopRequest()
{
    return StopSignal.load();
}

void NoteRunEnded()
{
    if (RunEnded)
        ::SetEvent(RunEnded);
}

void EndAsSignal(int)
{
    std::fflush(stdout);
    ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

bool IsTerminal(std::FILE* stream)
{
    return ::_isatty(::_fileno(stream)) != 0;
}

// Nothing to hold: no signal ends the process here, and an ending console
// event waits for the run (CatchStopRequests).
THeldEndings::THeldEndings() = default;
THeldEndings::~THeldEndings() = default;
