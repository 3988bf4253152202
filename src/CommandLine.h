// The command line, the program's second front end, as it is read: the
// program's arguments, read here once, whichever front end they ask for,
// into the command they ask for: the window, `lumak3 --write` (the table
// without a window), --help or --version.  CommandRun.h carries a command
// out.  No toolkit here.
#pragma once

#include "TableRun.h"

#include <cstdint>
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

// What the command line says of itself: the help (--help) and the version
// (--version), each ended by a newline.
std::string HelpText();
std::string VersionText();

// A failure as the command line says it: the program's name and Reason,
// one line.
std::string FailureText(const std::string& Reason);
