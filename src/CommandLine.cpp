#include "CommandLine.h"

#include "Lumak3Unit1.h"
#include "platform/Process.h"
#include "platform/SysUtils.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#ifndef LUMAK3_VERSION
#define LUMAK3_VERSION "unknown"
#endif

namespace {

constexpr const char* Program = "lumak3";

// A run shorter than this shows no progress line.
constexpr std::chrono::milliseconds ProgressDelay(500);
constexpr std::chrono::milliseconds ProgressTick(100);

constexpr std::string_view Usage
    = "Usage: lumak3                      open the window\n"
      "  or:  lumak3 --write [OPTION...]  write the table without a window\n"
      "Writes the astronomical date of Easter Sunday of every year from the first\n"
      "year to the first year plus the count, both included, one row a year.\n"
      "\n"
      "  -f, --first=YEAR     first year (default 1950)\n"
      "  -n, --count=N        number of years after the first (default 100); 0 or\n"
      "                       below gives the first year alone\n"
      "  -o, --output=FILE    the file (default LUMAK3.REZ; - for standard output)\n"
      "      --compare        beside each date, the Gregorian and the Orthodox\n"
      "                       Easter, marked G or O where they differ\n"
      "  -h, --help           show this help and exit\n"
      "  -V, --version        show the version and exit\n"
      "\n"
      "YEAR and N are whole numbers from -2147483648 to 2147483647; the table\n"
      "stops at year 2147483647.  An option given twice takes its last value.\n"
      "Exit status: 0 when the table is written, 1 when the run fails, 2 for a\n"
      "wrong command line.\n";

struct TCommand {
    bool Write = false, Help = false, Version = false;
    std::int32_t First = 1950, Count = 100;
    TTableOutput Output;
};

class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::int32_t CheckedNumber(const char* option, std::string_view text)
{
    std::int32_t value = 0;
    if (!TryStrToInt(text, value))
        throw EUsage(std::string(option) + ": \"" + std::string(text)
            + "\" is not a whole number from -2147483648 to 2147483647");
    return value;
}

// -f, -n or -o, alone or with its value attached (-f1950, -n-3, -oFILE); the
// window system's own options (-nograb, -fn) are none of these.
bool IsShortValueOption(std::string_view arg)
{
    if (arg.size() < 2 || arg[0] != '-'
        || std::string_view("fno").find(arg[1]) == std::string_view::npos)
        return false;
    if (arg.size() == 2 || arg[1] == 'o')
        return true;
    const char c = arg[2];
    return c == '-' || c == '+' || (c >= '0' && c <= '9');
}

// GNU conventions: --name=value or --name value, -x value or -xvalue, and
// "--" ending the options.  Options are taken in order, and --help ends
// the parsing where it stands: what follows it is not looked at.  An
// argument that is no option is refused once all the options are read, so
// that --help after it still shows the help.
TCommand Parse(int argc, const char* const* argv)
{
    TCommand command;
    bool writeOptionGiven = false; // --first, --count, --output or --compare
    std::optional<std::string> operand; // the first argument that is no option
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            if (i + 1 < argc && !operand)
                operand = argv[i + 1];
            break;
        }
        std::string_view name = arg, value;
        bool inlineValue = false;
        if (arg.substr(0, 2) == "--") {
            const std::size_t equals = arg.find('=');
            if (equals != std::string_view::npos) {
                name = arg.substr(0, equals);
                value = arg.substr(equals + 1);
                inlineValue = true;
            }
        } else if (arg.size() > 2 && IsShortValueOption(arg)) {
            name = arg.substr(0, 2);
            value = arg.substr(2);
            inlineValue = true;
        }
        const auto is = [&](const char* shortName, const char* longName) {
            return name == longName || (shortName && name == shortName);
        };
        const char* valued = is("-f", "--first") ? "--first"
            : is("-n", "--count")                ? "--count"
            : is("-o", "--output")               ? "--output"
                                                 : nullptr;
        if (valued) {
            if (!inlineValue) {
                if (i + 1 >= argc)
                    throw EUsage(std::string(valued) + " needs a value");
                value = argv[++i];
            }
            if (valued == std::string_view("--first"))
                command.First = CheckedNumber(valued, value);
            else if (valued == std::string_view("--count"))
                command.Count = CheckedNumber(valued, value);
            else if (value.empty())
                throw EUsage("--output: the file name is empty");
            else {
                command.Output.StandardOutput = value == "-";
                command.Output.FileName = std::string(value);
            }
            writeOptionGiven = true;
            continue;
        }
        if (inlineValue
            && (name == "--write" || name == "--compare" || name == "--help"
                || name == "--version"))
            throw EUsage(std::string("option '") + std::string(name) + "' takes no value");
        if (is("-h", "--help") || arg == "/?") {
            command.Help = true;
            return command;
        }
        if (is(nullptr, "--write"))
            command.Write = true;
        else if (is(nullptr, "--compare")) {
            command.Output.Compare = true;
            writeOptionGiven = true;
        } else if (is("-V", "--version"))
            command.Version = true;
        else if (arg.size() > 1 && arg[0] == '-')
            throw EUsage(std::string("unrecognized option '") + std::string(arg) + "'");
        else if (!operand)
            operand = std::string(arg);
    }
    if (operand)
        throw EUsage("unexpected argument '" + *operand + "'");
    if (writeOptionGiven && !command.Write && !command.Version)
        throw EUsage("--first, --count, --output and --compare go with --write");
    return command;
}

// Where told (a terminal), watches the run on a thread of its own and shows
// one progress line on standard error once the run has lasted
// ProgressDelay, cleared at the end.  Without a thread to spare, the run
// goes on without the line.
class TProgressLine {
public:
    TProgressLine(TRunProgress& AProgress, const TYearRange& AYears, bool ATerminal)
        : Progress(AProgress)
        , Years(AYears)
    {
        if (!ATerminal)
            return;
        try {
            Watcher = std::thread([this] { Watch(); });
        } catch (const std::system_error&) {
            // No other thread can be made (ulimit -u): no line.
        }
    }
    ~TProgressLine()
    {
        {
            const std::lock_guard lock(Lock);
            Done = true;
        }
        Wake.notify_all();
        if (Watcher.joinable())
            Watcher.join();
        if (Shown)
            WriteStatusLine(stderr, {});
    }
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;

private:
    void Watch()
    {
        const auto started = std::chrono::steady_clock::now();
        std::unique_lock lock(Lock);
        while (!Wake.wait_for(lock, ProgressTick, [this] { return Done; })) {
            const auto elapsed = std::chrono::steady_clock::now() - started;
            const std::int64_t done = Progress.YearsDone;
            Pace.Note(done, std::chrono::duration<double>(elapsed).count());
            if (elapsed < ProgressDelay || Progress.StopRequested)
                continue;
            WriteStatusLine(
                stderr, ProgressText(done, Years.Count(), Pace.SecondsLeft(Years.Count())));
            Shown = true;
        }
    }

    TRunProgress& Progress;
    const TYearRange Years;
    TRunPace Pace;
    bool Shown = false;
    bool Done = false;
    std::mutex Lock;
    std::condition_variable Wake;
    std::thread Watcher;
};

int Write(const TCommand& command)
{
    // Static: a stop request sets it whenever it comes.
    static TRunProgress progress;
    CatchStopRequests(&progress.StopRequested);
    if (command.Output.StandardOutput)
        EndQuietlyWhenOutputCloses();
    std::optional<std::string> failure;
    bool stopped = false;
    try {
        const TYearRange years = YearsFrom(command.First, command.Count);
        // On a terminal, unless the table itself goes to a terminal, where
        // the line would land among its rows.
        const bool terminal
            = IsTerminal(stderr) && !(command.Output.StandardOutput && IsTerminal(stdout));
        const TProgressLine line(progress, years, terminal);
        EasterTableRun(years, &progress, command.Output);
    } catch (const EAbort&) {
        stopped = true; // by a signal: the earlier file is kept
    } catch (const std::exception& e) {
        failure = e.what();
    }
    NoteRunEnded();
    // The status says which table is there: a stop that came once the new
    // table was being put in place came too late, and the run succeeded.
    if (const int sig = StopRequest(); sig && stopped)
        EndAsSignal(sig);
    if (failure) {
        WriteText(stderr, std::string(Program) + ": " + *failure + "\n");
        return 1;
    }
    return 0;
}

} // namespace

bool WantsCommandLine(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // "--" alone ends the arguments, as if it were not there.
        if (arg == "--")
            return i + 1 < argc;
        if (arg.substr(0, 2) == "--" || arg == "-h" || arg == "-V" || arg == "/?"
            || IsShortValueOption(arg))
            return true;
    }
    return false;
}

std::string UsageError(const std::string& reason)
{
    return std::string(Program) + ": " + reason + "\nTry '" + Program
        + " --help' for more information.\n";
}

std::string StrayArgument(const std::string& argument)
{
    return UsageError("unexpected argument '" + argument + "'");
}

std::optional<std::string> CommandLineRefusal(int argc, const char* const* argv)
{
    try {
        Parse(argc, argv);
    } catch (const EUsage& e) {
        return UsageError(e.what());
    }
    return std::nullopt;
}

int RunCommandLine(int argc, const char* const* argv)
{
    UseParentConsole();
    TCommand command;
    try {
        command = Parse(argc, argv);
    } catch (const EUsage& e) {
        WriteText(stderr, UsageError(e.what()));
        return 2;
    }
    if (command.Help) {
        WriteText(stdout, Usage);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (command.Version) {
        WriteText(stdout,
            std::string(Program) + " " + LUMAK3_VERSION
                + "\nLicence: MIT. This is free software: you are free to change and "
                  "redistribute it.\n");
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return Write(command);
}
