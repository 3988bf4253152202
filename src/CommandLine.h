// The command line, the program's second front end: `lumak3 --write`
// writes the table without a window; --help and --version.  The program's
// arguments are read here, once, whichever front end they ask for.  No
// toolkit here.
#pragma once

#include "TableRun.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the program's arguments ask for.
struct TCommand {
    enum class TAction {
        OpenWindow, // no option of the command line: the window
        WriteTable, // --write
        ShowHelp, // --help, -h or /?
        ShowVersion, // --version or -V
        Refuse, // a wrong command line
    };
    TAction Action = TAction::OpenWindow;
    // WriteTable: the years and the table.
    std::int32_t First = 1950, Count = 100;
    TTableOutput Output;
    // Refuse: the two lines that say why, and where the help is.
    std::string Refusal;
    // OpenWindow: the program's name and the arguments left to the window
    // system (-platform, -style, -reverse), a "--" that ends them taken out.
    std::vector<std::string> WindowArguments;
};

// Reads the program's arguments, the program's name first.  The command line
// is asked for where an argument starts with "--" (other than a "--" that
// ends them), or is one of the short options (-f, -n, -o, -h, -V) or /?
// (the help, as Windows programs have it); the other arguments belong to
// the window system, which refuses those it does not know (StrayArgument).
TCommand ReadCommandLine(const std::vector<std::string>& Arguments);

// The two lines that refuse an argument that nothing takes.
std::string StrayArgument(const std::string& Argument);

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
// late, and the status is 0.
int RunCommand(const TCommand& Command, const TSay& Say = {});
