// The text file's Windows half: handles and the system's calls behind
// TTextFile::TNative.  The rules are in TextFile.cpp.  Paths are UTF-8 in
// the program and UTF-16 at the system's calls.
//
// Where Wine, on which these are tested, may differ from Windows: Wine maps
// file permissions onto the Linux owner's mode bits (no ACL is enforced, and
// root may write what Windows would refuse), emulates share modes inside its
// own server (programs outside Wine are not seen), and removes a file marked
// for deletion when its server closes the last handle of a killed process,
// where Windows' kernel does it itself.
#include "platform/TextFileNative.h"
#include "platform/windows/Unicode.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <accctrl.h>
#include <aclapi.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr std::uint64_t Unlimited = std::numeric_limits<std::uint64_t>::max();

// The largest file FAT file systems hold.
constexpr std::uint64_t FatSizeLimit = 0xFFFFFFFFu;

// The byte that runs lock, exclusively, for their final copy over a file:
// far beyond any content, so that the lock, which Windows enforces, keeps
// other runs waiting and no reader of the table out.
constexpr DWORD RunLockOffsetHigh = 0x40000000; // at 2^62

// Reasons of the program's own, where the system's would say too little
// ("Access denied"): error numbers with the bit that Windows leaves to
// programs.
constexpr int ErrorIsAFolder = 0x20000001;
constexpr int ErrorReadOnlyFile = 0x20000002;

// Why a name that cannot be opened for writing was refused, where its
// attributes tell more than the system's error.
int RefusalOf(const std::wstring& path, DWORD error)
{
    if (error != ERROR_ACCESS_DENIED)
        return static_cast<int>(error);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return static_cast<int>(error);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return ErrorIsAFolder;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return ErrorReadOnlyFile;
    return static_cast<int>(error);
}

// Whether a name is the console's device, CON (or CON:), whatever its case
// and whatever folder it is given in.
bool IsConsoleName(const std::string& name)
{
    std::string base = name.substr(name.find_last_of("\\/") + 1);
    if (!base.empty() && base.back() == ':')
        base.pop_back();
    for (char& c : base)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return base == "CON";
}

// ---- Text and paths

std::wstring FullPath(const std::wstring& name)
{
    const DWORD n = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return name;
    std::wstring path(n, L'\0');
    const DWORD m = ::GetFullPathNameW(name.c_str(), n, path.data(), nullptr);
    if (m == 0 || m >= n)
        return name;
    path.resize(m);
    return path;
}

// A path as messages give it: without the "\\?\" that lifts the length limit.
std::wstring Plain(const std::wstring& path)
{
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0)
        return path.substr(4);
    return path;
}

// A path that may exceed MAX_PATH at the system's calls.
std::wstring Extended(const std::wstring& path)
{
    if (path.size() < MAX_PATH || path.rfind(L"\\\\", 0) == 0)
        return path;
    return L"\\\\?\\" + path;
}

std::wstring DirectoryOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash + 1);
}

std::wstring BaseNameOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The path of the file a handle stands for, as the system found it (links
// followed); empty where it cannot be told.
std::wstring FinalPathOf(HANDLE file)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(
            file, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(n + 1);
    }
}

void CloseHandleOf(void*& handle) noexcept
{
    if (handle && handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle);
    handle = nullptr;
}

// Marks an open file for deletion when its last handle closes, or unmarks it.
bool MarkForDeletion(HANDLE file, bool deleteIt)
{
    FILE_DISPOSITION_INFO disposition {};
    disposition.DeleteFile = deleteIt ? TRUE : FALSE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)
        != 0;
}

// A new file in a directory, for reading and writing, that no one else may
// open and that goes when its handle closes, even when the process is
// killed.  Its full name in *path.  INVALID_HANDLE_VALUE on failure, with
// the last error set.
HANDLE OpenNewFile(const std::wstring& directory, std::wstring* path)
{
    for (int attempt = 0;; ++attempt) {
        const bool separated
            = !directory.empty() && (directory.back() == L'\\' || directory.back() == L'/');
        const std::wstring candidate = directory + (separated ? L"" : L"\\") + Wide(RandomName());
        // DELETE access, so that it can be marked and unmarked for deletion.
        // Hidden and temporary while it is unnamed work: Explorer does not
        // show it, and the system keeps it in memory where it can.
        const HANDLE file
            = ::CreateFileW(Extended(candidate).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            if (!MarkForDeletion(file, true)) {
                const DWORD error = ::GetLastError();
                ::CloseHandle(file);
                ::DeleteFileW(Extended(candidate).c_str());
                ::SetLastError(error);
                return INVALID_HANDLE_VALUE;
            }
            if (path)
                *path = candidate;
            return file;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS || attempt == 100)
            return INVALID_HANDLE_VALUE;
    }
}

std::uint64_t FreeSpaceOf(const std::wstring& directory)
{
    ULARGE_INTEGER available {};
    if (!::GetDiskFreeSpaceExW(Extended(directory).c_str(), &available, nullptr, nullptr))
        return Unlimited;
    return available.QuadPart;
}

// The largest file the file system of a directory takes.
std::uint64_t FileSizeLimitOf(const std::wstring& directory)
{
    wchar_t root[MAX_PATH + 1] {};
    wchar_t system[MAX_PATH + 1] {};
    if (::GetVolumePathNameW(Extended(directory).c_str(), root, MAX_PATH)
        && ::GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, system, MAX_PATH)
        && std::wstring_view(system).substr(0, 3) == L"FAT")
        return FatSizeLimit;
    return Unlimited;
}

// The root of the volume a directory is on; empty where it cannot be told.
std::wstring VolumeOf(const std::wstring& directory)
{
    wchar_t root[MAX_PATH + 1] {};
    if (!::GetVolumePathNameW(Extended(directory).c_str(), root, MAX_PATH))
        return {};
    return root;
}

std::uint64_t SizeOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return (std::uint64_t { info.nFileSizeHigh } << 32) | info.nFileSizeLow;
}

// Whether two files have the same owner; false where it cannot be told.
bool SameOwner(HANDLE a, HANDLE b)
{
    PSID ownerA = nullptr, ownerB = nullptr;
    PSECURITY_DESCRIPTOR sa = nullptr, sb = nullptr;
    const bool same = ::GetSecurityInfo(a, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &ownerA,
                          nullptr, nullptr, nullptr, &sa)
            == ERROR_SUCCESS
        && ::GetSecurityInfo(b, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &ownerB, nullptr,
               nullptr, nullptr, &sb)
            == ERROR_SUCCESS
        && ownerA && ownerB && ::EqualSid(ownerA, ownerB);
    if (sa)
        ::LocalFree(sa);
    if (sb)
        ::LocalFree(sb);
    return same;
}

// Writes all of size bytes at the file's current position.  0 or the error.
DWORD WriteFully(HANDLE file, const char* data, std::size_t size)
{
    while (size > 0) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD done = 0;
        if (!::WriteFile(file, data, want, &done, nullptr))
            return ::GetLastError();
        if (done == 0)
            return ERROR_WRITE_FAULT;
        data += done;
        size -= done;
    }
    return 0;
}

bool Seek(HANDLE file, std::uint64_t offset)
{
    LARGE_INTEGER to {};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

std::wstring TemporaryDirectory()
{
    wchar_t dir[MAX_PATH + 2] {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, dir);
    return n > 0 && n <= MAX_PATH ? std::wstring(dir, n) : L".";
}

int LastErrorOr(bool ok)
{
    return ok ? 0 : static_cast<int>(::GetLastError());
}

// Opened with sharing for everyone, so that a program holding the file
// without sharing shows.
HANDLE OpenShared(const std::wstring& path, DWORD access)
{
    return ::CreateFileW(path.c_str(), access,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
}

struct TWindowsFile final : TTextFile::TNative {
    ~TWindowsFile() override
    {
        Discard();
    }

    int OpenStandardOutput() override
    {
        // Written as bytes, whatever the C library's mode for stdout.
        Handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
        if (!Handle || Handle == INVALID_HANDLE_VALUE) {
            Handle = nullptr;
            return ERROR_INVALID_HANDLE;
        }
        OwnsHandle = false;
        return 0;
    }

    int OpenTarget(const std::string& fileName, TTargetFacts& facts) override
    {
        // The console (CON), written directly as standard output is; a
        // program without a console of its own writes to standard output.
        if (IsConsoleName(fileName)) {
            facts.Kind = TTargetKind::Other;
            TargetHandle = OpenShared(L"CONOUT$", GENERIC_READ | GENERIC_WRITE);
            if (TargetHandle != INVALID_HANDLE_VALUE)
                return 0;
            TargetHandle = ::GetStdHandle(STD_OUTPUT_HANDLE);
            if (!TargetHandle || TargetHandle == INVALID_HANDLE_VALUE) {
                TargetHandle = nullptr;
                return ERROR_INVALID_HANDLE;
            }
            TargetBorrowed = true;
            return 0;
        }
        // The name opened as any program would open it, links followed.
        const std::wstring path = Extended(FullPath(Wide(fileName)));
        HANDLE file = OpenShared(path, GENERIC_READ | GENERIC_WRITE);
        DWORD error = file == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
        if (error == ERROR_ACCESS_DENIED) {
            // A file its user may write but not read.
            file = OpenShared(path, GENERIC_WRITE);
            error = file == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
            WriteOnly = error == 0;
        }
        if (error == ERROR_FILE_NOT_FOUND) {
            TargetPath = path;
            facts.Kind = TTargetKind::Missing;
            return 0;
        }
        // A read-only file, a folder, a missing folder: refused as a plain
        // write would be, with the reason that says what is in the way.
        if (error != 0)
            return RefusalOf(path, error);
        TargetHandle = file;
        if (::GetFileType(TargetHandle) != FILE_TYPE_DISK) {
            facts.Kind = TTargetKind::Other;
            return 0;
        }
        BY_HANDLE_FILE_INFORMATION earlier {};
        if (!::GetFileInformationByHandle(TargetHandle, &earlier))
            return static_cast<int>(::GetLastError());
        // Windows refuses to open a read-only file for writing; Wine lets root.
        if (earlier.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
            return ErrorReadOnlyFile;
        const std::wstring found = FinalPathOf(TargetHandle);
        TargetPath = found.empty() ? path : found;
        // Whether the file may be deleted, which its replacement needs: a
        // program that holds it open without sharing deletion makes this
        // fail, and is reported at once.
        Probe = OpenShared(TargetPath, DELETE | READ_CONTROL);
        if (Probe == INVALID_HANDLE_VALUE) {
            Probe = nullptr;
            if (HeldByAnother(static_cast<int>(::GetLastError())))
                return static_cast<int>(::GetLastError());
        }
        facts.Kind = TTargetKind::RegularFile;
        facts.Links = earlier.nNumberOfLinks;
        facts.DirectoryTakesReplacement = Probe != nullptr;
        return 0;
    }

    int OpenNewBeside() override
    {
        return OpenNew(DirectoryOf(TargetPath), &NewPath);
    }

    bool CopyMetadata() override
    {
        // ReplaceFileW carries attributes, ACL and streams over; the owner
        // it leaves as the new file has it.
        return SameOwner(Probe, Handle);
    }

    void DropNew() noexcept override
    {
        // Marked for deletion: closing it removes it.
        if (OwnsHandle)
            CloseHandleOf(Handle);
        Handle = nullptr;
        OwnsHandle = false;
        NewPath.clear();
    }

    void Chosen(TSaveWay way) override
    {
        CloseHandleOf(Probe);
        if (way == TSaveWay::Rename)
            CloseHandleOf(TargetHandle);
        if (way == TSaveWay::Direct) {
            Handle = TargetHandle;
            TargetHandle = nullptr;
            OwnsHandle = !TargetBorrowed;
            TargetBorrowed = false;
        }
    }

    bool StagingFacts(TStagingPlace place, TStagingFacts& facts) override
    {
        // No file in memory here: a temporary file still takes the disk.
        if (place == TStagingPlace::Memory)
            return false;
        const std::wstring beside = DirectoryOf(TargetPath);
        const std::wstring staging = place == TStagingPlace::Beside ? beside : TemporaryDirectory();
        if (::GetFileAttributesW(Extended(staging).c_str()) == INVALID_FILE_ATTRIBUTES)
            return false;
        BY_HANDLE_FILE_INFORMATION earlier {};
        const bool known = TargetHandle && ::GetFileInformationByHandle(TargetHandle, &earlier);
        const std::wstring volume = VolumeOf(staging);
        facts.EarlierSize = known ? SizeOf(earlier) : 0;
        facts.StagingFree = FreeSpaceOf(staging);
        facts.OneFileSystem
            = !volume.empty() && _wcsicmp(volume.c_str(), VolumeOf(beside).c_str()) == 0;
        facts.TargetFree = FreeSpaceOf(beside);
        return true;
    }

    int OpenStaging(TStagingPlace place) override
    {
        std::wstring path;
        StagingDirectory
            = place == TStagingPlace::Beside ? DirectoryOf(TargetPath) : TemporaryDirectory();
        return OpenNew(StagingDirectory, &path);
    }

    std::uint64_t FreeSpaceBeside() override
    {
        return FreeSpaceOf(DirectoryOf(TargetPath));
    }

    std::uint64_t SizeLimit() override
    {
        return FileSizeLimitOf(DirectoryOf(TargetPath));
    }

    int Write(const char* data, std::size_t size, std::size_t& done) override
    {
        const int error = static_cast<int>(WriteFully(Handle, data, size));
        done = error == 0 ? size : 0;
        return error;
    }

    bool WriteWaitsUnseen() const override
    {
        // A pipe whose reader is behind makes WriteFile wait.
        return Handle && ::GetFileType(Handle) == FILE_TYPE_PIPE;
    }

    int Sync(TFileRole file) override
    {
        return LastErrorOr(::FlushFileBuffers(HandleOf(file)));
    }

    int NameNew() override
    {
        // Unmarked just before it replaces the file, which opens it by
        // name: only a kill in that moment leaves it behind.  Its work done,
        // it is an ordinary file again (ReplaceFileW gives it the earlier
        // file's attributes besides).
        FILE_BASIC_INFO basic {};
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (!::SetFileInformationByHandle(Handle, FileBasicInfo, &basic, sizeof basic))
            return static_cast<int>(::GetLastError());
        return LastErrorOr(MarkForDeletion(Handle, false));
    }

    int CloseNew() override
    {
        // A disk file or device written directly; standard output stays
        // open.  A new file that fails to close is removed by Discard.
        const HANDLE file = Handle;
        const bool owned = OwnsHandle;
        Handle = nullptr;
        OwnsHandle = false;
        return LastErrorOr(!owned || ::CloseHandle(file));
    }

    int Replace() override
    {
        if (::GetFileAttributesW(TargetPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
            if (!::MoveFileExW(NewPath.c_str(), TargetPath.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                return static_cast<int>(::GetLastError());
            NewPath.clear();
            return 0;
        }
        // A program that has opened the file since, without sharing its
        // deletion, is reported before ReplaceFileW tries (Wine's leaves a
        // file of its own behind when it fails).
        const HANDLE probe = OpenShared(TargetPath, DELETE);
        if (probe == INVALID_HANDLE_VALUE && HeldByAnother(static_cast<int>(::GetLastError())))
            return static_cast<int>(::GetLastError());
        if (probe != INVALID_HANDLE_VALUE)
            ::CloseHandle(probe);
        // ReplaceFileW keeps the file's attributes, ACL, streams and
        // creation time, and flushes the replacement's data before.
        if (!::ReplaceFileW(TargetPath.c_str(), NewPath.c_str(), nullptr, REPLACEFILE_WRITE_THROUGH,
                nullptr, nullptr))
            return static_cast<int>(::GetLastError());
        NewPath.clear();
        return 0;
    }

    int LockTarget() override
    {
        // On the handle, so every name of the file (a hard link) shares it.
        // Wine keeps byte-range locks in its own server, between its
        // processes; Windows' own locks are the file system's.
        OVERLAPPED range {};
        range.OffsetHigh = RunLockOffsetHigh;
        if (::LockFileEx(TargetHandle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                &range)) {
            Locked = true;
            return 0;
        }
        const DWORD error = ::GetLastError();
        return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? WouldBlock
                                                                          : static_cast<int>(error);
    }

    int TargetSize(std::uint64_t& size) override
    {
        BY_HANDLE_FILE_INFORMATION earlier {};
        if (!::GetFileInformationByHandle(TargetHandle, &earlier))
            return static_cast<int>(::GetLastError());
        size = SizeOf(earlier);
        return 0;
    }

    int OpenCopy(bool& readable) override
    {
        readable = !WriteOnly;
        if (!readable)
            return 0;
        // With the staged content, which the room counted it with.
        std::wstring path;
        Copy = OpenNewFile(StagingDirectory, &path);
        if (Copy == INVALID_HANDLE_VALUE)
            Copy = OpenNewFile(DirectoryOf(TargetPath), &path);
        if (Copy != INVALID_HANDLE_VALUE)
            return 0;
        Copy = nullptr;
        return static_cast<int>(::GetLastError());
    }

    int ReadAt(TFileRole file, std::uint64_t offset, char* data, std::size_t size,
        std::size_t& got) override
    {
        DWORD n = 0;
        if (!Seek(HandleOf(file), offset)
            || !::ReadFile(HandleOf(file), data, static_cast<DWORD>(size), &n, nullptr))
            return static_cast<int>(::GetLastError());
        got = n;
        return 0;
    }

    int WriteAt(TFileRole file, std::uint64_t offset, const char* data, std::size_t size) override
    {
        if (!Seek(HandleOf(file), offset))
            return static_cast<int>(::GetLastError());
        return static_cast<int>(WriteFully(HandleOf(file), data, size));
    }

    int Truncate(TFileRole file, std::uint64_t size) override
    {
        return LastErrorOr(Seek(HandleOf(file), size) && ::SetEndOfFile(HandleOf(file)));
    }

    int ShortFileError() const override
    {
        return ERROR_HANDLE_EOF;
    }

    int NotOpenError() const override
    {
        return ERROR_INVALID_HANDLE;
    }

    bool HeldByAnother(int error) const override
    {
        return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
            || error == ERROR_UNABLE_TO_REMOVE_REPLACED;
    }

    void Discard() noexcept override
    {
        // A new file still open is marked for deletion; one closed and
        // unmarked for its replacement goes by its name.
        const bool closed = !Handle && !NewPath.empty();
        if (closed)
            ::DeleteFileW(NewPath.c_str());
        DropNew();
        if (Locked) {
            // Let go at once; closing the handle may leave it for a moment.
            OVERLAPPED range {};
            range.OffsetHigh = RunLockOffsetHigh;
            ::UnlockFileEx(TargetHandle, 0, 1, 0, &range);
            Locked = false;
        }
        if (TargetBorrowed)
            TargetHandle = nullptr;
        TargetBorrowed = false;
        CloseHandleOf(TargetHandle);
        CloseHandleOf(Probe);
        CloseHandleOf(Copy);
        TargetPath.clear();
        StagingDirectory.clear();
        WriteOnly = false;
    }

    // A new file in a directory as New, marked for deletion.
    int OpenNew(const std::wstring& directory, std::wstring* path)
    {
        Handle = OpenNewFile(directory, path);
        if (Handle == INVALID_HANDLE_VALUE) {
            Handle = nullptr;
            return static_cast<int>(::GetLastError());
        }
        OwnsHandle = true;
        return 0;
    }

    HANDLE HandleOf(TFileRole file) const
    {
        return file == TFileRole::New ? Handle : file == TFileRole::Target ? TargetHandle : Copy;
    }

    HANDLE Handle = nullptr; // where the text goes
    bool OwnsHandle = false; // not standard output's handle
    HANDLE TargetHandle = nullptr; // the file, while it is needed
    bool TargetBorrowed = false; // TargetHandle is standard output's (CON)
    bool WriteOnly = false; // the file could be opened for writing only
    bool Locked = false; // in place: the run's lock on the file is held
    HANDLE Probe = nullptr; // the file, opened for deletion, until the way is chosen
    HANDLE Copy = nullptr; // in place: the earlier content, during Commit
    std::wstring TargetPath; // the file, as the system found it
    std::wstring NewPath; // by rename: the new file beside it
    std::wstring StagingDirectory; // in place: where the new content is staged
};

} // namespace

std::unique_ptr<TTextFile::TNative> NewNativeFile()
{
    return std::make_unique<TWindowsFile>();
}

std::string AbsolutePathOf(const std::string& fileName)
{
    return Utf8(Plain(FullPath(Wide(fileName))));
}

std::string SysErrorMessage(int errorCode)
{
    if (errorCode == ErrorIsAFolder)
        return "Is a folder";
    if (errorCode == ErrorReadOnlyFile)
        return "Read-only file";
    // English where the system has it, else its own language.
    const auto code = static_cast<DWORD>(errorCode);
    wchar_t* text = nullptr;
    DWORD n = 0;
    for (const WORD language : { MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
             MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL) }) {
        n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, code, language, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        if (n > 0)
            break;
    }
    std::wstring message = n > 0 ? std::wstring(text, n) : std::wstring();
    if (text)
        ::LocalFree(text);
    // As the POSIX texts are: one line, no closing period.
    while (!message.empty()
        && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '
            || message.back() == L'.'))
        message.pop_back();
    if (message.empty())
        return "Unknown error " + std::to_string(code);
    return Utf8(message);
}
