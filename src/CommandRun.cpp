// The command line's command carried out: the table written, with one
// progress line on a terminal from a watcher of its own, stopped by SIGINT
// or SIGTERM; the help, the version or a refusal said; the exit status.
#include "CommandRun.h"

#include "Process.h"
#include "RunPace.h"
#include "SysUtils.h"
#include "TableRun.h"
#include "TextFile.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// How often the progress line changes.
constexpr std::chrono::milliseconds ProgressTick(100);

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
    // This run's alone, requested by a signal until NoteRunEnded.
    TRunProgress progress;
    CatchStopRequests(&progress.Stop);
    // The program ends once the run has: what a stopped run wrote is freed
    // apart, not in the user's way.
    TTextFile::FreeDiscardsApart();
    if (command.Output.StandardOutput)
        EndQuietlyWhenOutputCloses();
    // Made in the run's try, as what it makes: too little memory for them is
    // the run's failure, said as any other.
    std::optional<TRunThreads> threads;
    std::optional<std::string> failure;
    bool stopped = false;
    try {
        threads.emplace();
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
    } catch (const std::bad_alloc&) {
        // Beside the run, before it or after it.
        failure = "Not enough memory to write the table";
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // Nothing of the run is left when the program ends, and no signal
    // reaches its stop.
    if (threads)
        threads->Join();
    NoteRunEnded();
    // The status says which table is there: a stop that came once the new
    // table was being put in place came too late, and the run succeeded.
    if (stopped)
        EndAsSignal(StopRequest());
    if (failure) {
        Said(say, stderr, FailureText(*failure));
        return 1;
    }
    return 0;
}

} // namespace

int RunCommand(const TCommand& Command, const TSay& Say)
{
    if (!Say)
        UseParentConsole();
    switch (Command.Action) {
    case TCommand::TAction::Refuse:
        Said(Say, stderr, Command.Refusal);
        return 2;
    case TCommand::TAction::ShowHelp:
        return Said(Say, stdout, HelpText()) ? 0 : 1;
    case TCommand::TAction::ShowVersion:
        return Said(Say, stdout, VersionText()) ? 0 : 1;
    case TCommand::TAction::OpenWindow:
        // Opened by the front end where the build has one.
        Said(Say, stderr,
            FailureText("this build has no window; write the table with --write, see --help"));
        return 1;
    case TCommand::TAction::WriteTable:
        break;
    }
    return Write(Command, Say);
}
