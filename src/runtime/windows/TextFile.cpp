// The text file's Windows half: handles and the system's calls behind
// TNativeFile.  The rules are in TextFile.cpp.  Paths are UTF-8 in
// the program and UTF-16 at the system's calls.
//
// Where Wine, on which these are tested, may differ from Windows: Wine maps
// file permissions onto the Linux owner's mode bits (no ACL is enforced, and
// root may write what Windows would refuse), emulates share modes inside its
// own server (programs outside Wine are not seen), and removes a file marked
// for deletion when its server closes the last handle of a killed process,
// where Windows' kernel does it itself.
#include "TextFileNative.h"

#include "Files.h"
#include "SysUtils.h"
#include "Unicode.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The byte that runs lock, exclusively, for their final copy over a file:
// far beyond any content, so that the lock, which Windows enforces, keeps
// other runs waiting and no reader of the table out.
constexpr DWORD RunLockOffsetHigh = 0x40000000; // at 2^62

// Why a name that cannot be opened for writing was refused, where its
// attributes tell more than the system's "Access denied": a folder in the
// way, or a file marked read-only; else the error.
int RefusalOf(const std::wstring& path, DWORD error, TTargetFacts& facts)
{
    const DWORD attributes = error == ERROR_ACCESS_DENIED ? ::GetFileAttributesW(path.c_str())
                                                          : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return static_cast<int>(error);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        facts.Kind = TTargetKind::Folder;
        return 0;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        facts.Kind = TTargetKind::RegularFile;
        facts.ReadOnly = true;
        return 0;
    }
    return static_cast<int>(error);
}

// A new file in a directory, for reading and writing, that no one else may
// open and that goes when its handle closes, even when the process is
// killed; its full name in *path.  INVALID_HANDLE_VALUE on failure, with
// the last error set.
HANDLE OpenNewFile(const std::wstring& directory, std::wstring* path)
{
    const bool separated
        = !directory.empty() && (directory.back() == L'\\' || directory.back() == L'/');
    HANDLE file = INVALID_HANDLE_VALUE;
    const int error = TryRandomNames(
        [&](const std::string& name) {
            const std::wstring candidate = directory + (separated ? L"" : L"\\") + Wide(name);
            file = Windows::CreateNewFile(candidate);
            if (file == INVALID_HANDLE_VALUE)
                return static_cast<int>(::GetLastError());
            if (path)
                *path = candidate;
            return 0;
        },
        ERROR_FILE_EXISTS);
    ::SetLastError(static_cast<DWORD>(error));
    return file;
}

using namespace Windows;

// The process's standard output, or nullptr where it has none.
HANDLE StandardOutputHandle()
{
    const HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

struct TWindowsFile final : TNativeFile {
    ~TWindowsFile() override
    {
        Discard();
    }

    int OpenStandardOutput() override
    {
        // Written as bytes, whatever the C library's mode for stdout.
        Handle = StandardOutputHandle();
        OwnsHandle = false;
        return Handle ? 0 : ERROR_INVALID_HANDLE;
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
            TargetHandle = StandardOutputHandle();
            TargetBorrowed = TargetHandle != nullptr;
            return TargetHandle ? 0 : ERROR_INVALID_HANDLE;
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
            return RefusalOf(path, error, facts);
        TargetHandle = file;
        if (::GetFileType(TargetHandle) != FILE_TYPE_DISK) {
            facts.Kind = TTargetKind::Other;
            return 0;
        }
        BY_HANDLE_FILE_INFORMATION earlier {};
        if (!::GetFileInformationByHandle(TargetHandle, &earlier))
            return static_cast<int>(::GetLastError());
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
        facts.ReadOnly = (earlier.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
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

    // The folder of a staging place: the target's, or the temporary one.
    std::wstring FolderOf(TStagingPlace place) const
    {
        return place == TStagingPlace::Beside ? DirectoryOf(TargetPath) : TemporaryDirectory();
    }

    int OpenStaging(TStagingPlace place) override
    {
        std::wstring path;
        return OpenNew(FolderOf(place), &path);
    }

    std::string PlaceName(TStagingPlace place) const override
    {
        return Utf8(Plain(FolderOf(place)));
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

    int MakeTargetReadable() override
    {
        // Opened for reading too where this user may read it.
        return WriteOnly ? NotReadable : 0;
    }

    int OpenCopy(TStagingPlace place) override
    {
        CloseHandleOf(Copy);
        std::wstring path;
        Copy = OpenNewFile(FolderOf(place), &path);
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

    int WriteAt(TFileRole file, std::uint64_t offset, const char* data, std::size_t size,
        std::size_t& done) override
    {
        done = 0;
        if (!Seek(HandleOf(file), offset))
            return static_cast<int>(::GetLastError());
        return static_cast<int>(WriteFully(HandleOf(file), data, size, &done));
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
};

} // namespace

std::unique_ptr<TNativeFile> NewNativeFile()
{
    return std::make_unique<TWindowsFile>();
}

void NativeFreeDiscardsApart()
{
    // A new file marked for deletion goes when its handle closes, at once.
}

std::string AbsolutePathOf(const std::string& fileName)
{
    return Utf8(Plain(FullPath(Wide(fileName))));
}

std::string BaseNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SysErrorMessage(int errorCode)
{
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
