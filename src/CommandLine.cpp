// The command line: the arguments read once, GNU's way, for either front
// end; the help and the version; and the table written with a progress
// line on a terminal, stopped by SIGHUP, SIGINT or SIGTERM.
#include "CommandLine.h"

#include "Process.h"
#include "RunPace.h"
#include "SysUtils.h"
#include "TableRun.h"
#include "TextFile.h"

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
#include <utility>
#include <vector>

#ifndef LUMAK3_VERSION
#define LUMAK3_VERSION "unknown"
#endif

namespace {

constexpr const char* Program = "lumak3";

// How often the progress line changes.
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
      "      --compare        beside each date, the sky's, the Gregorian and the\n"
      "                       Orthodox Easter, marked S, G or O where they differ\n"
      "      --format=FORMAT  text (the default) or csv, for other programs\n"
      "  -h, --help           show this help and exit\n"
      "  -V, --version        show the version and exit\n"
      "\n"
      "YEAR and N are whole numbers from -2147483648 to 2147483647; the table\n"
      "stops at year 2147483647.  An option given twice takes its last value.\n"
      "Exit status: 0 when the table is written, 1 when the run fails, 2 for a\n"
      "wrong command line.\n";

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

std::string UsageError(const std::string& reason)
{
    return std::string(Program) + ": " + reason + "\nTry '" + Program
        + " --help' for more information.\n";
}

// Whether the arguments ask for the command line rather than the window.
bool WantsCommandLine(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        // "--" alone ends the arguments, as if it were not there.
        if (arg == "--")
            return i + 1 < arguments.size();
        if (arg.substr(0, 2) == "--" || arg == "-h" || arg == "-V" || arg == "/?"
            || IsShortValueOption(arg))
            return true;
    }
    return false;
}

// An option of the command line and its value, as an argument gives them.
struct TOption {
    std::string_view Name, Value;
    bool InlineValue = false; // --name=value, -xvalue
};

TOption OptionOf(std::string_view arg)
{
    if (arg.substr(0, 2) == "--") {
        if (const std::size_t equals = arg.find('='); equals != std::string_view::npos)
            return { arg.substr(0, equals), arg.substr(equals + 1), true };
    } else if (arg.size() > 2 && IsShortValueOption(arg)) {
        return { arg.substr(0, 2), arg.substr(2), true };
    }
    return { arg, {}, false };
}

// The long name of an option that takes a value, or nothing.
const char* ValuedOption(std::string_view name)
{
    if (name == "-f" || name == "--first")
        return "--first";
    if (name == "-n" || name == "--count")
        return "--count";
    if (name == "-o" || name == "--output")
        return "--output";
    if (name == "--format")
        return "--format";
    return nullptr;
}

void TakeValue(TCommand& command, std::string_view option, std::string_view value)
{
    if (option == "--first")
        command.First = CheckedNumber("--first", value);
    else if (option == "--count")
        command.Count = CheckedNumber("--count", value);
    else if (option == "--format") {
        if (value != "text" && value != "csv")
            throw EUsage("--format: \"" + std::string(value) + "\" is neither text nor csv");
        command.Output.Format = value == "csv" ? TTableFormat::Csv : TTableFormat::Text;
    } else if (value.empty())
        throw EUsage("--output: the file name is empty");
    else {
        command.Output.StandardOutput = value == "-";
        command.Output.FileName = std::string(value);
    }
}

// Whether -h, --help or /? stands among the options, as an option: not as
// an option's value (--first --help), nor after "--".
bool AsksForHelp(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        if (arg == "--")
            return false;
        const TOption option = OptionOf(arg);
        if (ValuedOption(option.Name) && !option.InlineValue)
            ++i;
        else if (arg == "-h" || arg == "--help" || arg == "/?")
            return true;
    }
    return false;
}

// GNU conventions: --name=value or --name value, -x value or -xvalue, and
// "--" ending the options.  --help wins wherever it stands as an option,
// over anything wrong elsewhere; the rest is taken in order.  An argument
// that is no option is refused once all the options are read.
TCommand Parse(const std::vector<std::string>& arguments)
{
    TCommand command;
    if (AsksForHelp(arguments)) {
        command.Action = TCommand::TAction::ShowHelp;
        return command;
    }
    bool write = false, version = false;
    bool writeOptionGiven = false; // --first, --count, --output, --compare or --format
    std::optional<std::string> operand; // the first argument that is no option
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        if (arg == "--") {
            if (i + 1 < arguments.size() && !operand)
                operand = arguments[i + 1];
            break;
        }
        const TOption option = OptionOf(arg);
        if (const char* valued = ValuedOption(option.Name)) {
            if (!option.InlineValue && i + 1 >= arguments.size())
                throw EUsage(std::string(valued) + " needs a value");
            TakeValue(command, valued, option.InlineValue ? option.Value : arguments[++i]);
            writeOptionGiven = true;
            continue;
        }
        const std::string_view name = option.Name;
        if (option.InlineValue
            && (name == "--write" || name == "--compare" || name == "--help"
                || name == "--version"))
            throw EUsage(std::string("option '") + std::string(name) + "' takes no value");
        if (name == "--write")
            write = true;
        else if (name == "--compare") {
            command.Output.Kind = TTableKind::Compare;
            writeOptionGiven = true;
        } else if (name == "-V" || name == "--version")
            version = true;
        else if (arg.size() > 1 && arg[0] == '-')
            throw EUsage(std::string("unrecognized option '") + std::string(arg) + "'");
        else if (!operand)
            operand = std::string(arg);
    }
    if (operand)
        throw EUsage("unexpected argument '" + *operand + "'");
    if (writeOptionGiven && !write && !version)
        throw EUsage("--first, --count, --output, --compare and --format go with --write");
    command.Action = version ? TCommand::TAction::ShowVersion : TCommand::TAction::WriteTable;
    return command;
}

// Where told (a terminal), watches the run on a thread of its own and shows
// one progress line on standard error once the watcher says so, cleared at
// the end.  Without a thread to spare, the run goes on without the line.
class TProgressLine {
public:
    TProgressLine(const TRunProgress& AProgress, const TYearRange& AYears, std::string AFileName,
        bool ATerminal)
        : Progress(AProgress)
        , Years(AYears)
        , FileName(std::move(AFileName))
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
        TRunWatch watch(Progress, Years, FileName);
        std::unique_lock lock(Lock);
        while (!Wake.wait_for(lock, ProgressTick, [this] { return Done; })) {
            watch.Tick();
            if (!watch.Due() || Progress.Stop.Requested())
                continue;
            WriteStatusLine(stderr, watch.Text());
            Shown = true;
        }
    }

    const TRunProgress& Progress;
    const TYearRange Years;
    const std::string FileName;
    bool Shown = false;
    bool Done = false;
    std::mutex Lock;
    std::condition_variable Wake;
    std::thread Watcher;
};

// Says a text as the command line says it: Say's, or on the stream.
// False where the stream fails.
bool Said(const TSay& say, std::FILE* stream, const std::string& text)
{
    if (say) {
        say(text, stream == stderr);
        return true;
    }
    WriteText(stream, text);
    return std::fflush(stream) == 0;
}

int Write(const TCommand& command, const TSay& say)
{
    // Static: a stop request sets it whenever it comes.
    static TRunProgress progress;
    CatchStopRequests(&progress.Stop);
    // The program ends once the run has: what a stopped run wrote is freed
    // apart, not in the user's way.
    TTextFile::FreeDiscardsApart();
    if (command.Output.StandardOutput)
        EndQuietlyWhenOutputCloses();
    TRunThreads threads;
    std::optional<std::string> failure;
    bool stopped = false;
    try {
        const TYearRange years = YearsFrom(command.First, command.Count);
        // On a terminal, unless the table itself goes to a terminal, where
        // the line would land among its rows.
        const bool terminal = IsTerminal(stderr)
            && !(command.Output.StandardOutput ? IsTerminal(stdout)
                                               : SameTerminal(command.Output.FileName, stderr));
        const TProgressLine line(progress, years, command.Output.FileName, terminal);
        EasterTableRun(years, &progress, command.Output);
    } catch (const EAbort&) {
        stopped = true; // by a signal: the earlier file is kept
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // Nothing of the run is left when the program ends.
    threads.Join();
    NoteRunEnded();
    // The status says which table is there: a stop that came once the new
    // table was being put in place came too late, and the run succeeded.
    if (stopped)
        EndAsSignal(StopRequest());
    if (failure) {
        Said(say, stderr, std::string(Program) + ": " + *failure + "\n");
        return 1;
    }
    return 0;
}

} // namespace

TCommand ReadCommandLine(const std::vector<std::string>& Arguments)
{
    if (!WantsCommandLine(Arguments)) {
        TCommand window;
        window.WindowArguments = Arguments;
        if (window.WindowArguments.size() > 1 && window.WindowArguments.back() == "--")
            window.WindowArguments.pop_back();
        return window;
    }
    try {
        return Parse(Arguments);
    } catch (const EUsage& e) {
        TCommand refused;
        refused.Action = TCommand::TAction::Refuse;
        refused.Refusal = UsageError(e.what());
        return refused;
    }
}

std::string StrayArgument(const std::string& Argument)
{
    return UsageError("unexpected argument '" + Argument + "'");
}

int RunCommand(const TCommand& Command, const TSay& Say)
{
    if (!Say)
        UseParentConsole();
    switch (Command.Action) {
    case TCommand::TAction::Refuse:
        Said(Say, stderr, Command.Refusal);
        return 2;
    case TCommand::TAction::ShowHelp:
        return Said(Say, stdout, std::string(Usage)) ? 0 : 1;
    case TCommand::TAction::ShowVersion:
        return Said(Say, stdout,
                   std::string(Program) + " " + LUMAK3_VERSION
                       + "\nLicence: MIT. This is free software: you are free to change and "
                         "redistribute it.\n")
            ? 0
            : 1;
    case TCommand::TAction::OpenWindow:
        // Opened by the front end where the build has one.
        Said(Say, stderr,
            "lumak3: this build has no window; write the table with --write, see --help\n");
        return 1;
    case TCommand::TAction::WriteTable:
        break;
    }
    return Write(Command, Say);
}
