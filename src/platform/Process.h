// The process around a run: requests to stop (SIGINT and SIGTERM, or
// Windows' console events), ending as a signal would, terminals, and the
// handlers that keep a new file's name from outliving the process.  The
// halves are posix/Process.cpp and windows/Process.cpp.
#pragma once

#include <atomic>
#include <cstdio>

// For every front end, once at start-up, before any file is written: a
// named new file (posix/PendingName.h) is removed by exit and by the signals
// that end a process by default, where they are not ignored (nohup's SIGHUP
// stays ignored); a reader that goes away or the file-size limit makes a
// write fail (EPIPE, EFBIG) instead of ending the process.  Called again,
// it ignores SIGPIPE and SIGXFSZ again where they are back at their default.
// Windows needs none of it: a new file there goes with its handle.
void GuardNewFiles();

// For a program that writes to standard output: a reader that goes away
// ends it quietly, as it ends any other program of a pipeline (SIGPIPE as
// the process found it).
void EndQuietlyWhenOutputCloses();

// SIGINT and SIGTERM (Windows: Ctrl+C, Ctrl+Break, and closing the console,
// logging off, shutting down, as SIGINT and SIGTERM) ask to stop, where
// they are not ignored: each sets *Stop, which must outlive the process's
// last request (a static), and StopRequest.  For the command line, after
// GuardNewFiles.
void CatchStopRequests(std::atomic<bool>* Stop);

// The signal that asked to stop, or 0.
int StopRequest();

// The run has ended: nothing waits for it any longer (Windows: an ending
// console event waits until then, so that a table being put in place is
// finished, not cut off half copied).
void NoteRunEnded();

// Ends the process as the signal would have ended it; on Windows as Ctrl+C
// ends a console program, with STATUS_CONTROL_C_EXIT.
[[noreturn]] void EndAsSignal(int sig);

// Whether the stream is a terminal.
bool IsTerminal(std::FILE* stream);

// While one lives, a signal that would end the process waits, and the last
// one that came meanwhile is raised when the last one ends: for a file
// being overwritten in place, which until then is neither its earlier
// content nor its new one.  (Windows ends no process by a signal: its
// console events wait for the run to end.)
class THeldEndings {
public:
    THeldEndings();
    ~THeldEndings();
    THeldEndings(const THeldEndings&) = delete;
    THeldEndings& operator=(const THeldEndings&) = delete;
};
