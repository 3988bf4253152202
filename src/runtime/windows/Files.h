// The system's means that the text file's Windows half is built from: paths
// in UTF-16, new files marked for deletion, the room a volume leaves, owners,
// and whole reads and writes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Windows {

// The largest file FAT file systems hold.
constexpr std::uint64_t FatSizeLimit = 0xFFFFFFFFu;

std::wstring FullPath(const std::wstring& name);

// A path as messages give it: without the "\\?\" that lifts the length limit.
std::wstring Plain(const std::wstring& path);

// A path that may exceed MAX_PATH at the system's calls.
std::wstring Extended(const std::wstring& path);

std::wstring DirectoryOf(const std::wstring& path);

// Whether a name is the console's device, CON (or CON:), whatever its case
// and whatever folder it is given in.
bool IsConsoleName(const std::string& name);

// The path of the file a handle stands for, as the system found it (links
// followed); empty where it cannot be told.
std::wstring FinalPathOf(HANDLE file);

void CloseHandleOf(void*& handle) noexcept;

// Marks an open file for deletion when its last handle closes, or unmarks it.
bool MarkForDeletion(HANDLE file, bool deleteIt);

// A new file of the path, for reading and writing, that no one else may
// open and that goes when its handle closes, even when the process is
// killed; hidden and temporary while it is work.  INVALID_HANDLE_VALUE on
// failure (ERROR_FILE_EXISTS where the name is taken), with the last error
// set.
HANDLE CreateNewFile(const std::wstring& path);

std::uint64_t FreeSpaceOf(const std::wstring& directory);

// The largest file the file system of a directory takes.
std::uint64_t FileSizeLimitOf(const std::wstring& directory);

// The root of the volume a directory is on; empty where it cannot be told.
std::wstring VolumeOf(const std::wstring& directory);

std::uint64_t SizeOf(const BY_HANDLE_FILE_INFORMATION& info);

// Whether two files have the same owner; false where it cannot be told.
bool SameOwner(HANDLE a, HANDLE b);

// Writes all of size bytes at the file's current position.  0 or the error;
// *written, where given, counts the bytes written, also where it fails.
DWORD WriteFully(HANDLE file, const char* data, std::size_t size, std::size_t* written = nullptr);

bool Seek(HANDLE file, std::uint64_t offset);

std::wstring TemporaryDirectory();

int LastErrorOr(bool ok);

// Opened with sharing for everyone, so that a program holding the file
// without sharing shows.
HANDLE OpenShared(const std::wstring& path, DWORD access);

} // namespace Windows
