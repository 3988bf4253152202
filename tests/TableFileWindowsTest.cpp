// The table file on Windows: what the system refuses, what another program
// holding the file does, the earlier table put back, a kill in the middle of
// a run, exact bytes, and names beyond ASCII.  Each case in a fresh working
// directory.  A handle of the test's own stands for another program: Windows
// checks sharing and locks between handles, whichever process holds them.
//
// Run under Wine here, which may differ from Windows: share modes are kept
// by Wine's server, and file attributes and permissions are mapped onto
// Linux's (root ignores them where Windows would not).
#include "NativeFileDecorator.h"
#include "RunOnThread.h"
#include "ScratchDir.h"
#include "SysUtils.h"
#include "TableRun.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

// Faults injected at the text file's half: the test program is linked with
// --wrap for NewNativeFile (by its mangled name), so that every TTextFile
// gets its half from here, the platform's own or, while a test sets
// WrapNativeFile, a decorator of the test's around it.
namespace {
std::function<std::unique_ptr<TNativeFile>(std::unique_ptr<TNativeFile>)> WrapNativeFile;
} // namespace

extern "C" {
std::unique_ptr<TNativeFile> __real__Z13NewNativeFilev();

std::unique_ptr<TNativeFile> __wrap__Z13NewNativeFilev()
{
    std::unique_ptr<TNativeFile> native = __real__Z13NewNativeFilev();
    return WrapNativeFile ? WrapNativeFile(std::move(native)) : std::move(native);
}
}

namespace {

const std::string Earlier = "the earlier table\r\n";

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return { text.begin(), text.end() };
}

// The message of the I/O error a run raises.
std::string RunError()
{
    try {
        EasterTableRun(ReadYears("2024", "1"));
    } catch (const EInOutError& error) {
        return error.what();
    }
    return "no error";
}

class TableFileWindows : public testing::Test {
protected:
    // The absolute path messages give for the file.
    std::string Where() const
    {
        return Utf8(fs::current_path() / ResultFileName);
    }

    TScratchDir scratch;
};

// Whether this runs under Wine, which says so through its ntdll.
bool UnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Each case in a scratch directory of its own: what is set up there (false:
// the case cannot be made here), the error the run raises (operation and
// reason; none: the table is saved), and the check of the files afterwards,
// which also lets go of what the setup holds.
TEST_F(TableFileWindows, SavesWhereAPlainWriteWould)
{
    const std::string fixture = ReadFile(LUMAK3_FIXTURES "/LUMAK3-2024-2025.REZ");
    struct Case {
        const char* what;
        std::function<bool()> setup;
        std::pair<const char*, std::string> error;
        std::function<void()> check;
    };
    HANDLE other = INVALID_HANDLE_VALUE; // another program's handle on the file
    const auto holdWithSharing = [&](DWORD share) {
        return [&other, share] {
            other = CreateFileW(L"LUMAK3.REZ", GENERIC_READ, share, nullptr, OPEN_EXISTING,
                FILE_ATTRIBUTE_NORMAL, nullptr);
            return other != INVALID_HANDLE_VALUE;
        };
    };
    const auto letGo = [&] {
        CloseHandle(other);
        other = INVALID_HANDLE_VALUE;
    };
    const auto earlierAlone = [&] {
        EXPECT_EQ(ReadFile(ResultFileName), Earlier);
        EXPECT_EQ(Entries(), std::vector<std::string> { ResultFileName });
    };
    const auto saved = [&] { EXPECT_EQ(ReadFile(ResultFileName), fixture); };
    // Replacing the file needs others to share deletion; writing it, to
    // share writing.
    const std::pair<const char*, std::string> held { "creating",
        "LUMAK3.REZ is open in another program" };
    const Case cases[] = {
        { "read-only file",
            [] { return SetFileAttributesW(L"LUMAK3.REZ", FILE_ATTRIBUTE_READONLY) != 0; },
            { "creating", "Read-only file" },
            [&] {
                SetFileAttributesW(L"LUMAK3.REZ", FILE_ATTRIBUTE_NORMAL);
                earlierAlone();
            } },
        { "a folder in the way",
            [] { return DeleteFileW(L"LUMAK3.REZ") && CreateDirectoryW(L"LUMAK3.REZ", nullptr); },
            { "creating", "Is a folder" },
            [&] {
                EXPECT_EQ(GetFileAttributesW(L"LUMAK3.REZ") & FILE_ATTRIBUTE_DIRECTORY,
                    DWORD { FILE_ATTRIBUTE_DIRECTORY });
                RemoveDirectoryW(L"LUMAK3.REZ");
            } },
        { "held without sharing", holdWithSharing(0), held,
            [&] {
                letGo();
                earlierAlone();
            } },
        { "held sharing reading", holdWithSharing(FILE_SHARE_READ), held,
            [&] {
                letGo();
                earlierAlone();
            } },
        { "held sharing reading and writing", holdWithSharing(FILE_SHARE_READ | FILE_SHARE_WRITE),
            held,
            [&] {
                letGo();
                earlierAlone();
            } },
        { "held sharing deletion too: replaced",
            holdWithSharing(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE), {},
            [&] {
                letGo();
                saved();
            } },
        { "hidden and archive attributes: kept by the replacement",
            // Wine's ReplaceFileW does not carry the attributes over.
            [] {
                return !UnderWine()
                    && SetFileAttributesW(
                        L"LUMAK3.REZ", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
            },
            {},
            [&] {
                const DWORD attributes = GetFileAttributesW(L"LUMAK3.REZ");
                SetFileAttributesW(L"LUMAK3.REZ", FILE_ATTRIBUTE_NORMAL);
                EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN) << attributes;
                saved();
            } },
        { "second hard link: written in place",
            [] { return CreateHardLinkW(L"other-name", L"LUMAK3.REZ", nullptr) != 0; }, {},
            [&] {
                saved();
                EXPECT_EQ(ReadFile("other-name"), fixture);
                EXPECT_EQ(Entries(), (std::vector<std::string> { ResultFileName, "other-name" }));
            } },
        { "no earlier table", [] { return DeleteFileW(L"LUMAK3.REZ") != 0; }, {},
            [&] {
                saved();
                EXPECT_EQ(Entries(), std::vector<std::string> { ResultFileName });
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TScratchDir own;
        WriteBytes(ResultFileName, Earlier);
        if (!c.setup()) {
            std::printf("  skipped here: %s\n", c.what);
            continue;
        }
        const std::string expected = c.error.first
            ? "I/O error " + std::string(c.error.first) + " \"" + Where() + "\": " + c.error.second
            : "no error";
        EXPECT_EQ(RunError(), expected);
        c.check();
    }
}

// A disk that fails once, part way through the final copy in place: the
// copy's first write to the file at or past an offset fails with
// ERROR_DISK_FULL, and the file's writes work again; or, for good, every
// one of them fails.
struct TFailingFinalCopy : TNativeFileDecorator {
    TFailingFinalCopy(std::unique_ptr<TNativeFile> AInner, std::uint64_t AFrom, int& AFailures,
        bool AForGood = false)
        : TNativeFileDecorator(std::move(AInner))
        , From(AFrom)
        , Failures(AFailures)
        , ForGood(AForGood)
    {
    }

    int WriteAt(TFileRole file, std::uint64_t offset, const char* data, std::size_t size,
        std::size_t& done) override
    {
        if (file == TFileRole::Target && offset >= From && (ForGood || Failures == 0)) {
            ++Failures;
            done = 0;
            return ERROR_DISK_FULL;
        }
        return TNativeFileDecorator::WriteAt(file, offset, data, size, done);
    }

    const std::uint64_t From;
    int& Failures;
    const bool ForGood;
};

TEST_F(TableFileWindows, FailedFinalCopyInPlacePutsTheEarlierTableBack)
{
    // A second hard link sends the table in place.  The final copy, in
    // chunks of 1 MiB, fails past its first: it has overwritten the start of
    // the file, and the earlier table is put back; or a file that takes no
    // write at all is left as it was, and no loss is claimed.  The run of
    // 1950 + 40000 writes some 1.2 MB.  Each case makes the copy fail
    // (false: not here), and lets go of what it holds.
    HANDLE other = INVALID_HANDLE_VALUE;
    OVERLAPPED range {};
    range.Offset = (1u << 20) + 4096;
    int failures = 0;
    const struct {
        const char* what;
        std::function<bool()> fail;
        std::function<void()> letGo;
    } cases[] = {
        { "another program locks a range of the content",
            // Wine's byte-range locks do not refuse other handles' writes.
            [&] {
                other = CreateFileW(L"LUMAK3.REZ", GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
                return !UnderWine() && other != INVALID_HANDLE_VALUE
                    && LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                        4096, 0, &range);
            },
            [&] {
                UnlockFileEx(other, 0, 4096, 0, &range);
                CloseHandle(other);
            } },
        { "the disk fails part way (at the text file's half)",
            [&] {
                failures = 0;
                WrapNativeFile = [&failures](std::unique_ptr<TNativeFile> native) {
                    return std::make_unique<TFailingFinalCopy>(
                        std::move(native), 1 << 20, failures);
                };
                return true;
            },
            [&] {
                WrapNativeFile = nullptr;
                EXPECT_EQ(failures, 1) << "the disk failed elsewhere, or not at all";
            } },
        { "the file takes no write at all (at the text file's half)",
            [&] {
                failures = 0;
                WrapNativeFile = [&failures](std::unique_ptr<TNativeFile> native) {
                    return std::make_unique<TFailingFinalCopy>(
                        std::move(native), 0, failures, true);
                };
                return true;
            },
            [&] {
                WrapNativeFile = nullptr;
                EXPECT_GE(failures, 1) << "the disk did not fail";
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TScratchDir own;
        WriteBytes(ResultFileName, Earlier);
        ASSERT_TRUE(CreateHardLinkW(L"other-name", L"LUMAK3.REZ", nullptr));
        if (!c.fail()) {
            c.letGo();
            std::printf("  skipped here: %s\n", c.what);
            continue;
        }
        std::string error = "no error";
        try {
            EasterTableRun(ReadYears("1950", "40000"));
        } catch (const EInOutError& e) {
            error = e.what();
        }
        c.letGo();
        const std::string failed = "I/O error writing \"" + Where() + "\": ";
        EXPECT_EQ(error.substr(0, failed.size()), failed) << error;
        EXPECT_EQ(error.find("incomplete"), std::string::npos) << error;
        EXPECT_EQ(ReadFile(ResultFileName), Earlier);
        EXPECT_EQ(ReadFile("other-name"), Earlier);
        EXPECT_EQ(Entries(), (std::vector<std::string> { ResultFileName, "other-name" }));
    }
}

TEST_F(TableFileWindows, InPlaceWaitsForAnotherRunsLockAndAStopThenKeepsTheEarlierTable)
{
    // A handle of the test's own holds the lock another run takes for its
    // final copy (the byte at 2^62, as windows/TextFile.cpp takes it): the
    // run waits, writing nothing; once the lock goes it saves the table;
    // stopped while it waits, it keeps the earlier table.  Wine keeps these
    // locks in its server, as Windows' file system does between handles.
    const std::string fixture = ReadFile(LUMAK3_FIXTURES "/LUMAK3-2024-2025.REZ");
    WriteBytes(ResultFileName, Earlier);
    ASSERT_TRUE(CreateHardLinkW(L"other-name", L"LUMAK3.REZ", nullptr));
    for (const bool stopped : { false, true }) {
        SCOPED_TRACE(stopped ? "stopped while waiting" : "the lock let go");
        WriteBytes(ResultFileName, Earlier);
        const HANDLE other = CreateFileW(L"LUMAK3.REZ", GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        OVERLAPPED range {};
        range.OffsetHigh = 0x40000000;
        ASSERT_TRUE(LockFileEx(
            other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range));
        TRunOnThread run(ReadYears("2024", "1"));
        ASSERT_TRUE(run.WaitForTheLock()) << "the run does not say that it waits for the lock";
        EXPECT_FALSE(run.Ended.load());
        EXPECT_EQ(ReadFile(ResultFileName), Earlier);
        if (stopped) {
            run.Progress.Stop.Request();
        } else {
            UnlockFileEx(other, 0, 1, 0, &range);
        }
        run.Join();
        CloseHandle(other);
        EXPECT_EQ(run.Failure, stopped ? "Operation aborted" : "no error");
        EXPECT_EQ(ReadFile(ResultFileName), stopped ? Earlier : fixture);
        EXPECT_EQ(ReadFile("other-name"), ReadFile(ResultFileName));
        EXPECT_EQ(Entries(), (std::vector<std::string> { ResultFileName, "other-name" }));
    }
}

TEST_F(TableFileWindows, NewFileIsHiddenAndTemporaryUntilItIsTheTable)
{
    // Looked at while the run writes: the new file beside the table is
    // hidden and temporary work; the table it becomes is an ordinary file.
    // (Wine shows every name that starts with a dot as hidden, and keeps no
    // temporary attribute: there only the table's attributes tell.)
    TRunProgress progress;
    std::atomic<bool> ended { false };
    DWORD seen = 0; // the new file's attributes, once seen
    std::thread looker([&] {
        while (!ended && seen == 0) {
            if (progress.YearsDone > 0) {
                WIN32_FIND_DATAW found {};
                const HANDLE search = FindFirstFileW(L".lumak3-*", &found);
                if (search != INVALID_HANDLE_VALUE) {
                    seen = found.dwFileAttributes;
                    FindClose(search);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EasterTableRun({ 1000000, 1040000 }, &progress, {}, TRunOptions { true });
    ended = true;
    looker.join();
    EXPECT_EQ(seen & FILE_ATTRIBUTE_HIDDEN, DWORD { FILE_ATTRIBUTE_HIDDEN }) << seen;
    if (!UnderWine()) { // Wine keeps no temporary attribute
        EXPECT_EQ(seen & FILE_ATTRIBUTE_TEMPORARY, DWORD { FILE_ATTRIBUTE_TEMPORARY }) << seen;
    }
    const DWORD table = GetFileAttributesW(L"LUMAK3.REZ");
    EXPECT_EQ(table & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY), 0u) << table;
}

TEST_F(TableFileWindows, FileOpenedDuringTheRunKeepsTheEarlierTable)
{
    // Another program opens the file, without sharing, while the run
    // computes: putting the new table in place fails, and nothing is lost
    // or left behind.
    WriteBytes(ResultFileName, Earlier);
    TRunProgress progress;
    HANDLE other = INVALID_HANDLE_VALUE;
    std::atomic<bool> ended { false };
    std::thread opener([&] {
        // Rows written: the file was opened and the new one made.
        while (progress.YearsDone == 0 && !ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        other = CreateFileW(L"LUMAK3.REZ", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL, nullptr);
    });
    std::string error = "no error";
    try {
        // The equinox for every year: long enough for the opener.
        EasterTableRun({ 1000000, 1040000 }, &progress, {}, TRunOptions { true });
    } catch (const EInOutError& e) {
        error = e.what();
    }
    ended = true;
    opener.join();
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    CloseHandle(other);
    EXPECT_EQ(
        error, "I/O error replacing \"" + Where() + "\": LUMAK3.REZ is open in another program");
    EXPECT_EQ(ReadFile(ResultFileName), Earlier);
    EXPECT_EQ(Entries(), std::vector<std::string> { ResultFileName });
}

TEST_F(TableFileWindows, BytesAreWrittenExactly)
{
    // CR LF stays CR LF, a lone LF stays LF, and nothing is added.
    const std::string text = std::string("a\r\nb\nc\rd\x1a\0e", 11);
    TTextFile file("exact.txt");
    file.Rewrite();
    file.Write(text);
    file.Write("f\r\n");
    file.Commit();
    EXPECT_EQ(ReadFile("exact.txt"), text + "f\r\n");
}

TEST_F(TableFileWindows, StandardOutputTakesTheBytesAsTheyAreAndStaysOpen)
{
    const HANDLE file = CreateFileW(L"stdout.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const HANDLE previous = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, file);
    TTextFile out { TStandardOutput {} };
    out.Rewrite();
    out.Write("a\nb");
    out.Write("c\r\n");
    out.Commit();
    SetStdHandle(STD_OUTPUT_HANDLE, previous);
    DWORD flags = 0;
    EXPECT_TRUE(GetHandleInformation(file, &flags)) << "standard output was closed";
    CloseHandle(file);
    EXPECT_EQ(ReadFile("stdout.txt"), "a\nbc\r\n");
    EXPECT_EQ(out.Path(), "standard output");
}

TEST_F(TableFileWindows, NamesBeyondAsciiAreUtf8)
{
    const fs::path dir = fs::path(u8"Jahrbücher");
    fs::create_directory(dir);
    fs::current_path(dir);
    EasterTableRun(ReadYears("2024", "1"));
    EXPECT_EQ(ReadFile(ResultFileName), ReadFile(LUMAK3_FIXTURES "/LUMAK3-2024-2025.REZ"));
    EXPECT_EQ(Entries(), std::vector<std::string> { ResultFileName });

    // The message gives the path in UTF-8.
    ASSERT_TRUE(SetFileAttributesW(L"LUMAK3.REZ", FILE_ATTRIBUTE_READONLY));
    const std::string error = RunError();
    SetFileAttributesW(L"LUMAK3.REZ", FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(error.find("\\Jahrb\xc3\xbc"
                         "cher\\LUMAK3.REZ\""),
        std::string::npos)
        << error;

    const TTextFile named(Utf8(u8"Jahrbücher-2.txt"));
    EXPECT_EQ(named.Path(), Utf8(fs::current_path() / u8"Jahrbücher-2.txt"));
}

TEST_F(TableFileWindows, KilledRunLeavesNoNewFile)
{
    WriteBytes(ResultFileName, Earlier);
    // A child writing a long table, the equinox found for every year,
    // killed once its new file has taken some of it.
    std::wstring command = L"\"" LUMAK3_WRITE_TABLE L"\" 1000000 10000000 . every";
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child {};
    ASSERT_TRUE(CreateProcessW(
        nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
    // Its new file is marked for deletion, which only a listing shows.
    auto newFiles = [] {
        int found = 0;
        WIN32_FIND_DATAW entry;
        const HANDLE listing = FindFirstFileW(L"*", &entry);
        if (listing == INVALID_HANDLE_VALUE)
            return 0;
        do
            found += std::wstring_view(entry.cFileName) != L"."
                && std::wstring_view(entry.cFileName) != L".."
                && std::wstring_view(entry.cFileName) != L"LUMAK3.REZ";
        while (FindNextFileW(listing, &entry));
        FindClose(listing);
        return found;
    };
    bool writing = false;
    for (int i = 0; i < 3000 && !writing; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        writing = newFiles() == 1;
    }
    // Some of the table computed and written.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    TerminateProcess(child.hProcess, 1);
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_TRUE(writing) << "the child made no new file";
    EXPECT_EQ(ReadFile(ResultFileName), Earlier);
    EXPECT_EQ(Entries(), std::vector<std::string> { ResultFileName });
}

} // namespace
