// The text file's POSIX half (Linux): descriptors and the system's calls
// behind TTextFile::TNative.  The rules are in TextFile.cpp.
#include "platform/TextFileNative.h"

#include "platform/posix/Files.h"
#include "platform/posix/PendingName.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// How long a write to a full FIFO waits before it looks at the abort flag.
constexpr int PollMilliseconds = 50;

// How much a new file takes before it is asked to go on to the disk.
constexpr std::uint64_t WritebackBytes = 4 << 20;

using namespace Posix;

struct TPosixFile final : TTextFile::TNative {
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
        // A first file takes the mode the umask leaves; a new one for an
        // earlier file gets that file's at once.
        Fd = OpenNewFile(Directory, Target >= 0 ? 0600 : 0666, &NewName);
        if (Fd < 0)
            return errno;
        if (!NewName.empty())
            SetPendingName(Directory, NewName);
        return 0;
    }

    bool CopyMetadata() override
    {
        return CopyFileMetadata(Target, Earlier, Fd);
    }

    void DropNew() noexcept override
    {
        if (!NewName.empty()) {
            ClearPendingName();
            ::unlinkat(Directory, NewName.c_str(), 0);
            NewName.clear();
        }
        CloseFd(Fd);
    }

    void Chosen(TSaveWay way) override
    {
        Way = way;
        if (way == TSaveWay::Rename)
            CloseFd(Target);
        if (way == TSaveWay::Direct) {
            Fd = Target;
            Target = -1;
        }
    }

    bool StagingFacts(TStagingPlace place, TStagingFacts& facts) override
    {
        struct stat staging { };
        int dir = -1;
        switch (place) {
        case TStagingPlace::Memory:
            facts.StagingFree = MemoryRoom();
            break;
        case TStagingPlace::TemporaryDirectory:
            dir = OpenDirectory(TemporaryDirectory());
            break;
        case TStagingPlace::Beside:
            dir = Directory >= 0 ? ::dup(Directory) : -1;
            break;
        }
        if (place != TStagingPlace::Memory) {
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

    int OpenStaging(TStagingPlace place) override
    {
        if (place == TStagingPlace::Memory) {
            Fd = OpenMemoryFile();
            StagingDirectory = Fd >= 0 ? ::dup(Fd) : -1;
        } else {
            StagingDirectory = place == TStagingPlace::Beside ? ::dup(Directory)
                                                              : OpenDirectory(TemporaryDirectory());
            Fd = StagingDirectory < 0 ? -1 : OpenNewFile(StagingDirectory, 0600, nullptr);
        }
        if (Fd >= 0 && StagingDirectory >= 0)
            return 0;
        const int error = errno;
        CloseFd(Fd);
        CloseFd(StagingDirectory);
        return error;
    }

    std::uint64_t FreeSpaceBeside() override
    {
        return FreeSpaceOf(Directory);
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

    void StartWriteback(std::uint64_t written) override
    {
        // A long table reaches the disk while it is written, so that the
        // fsync at its end has little left to wait for; a failure here
        // shows there.
        if (Way != TSaveWay::Rename || written - WrittenBack < WritebackBytes)
            return;
        ::sync_file_range(Fd, static_cast<off_t>(WrittenBack),
            static_cast<off_t>(written - WrittenBack), SYNC_FILE_RANGE_WRITE);
        WrittenBack = written;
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
        for (int attempt = 0;; ++attempt) {
            const std::string name = RandomName();
            if (LinkUnnamed(Fd, Directory, name.c_str()) == 0) {
                NewName = name;
                SetPendingName(Directory, NewName);
                return 0;
            }
            if (errno != EEXIST || attempt == 100)
                return errno;
        }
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
        ClearPendingName();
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

    int OpenCopy(bool& readable) override
    {
        // The file is open for writing only: read through a second
        // descriptor, where this user may read it.
        Reader = ::open(ProcPath(Target).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        struct stat r { };
        if (Reader >= 0 && (::fstat(Reader, &r) != 0 || !SameFile(r, Earlier)))
            CloseFd(Reader);
        readable = Reader >= 0;
        if (!readable)
            return 0;
        Copy = ::fstat(StagingDirectory, &r) == 0 && S_ISDIR(r.st_mode)
            ? OpenNewFile(StagingDirectory, 0600, nullptr)
            : OpenMemoryFile();
        return ErrorOr(Copy >= 0);
    }

    int ReadAt(TFileRole file, std::uint64_t offset, char* data, std::size_t size,
        std::size_t& got) override
    {
        const int fd = file == TFileRole::Target ? Reader : FdOf(file);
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

    int WriteAt(TFileRole file, std::uint64_t offset, const char* data, std::size_t size) override
    {
        for (std::size_t done = 0; done < size;) {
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
        for (int* fd : { &Target, &Directory, &StagingDirectory, &Reader, &Copy })
            CloseFd(*fd);
        Way = TSaveWay::Direct;
        WrittenBack = 0;
    }

    int FdOf(TFileRole file) const
    {
        return file == TFileRole::New ? Fd : file == TFileRole::Target ? Target : Copy;
    }

    std::string FileName;
    TSaveWay Way = TSaveWay::Direct;
    int Fd = -1; // where the text goes: the new file, the staging file, or the FIFO or device
    int Directory = -1; // the file's directory
    std::string TargetName; // the file's name in Directory
    std::string NewName; // the new file's name in Directory, while it has one
    int Target = -1; // the file, while it is needed
    struct stat Earlier { }; // the file, as it was found
    int StagingDirectory
        = -1; // in place: where the new file and the copy are (or a file in memory)
    int Reader = -1; // in place: the file, for reading
    int Copy = -1; // in place: the earlier content, during Commit
    std::uint64_t WrittenBack = 0; // of the bytes written, those sent on to the disk
};

} // namespace

std::unique_ptr<TTextFile::TNative> NewNativeFile()
{
    return std::make_unique<TPosixFile>();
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

std::string SysErrorMessage(int errorCode)
{
    static const locale_t english = ::newlocale(LC_ALL_MASK, "C", locale_t {});
    return english ? ::strerror_l(errorCode, english) : std::strerror(errorCode);
}
