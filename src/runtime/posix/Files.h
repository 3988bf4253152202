// The system's means that the text file's POSIX half is built from: paths
// and descriptors, new and unnamed files, the room a file system or memory
// leaves, and what a rename would keep of a file.
#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace Posix {

std::string DirectoryOf(const std::string& path);

std::string ProcPath(int fd);

void CloseFd(int& fd) noexcept;

// A directory opened for the *at calls, readable where it may be read (so
// that it can be synced), else as a path alone.
int OpenDirectory(const std::string& path);

bool SameFile(const struct stat& a, const struct stat& b);

// The path of the file an open descriptor stands for, as the kernel found
// it; empty where it cannot be told.
std::string RealPathOf(int fd, const std::string& name);

// Whether an unnamed file can be given a name later: through /proc, or by
// descriptor, which needs a capability that only root is likely to have.
bool UnnamedFilesCanBeLinked();

// An unnamed new file in a directory, for reading and writing (O_TMPFILE).
// -1 on failure, with errno set.
int OpenUnnamedFile(int directory, mode_t mode);

// Whether OpenUnnamedFile's error means that the file system makes no
// unnamed files (rather than that it cannot make this one).
bool MakesNoUnnamedFiles(int error);

// A new file of the name in a directory, for reading and writing; EEXIST
// where the name is taken.  The descriptor in fd, or the error.
int CreateNamedFile(int directory, const std::string& name, mode_t mode, int& fd);

// An unnamed file in memory, for a user who may reach no directory to put
// one in.
int OpenMemoryFile();

// Gives an unnamed file a name in a directory.
int LinkUnnamed(int fd, int directory, const char* name);

std::uint64_t FreeSpaceOf(int fd);

// The memory that the system, and the cgroup, have available.
std::uint64_t MemoryAvailable();

std::uint64_t FileSizeLimit();

// Gives the new file the earlier file's owner, group, mode and extended
// attributes, and no others (a default ACL of the directory is dropped).
// False where any of them cannot be set by this user.
bool CopyFileMetadata(int from, const struct stat& earlier, int to);

// Whether the file is a mount point of its own (a bind-mounted file).
bool IsMountRoot(int fd, const struct stat& file, int directory);

// Whether the directory takes a new file from this user, and lets it
// replace the file: write and search permission, and a sticky bit that
// leaves a file of another owner alone.
bool DirectoryTakesReplacement(int directory, const struct stat& file);

std::string TemporaryDirectory();

int ErrorOr(bool ok);

// The path a deleted working directory had, as the kernel keeps it (without
// its " (deleted)"); "." where it cannot be told.
std::string DeletedDirectoryPath();

} // namespace Posix
