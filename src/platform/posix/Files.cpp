// The system's means that the text file's POSIX half is built from.
#include "Files.h"

#include "SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string_view>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Posix {

// ---- Paths and descriptors

std::string DirectoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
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

int OpenUnnamedFile(int directory, mode_t mode)
{
    return ::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

bool MakesNoUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

int CreateNamedFile(int directory, const std::string& name, mode_t mode, int& fd)
{
    fd = ::openat(
        directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    return fd >= 0 ? 0 : errno;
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

// A number in kB after a label in a file of lines such as /proc/meminfo's;
// Unlimited where there is none.
std::uint64_t KilobytesAfter(const char* file, const std::string& label)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(label, 0) == 0)
            return std::strtoull(line.c_str() + label.size(), nullptr, 10) * 1024;
    return Unlimited;
}

// The cgroup's memory left to this process (cgroup v2), Unlimited where it
// sets no limit or none is found.
std::uint64_t CgroupMemoryLeft()
{
    std::ifstream cgroup("/proc/self/cgroup");
    std::string line;
    if (!std::getline(cgroup, line) || line.rfind("0::", 0) != 0)
        return Unlimited;
    const std::string dir = "/sys/fs/cgroup" + line.substr(3);
    std::ifstream maxFile(dir + "/memory.max"), currentFile(dir + "/memory.current");
    std::uint64_t max = 0, current = 0;
    if (!(maxFile >> max) || !(currentFile >> current))
        return Unlimited; // "max", or no such files
    return max > current ? max - current : 0;
}

std::uint64_t MemoryAvailable()
{
    std::uint64_t available = KilobytesAfter("/proc/meminfo", "MemAvailable:");
    struct sysinfo info { };
    if (available == Unlimited)
        available = ::sysinfo(&info) == 0 ? std::uint64_t { info.freeram } * info.mem_unit : 0;
    return std::min(available, CgroupMemoryLeft());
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
bool CopyFileMetadata(int from, const struct stat& earlier, int to)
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

std::string TemporaryDirectory()
{
    const char* dir = std::getenv("TMPDIR");
    return dir && dir[0] == '/' ? dir : "/tmp";
}

int ErrorOr(bool ok)
{
    return ok ? 0 : errno;
}

// The path a deleted working directory had, as the kernel keeps it (without
// its " (deleted)"); "." where it cannot be told.
std::string DeletedDirectoryPath()
{
    constexpr std::string_view deleted = " (deleted)";
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/cwd", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size() || path.front() != '/')
        return ".";
    path.resize(static_cast<std::size_t>(n));
    if (path.size() > deleted.size() && path.ends_with(deleted))
        path.resize(path.size() - deleted.size());
    return path;
}

} // namespace Posix
