// The system's means that the text file's POSIX half is built from.
#include "Files.h"

#include "SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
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

// The number after a label in a file of lines such as /proc/meminfo's;
// Unlimited where there is none.
std::uint64_t NumberAfter(const char* file, const std::string& label)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(label, 0) == 0)
            return std::strtoull(line.c_str() + label.size(), nullptr, 10);
    return Unlimited;
}

// A number alone in a file, or Unlimited where it has none ("max").
std::uint64_t NumberIn(const std::string& file)
{
    std::ifstream in(file);
    std::uint64_t value = 0;
    return in >> value ? value : Unlimited;
}

// What a limit leaves over what is used, 0 where it is reached.
std::uint64_t Left(std::uint64_t limit, std::uint64_t used)
{
    return limit == Unlimited ? Unlimited : limit > used ? limit - used : 0;
}

// Where a cgroup hierarchy is mounted: its mount point, and the path of
// the hierarchy that the mount shows there (not "/" inside a container
// that sees a part of it).
struct TCgroupMount {
    std::string Root, Point;
};

// The mount of cgroup v2 (Memory false) or of v1's memory controller.
std::optional<TCgroupMount> CgroupMount(bool v1Memory)
{
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        // ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAGS...] - TYPE SOURCE SUPER-OPTIONS
        std::istringstream fields(line);
        std::string id, parent, device, root, point, word;
        fields >> id >> parent >> device >> root >> point;
        while (fields >> word && word != "-")
            ;
        std::string type, source, super;
        fields >> type >> source >> super;
        const bool memory = ("," + super).append(",").find(",memory,") != std::string::npos;
        if (v1Memory ? type == "cgroup" && memory : type == "cgroup2")
            return TCgroupMount { root, point };
    }
    return std::nullopt;
}

// The folder of a cgroup, by its path in the hierarchy, where it is mounted.
std::optional<std::string> CgroupFolder(const TCgroupMount& mount, const std::string& path)
{
    const std::string root = mount.Root == "/" ? "" : mount.Root;
    if (path.compare(0, root.size(), root) != 0)
        return std::nullopt;
    return mount.Point + path.substr(root.size());
}

// v1: the memory controller's limit, which takes its ancestors' in.
std::uint64_t V1MemoryLeft(const std::string& folder)
{
    return Left(NumberAfter((folder + "/memory.stat").c_str(), "hierarchical_memory_limit "),
        NumberIn(folder + "/memory.usage_in_bytes"));
}

// v2: the least that the cgroup and each of its ancestors leaves.
std::uint64_t V2MemoryLeft(const TCgroupMount& mount, std::string folder)
{
    std::uint64_t left = Unlimited;
    while (folder.size() > mount.Point.size()) {
        left = std::min(
            left, Left(NumberIn(folder + "/memory.max"), NumberIn(folder + "/memory.current")));
        folder.resize(folder.rfind('/'));
    }
    return left;
}

// The memory that the cgroups of this process leave it, Unlimited where
// none sets a limit or none is found: every line of /proc/self/cgroup, the
// v2 one ("0::PATH") and, in a hybrid or a v1 layout, the memory
// controller's ("N:...memory...:PATH"), wherever it stands.
std::uint64_t CgroupMemoryLeft()
{
    std::ifstream cgroup("/proc/self/cgroup");
    std::uint64_t left = Unlimited;
    for (std::string line; std::getline(cgroup, line);) {
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        // Each name between commas, so that "memory" is found as a whole.
        std::string controllers = ",";
        controllers.append(line, first + 1, second - first - 1).append(",");
        const std::string path = line.substr(second + 1);
        const bool v2 = line.compare(0, first, "0") == 0 && controllers == ",,";
        const bool v1Memory = controllers.find(",memory,") != std::string::npos;
        if (!v2 && !v1Memory)
            continue;
        const std::optional<TCgroupMount> mount = CgroupMount(v1Memory);
        const std::optional<std::string> folder = mount ? CgroupFolder(*mount, path) : std::nullopt;
        if (folder)
            left = std::min(left, v1Memory ? V1MemoryLeft(*folder) : V2MemoryLeft(*mount, *folder));
    }
    return left;
}

std::uint64_t MemoryAvailable()
{
    std::uint64_t available = NumberAfter("/proc/meminfo", "MemAvailable:");
    struct sysinfo info { };
    if (available != Unlimited)
        available *= 1024; // given in kB
    else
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
