// The command line, the program's second front end: `lumak3 --write`
// writes the table without a window; --help and --version.  No toolkit here.
#pragma once

#include <optional>
#include <string>

// Whether the arguments ask for the command line rather than the window:
// one of them starts with "--", or is one of the short options (-f, -n, -o,
// -h, -V) or /? (the help, as Windows programs have it).  Other arguments
// belong to the window system (-platform, -style), which refuses those it
// does not know (StrayArgument).
bool WantsCommandLine(int argc, const char* const* argv);

// The two lines that refuse a command line (the reason, then where the
// help is), as RunCommandLine writes them before it returns 2; and those
// for an argument that nothing takes.
std::string UsageError(const std::string& reason);
std::string StrayArgument(const std::string& argument);

// The lines that refuse the command line, as RunCommandLine would write
// them, or nothing where it takes it: for a program that says them in a box.
std::optional<std::string> CommandLineRefusal(int argc, const char* const* argv);

// Runs the command line and returns the exit status: 0 when the table is
// written (or help or the version shown), 1 when the run fails, 2 for a
// wrong command line.  A SIGINT or SIGTERM stops the run, keeps the earlier
// file and ends the process as the signal does; one that comes once the new
// table is being put in place comes too late, and the status is 0.
int RunCommandLine(int argc, const char* const* argv);
