// Lumak3: the astronomical date of Easter Sunday for a run of years.  The
// window, or the command line when the arguments ask for it.
#include "CommandLine.h"
#include "CommandRun.h"
#include "Process.h"

#ifdef LUMAK3_WINDOW
#include "Lumak3Unit1Form.h"
#include "TableRun.h"

#include <exception>
#include <optional>
#include <stdexcept>
#endif
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#ifdef LUMAK3_WINDOW
namespace {

// Refuses the command line: in a box where standard error is not seen (the
// window program on Windows), else on standard error; status 2.
int Refuse(const std::string& refusal)
{
    if (MessagesNeedABox() && Application->Initialize().Started)
        Application->ShowException(std::runtime_error(refusal));
    else
        WriteText(stderr, refusal);
    return 2;
}

// The window, with the arguments that the window system takes.
int OpenWindow(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // An argument that neither the window system nor the program takes is
    // refused, before the window opens, with a display or without one.
    const TStartResult start
        = Application->Initialize(static_cast<int>(arguments.size()), argv.data());
    if (!start.Unused.empty())
        return Refuse(StrayArgument(start.Unused.front()));
    // No window system to show the window on: the one line that says why.
    if (!start.Started) {
        WriteText(stderr, start.Failure + "\n");
        return 1;
    }
    Application->SetDesktopIdentity("invalid.lumak3.lumak3", "lumak3");
    // Joined once the window has closed.
    std::optional<TRunThreads> runThreads;
    try {
        runThreads.emplace();
        Application->CreateForm(EasterForm);
    } catch (const std::bad_alloc&) {
        Application->ShowException(std::runtime_error("Not enough memory to open the window"));
        return 1;
    } catch (const std::exception& e) {
        // The window could not be made, or not the threads of its runs: said
        // in a box, as any error is.
        Application->ShowException(e);
        return 1;
    }
    Application->Run();
    // Ended by a signal: as the signal would end it, once nothing of a run
    // is left.
    if (const int sig = Application->EndSignal()) {
        runThreads->Join();
        EndAsSignal(sig);
    }
    return 0;
}

} // namespace
#endif

namespace {

// The program: the window, or the command's run, and its status.
int Start(int argc, char** argv)
{
    // Before any file is written, whichever front end writes it.
    GuardNewFiles();
    // In UTF-8, whatever the system's code page.
    std::vector<std::string> arguments = ProgramArguments(argc, argv);
    TakeStartFolder(arguments);
    const TCommand command = ReadCommandLine(arguments);
#ifdef LUMAK3_WINDOW
    // A program whose standard error is not seen refuses a wrong command
    // line in a box.
    if (command.Action == TCommand::TAction::Refuse && MessagesNeedABox())
        return Refuse(command.Refusal);
    if (command.Action == TCommand::TAction::OpenWindow)
        return OpenWindow(command.WindowArguments);
    // Started without a console (from Explorer, a shortcut, the Run box):
    // the help, the version and a run's failure in a box, with the status
    // the console program gives; the help and the version line for line,
    // in columns, as the console shows them.
    if (MessagesNeedABox() && !UseParentConsole() && Application->Initialize().Started)
        return RunCommand(command, [](const std::string& text, bool error) {
            if (error)
                Application->ShowException(std::runtime_error(text));
            else
                ShowText(text);
        });
#endif
    return RunCommand(command);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Start(argc, argv);
    } catch (const std::bad_alloc&) {
        // Too little memory for the program itself, outside any run (which
        // says so in its own words): one line, with nothing more to make.
        std::fputs("lumak3: Not enough memory\n", stderr);
        return 1;
    }
}
