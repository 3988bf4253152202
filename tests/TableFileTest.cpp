// How a run treats LUMAK3.REZ: the table is replaced whole or not at all.
// Every failure (create, write, the last flush, fsync, rename, a refused
// file, no room) leaves the earlier table byte for byte and no other file;
// links are followed, FIFOs and devices written in place, permissions kept.
#include "Lumak3Unit1.h"
#include "ScratchDir.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// Failures injected into the system calls that only a broken disk makes fail.
// The test program is linked with --wrap=fsync,--wrap=rename: the run's calls
// land here, and go on to the real ones unless a test has set an error.
namespace {
std::atomic<int> FsyncError { 0 };
std::atomic<int> RenameError { 0 };
}

extern "C" {
int __real_fsync(int fd);
int __real_rename(const char* from, const char* to);

int __wrap_fsync(int fd)
{
    if (const int error = FsyncError.load()) {
        errno = error;
        return -1;
    }
    return __real_fsync(fd);
}

int __wrap_rename(const char* from, const char* to)
{
    if (const int error = RenameError.load()) {
        errno = error;
        return -1;
    }
    return __real_rename(from, to);
}
}

namespace {

const std::string Earlier = "the earlier table\r\n";

// Runs the table and returns the text of the error it raised.
std::string FailureOf(const char* start, const char* count)
{
    try {
        EasterTableRun(start, count);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

std::string Fixture()
{
    return ReadFile(LUMAK3_FIXTURES "/LUMAK3-2024-2025.REZ");
}

// A soft file-size limit for the test's lifetime, with SIGXFSZ ignored so
// that a write past it fails with EFBIG instead of ending the process.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &Saved);
        rlimit limit = Saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
        Handler = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &Saved);
        std::signal(SIGXFSZ, Handler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit Saved {};
    void (*Handler)(int) = nullptr;
};

class TableFile : public testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(ResultFileName, std::ios::binary) << Earlier;
    }
    void TearDown() override
    {
        FsyncError = 0;
        RenameError = 0;
    }
    // The earlier table is there as it was, and nothing else is.
    void ExpectEarlierTableAlone()
    {
        EXPECT_EQ(ReadFile(ResultFileName), Earlier);
        EXPECT_EQ(Entries(), std::vector<std::string> { ResultFileName });
    }

    TScratchDir scratch;
    const fs::path& dir = scratch.Path();
};

TEST_F(TableFile, ReplacesTheEarlierTableWhole)
{
    EasterTableRun("2024", "1");
    EXPECT_EQ(ReadFile(ResultFileName), Fixture());
    EXPECT_EQ(Entries(), std::vector<std::string> { ResultFileName });
}

TEST_F(TableFile, EveryFailureKeepsTheEarlierTable)
{
    // Rows for the years 1 to 3823 are 22 characters and their year's digits
    // long, and the smallest size counts 20: a limit between the two passes
    // the room check and fails the writing.  The 1000 rows of 1950 to 2949
    // (26,206 bytes with the header) fit in the output buffer and fail at its
    // last flush; the 3000 of 1 to 3000 (77,099 bytes) fail while rows are
    // written.
    struct Case {
        const char* what;
        const char* start;
        const char* count;
        rlim_t sizeLimit;
        int fsyncError, renameError;
        const char* message;
    } const cases[] = {
        { "write", "1", "2999", 74000, 0, 0, "I/O error writing \"LUMAK3.REZ\": File too large" },
        { "last flush", "1950", "999", 25000, 0, 0,
            "I/O error writing \"LUMAK3.REZ\": File too large" },
        { "fsync", "1950", "999", RLIM_INFINITY, EIO, 0,
            "I/O error syncing \"LUMAK3.REZ\": Input/output error" },
        { "rename", "1950", "999", RLIM_INFINITY, 0, EXDEV,
            "I/O error replacing \"LUMAK3.REZ\": Invalid cross-device link" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FsyncError = c.fsyncError;
        RenameError = c.renameError;
        {
            const TFileSizeLimit limit(c.sizeLimit);
            EXPECT_EQ(FailureOf(c.start, c.count), c.message);
        }
        ExpectEarlierTableAlone();
    }
}

TEST(MinimumTableSize, CountsTheShortestRows)
{
    // The fixture's two rows end in "March" and "April", two letters longer
    // than the shortest month name.
    const auto fixture = static_cast<std::uint64_t>(Fixture().size());
    EXPECT_EQ(MinimumTableSize(2024, 2025), fixture - 2 * 2);
    // -12 .. 12: years of 3, 2, 1 and 2 characters (3, 9, 10 and 3 of them),
    // 43 characters in all, 20 more for each row, and the 206-byte header.
    EXPECT_EQ(MinimumTableSize(-12, 12), 43 + 25 * 20 + 206u);
    // The whole 32-bit range, summed length by length: 0 to 9 and -1 to -9,
    // 10 to 99 and -10 to -99, ..., up to 2147483647 and -2147483648.
    std::uint64_t all = 206;
    for (std::uint64_t digits = 1, power = 1; digits <= 10; ++digits, power *= 10) {
        const std::uint64_t top = digits == 10 ? 2147483647 : power * 10 - 1;
        const std::uint64_t bottom = digits == 10 ? 2147483648 : power * 10 - 1;
        const std::uint64_t positives = top - (digits == 1 ? 0 : power) + 1;
        const std::uint64_t negatives = bottom - power + 1;
        all += positives * (digits + 20) + negatives * (digits + 21);
    }
    EXPECT_EQ(MinimumTableSize(INT32_MIN, INT32_MAX), all);
}

TEST_F(TableFile, TableThatCannotFitIsRefusedBeforeWriting)
{
    // Even at its smallest (24 bytes a row) the table of 1950 to 2050 exceeds 1000 bytes.
    {
        const TFileSizeLimit limit(1000);
        EXPECT_EQ(FailureOf("1950", "100"),
            "The table of 101 years needs at least 0.003 MB, but the file-size limit allows only "
            "0.001 MB. Nothing was written.");
    }
    ExpectEarlierTableAlone();
}

TEST_F(TableFile, TableLargerThanFreeSpaceIsRefused)
{
    // The 2^31 years before year 0 need at least 65.5 GB (1,147,483,649 rows of
    // 31 bytes for the ten-digit years, 9e8 of 30, ...): more than a memory
    // file system holds on most machines.
    const TScratchDir shm("/dev/shm");
    struct statvfs fs {};
    ASSERT_EQ(statvfs(".", &fs), 0);
    if (static_cast<double>(fs.f_bavail) * fs.f_frsize > 6.5e10)
        GTEST_SKIP() << "/dev/shm has room for the whole table";
    const std::string message = FailureOf("-2147483648", "2147483647");
    EXPECT_NE(message.find("The table of 2,147,483,648 years needs at least 65.5 GB, but only "),
        std::string::npos)
        << message;
    EXPECT_NE(message.find(" is free where LUMAK3.REZ goes. Nothing was written."),
        std::string::npos)
        << message;
    EXPECT_TRUE(Entries().empty());
}

TEST_F(TableFile, NewTableKeepsTheEarlierPermissions)
{
    fs::permissions(ResultFileName, fs::perms::owner_read | fs::perms::owner_write
            | fs::perms::group_read);
    EasterTableRun("2024", "1");
    EXPECT_EQ(ReadFile(ResultFileName), Fixture());
    EXPECT_EQ(fs::status(ResultFileName).permissions() & fs::perms::mask,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A first table takes the mode the umask leaves.
    fs::remove(ResultFileName);
    const mode_t mask = umask(027);
    EasterTableRun("2024", "1");
    umask(mask);
    EXPECT_EQ(fs::status(ResultFileName).permissions() & fs::perms::mask,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(TableFile, SymbolicLinkIsFollowedAndStays)
{
    fs::create_directory("real");
    fs::rename(ResultFileName, "real/table.rez");
    fs::create_symlink("real/table.rez", ResultFileName);
    EasterTableRun("2024", "1");
    EXPECT_TRUE(fs::is_symlink(ResultFileName));
    EXPECT_EQ(fs::read_symlink(ResultFileName), "real/table.rez");
    EXPECT_EQ(ReadFile("real/table.rez"), Fixture());
    EXPECT_EQ(Entries("real"), std::vector<std::string> { "table.rez" });

    // A link to a file not there yet makes it.
    fs::remove(ResultFileName);
    fs::create_symlink("real/new.rez", ResultFileName);
    EasterTableRun("2024", "1");
    EXPECT_EQ(ReadFile("real/new.rez"), Fixture());
    EXPECT_TRUE(fs::is_symlink(ResultFileName));
}

TEST_F(TableFile, TwoRunsAtOnceEachLeaveAWholeTable)
{
    std::string failure;
    std::thread other([&] {
        try {
            EasterTableRun("1950", "200000");
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    EasterTableRun("2024", "1");
    other.join();
    EXPECT_EQ(failure, "");
    const std::string table = ReadFile(ResultFileName);
    // Whichever rename came last: the one table or the other, whole.
    if (table != Fixture()) {
        EXPECT_EQ(table.substr(0, Fixture().size() - 52), Fixture().substr(0, Fixture().size() - 52));
        EXPECT_NE(table.find("\r\n      201950"), std::string::npos);
        EXPECT_EQ(table.substr(table.size() - 2), "\r\n");
    }
    EXPECT_EQ(Entries(), std::vector<std::string> { ResultFileName });
}

TEST_F(TableFile, DirectoryInTheWayIsReported)
{
    fs::remove(ResultFileName);
    fs::create_directory(ResultFileName);
    EXPECT_EQ(FailureOf("1950", "100"), "I/O error creating \"LUMAK3.REZ\": Is a directory");
}

TEST_F(TableFile, FifoWithoutReaderFailsAtOnce)
{
    fs::remove(ResultFileName);
    ASSERT_EQ(mkfifo(ResultFileName, 0666), 0);
    EXPECT_EQ(FailureOf("1950", "100"),
        "I/O error creating \"LUMAK3.REZ\": No such device or address");
    EXPECT_TRUE(fs::is_fifo(ResultFileName));
}

TEST_F(TableFile, FifoWithReaderIsWrittenInPlace)
{
    fs::remove(ResultFileName);
    ASSERT_EQ(mkfifo(ResultFileName, 0666), 0);
    std::string received;
    std::thread reader([&] { received = ReadFile(ResultFileName); });
    // The reader opens its end when it gets to it; until then opening fails.
    std::string failure;
    for (int attempt = 0; attempt < 500; ++attempt) {
        failure = FailureOf("2024", "1");
        if (failure == "no error")
            break;
        usleep(2000);
    }
    reader.join();
    EXPECT_EQ(failure, "no error");
    EXPECT_EQ(received, Fixture());
}

TEST_F(TableFile, FullDeviceIsReportedAtWriteOrClose)
{
    fs::remove(ResultFileName);
    fs::create_symlink("/dev/full", ResultFileName);
    // A short table fails when the close flushes it, a long one while rows
    // are written; neither failure may be lost.
    for (const char* count : { "0", "100000" })
        EXPECT_EQ(FailureOf("1950", count),
            "I/O error writing \"LUMAK3.REZ\": No space left on device");
}

// Runs the table as the unprivileged user nobody, in a child process, and
// returns the error it raised; empty when the test cannot give up root.
std::string FailureAsNobody(const char* start, const char* count)
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFd[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        const std::string message = FailureOf(start, count);
        _exit(write(pipeFd[1], message.data(), message.size()) < 0 ? 3 : 0);
    }
    close(pipeFd[1]);
    std::string message;
    char buf[256];
    for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;)
        message.append(buf, static_cast<std::size_t>(n));
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        return "";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? message : "child failed";
}

TEST_F(TableFile, ReadOnlyTableIsRefused)
{
    fs::permissions(dir, fs::perms::all);
    fs::permissions(ResultFileName, fs::perms::owner_read | fs::perms::group_read
            | fs::perms::others_read);
    const std::string message = FailureAsNobody("1950", "100");
    if (message.empty())
        GTEST_SKIP() << "cannot give up root here";
    EXPECT_EQ(message, "I/O error creating \"LUMAK3.REZ\": Permission denied");
    ExpectEarlierTableAlone();
}

TEST_F(TableFile, ReadOnlyDirectoryIsReported)
{
    fs::permissions(ResultFileName, fs::perms::all);
    fs::permissions(dir,
        fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
            | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string message = FailureAsNobody("1950", "100");
    if (message.empty())
        GTEST_SKIP() << "cannot give up root here";
    EXPECT_EQ(message, "I/O error creating \"LUMAK3.REZ\": Permission denied");
    ExpectEarlierTableAlone();
}

} // namespace
