// The process around a run: requests to stop (SIGHUP, SIGINT and SIGTERM, or
// Windows' console events), ending as a signal would, terminals, and the
// handlers that keep a new file's name from outliving the process.  The
// halves are posix/Process.cpp and windows/Process.cpp; ProcessEnd.cpp
// serves both.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// For every front end, once at start-up, before any file is written: a
// named new file (posix/PendingName.h; the one named last) is removed by
// exit and by the signals that end a process by default, where they are not
// ignored (nohup's SIGHUP stays ignored); a reader that goes away or the file-size limit makes a
// write fail (EPIPE, EFBIG) instead of ending the process.  Called again,
// it ignores SIGPIPE and SIGXFSZ again where they are back at their default.
// Windows needs none of it: a new file there goes with its handle.
void GuardNewFiles();

// For a program that writes to standard output: a reader that goes away
// ends it quietly, as it ends any other program of a pipeline (SIGPIPE as
// the process found it).
void EndQuietlyWhenOutputCloses();

class TStopSwitch;

// SIGHUP, SIGINT and SIGTERM (Windows: Ctrl+C, Ctrl+Break, and closing the
// console, logging off, shutting down, as SIGINT and SIGTERM) ask to stop,
// where they are not ignored: each sets StopRequest and, until
// NoteRunEnded, requests *Stop.  For the command line, after GuardNewFiles,
// once a run: a run starts with no request.
void CatchStopRequests(TStopSwitch* Stop);

// The signal that asked the run to stop, or 0.
int StopRequest();

// For a program with a window, from its start to its end: SIGHUP, SIGINT
// and SIGTERM, where they are not ignored (nohup's SIGHUP stays ignored),
// ask the window to end in order, as its close box does, so that a run under
// way is stopped and its threads are joined before the program ends.  Each
// is kept for TakeEndRequest and gives the signal back the action it had,
// so that a second one ends the program at once, as before.  Returns what
// the window system's loop watches for them: a descriptor that turns
// readable when one has come; -1 where there is none (no pipe could be
// made; Windows, whose session asks the windows themselves to close).
int CatchEndRequests();
// The signal that asked the window to end and is not taken yet, or 0.
int TakeEndRequest();
// At the window's end: the signals act as they did before
// CatchEndRequests, and its descriptor is closed.
void ReleaseEndRequests();

// The run has ended: its stop is requested no more, and may go, once this
// returns; nothing waits for the run any longer (Windows: an ending console
// event waits until then, so that a table being put in place is finished,
// not cut off half copied).  A request that comes later still sets
// StopRequest.
void NoteRunEnded();

// Ends the process as the signal would have ended it; on Windows as Ctrl+C
// ends a console program, with STATUS_CONTROL_C_EXIT.
[[noreturn]] void EndAsSignal(int sig);

// Runs Teardown and returns when it does.  Where it has not returned within
// Bound, ends the process with the status it would have ended with: as
// Signal would (EndAsSignal), or 0 where Signal is 0, standard output
// flushed and nothing else of exit's done.  For the window system's own
// end, which by then holds nothing of the program's: Qt 6.4's Wayland
// display can wait for ever there for its event thread.  Where no thread can
// be made to watch, Teardown runs without a bound.  (ProcessEnd.cpp, for
// every platform.)
void EndWithinBound(
    const std::function<void()>& Teardown, std::chrono::milliseconds Bound, int Signal);

// Whether the stream is a terminal.
bool IsTerminal(std::FILE* stream);

// The program's arguments in UTF-8, the program's name first: argv as it
// is on POSIX; on Windows the command line as the system keeps it, in
// UTF-16 (argv holds it in the ANSI code page, which cannot name every
// file).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Windows: the argument /StartInDocuments, which the installer's shortcut
// gives, is taken out of Arguments, and the working directory becomes the
// user's Documents folder: the known folder, wherever it has been moved or
// redirected (a shortcut made for every user cannot name it).  Nothing on
// POSIX.
void TakeStartFolder(std::vector<std::string>& Arguments);

// Writes UTF-8 text to standard output or standard error: to a console as
// its characters (Windows: WriteConsoleW), elsewhere as the bytes they are.
void WriteText(std::FILE* stream, std::string_view text);

// Writes Line over the line that the last call wrote on the terminal
// Stream (an empty Line clears it), cut to the terminal's width: with the
// terminal's escape to erase the rest of the line where it has one (POSIX:
// where TERM names a terminal other than "dumb"; Windows: a console that
// takes virtual terminal sequences, turned on here where it can be), else
// over blanks (StatusLineBytes).
void WriteStatusLine(std::FILE* stream, std::string_view line);

// Whether writing the file FileName ("CON" on Windows, /dev/tty or
// /dev/stdout on POSIX) goes to the terminal that Stream is on.
bool SameTerminal(const std::string& FileName, std::FILE* Stream);

// Whether the program has no console for its messages: Windows' window
// program (a GUI-subsystem executable), whose standard error nobody sees
// unless it was redirected; such a program says them in a box.  False on
// POSIX.
bool MessagesNeedABox();

// For the command line of a program without a console of its own
// (Windows' window program started from a console): standard output and
// standard error that lead nowhere go to the console of the program that
// started it, where it has one.  False where they lead nowhere all the same
// (the window program started from Explorer, a shortcut or the Run box),
// whose words are then said in a box.  True on POSIX, whose programs have
// the standard streams their parent gave them.
bool UseParentConsole();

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
