// The process on POSIX: signals (a run's stop, the window's end, the
// handlers that remove a new file's name), and terminals.
#include "Process.h"

#include "PendingName.h"
#include "StopTarget.h"
#include "SysUtils.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

// ---- Named new files that exit or a signal must not leave behind

// The names registered, one for each file being written: read by the signal
// handler, so only lock-free atomic pointers to storage that outlives the
// registration.
std::atomic<const TPendingName*> Pending[64] {};
static_assert(std::atomic<const TPendingName*>::is_always_lock_free);

void RemovePending() noexcept
{
    for (std::atomic<const TPendingName*>& slot : Pending)
        if (const TPendingName* pending = slot.exchange(nullptr))
            ::unlinkat(pending->Directory, pending->Name, 0);
}

// While a file is overwritten in place, a signal that would end the process
// waits until the copy is complete.
std::atomic<int> Overwriting { 0 };
std::atomic<int> DeferredSignal { 0 };
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void RemovePendingAndEnd(int sig)
{
    if (Overwriting.load() > 0) {
        DeferredSignal.store(sig);
        return;
    }
    RemovePending();
    // End as the signal would have ended the process.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

extern "C" void RemovePendingAtExit()
{
    RemovePending();
}

// Whether SIGPIPE was at its default when GuardNewFiles first looked.
std::atomic<bool> SigpipeAtDefault { false };

// ---- Stop requests

// The signal that asked the run to stop, if any, and the run's stop.
std::atomic<int> StopSignal { 0 };
TStopTarget StopTarget;

extern "C" void AskToStop(int sig)
{
    StopSignal.store(sig);
    StopTarget.Request();
}

// Whether a signal is at its default action.
bool AtDefault(int sig)
{
    struct sigaction old { };
    return ::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL;
}

void Handle(int sig, void (*handler)(int))
{
    struct sigaction action { };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
}

// ---- Requests to end the window

// The handler writes the signal's number to a pipe that the window's
// thread watches, and gives the signal back the action it had.
int EndPipe[2] = { -1, -1 };
constexpr int EndingSignals[] = { SIGHUP, SIGINT, SIGTERM };
struct sigaction EarlierActions[std::size(EndingSignals)];

extern "C" void NoteEndRequest(int sig)
{
    const auto number = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t written = ::write(EndPipe[1], &number, 1);
    for (std::size_t i = 0; i < std::size(EndingSignals); ++i)
        if (EndingSignals[i] == sig)
            ::sigaction(sig, &EarlierActions[i], nullptr);
}

} // namespace

void TPendingName::Set(int directory, const std::string& name) noexcept
{
    Clear();
    Directory = directory;
    const std::size_t size = std::min(name.size() + 1, sizeof Name);
    std::memcpy(Name, name.c_str(), size);
    Name[sizeof Name - 1] = '\0';
    for (int slot = 0; slot < static_cast<int>(std::size(Pending)); ++slot) {
        const TPendingName* none = nullptr;
        if (Pending[slot].compare_exchange_strong(none, this)) {
            Slot = slot;
            return;
        }
    }
}

void TPendingName::Clear() noexcept
{
    if (Slot < 0)
        return;
    const TPendingName* mine = this;
    Pending[Slot].compare_exchange_strong(mine, nullptr);
    Slot = -1;
}

void GuardNewFiles()
{
    static const bool installed = [] {
        SigpipeAtDefault = AtDefault(SIGPIPE);
        for (const int sig : { SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                 SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGABRT })
            if (AtDefault(sig))
                Handle(sig, RemovePendingAndEnd);
        std::atexit(RemovePendingAtExit);
        return true;
    }();
    (void)installed;
    for (const int sig : { SIGPIPE, SIGXFSZ })
        if (AtDefault(sig))
            ::signal(sig, SIG_IGN);
}

void EndQuietlyWhenOutputCloses()
{
    if (SigpipeAtDefault)
        ::signal(SIGPIPE, SIG_DFL);
}

void CatchStopRequests(TStopSwitch* Stop)
{
    StopSignal.store(0);
    StopTarget.Set(Stop);
    // SIGHUP too: a terminal that closes stops the run as Ctrl+C does, so
    // that what the run wrote is freed apart and the program ends at once.
    for (const int sig : { SIGHUP, SIGINT, SIGTERM }) {
        struct sigaction old { };
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue; // nohup and the like keep theirs
        Handle(sig, AskToStop);
    }
}

int StopRequest()
{
    return StopSignal.load();
}

int CatchEndRequests()
{
    if (::pipe2(EndPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    for (std::size_t i = 0; i < std::size(EndingSignals); ++i) {
        struct sigaction& earlier = EarlierActions[i];
        if (::sigaction(EndingSignals[i], nullptr, &earlier) != 0 || earlier.sa_handler == SIG_IGN)
            continue;
        Handle(EndingSignals[i], NoteEndRequest);
    }
    return EndPipe[0];
}

int TakeEndRequest()
{
    unsigned char number = 0;
    return EndPipe[0] >= 0 && ::read(EndPipe[0], &number, 1) == 1 ? number : 0;
}

void ReleaseEndRequests()
{
    if (EndPipe[0] < 0)
        return;
    for (std::size_t i = 0; i < std::size(EndingSignals); ++i) {
        struct sigaction now { };
        if (::sigaction(EndingSignals[i], nullptr, &now) == 0 && now.sa_handler == NoteEndRequest)
            ::sigaction(EndingSignals[i], &EarlierActions[i], nullptr);
    }
    ::close(EndPipe[0]);
    ::close(EndPipe[1]);
    EndPipe[0] = EndPipe[1] = -1;
}

void NoteRunEnded()
{
    // Nothing waits for a run here: a stop request only sets the flag.
    StopTarget.Release();
}

void EndAsSignal(int sig)
{
    std::fflush(stdout);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    std::_Exit(128 + sig);
}

bool IsTerminal(std::FILE* stream)
{
    return ::isatty(::fileno(stream)) != 0;
}

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

void TakeStartFolder(std::vector<std::string>& /*Arguments*/)
{
    // The desktop entry starts the program where the user's session does.
}

void WriteText(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
}

void WriteStatusLine(std::FILE* stream, std::string_view line)
{
    // A terminal that its TERM does not name, or names as dumb, may take
    // no escapes: the line is padded over instead.
    const char* term = std::getenv("TERM");
    const bool escapes = term && *term && std::string_view(term) != "dumb";
    winsize size {};
    const std::size_t width
        = ::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 ? std::size_t { size.ws_col } : 0;
    static std::size_t earlier = 0;
    const std::string bytes = StatusLineBytes(line, earlier, escapes, width);
    earlier = StatusLineShown(line, width);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

bool SameTerminal(const std::string& FileName, std::FILE* Stream)
{
    // A terminal opened by another of its names (/dev/stdout, its
    // /dev/pts entry) is the same character device; /dev/tty stands for the
    // process's controlling terminal, whichever that is.
    const int fd = ::fileno(Stream);
    struct stat file {
    }, stream {};
    if (!::isatty(fd) || ::stat(FileName.c_str(), &file) != 0 || !S_ISCHR(file.st_mode)
        || ::fstat(fd, &stream) != 0)
        return false;
    if (file.st_rdev == makedev(5, 0))
        return ::tcgetsid(fd) == ::getsid(0);
    return file.st_rdev == stream.st_rdev;
}

bool MessagesNeedABox()
{
    return false;
}

bool UseParentConsole()
{
    // Every POSIX program has the standard streams its parent gave it.
    return true;
}

THeldEndings::THeldEndings()
{
    Overwriting.fetch_add(1);
}

THeldEndings::~THeldEndings()
{
    if (Overwriting.fetch_sub(1) == 1)
        if (const int sig = DeferredSignal.exchange(0))
            ::raise(sig);
}
