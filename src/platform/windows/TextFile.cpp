// The text file on Windows: how its new content is saved, by replacement or
// in place, and the system's error texts.  Paths are UTF-8 in the program
// and UTF-16 at the system's calls.
//
// Where Wine, on which these are tested, may differ from Windows: Wine maps
// file permissions onto the Linux owner's mode bits (no ACL is enforced, and
// root may write what Windows would refuse), emulates share modes inside its
// own server (programs outside Wine are not seen), and removes a file marked
// for deletion when its server closes the last handle of a killed process,
// where Windows' kernel does it itself.
#include "platform/SysUtils.h"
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
#include <random>
#include <string>
#include <vector>

namespace {

// Chunk of the final copy in place.
constexpr DWORD CopyChunk = 1 << 20;

constexpr std::uint64_t Unlimited = std::numeric_limits<std::uint64_t>::max();

// The largest file FAT file systems hold.
constexpr std::uint64_t FatSizeLimit = 0xFFFFFFFFu;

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

std::wstring RandomName()
{
    constexpr std::wstring_view digits = L"0123456789abcdefghijklmnopqrstuvwxyz";
    thread_local std::minstd_rand random { std::random_device {}() };
    std::wstring name = L".lumak3-";
    for (int i = 0; i < 8; ++i)
        name += digits[random() % digits.size()];
    return name;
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
        const std::wstring candidate = directory + (separated ? L"" : L"\\") + RandomName();
        // DELETE access, so that it can be marked and unmarked for deletion.
        const HANDLE file
            = ::CreateFileW(Extended(candidate).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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

bool InformationOf(HANDLE file, BY_HANDLE_FILE_INFORMATION& info)
{
    return ::GetFileInformationByHandle(file, &info) != 0;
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

// Copies size bytes from the start of one file to the start of another.
// 0 or the error.
DWORD CopyContent(HANDLE from, HANDLE to, std::uint64_t size)
{
    if (!Seek(from, 0) || !Seek(to, 0))
        return ::GetLastError();
    std::vector<char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(size, CopyChunk)));
    for (std::uint64_t offset = 0; offset < size;) {
        const auto want = static_cast<DWORD>(std::min<std::uint64_t>(size - offset, CopyChunk));
        DWORD got = 0;
        if (!::ReadFile(from, chunk.data(), want, &got, nullptr))
            return ::GetLastError();
        if (got == 0)
            return ERROR_HANDLE_EOF;
        if (const DWORD error = WriteFully(to, chunk.data(), got))
            return error;
        offset += got;
    }
    return 0;
}

// Replaces a file's content with size bytes of another's: write, cut, flush.
// 0 or the error.
DWORD Overwrite(HANDLE target, HANDLE source, std::uint64_t size)
{
    if (const DWORD error = CopyContent(source, target, size))
        return error;
    if (!Seek(target, size) || !::SetEndOfFile(target) || !::FlushFileBuffers(target))
        return ::GetLastError();
    return 0;
}

std::wstring TemporaryDirectory()
{
    wchar_t dir[MAX_PATH + 2] {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, dir);
    return n > 0 && n <= MAX_PATH ? std::wstring(dir, n) : L".";
}

bool HeldByAnother(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
        || error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

} // namespace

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

TTextFile::TTextFile(std::string fileName)
    : FileName(std::move(fileName))
    , DisplayPath(Utf8(Plain(FullPath(Wide(FileName)))))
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
    // The new file is marked for deletion: closing it removes it.
    if (OwnsHandle)
        CloseHandleOf(Handle);
    Handle = nullptr;
    OwnsHandle = false;
    CloseHandleOf(TargetHandle);
    NewPath.clear();
    Way = TWay::Closed;
}

void TTextFile::Fail(const char* operation, int errorCode)
{
    if (HeldByAnother(static_cast<DWORD>(errorCode)))
        Fail(operation, Utf8(BaseNameOf(Wide(FileName))) + " is open in another program");
    Fail(operation, SysErrorMessage(errorCode));
}

bool TTextFile::IsOpen() const
{
    return Handle != nullptr;
}

void TTextFile::FailNotOpen(const char* operation)
{
    Fail(operation, ERROR_INVALID_HANDLE);
}

void TTextFile::Rewrite()
{
    Discard();
    if (!Buffer)
        Buffer = std::make_unique<char[]>(BufferSize);
    Used = 0;
    Written = WrittenBack = 0;
    if (FileName.empty()) {
        // Written as bytes, whatever the C library's mode for stdout.
        Handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
        if (!Handle || Handle == INVALID_HANDLE_VALUE)
            Fail("writing", ERROR_INVALID_HANDLE);
        OwnsHandle = false;
        Way = TWay::Direct;
        RoomLeft = { Unlimited, Unlimited };
        return;
    }
    // The name opened as any program would open it, links followed; shared
    // with everyone, so that a program holding it without sharing shows.
    const std::wstring path = Extended(FullPath(Wide(FileName)));
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        OpenExisting(file);
        return;
    }
    DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED) {
        // A file its user may write but not read.
        const HANDLE writeOnly = ::CreateFileW(path.c_str(), GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (writeOnly != INVALID_HANDLE_VALUE) {
            OpenExisting(writeOnly);
            return;
        }
        error = ::GetLastError();
    }
    if (error == ERROR_FILE_NOT_FOUND) {
        TargetPath = path;
        OpenNew();
        return;
    }
    // A read-only file, a directory, a missing directory: refused as a plain
    // write would be.
    Fail("creating", static_cast<int>(error));
}

void TTextFile::OpenNew()
{
    Handle = OpenNewFile(DirectoryOf(TargetPath), &NewPath);
    if (Handle == INVALID_HANDLE_VALUE) {
        Handle = nullptr;
        Fail("creating", static_cast<int>(::GetLastError()));
    }
    OwnsHandle = true;
    Way = TWay::Rename;
    RoomLeft = { FreeSpaceOf(DirectoryOf(TargetPath)), FileSizeLimitOf(DirectoryOf(TargetPath)) };
}

// The rules, decided before anything is written:
//   - not a file on a disk (a device such as NUL, a pipe): written directly;
//   - by replacement where ReplaceFileW keeps everything the earlier file
//     has: one link, the directory takes a new file from this user, the file
//     may be deleted by this user (its ACL, or the directory's), and the new
//     file gets the same owner;
//   - in place otherwise.
// A program that holds the file open without letting others delete it
// would make the replacement fail: it is reported at once.
void TTextFile::OpenExisting(void* file)
{
    TargetHandle = file;
    const DWORD type = ::GetFileType(TargetHandle);
    if (type != FILE_TYPE_DISK) {
        Handle = TargetHandle;
        TargetHandle = nullptr;
        OwnsHandle = true;
        Way = TWay::Direct;
        RoomLeft = { Unlimited, Unlimited };
        return;
    }
    BY_HANDLE_FILE_INFORMATION earlier {};
    if (!InformationOf(TargetHandle, earlier))
        Fail("creating", static_cast<int>(::GetLastError()));
    // Windows refuses to open a read-only file for writing; Wine lets root.
    if (earlier.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        Fail("creating", ERROR_ACCESS_DENIED);
    const std::wstring found = FinalPathOf(TargetHandle);
    TargetPath = found.empty() ? Extended(FullPath(Wide(FileName))) : found;

    // Whether the file may be deleted, which its replacement needs: a
    // program that holds it open without sharing deletion makes this fail.
    bool deletable = false;
    const HANDLE probe = ::CreateFileW(TargetPath.c_str(), DELETE | READ_CONTROL,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (HeldByAnother(error))
            Fail("creating", static_cast<int>(error));
    } else {
        deletable = true;
    }

    if (deletable && earlier.nNumberOfLinks == 1) {
        Handle = OpenNewFile(DirectoryOf(TargetPath), &NewPath);
        if (Handle != INVALID_HANDLE_VALUE && SameOwner(probe, Handle)) {
            ::CloseHandle(probe);
            CloseHandleOf(TargetHandle);
            OwnsHandle = true;
            Way = TWay::Rename;
            RoomLeft = { FreeSpaceOf(DirectoryOf(TargetPath)),
                FileSizeLimitOf(DirectoryOf(TargetPath)) };
            return;
        }
        // Something would be lost: the new file goes.
        if (Handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(Handle);
        Handle = nullptr;
        NewPath.clear();
    }
    if (probe != INVALID_HANDLE_VALUE)
        ::CloseHandle(probe);
    Way = TWay::InPlace;
    OpenStagingInPlace();
}

// The new content of a file written in place goes first to a new file in the
// file's own directory where it takes one, else in the temporary directory.
void TTextFile::OpenStagingInPlace()
{
    std::wstring staging = DirectoryOf(TargetPath);
    std::wstring path;
    Handle = OpenNewFile(staging, &path);
    if (Handle == INVALID_HANDLE_VALUE) {
        staging = TemporaryDirectory();
        Handle = OpenNewFile(staging, &path);
    }
    if (Handle == INVALID_HANDLE_VALUE) {
        Handle = nullptr;
        Fail("creating a temporary file for", static_cast<int>(::GetLastError()));
    }
    OwnsHandle = true;
    // Room: the new content and, at Close, a copy of the earlier one in the
    // staging area; the file's own volume takes what it grows by.
    BY_HANDLE_FILE_INFORMATION earlier {}, mine {};
    const bool known = InformationOf(TargetHandle, earlier) && InformationOf(Handle, mine);
    const std::uint64_t old = known ? SizeOf(earlier) : 0;
    const std::uint64_t free = FreeSpaceOf(staging);
    std::uint64_t room = 0;
    if (known && earlier.dwVolumeSerialNumber == mine.dwVolumeSerialNumber)
        room = free >= 2 * old ? free / 2 : free > old ? free - old : 0;
    else {
        room = free > old ? free - old : 0;
        const std::uint64_t target = FreeSpaceOf(DirectoryOf(TargetPath));
        room = std::min(room, target > Unlimited - old ? Unlimited : target + old);
    }
    RoomLeft = { room, FileSizeLimitOf(DirectoryOf(TargetPath)) };
}

void TTextFile::WriteAll(const char* data, std::size_t size, const char* operation)
{
    // A pipe whose reader is behind makes WriteFile wait: a stop asked for
    // meanwhile is seen before the next write.
    if (AbortFlag && AbortFlag->load() && Way == TWay::Direct
        && ::GetFileType(Handle) == FILE_TYPE_PIPE) {
        Discard();
        throw EAbort();
    }
    if (const DWORD error = WriteFully(Handle, data, size))
        Fail(operation, static_cast<int>(error));
    Written += static_cast<std::int64_t>(size);
}

void TTextFile::Close()
{
    if (!Handle)
        Fail("closing", ERROR_INVALID_HANDLE);
    Flush();
    switch (Way) {
    case TWay::Rename:
        CommitByRename();
        break;
    case TWay::InPlace:
        CommitInPlace();
        break;
    default:
        // A disk file or device written directly; standard output stays open.
        if (OwnsHandle && !::CloseHandle(Handle)) {
            Handle = nullptr;
            Fail("closing", static_cast<int>(::GetLastError()));
        }
        Handle = nullptr;
        break;
    }
    Discard();
}

void TTextFile::CommitByRename()
{
    if (!::FlushFileBuffers(Handle))
        Fail("syncing", static_cast<int>(::GetLastError()));
    // The new file is unmarked and closed just before it replaces the file,
    // which opens it by name: only a kill in that moment leaves it behind.
    if (!MarkForDeletion(Handle, false))
        Fail("replacing", static_cast<int>(::GetLastError()));
    const HANDLE file = Handle;
    Handle = nullptr;
    OwnsHandle = false;
    auto failAndRemove = [&](const char* operation, DWORD error) {
        ::DeleteFileW(NewPath.c_str());
        Fail(operation, static_cast<int>(error));
    };
    if (!::CloseHandle(file))
        failAndRemove("closing", ::GetLastError());
    const DWORD attributes = ::GetFileAttributesW(TargetPath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // A program that has opened the file since, without sharing its
        // deletion, is reported before ReplaceFileW tries (Wine's leaves a
        // file of its own behind when it fails).
        const HANDLE probe = ::CreateFileW(TargetPath.c_str(), DELETE,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE && HeldByAnother(::GetLastError()))
            failAndRemove("replacing", ::GetLastError());
        if (probe != INVALID_HANDLE_VALUE)
            ::CloseHandle(probe);
        // ReplaceFileW keeps the file's attributes, ACL, streams and
        // creation time, and flushes the replacement's data before.
        if (!::ReplaceFileW(TargetPath.c_str(), NewPath.c_str(), nullptr, REPLACEFILE_WRITE_THROUGH,
                nullptr, nullptr))
            failAndRemove("replacing", ::GetLastError());
    } else if (!::MoveFileExW(NewPath.c_str(), TargetPath.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        failAndRemove("replacing", ::GetLastError());
    }
    NewPath.clear();
}

// Unlike the POSIX half, nothing here holds back an ending event during the
// final copy: the command line's console handler lets a run that has got
// this far finish before the process ends.
void TTextFile::CommitInPlace()
{
    const auto size = static_cast<std::uint64_t>(Written);
    BY_HANDLE_FILE_INFORMATION earlier {};
    if (!InformationOf(TargetHandle, earlier))
        Fail("writing", static_cast<int>(::GetLastError()));
    const std::uint64_t oldSize = SizeOf(earlier);
    // The earlier content is kept aside until the new one is flushed, where
    // the file can be read.
    HANDLE copy = INVALID_HANDLE_VALUE;
    bool restorable = oldSize == 0;
    if (!restorable) {
        std::wstring copyPath;
        copy = OpenNewFile(DirectoryOf(TargetPath), &copyPath);
        if (copy == INVALID_HANDLE_VALUE)
            copy = OpenNewFile(TemporaryDirectory(), &copyPath);
        if (copy == INVALID_HANDLE_VALUE)
            Fail("keeping a copy of", static_cast<int>(::GetLastError()));
        const DWORD error = CopyContent(TargetHandle, copy, oldSize);
        if (error == 0)
            restorable = true;
        else if (error != ERROR_ACCESS_DENIED) {
            ::CloseHandle(copy);
            Fail("keeping a copy of", static_cast<int>(error));
        }
        // A file its user may write but not read cannot be kept aside: it is
        // overwritten all the same, as a plain write would.
    }
    const DWORD error = Overwrite(TargetHandle, Handle, size);
    if (error == 0) {
        if (copy != INVALID_HANDLE_VALUE)
            ::CloseHandle(copy);
        return;
    }
    std::string reason = SysErrorMessage(static_cast<int>(error));
    if (!restorable) {
        reason += "; the earlier table could not be read to be kept, and the file is incomplete";
    } else if (const DWORD again = copy != INVALID_HANDLE_VALUE
            ? Overwrite(TargetHandle, copy, oldSize)
            : Overwrite(TargetHandle, Handle, 0)) {
        reason += "; putting the earlier table back failed too ("
            + SysErrorMessage(static_cast<int>(again)) + "), and the file is incomplete";
    }
    if (copy != INVALID_HANDLE_VALUE)
        ::CloseHandle(copy);
    Fail("writing", reason);
}
