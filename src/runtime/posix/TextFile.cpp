// The text file's POSIX half (Linux): descriptors and the system's calls
// behind TNativeFile.  The rules are in TextFile.cpp.
#include "TextFileNative.h"

#include "Files.h"
#include "PendingName.h"
#include "Process.h"
#include "SysUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <new>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// How long a write to a full FIFO waits before it looks at the stop.
constexpr int PollMilliseconds = 50;

using namespace Posix;

// Whether discarded new content is freed by a process of its own.
std::atomic<bool> DiscardsApart { false };

// Smaller files are freed at once: apart, only those that the file system
// may take a noticeable time over.
constexpr std::uint64_t FreedApartFrom = 64 << 20;

// The name that a process freeing a stopped run's file holds while it does
// (an abstract socket's, gone with the process however it ends, and seen by
// every process in /proc/net/unix), by the device of the file system it
// frees room on: a run of another process that is short of room there
// waits for it (RoomComingFree).
std::string FreeingName(dev_t device)
{
    return "lumak3-freeing/" + std::to_string(device) + "/";
}

// Closes a descriptor of discarded new content.  Apart, a child process of
// its own holds the file, closes every other descriptor (so that no pipe
// or terminal waits for it), holds the freeing name, and frees the file as
// it ends; this process's close is then quick.  Without a process to
// spare, the file is freed here.
void CloseDiscarded(int& fd) noexcept
{
    struct stat st { };
    if (fd >= 0 && DiscardsApart && ::fstat(fd, &st) == 0
        && static_cast<std::uint64_t>(st.st_blocks) * 512 >= FreedApartFrom) {
        // Made before the fork: the child of a process with threads calls
        // nothing that allocates.
        static std::atomic<unsigned> made { 0 };
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        socklen_t length = 0;
        try {
            const std::string name = FreeingName(st.st_dev) + std::to_string(::getpid()) + "-"
                + std::to_string(made++);
            std::memcpy(address.sun_path + 1, name.data(),
                std::min(name.size(), sizeof address.sun_path - 1));
            length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1
                + std::min(name.size(), sizeof address.sun_path - 1));
        } catch (const std::bad_alloc&) {
            // Freed unseen by another run.
        }
        if (const pid_t pid = ::fork(); pid == 0) {
            ::setsid();
            const auto at = static_cast<unsigned>(fd);
            if ((at > 0 && ::close_range(0, at - 1, 0) != 0) || ::close_range(at + 1, ~0U, 0) != 0)
                for (int other = 0; other < 1024; ++other)
                    if (other != fd)
                        ::close(other);
            if (length > 0)
                if (const int named = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0); named >= 0)
                    (void)::bind(named, reinterpret_cast<const sockaddr*>(&address), length);
            ::close(fd);
            ::_exit(0);
        }
    }
    CloseFd(fd);
}

// Whether a process holds the freeing name of the device.
bool FreeingOn(dev_t device)
{
    const int fd = ::open("/proc/net/unix", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string table;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        table.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    std::string shown = "@"; // as the table shows an abstract name
    shown += FreeingName(device);
    return table.find(shown) != std::string::npos;
}

// A new file in a directory, for reading and writing: unnamed where the file
// system can make one, else under a short hidden name, which is returned in
// *name, or removed at once when name is null.  -1 on failure, with errno
// set.
int OpenNewFile(int directory, mode_t mode, std::string* name)
{
    if (!name || UnnamedFilesCanBeLinked()) {
        const int fd = OpenUnnamedFile(directory, mode);
        // Only a file system without unnamed files goes on to a name.
        if (fd >= 0 || !MakesNoUnnamedFiles(errno))
            return fd;
    }
    int fd = -1;
    const int error = TryRandomNames(
        [&](const std::string& candidate) {
            // Named for a moment at most: no ending in between.
            const THeldEndings held;
            const int made = CreateNamedFile(directory, candidate, mode, fd);
            if (made == 0) {
                if (name)
                    *name = candidate;
                else
                    ::unlinkat(directory, candidate.c_str(), 0);
            }
            return made;
        },
        EEXIST);
    errno = error;
    return error == 0 ? fd : -1;
}

struct TPosixFile final : TNativeFile {
    ~TPosixFile() override
    {
        Discard();
    }

    int OpenStandardOutput() override
    {
        Fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        return ErrorOr(Fd >= 0);
    }

    int OpenTarget(const std::string& fileName, TTargetFacts& facts) override
    {
        FileName = fileName;
        // Non-blocking, so that a FIFO without a reader fails at once.
        const int fd = ::open(FileName.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return NothingToOpen(facts);
        Target = fd;
        if (::fstat(Target, &Earlier) != 0)
            return errno;
        if (!S_ISREG(Earlier.st_mode)) {
            facts.Kind = TTargetKind::Other;
            return 0;
        }
        const std::string path = RealPathOf(Target, FileName);
        if (!path.empty()) {
            Directory = OpenDirectory(DirectoryOf(path));
            TargetName = BaseNameOf(path);
        }
        struct stat found { };
        facts.Kind = TTargetKind::RegularFile;
        facts.Links = static_cast<std::uint32_t>(Earlier.st_nlink);
        facts.FoundInItsDirectory = Directory >= 0
            && ::fstatat(Directory, TargetName.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0
            && SameFile(found, Earlier);
        facts.MountPoint = Directory >= 0 && IsMountRoot(Target, Earlier, Directory);
        facts.DirectoryTakesReplacement
            = Directory >= 0 && DirectoryTakesReplacement(Directory, Earlier);
        return 0;
    }

    // Why the name could not be opened: 0 and the kind, or the error.
    int NothingToOpen(TTargetFacts& facts)
    {
        const int error = errno;
        struct stat st { };
        const bool named = ::lstat(FileName.c_str(), &st) == 0;
        if (error == ENOENT && !named) {
            Directory = OpenDirectory(DirectoryOf(FileName));
            TargetName = BaseNameOf(FileName);
            if (Directory < 0 || TargetName.empty())
                return Directory < 0 ? errno : EISDIR;
            // A deleted directory takes no new file: a plain write's reason
            // (an unnamed file there gives another).
            if (::fstat(Directory, &st) == 0 && st.st_nlink == 0)
                return ENOENT;
            facts.Kind = TTargetKind::Missing;
            return 0;
        }
        if (error == ENOENT && S_ISLNK(st.st_mode)) {
            facts.Kind = TTargetKind::DanglingLink;
            return 0;
        }
        if (error == ENXIO && ::stat(FileName.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            facts.Kind = TTargetKind::Socket;
            return 0;
        }
        return error;
    }

    int OpenNewBeside() override
    {
        // A signal that would end the process waits until a named file's
        // name is noted, for the ending to remove.
        const THeldEndings held;
        // A first file takes the mode the umask leaves; a new one for an
        // earlier file gets that file's at once.
        Fd = OpenNewFile(Directory, Target >= 0 ? 0600 : 0666, &NewName);
        if (Fd < 0)
            return errno;
        if (!NewName.empty())
            Pending.Set(Directory, NewName);
        return 0;
    }

    bool CopyMetadata() override
    {
        return CopyFileMetadata(Target, Earlier, Fd);
    }

    void DropNew() noexcept override
    {
        if (!NewName.empty()) {
            const THeldEndings held;
            Pending.Clear();
            ::unlinkat(Directory, NewName.c_str(), 0);
            NewName.clear();
        }
        CloseDiscarded(Fd);
    }

    void Chosen(TSaveWay way) override
    {
        if (way == TSaveWay::Rename)
            CloseFd(Target);
        if (way == TSaveWay::Direct) {
            Fd = Target;
            Target = -1;
        }
    }

    // The directory of a staging place on disk, or -1.
    int DirectoryOfPlace(TStagingPlace place) const
    {
        if (place == TStagingPlace::Beside)
            return Directory >= 0 ? ::dup(Directory) : -1;
        return OpenDirectory(TemporaryDirectory());
    }

    bool StagingFacts(TStagingPlace place, TStagingFacts& facts) override
    {
        struct stat staging { };
        if (place == TStagingPlace::Memory) {
            facts.StagingFree = MemoryAvailable();
        } else {
            int dir = DirectoryOfPlace(place);
            const bool usable = dir >= 0 && ::faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) == 0
                && ::fstat(dir, &staging) == 0;
            facts.StagingFree = usable ? FreeSpaceOf(dir) : 0;
            facts.OneFileSystem = usable && Target >= 0 && staging.st_dev == Earlier.st_dev;
            CloseFd(dir);
            if (!usable)
                return false;
        }
        facts.EarlierSize = Target >= 0 ? static_cast<std::uint64_t>(Earlier.st_size) : 0;
        facts.TargetFree = Target >= 0 ? FreeSpaceOf(Target) : Unlimited;
        return true;
    }

    // A new file at a staging place: unnamed, in memory or in a directory.
    int OpenAt(TStagingPlace place)
    {
        if (place == TStagingPlace::Memory)
            return OpenMemoryFile();
        int dir = DirectoryOfPlace(place);
        const int fd = dir < 0 ? -1 : OpenNewFile(dir, 0600, nullptr);
        const int error = errno;
        CloseFd(dir);
        errno = error;
        return fd;
    }

    int OpenStaging(TStagingPlace place) override
    {
        Fd = OpenAt(place);
        return ErrorOr(Fd >= 0);
    }

    std::string PlaceName(TStagingPlace place) const override
    {
        switch (place) {
        case TStagingPlace::Memory:
            return "memory";
        case TStagingPlace::TemporaryDirectory:
            return TemporaryDirectory();
        case TStagingPlace::Beside:
            break;
        }
        return DirectoryOf(AbsolutePathOf(FileName));
    }

    std::uint64_t FreeSpaceBeside() override
    {
        return FreeSpaceOf(Directory);
    }

    bool RoomComingFreeBeside() override
    {
        struct stat st { };
        return Directory >= 0 && ::fstat(Directory, &st) == 0 && FreeingOn(st.st_dev);
    }

    std::uint64_t SizeLimit() override
    {
        return FileSizeLimit();
    }

    int Write(const char* data, std::size_t size, std::size_t& done) override
    {
        const ssize_t n = ::write(Fd, data, size);
        done = n > 0 ? static_cast<std::size_t>(n) : 0;
        if (n >= 0 || errno == EINTR)
            return 0;
        if (errno != EAGAIN)
            return errno;
        pollfd p { Fd, POLLOUT, 0 };
        ::poll(&p, 1, PollMilliseconds);
        return WouldBlock;
    }

    void StartWriteback(std::uint64_t from, std::uint64_t to) override
    {
        // A failure here shows at the sync.
        ::sync_file_range(
            Fd, static_cast<off_t>(from), static_cast<off_t>(to - from), SYNC_FILE_RANGE_WRITE);
    }

    int Sync(TFileRole file) override
    {
        return ErrorOr(::fsync(FdOf(file)) == 0);
    }

    int NameNew() override
    {
        // An unnamed file gets a name just before the rename.
        if (!NewName.empty())
            return 0;
        const THeldEndings held; // until the name is noted
        return TryRandomNames(
            [&](const std::string& name) {
                if (LinkUnnamed(Fd, Directory, name.c_str()) != 0)
                    return errno;
                NewName = name;
                Pending.Set(Directory, NewName);
                return 0;
            },
            EEXIST);
    }

    int CloseNew() override
    {
        // The descriptor is released whatever happens.
        const int fd = Fd;
        Fd = -1;
        return ErrorOr(::close(fd) == 0 || errno == EINTR);
    }

    int Replace() override
    {
        if (::renameat(Directory, NewName.c_str(), Directory, TargetName.c_str()) != 0)
            return errno;
        Pending.Clear();
        NewName.clear();
        // The rename reaches the disk with its directory; where that cannot
        // be synced the new content is in place all the same.
        ::fsync(Directory);
        return 0;
    }

    int PrepareTarget(bool& made) override
    {
        made = false;
        if (Target >= 0)
            return 0;
        // A link's target, made now that the new content is complete; one
        // that another program made meanwhile is overwritten as any other.
        Target = ::open(FileName.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (Target < 0 && errno == ENOENT) {
            Target = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
            made = Target >= 0;
        }
        return ErrorOr(Target >= 0);
    }

    int LockTarget() override
    {
        // An open file description's lock over the whole file: it conflicts
        // with fcntl and lockf locks of other programs (and of other runs,
        // in this process too), and, on the inode, whatever name the file
        // was opened by.  flock(2) locks are another kind, not seen here.
        struct flock lock { };
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(Target, F_OFD_SETLK, &lock) == 0)
            return 0;
        return errno == EAGAIN || errno == EACCES || errno == EINTR ? WouldBlock : errno;
    }

    int TargetSize(std::uint64_t& size) override
    {
        if (::fstat(Target, &Earlier) != 0)
            return errno;
        size = static_cast<std::uint64_t>(Earlier.st_size);
        return 0;
    }

    int MakeTargetReadable() override
    {
        // The file is open for writing only: opened again for reading and
        // writing, where this user may read it, in the place of the first
        // descriptor, so that the run holds no more descriptors than it
        // must.  Without /proc, by its name.
        int fd = ::open(ProcPath(Target).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT)
            fd = ::open(RealPathOf(Target, FileName).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return errno == EACCES || errno == EPERM || errno == ENOENT ? NotReadable : errno;
        struct stat again { };
        const bool same = ::fstat(fd, &again) == 0 && SameFile(again, Earlier);
        const bool moved = same && ::dup3(fd, Target, O_CLOEXEC) == Target;
        const int error = errno;
        CloseFd(fd);
        if (!same)
            return NotReadable;
        return moved ? 0 : error;
    }

    int OpenCopy(TStagingPlace place) override
    {
        CloseFd(Copy);
        Copy = OpenAt(place);
        return ErrorOr(Copy >= 0);
    }

    int ReadAt(TFileRole file, std::uint64_t offset, char* data, std::size_t size,
        std::size_t& got) override
    {
        const int fd = FdOf(file);
        for (;;) {
            const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
            if (n >= 0) {
                got = static_cast<std::size_t>(n);
                return 0;
            }
            if (errno != EINTR)
                return errno;
        }
    }

    int WriteAt(TFileRole file, std::uint64_t offset, const char* data, std::size_t size,
        std::size_t& done) override
    {
        for (done = 0; done < size;) {
            const ssize_t n
                = ::pwrite(FdOf(file), data + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno != EINTR)
                return errno;
            done += static_cast<std::size_t>(std::max<ssize_t>(n, 0));
        }
        return 0;
    }

    int Truncate(TFileRole file, std::uint64_t size) override
    {
        return ErrorOr(::ftruncate(FdOf(file), static_cast<off_t>(size)) == 0);
    }

    int ShortFileError() const override
    {
        return EIO;
    }

    void RemoveMadeTarget() noexcept override
    {
        const std::string path = RealPathOf(Target, FileName);
        struct stat now {
        }, made {};
        if (!path.empty() && ::fstat(Target, &made) == 0 && ::stat(path.c_str(), &now) == 0
            && SameFile(now, made))
            ::unlink(path.c_str());
    }

    int NotOpenError() const override
    {
        return EBADF;
    }

    void Discard() noexcept override
    {
        DropNew();
        CloseDiscarded(Copy);
        for (int* fd : { &Target, &Directory })
            CloseFd(*fd);
    }

    int FdOf(TFileRole file) const
    {
        return file == TFileRole::New ? Fd : file == TFileRole::Target ? Target : Copy;
    }

    std::string FileName;
    int Fd = -1; // where the text goes: the new file, the staging file, or the FIFO or device
    int Directory = -1; // the file's directory
    std::string TargetName; // the file's name in Directory
    std::string NewName; // the new file's name in Directory, while it has one
    TPendingName Pending; // NewName, for exit and the ending signals to remove
    int Target = -1; // the file, while it is needed
    struct stat Earlier { }; // the file, as it was found
    int Copy = -1; // in place: the earlier content, kept at Commit
};

} // namespace

std::unique_ptr<TNativeFile> NewNativeFile()
{
    return std::make_unique<TPosixFile>();
}

void NativeFreeDiscardsApart()
{
    DiscardsApart = true;
}

std::string AbsolutePathOf(const std::string& name)
{
    if (!name.empty() && name.front() == '/')
        return name;
    std::vector<char> cwd(4096);
    while (!::getcwd(cwd.data(), cwd.size())) {
        if (errno == ENOENT)
            return DeletedDirectoryPath() + "/" + name;
        if (errno != ERANGE)
            return name;
        cwd.resize(cwd.size() * 2);
    }
    const std::string dir = cwd.data();
    return (dir == "/" ? "" : dir) + "/" + name;
}

std::string BaseNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SysErrorMessage(int errorCode)
{
    static const locale_t english = ::newlocale(LC_ALL_MASK, "C", locale_t {});
    return english ? ::strerror_l(errorCode, english) : std::strerror(errorCode);
}
