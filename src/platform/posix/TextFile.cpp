// The text file on POSIX (Linux): how its new content is saved, by rename or
// in place, and the system's error texts.
#include "platform/SysUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <locale.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {


// How long a write to a full FIFO waits before it looks at the abort flag.
constexpr int PollMilliseconds = 50;

// How much a new file takes before it is asked to go on to the disk.
constexpr off_t WritebackBytes = 4 << 20;

// Chunk of the final copy in place.
constexpr std::size_t CopyChunk = 1 << 20;

constexpr std::uint64_t Unlimited = std::numeric_limits<std::uint64_t>::max();

// ---- A named new file that exit or a signal must not leave behind

// A name in a directory, while one exists: read by the signal handler, so
// only a lock-free atomic pointer to storage that outlives the registration.
struct TPendingName {
    int Directory;
    char Name[32];
};
std::atomic<const TPendingName*> Pending { nullptr };
static_assert(std::atomic<const TPendingName*>::is_always_lock_free);

// Registers the name a new file has, on this thread (a file is written on
// one thread), or no name.
void SetPending(int directory, const std::string& name) noexcept
{
    static thread_local TPendingName pending;
    const TPendingName* mine = &pending;
    if (name.empty()) {
        Pending.compare_exchange_strong(mine, nullptr);
        return;
    }
    pending.Directory = directory;
    std::memcpy(pending.Name, name.c_str(), std::min(name.size() + 1, sizeof pending.Name));
    Pending.store(&pending);
}

void RemovePending() noexcept
{
    if (const TPendingName* pending = Pending.exchange(nullptr))
        ::unlinkat(pending->Directory, pending->Name, 0);
}

// While a file is overwritten in place, a signal that would end the process
// waits until the copy is complete: until then the file is neither the
// earlier table nor the new one.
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

// Once a file is written: a reader that goes away or the file-size limit
// makes a write fail (EPIPE, EFBIG) instead of ending the process; a name
// is removed by exit and by the signals that end a process by default, where
// they are not ignored (nohup's SIGHUP stays ignored).
// Standard output keeps SIGPIPE as it is, so that a program reading the
// table that goes away ends this one quietly, as it ends any other.
void PrepareSignals(bool standardOutput)
{
    for (const int sig : { SIGPIPE, SIGXFSZ }) {
        struct sigaction old { };
        if ((sig != SIGPIPE || !standardOutput) && ::sigaction(sig, nullptr, &old) == 0
            && old.sa_handler == SIG_DFL)
            ::signal(sig, SIG_IGN);
    }
    static const bool prepared = [] {
        for (const int sig : { SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                 SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGABRT }) {
            struct sigaction old { };
            if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
                continue;
            struct sigaction action { };
            action.sa_handler = RemovePendingAndEnd;
            sigemptyset(&action.sa_mask);
            ::sigaction(sig, &action, nullptr);
        }
        std::atexit(RemovePendingAtExit);
        return true;
    }();
    (void)prepared;
}

// ---- Paths and descriptors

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

std::string AbsolutePath(const std::string& name)
{
    if (!name.empty() && name.front() == '/')
        return name;
    std::vector<char> cwd(4096);
    while (!::getcwd(cwd.data(), cwd.size())) {
        if (errno != ERANGE)
            return name;
        cwd.resize(cwd.size() * 2);
    }
    const std::string dir = cwd.data();
    return (dir == "/" ? "" : dir) + "/" + name;
}

std::string ProcPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

void CloseFd(int& fd) noexcept
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A directory opened for the *at calls, readable where it may be read (so
// that it can be synced), else as a path alone.
int OpenDirectory(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 ? fd : ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The path of the file an open descriptor stands for, as the kernel found
// it; empty where it cannot be told.
std::string RealPathOf(int fd, const std::string& name)
{
    std::string path(4096, '\0');
    const ssize_t n = ::readlink(ProcPath(fd).c_str(), path.data(), path.size());
    if (n > 0 && static_cast<std::size_t>(n) < path.size() && path.front() == '/') {
        path.resize(static_cast<std::size_t>(n));
        return path;
    }
    // Without /proc: the C library's resolution, which the caller checks
    // against the descriptor.
    char* resolved = ::realpath(name.c_str(), nullptr);
    if (!resolved)
        return {};
    path = resolved;
    std::free(resolved);
    return path;
}

// Whether an unnamed file can be given a name later: through /proc, or by
// descriptor, which needs a capability that only root is likely to have.
bool UnnamedFilesCanBeLinked()
{
    return ::access("/proc/self/fd", X_OK) == 0 || ::geteuid() == 0;
}

std::string RandomName()
{
    constexpr std::string_view digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    thread_local std::minstd_rand random { std::random_device {}() };
    std::string name = ".lumak3-";
    for (int i = 0; i < 8; ++i)
        name += digits[random() % digits.size()];
    return name; // 16 characters: far from any limit on names
}

// A new file in a directory, for reading and writing: unnamed where the file
// system can make one (O_TMPFILE), else under a short hidden name, which is
// returned in *name, or removed at once when name is null.  -1 on failure,
// with errno set.
int OpenNewFile(int directory, mode_t mode, std::string* name)
{
    if (!name || UnnamedFilesCanBeLinked()) {
        const int fd = ::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        // Only a file system without unnamed files goes on to a name.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return -1;
    }
    for (int attempt = 0;; ++attempt) {
        const std::string candidate = RandomName();
        const int fd = ::openat(
            directory, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            if (name)
                *name = candidate;
            else
                ::unlinkat(directory, candidate.c_str(), 0);
            return fd;
        }
        if (errno != EEXIST || attempt == 100)
            return -1;
    }
}

// An unnamed file in memory, for a user who may reach no directory to put
// one in.
int OpenMemoryFile()
{
    return ::memfd_create("lumak3", MFD_CLOEXEC);
}

// Gives an unnamed file a name in a directory.
int LinkUnnamed(int fd, int directory, const char* name)
{
    if (::access("/proc/self/fd", X_OK) == 0)
        return ::linkat(AT_FDCWD, ProcPath(fd).c_str(), directory, name, AT_SYMLINK_FOLLOW);
    return ::linkat(fd, "", directory, name, AT_EMPTY_PATH);
}

std::uint64_t FreeSpaceOf(int fd)
{
    // A file system that counts no blocks sets no limit (the kernel's own
    // memory file system behind an unnamed file in memory).
    struct statvfs fs { };
    if (::fstatvfs(fd, &fs) != 0 || fs.f_blocks == 0)
        return Unlimited;
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

std::uint64_t FileSizeLimit()
{
    struct rlimit limit { };
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return limit.rlim_cur;
    return Unlimited;
}

// ---- What a rename would keep

// The extended attributes of a file (its ACL among them): names and values.
// False where they cannot all be read.
bool ReadAttributes(int fd, std::vector<std::pair<std::string, std::string>>& attributes)
{
    attributes.clear();
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP;
    std::string names(static_cast<std::size_t>(size), '\0');
    size = ::flistxattr(fd, names.data(), names.size());
    if (size < 0)
        return false;
    names.resize(static_cast<std::size_t>(size));
    for (std::size_t pos = 0; pos < names.size();) {
        const std::string name = names.c_str() + pos;
        pos += name.size() + 1;
        ssize_t length = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (length < 0)
            return false;
        std::string value(static_cast<std::size_t>(length), '\0');
        length = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (length < 0)
            return false;
        value.resize(static_cast<std::size_t>(length));
        attributes.emplace_back(name, value);
    }
    return true;
}

// Gives the new file the earlier file's owner, group, mode and extended
// attributes, and no others (a default ACL of the directory is dropped).
// False where any of them cannot be set by this user.
bool CopyMetadata(int from, const struct stat& earlier, int to)
{
    struct stat now { };
    if (::fstat(to, &now) != 0)
        return false;
    if ((now.st_uid != earlier.st_uid || now.st_gid != earlier.st_gid)
        && ::fchown(to, earlier.st_uid, earlier.st_gid) != 0)
        return false;
    if (::fchmod(to, earlier.st_mode & 07777) != 0)
        return false;
    std::vector<std::pair<std::string, std::string>> wanted, inherited;
    if (!ReadAttributes(from, wanted) || !ReadAttributes(to, inherited))
        return false;
    for (const auto& attribute : inherited) {
        const std::string& name = attribute.first;
        const bool kept = std::any_of(
            wanted.begin(), wanted.end(), [&](const auto& w) { return w.first == name; });
        if (!kept && ::fremovexattr(to, name.c_str()) != 0)
            return false;
    }
    for (const auto& [name, value] : wanted)
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    return true;
}

// Whether the file is a mount point of its own (a bind-mounted file).
bool IsMountRoot(int fd, const struct stat& file, int directory)
{
#ifdef STATX_ATTR_MOUNT_ROOT
    struct statx sx { };
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &sx) == 0
        && (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#endif
    struct stat dir { };
    return ::fstat(directory, &dir) != 0 || dir.st_dev != file.st_dev;
}

// Whether the directory takes a new file from this user, and lets it
// replace the file: write and search permission, and a sticky bit that
// leaves a file of another owner alone.
bool DirectoryTakesReplacement(int directory, const struct stat& file)
{
    struct stat dir { };
    if (::fstat(directory, &dir) != 0 || ::faccessat(directory, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    const uid_t me = ::geteuid();
    return !(dir.st_mode & S_ISVTX) || me == 0 || file.st_uid == me || dir.st_uid == me;
}

// Copies size bytes from the start of one file to the start of another.
// 0 or the error number.
int CopyContent(int from, int to, std::uint64_t size)
{
    std::vector<char> chunk(std::min<std::uint64_t>(size, CopyChunk));
    for (std::uint64_t offset = 0; offset < size;) {
        const auto want
            = static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, CopyChunk));
        const ssize_t n = ::pread(from, chunk.data(), want, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        for (ssize_t done = 0; done < n;) {
            const ssize_t m = ::pwrite(to, chunk.data() + done, static_cast<std::size_t>(n - done),
                static_cast<off_t>(offset) + done);
            if (m < 0 && errno != EINTR)
                return errno;
            done += std::max<ssize_t>(m, 0);
        }
        offset += static_cast<std::uint64_t>(n);
    }
    return 0;
}

// Replaces a file's content with size bytes of another's: write, truncate,
// sync.  0 or the error number.
int Overwrite(int target, int source, std::uint64_t size)
{
    if (const int error = CopyContent(source, target, size))
        return error;
    if (::ftruncate(target, static_cast<off_t>(size)) != 0 || ::fsync(target) != 0)
        return errno;
    return 0;
}

// Holds back the ending signals for its lifetime, and raises the last one
// that came meanwhile once it ends.
class TSignalsHeld {
public:
    TSignalsHeld()
    {
        Overwriting.fetch_add(1);
    }
    ~TSignalsHeld()
    {
        if (Overwriting.fetch_sub(1) == 1)
            if (const int sig = DeferredSignal.exchange(0))
                ::raise(sig);
    }
    TSignalsHeld(const TSignalsHeld&) = delete;
    TSignalsHeld& operator=(const TSignalsHeld&) = delete;
};

std::string TemporaryDirectory()
{
    const char* dir = std::getenv("TMPDIR");
    return dir && dir[0] == '/' ? dir : "/tmp";
}

} // namespace

std::string SysErrorMessage(int errorCode)
{
    static const locale_t english = ::newlocale(LC_ALL_MASK, "C", locale_t {});
    return english ? ::strerror_l(errorCode, english) : std::strerror(errorCode);
}

TTextFile::TTextFile(std::string fileName)
    : FileName(std::move(fileName))
    , DisplayPath(AbsolutePath(FileName))
{
}

TTextFile::TTextFile(TStandardOutput)
    : DisplayPath("standard output")
{
}

TTextFile::~TTextFile()
{
    Discard();
}

void TTextFile::Discard() noexcept
{
    if (FdNamed) {
        SetPending(-1, {});
        ::unlinkat(Directory, NewName.c_str(), 0);
        FdNamed = false;
    }
    CloseFd(Fd);
    CloseFd(Target);
    CloseFd(Directory);
    CloseFd(StagingDirectory);
    NewName.clear();
    Way = TWay::Closed;
}

void TTextFile::Fail(const char* operation, int errorCode)
{
    Fail(operation, SysErrorMessage(errorCode));
}

bool TTextFile::IsOpen() const
{
    return Fd >= 0;
}

void TTextFile::FailNotOpen(const char* operation)
{
    Fail(operation, EBADF);
}

void TTextFile::Rewrite()
{
    Discard();
    PrepareSignals(FileName.empty());
    // The name opened as any program would open it: the kernel follows the
    // links.  Non-blocking, so that a FIFO without a reader fails at once.
    const int fd = FileName.empty()
        ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
        : ::open(FileName.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (FileName.empty()) {
        if (fd < 0)
            Fail("writing", errno);
        Fd = fd;
        Way = TWay::Direct;
        RoomLeft = { Unlimited, Unlimited };
    } else if (fd >= 0) {
        OpenExisting(fd);
    } else {
        const int error = errno;
        struct stat st { };
        const bool named = ::lstat(FileName.c_str(), &st) == 0;
        if (error == ENOENT && !named) {
            OpenNew();
        } else if (error == ENOENT && S_ISLNK(st.st_mode)) {
            // A link to nothing yet: its target is made when the content is
            // complete, through the link, so that the kernel's rules apply.
            Way = TWay::InPlace;
            OpenStagingInPlace();
        } else if (error == ENXIO && ::stat(FileName.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            Fail("creating", "Is a socket, not a file");
        } else {
            Fail("creating", error);
        }
    }
    if (!Buffer)
        Buffer = std::make_unique<char[]>(BufferSize);
    Used = 0;
    Written = WrittenBack = 0;
}

void TTextFile::OpenNew()
{
    Directory = OpenDirectory(DirectoryOf(FileName));
    TargetName = BaseNameOf(FileName);
    if (Directory < 0 || TargetName.empty())
        Fail("creating", Directory < 0 ? errno : EISDIR);
    Fd = OpenNewFile(Directory, 0666, &NewName);
    if (Fd < 0)
        Fail("creating", errno);
    FdNamed = !NewName.empty();
    if (FdNamed)
        SetPending(Directory, NewName);
    Way = TWay::Rename;
    RoomLeft = { FreeSpaceOf(Directory), FileSizeLimit() };
}

// The rules, decided before anything is written (as Vim's backupcopy=auto
// and Emacs' backup-by-copying-when-linked/-when-mismatch decide them):
//   - not a regular file (FIFO, device): written directly;
//   - by rename only where the new file keeps everything the earlier one
//     has: one link, not a mount point, a directory that takes a new file
//     from this user and lets it replace this one (write permission; sticky
//     bit), the same owner and group, mode, ACL and extended attributes,
//     and the file found again under its name in that directory;
//   - in place otherwise.
void TTextFile::OpenExisting(int fd)
{
    Target = fd;
    struct stat earlier { };
    if (::fstat(Target, &earlier) != 0)
        Fail("creating", errno);
    if (!S_ISREG(earlier.st_mode)) {
        Fd = Target;
        Target = -1;
        Way = TWay::Direct;
        RoomLeft = { Unlimited, Unlimited };
        return;
    }
    const std::string path = RealPathOf(Target, FileName);
    struct stat found { };
    if (!path.empty()) {
        Directory = OpenDirectory(DirectoryOf(path));
        TargetName = BaseNameOf(path);
    }
    const bool renameKeepsAll = Directory >= 0
        && ::fstatat(Directory, TargetName.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0
        && SameFile(found, earlier) && earlier.st_nlink == 1
        && !IsMountRoot(Target, earlier, Directory)
        && DirectoryTakesReplacement(Directory, earlier);
    if (renameKeepsAll) {
        Fd = OpenNewFile(Directory, 0600, &NewName);
        FdNamed = Fd >= 0 && !NewName.empty();
        if (FdNamed)
            SetPending(Directory, NewName);
        if (Fd >= 0 && CopyMetadata(Target, earlier, Fd)) {
            CloseFd(Target);
            Way = TWay::Rename;
            RoomLeft = { FreeSpaceOf(Directory), FileSizeLimit() };
            return;
        }
        // Something would be lost: the new file goes.
        if (FdNamed) {
            SetPending(-1, {});
            ::unlinkat(Directory, NewName.c_str(), 0);
        }
        FdNamed = false;
        NewName.clear();
        CloseFd(Fd);
    }
    Way = TWay::InPlace;
    OpenStagingInPlace();
}

// The new content of a file written in place goes first to an unnamed file
// on the file's own file system where its directory takes one, else in the
// temporary directory.
void TTextFile::OpenStagingInPlace()
{
    if (Directory >= 0 && ::faccessat(Directory, ".", W_OK | X_OK, AT_EACCESS) == 0) {
        Fd = OpenNewFile(Directory, 0600, nullptr);
        if (Fd >= 0)
            StagingDirectory = ::dup(Directory);
    }
    if (Fd < 0) {
        StagingDirectory = OpenDirectory(TemporaryDirectory());
        Fd = StagingDirectory < 0 ? -1 : OpenNewFile(StagingDirectory, 0600, nullptr);
    }
    if (Fd < 0) {
        // No temporary directory this user may reach: a file in memory.
        CloseFd(StagingDirectory);
        Fd = OpenMemoryFile();
        StagingDirectory = Fd >= 0 ? ::dup(Fd) : -1;
    }
    if (Fd < 0 || StagingDirectory < 0)
        Fail("creating a temporary file for", errno);
    // Room: the new content and, at Close, a copy of the earlier one in the
    // staging area; the file's own file system takes what it grows by.
    struct stat earlier { };
    const std::uint64_t old = Target >= 0 && ::fstat(Target, &earlier) == 0
        ? static_cast<std::uint64_t>(earlier.st_size)
        : 0;
    const std::uint64_t staging = FreeSpaceOf(StagingDirectory);
    struct stat a {
    }, b {};
    const bool oneFileSystem = Target >= 0 && ::fstat(StagingDirectory, &a) == 0
        && ::fstat(Target, &b) == 0 && a.st_dev == b.st_dev;
    std::uint64_t free = 0;
    if (oneFileSystem)
        free = staging >= 2 * old ? staging / 2 : staging > old ? staging - old : 0;
    else {
        free = staging > old ? staging - old : 0;
        if (Target >= 0) {
            const std::uint64_t target = FreeSpaceOf(Target);
            free = std::min(free, target > Unlimited - old ? Unlimited : target + old);
        }
    }
    RoomLeft = { free, FileSizeLimit() };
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

void TTextFile::StartWriteback()
{
    // A long table reaches the disk while it is written, so that the fsync
    // at its end has little left to wait for; a failure here shows there.
    if (Way != TWay::Rename || Written - WrittenBack < WritebackBytes)
        return;
    ::sync_file_range(Fd, WrittenBack, Written - WrittenBack, SYNC_FILE_RANGE_WRITE);
    WrittenBack = Written;
}

void TTextFile::Close()
{
    if (Fd < 0)
        Fail("closing", EBADF);
    Flush();
    switch (Way) {
    case TWay::Rename:
        CommitByRename();
        break;
    case TWay::InPlace:
        CommitInPlace();
        break;
    default: {
        // A deferred write error (NFS, quotas) may only show at close; the
        // descriptor is released whatever happens.
        const int fd = Fd;
        Fd = -1;
        if (::close(fd) != 0 && errno != EINTR)
            Fail("closing", errno);
        break;
    }
    }
    Discard();
}

void TTextFile::CommitByRename()
{
    if (::fsync(Fd) != 0)
        Fail("syncing", errno);
    // An unnamed file gets a name just before the rename; from then until the
    // rename, exit and the signals remove it.
    if (!FdNamed) {
        for (int attempt = 0;; ++attempt) {
            NewName = RandomName();
            if (LinkUnnamed(Fd, Directory, NewName.c_str()) == 0)
                break;
            if (errno != EEXIST || attempt == 100) {
                NewName.clear();
                Fail("replacing", errno);
            }
        }
        FdNamed = true;
        SetPending(Directory, NewName);
    }
    const int fd = Fd;
    Fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        Fail("closing", errno);
    if (::renameat(Directory, NewName.c_str(), Directory, TargetName.c_str()) != 0)
        Fail("replacing", errno);
    SetPending(-1, {});
    FdNamed = false;
    NewName.clear();
    // The rename reaches the disk with its directory; where that cannot be
    // synced the new content is in place all the same.
    ::fsync(Directory);
}

void TTextFile::CommitInPlace()
{
    const auto size = static_cast<std::uint64_t>(Written);
    bool made = false;
    if (Target < 0) {
        // A link's target, made now that the new content is complete; one
        // that another program made meanwhile is overwritten as any other.
        Target = ::open(FileName.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (Target < 0 && errno == ENOENT) {
            Target = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
            made = Target >= 0;
        }
        if (Target < 0)
            Fail("creating", errno);
    }
    // The earlier content is kept aside until the new one is synced.
    struct stat earlier { };
    if (::fstat(Target, &earlier) != 0)
        Fail("writing", errno);
    const auto oldSize = static_cast<std::uint64_t>(earlier.st_size);
    int copy = -1;
    bool restorable = made || oldSize == 0;
    if (!restorable) {
        int reader = ::open(ProcPath(Target).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        struct stat r { };
        if (reader >= 0 && (::fstat(reader, &r) != 0 || !SameFile(r, earlier)))
            CloseFd(reader);
        if (reader >= 0) {
            copy = ::fstat(StagingDirectory, &r) == 0 && S_ISDIR(r.st_mode)
                ? OpenNewFile(StagingDirectory, 0600, nullptr)
                : OpenMemoryFile();
            if (copy < 0)
                Fail("keeping a copy of", errno);
            if (const int error = CopyContent(reader, copy, oldSize)) {
                CloseFd(reader);
                CloseFd(copy);
                Fail("keeping a copy of", error);
            }
            CloseFd(reader);
            restorable = true;
        }
        // A file its user may write but not read cannot be kept aside: it is
        // overwritten all the same, as a plain write would.
    }
    const TSignalsHeld held;
    const int error = Overwrite(Target, Fd, size);
    if (error == 0) {
        CloseFd(copy);
        return;
    }
    std::string reason = SysErrorMessage(error);
    if (made) {
        // Leave no half-made file behind the link.
        const std::string path = RealPathOf(Target, FileName);
        struct stat now { };
        if (!path.empty() && ::stat(path.c_str(), &now) == 0 && SameFile(now, earlier))
            ::unlink(path.c_str());
    } else if (!restorable) {
        reason += "; the earlier table could not be read to be kept, and the file is incomplete";
    } else if (const int again
        = copy >= 0 ? Overwrite(Target, copy, oldSize) : Overwrite(Target, Fd, 0)) {
        reason += "; putting the earlier table back failed too (" + SysErrorMessage(again)
            + "), and the file is incomplete";
    }
    CloseFd(copy);
    Fail("writing", reason);
}
