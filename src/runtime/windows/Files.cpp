// The system's means that the text file's Windows half is built from.
#include "Files.h"

#include "SysUtils.h"

#include <accctrl.h>
#include <aclapi.h>

#include <algorithm>
#include <string_view>

namespace Windows {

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

bool IsConsoleName(const std::string& name)
{
    std::string base = name.substr(name.find_last_of("\\/") + 1);
    if (!base.empty() && base.back() == ':')
        base.pop_back();
    for (char& c : base)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return base == "CON";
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

HANDLE CreateNewFile(const std::wstring& path)
{
    // DELETE access, so that it can be marked and unmarked for deletion.
    // Hidden and temporary while it is unnamed work: Explorer does not show
    // it, and the system keeps it in memory where it can.
    const HANDLE file = ::CreateFileW(Extended(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
        0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE || MarkForDeletion(file, true))
        return file;
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    ::DeleteFileW(Extended(path).c_str());
    ::SetLastError(error);
    return INVALID_HANDLE_VALUE;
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
DWORD WriteFully(HANDLE file, const char* data, std::size_t size, std::size_t* written)
{
    while (size > 0) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD done = 0;
        const BOOL ok = ::WriteFile(file, data, want, &done, nullptr);
        if (written)
            *written += done;
        if (!ok)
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

} // namespace Windows
