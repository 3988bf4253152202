// The command line's command carried out: the table written, with a
// progress line on a terminal, stopped by SIGHUP, SIGINT or SIGTERM; the
// help and the version said; the exit status.  No toolkit here.
#pragma once

#include "CommandLine.h"

#include <functional>
#include <string>

// Where the command line's words go, for a program whose standard streams
// nobody sees: the help or the version, or a refusal or a failure (Error).
using TSay = std::function<void(const std::string& Text, bool Error)>;

// Carries out a command other than OpenWindow and returns the exit status:
// 0 when the table is written (or help or the version shown), 1 when the
// run fails, 2 for a wrong command line.  What it says goes to standard
// output (the help, the version) and standard error (a refusal, a
// failure), or to Say where it is given.  A SIGHUP, SIGINT or SIGTERM
// stops the run, keeps the earlier file and ends the process as the signal
// does; one that comes once the new table is being put in place comes too
// late, and the status is 0.  Each call is a run of its own: nothing of
// an earlier one is left to it.
int RunCommand(const TCommand& Command, const TSay& Say = {});
