#include "platform/SysUtils.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Large enough that a long table costs few system calls.
constexpr std::size_t BufferSize = 64 * 1024;

// How long a write to a full FIFO waits before it looks at the abort flag.
constexpr int PollMilliseconds = 50;

// How much a replacement writes before it asks the disk to take it.
constexpr off_t WritebackBytes = 4 << 20;

// ---- The temporary file a signal must not leave behind

// Its name while one exists; read by the signal handler, so only a
// lock-free atomic pointer to a string that outlives the registration.
std::atomic<const char*> PendingTemporary { nullptr };
static_assert(std::atomic<const char*>::is_always_lock_free);

extern "C" void RemoveTemporaryAndEnd(int sig)
{
    if (const char* name = PendingTemporary.exchange(nullptr))
        ::unlink(name);
    // End as the signal would have ended the process.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Installs the handler once, for the signals that end a process by default
// and are not ignored (nohup's SIGHUP stays ignored).
void CatchEndingSignals()
{
    static const bool installed = [] {
        for (const int sig : { SIGTERM, SIGINT, SIGHUP }) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
                continue;
            struct sigaction action {};
            action.sa_handler = RemoveTemporaryAndEnd;
            sigemptyset(&action.sa_mask);
            ::sigaction(sig, &action, nullptr);
        }
        return true;
    }();
    (void)installed;
}

// ---- Paths

std::string DirectoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path a name leads to once symbolic links are followed; the last one
// may name nothing yet.  A loop of links is left to open to report.
std::string FollowLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size())
            return path;
        target.resize(static_cast<std::size_t>(n));
        path = target.front() == '/' ? target : DirectoryOf(path) + "/" + target;
    }
    return path;
}

// Whether a path holds something that is not a regular file.
bool InPlace(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

} // namespace

TTextFile::TTextFile(std::string fileName)
    : FileName(std::move(fileName))
{
}

TTextFile::~TTextFile()
{
    Discard();
}

void TTextFile::Discard() noexcept
{
    if (Fd >= 0)
        ::close(Fd);
    Fd = -1;
    if (!Temporary.empty()) {
        const char* name = Temporary.c_str();
        PendingTemporary.compare_exchange_strong(name, nullptr);
        ::unlink(Temporary.c_str());
        Temporary.clear();
    }
}

void TTextFile::Fail(const char* operation, int errorCode)
{
    Discard();
    throw EInOutError("I/O error " + std::string(operation) + " \"" + FileName
        + "\": " + std::strerror(errorCode));
}

TRoom TTextFile::Room() const
{
    constexpr std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();
    TRoom room { unlimited, unlimited };
    const std::string target = FollowLinks(FileName);
    if (InPlace(target))
        return room;
    struct statvfs fs {};
    if (::statvfs(DirectoryOf(target).c_str(), &fs) == 0)
        room.FreeSpace = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        room.SizeLimit = limit.rlim_cur;
    return room;
}

void TTextFile::SetAbortFlag(const std::atomic<bool>* flag)
{
    AbortFlag = flag;
}

void TTextFile::Rewrite()
{
    Discard();
    Target = FollowLinks(FileName);
    if (InPlace(Target)) {
        // A reader that goes away makes a write fail with EPIPE, not end the process.
        struct sigaction old {};
        if (::sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
            ::signal(SIGPIPE, SIG_IGN);
        // Non-blocking, so that a FIFO without a reader fails at once.
        const int fd = ::open(Target.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            Fail("creating", errno);
        Fd = fd;
    } else {
        // An earlier file keeps its permission bits; one the user may not
        // write is refused, not replaced behind their back.
        struct stat earlier {};
        const bool exists = ::stat(Target.c_str(), &earlier) == 0;
        if (exists && ::faccessat(AT_FDCWD, Target.c_str(), W_OK, AT_EACCESS) != 0)
            Fail("creating", errno);
        CatchEndingSignals();
        // A new name beside the target: hidden, and not taken by anyone else.
        const std::string stem = DirectoryOf(Target) + "/." + BaseNameOf(Target) + ".";
        std::random_device random;
        int fd = -1;
        for (int attempt = 0; fd < 0; ++attempt) {
            constexpr std::string_view digits = "0123456789abcdefghijklmnopqrstuvwxyz";
            std::string name = stem;
            for (int i = 0; i < 6; ++i)
                name += digits[random() % digits.size()];
            fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0)
                Temporary = std::move(name);
            else if (errno != EEXIST || attempt == 100)
                Fail("creating", errno);
        }
        Fd = fd;
        Written = WrittenBack = 0;
        PendingTemporary.store(Temporary.c_str());
        if (exists && ::fchmod(Fd, earlier.st_mode & 07777) != 0)
            Fail("creating", errno);
    }
    if (!Buffer)
        Buffer = std::make_unique<char[]>(BufferSize);
    Used = 0;
}

void TTextFile::WriteAll(const char* data, std::size_t size, const char* operation)
{
    while (size > 0) {
        const ssize_t n = ::write(Fd, data, size);
        if (n >= 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            Written += n;
        } else if (errno == EAGAIN) {
            // A FIFO whose reader is behind: wait for room, or for a stop.
            if (AbortFlag && AbortFlag->load()) {
                Discard();
                throw EAbort();
            }
            pollfd p { Fd, POLLOUT, 0 };
            ::poll(&p, 1, PollMilliseconds);
        } else if (errno != EINTR) {
            Fail(operation, errno);
        }
    }
    StartWriteback();
}

void TTextFile::Flush()
{
    const std::size_t size = Used;
    Used = 0;
    WriteAll(Buffer.get(), size, "writing");
}

void TTextFile::StartWriteback()
{
    // A long table reaches the disk while it is written, so that the fsync
    // at its end has little left to wait for; a failure here shows there.
    if (Temporary.empty() || Written - WrittenBack < WritebackBytes)
        return;
    ::sync_file_range(Fd, WrittenBack, Written - WrittenBack, SYNC_FILE_RANGE_WRITE);
    WrittenBack = Written;
}

void TTextFile::Write(std::string_view text)
{
    if (Fd < 0)
        Fail("writing", EBADF);
    if (Used + text.size() > BufferSize) {
        Flush();
        if (text.size() > BufferSize) {
            WriteAll(text.data(), text.size(), "writing");
            return;
        }
    }
    std::memcpy(Buffer.get() + Used, text.data(), text.size());
    Used += text.size();
}

void TTextFile::WriteLn(std::string_view text)
{
    constexpr std::string_view eol = "\r\n";
    if (Fd >= 0 && Used + text.size() + eol.size() <= BufferSize) {
        std::memcpy(Buffer.get() + Used, text.data(), text.size());
        Used += text.size();
        std::memcpy(Buffer.get() + Used, eol.data(), eol.size());
        Used += eol.size();
        return;
    }
    Write(text);
    Write(eol);
}

void TTextFile::Close()
{
    if (Fd < 0)
        Fail("closing", EBADF);
    Flush();
    if (!Temporary.empty() && ::fsync(Fd) != 0)
        Fail("syncing", errno);
    // The descriptor is released whatever happens; a deferred write error
    // (NFS, quotas) may only show here.
    const int fd = Fd;
    Fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        Fail("closing", errno);
    if (Temporary.empty())
        return;
    if (::rename(Temporary.c_str(), Target.c_str()) != 0)
        Fail("replacing", errno);
    const char* name = Temporary.c_str();
    PendingTemporary.compare_exchange_strong(name, nullptr);
    Temporary.clear();
    // The rename itself reaches the disk with its directory; where that
    // cannot be synced the new table is in place all the same.
    const int dir = ::open(DirectoryOf(Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

std::string_view Trim(std::string_view text)
{
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::int32_t ValInt(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t firstDigit = i;
    // Accumulate the magnitude, one past INT32_MAX being allowed for the
    // minimum; anything larger is out of range.
    constexpr std::int64_t limit = std::int64_t { INT32_MAX } + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit)
            return 0;
    }
    if (i == firstDigit)
        return 0;
    if (!negative && magnitude == limit)
        return 0;
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::size_t IntToText(std::int64_t value, char* out)
{
    return static_cast<std::size_t>(std::to_chars(out, out + IntTextMax, value).ptr - out);
}

std::string FormatThousands(std::int64_t value)
{
    char digits[IntTextMax];
    const std::string_view plain(digits, IntToText(value, digits));
    const std::size_t first = plain.front() == '-' ? 1 : 0;
    std::string text;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (i > first && (plain.size() - i) % 3 == 0)
            text += ',';
        text += plain[i];
    }
    return text;
}
