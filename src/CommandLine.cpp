// The command line's grammar: the arguments read once, GNU's way, for
// either front end, into a TCommand; and what the command line says of
// itself, the help and the version.
#include "CommandLine.h"

#include "SysUtils.h"
#include "TableRun.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The version, from the project's CMakeLists.txt: without it the command
// line does not build, rather than say a version it does not know.
#ifndef LUMAK3_VERSION
#error "LUMAK3_VERSION is not defined: build with the project's CMakeLists.txt, which defines it"
#endif

namespace {

constexpr const char* Program = "lumak3";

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
        throw EUsage(std::string(option) + ": " + Quoted(text)
            + " is not a whole number from -2147483648 to 2147483647");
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
    return FailureText(reason) + "Try '" + Program + " --help' for more information.\n";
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
            throw EUsage("--format: " + Quoted(value) + " is neither text nor csv");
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
            throw EUsage("unrecognized option " + Quoted(arg, '\''));
        else if (!operand)
            operand = std::string(arg);
    }
    if (operand)
        throw EUsage("unexpected argument " + Quoted(*operand, '\''));
    if (writeOptionGiven && !write && !version)
        throw EUsage("--first, --count, --output, --compare and --format go with --write");
    command.Action = version ? TCommand::TAction::ShowVersion : TCommand::TAction::WriteTable;
    return command;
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
    return UsageError("unexpected argument " + Quoted(Argument, '\''));
}

std::string HelpText()
{
    return std::string(Usage);
}

std::string VersionText()
{
    return std::string(Program) + " " + LUMAK3_VERSION
        + "\nLicence: MIT. This is free software: you are free to change and "
          "redistribute it.\n";
}

std::string FailureText(const std::string& Reason)
{
    return std::string(Program) + ": " + Reason + "\n";
}
