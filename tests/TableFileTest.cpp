// How a run saves LUMAK3.REZ: wherever a plain write of the file would
// succeed, keeping its owner, links and metadata, following links by the
// kernel's rules; every failure, stop or signal before the new table is
// complete leaves the earlier table byte for byte and no other file.
#include "CommandLine.h"
#include "CommandRun.h"
#include "Process.h"
#include "RunOnThread.h"
#include "ScratchDir.h"
#include "SysUtils.h"
#include "TableRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// Failures injected into the system calls that only a broken disk or an old
// file system makes fail.  The test program is linked with --wrap=fsync,
// --wrap=renameat, --wrap=openat, --wrap=pwrite and --wrap=close: the run's
// calls land here, and go on to the real ones unless a test has set an
// error or a hold.
namespace {
std::atomic<int> FsyncError { 0 };
std::atomic<int> FsyncFailures { 0 }; // how many of the next fsyncs fail with FsyncError
std::atomic<int> RenameError { 0 };
std::atomic<bool> NoUnnamedFiles { false }; // the file system refuses O_TMPFILE
// The ending signal that lands the moment a named new file has been made,
// before the run can have noted its name.
std::atomic<int> SignalOnNamedCreate { 0 };
// A disk that fails once some bytes of one file (by inode) have been
// written at offsets: the write that reaches BrokenAfter bytes is cut
// short there, the next one fails with EIO, and then the disk works again;
// BrokenForGood, every write from then on fails.
std::atomic<ino_t> BrokenInode { 0 };
std::atomic<std::int64_t> BrokenAfter { 0 };
std::atomic<bool> BrokenForGood { false };
std::atomic<int> BrokenWrites { 0 }; // writes made to fail so far
// A copy held in the middle: the first write past the start of one file (by
// inode) waits until LetGo is set, or a second has passed.
std::atomic<ino_t> HeldInode { 0 };
std::atomic<bool> Holding { false }; // that write is waiting
std::atomic<bool> LetGo { false };
// A stop asked for by the next fsync, as the new table is put in place.
std::atomic<TStopSwitch*> StopAtFsync { nullptr };
std::atomic<int> StopAtFsyncHonoured { -1 }; // whether that stop was, once asked for
// The process of its own that frees a stopped run's new content (the one
// in a session of its own) holds its last close until the file this names
// is there, or ten seconds have passed: so that a test can look at what it
// holds.  Set in the run's process alone.
char HoldFreeingUntil[512] = "";
} // namespace

extern "C" {
int __real_fsync(int fd);
int __real_renameat(int fromDir, const char* from, int toDir, const char* to);
int __real_openat(int dir, const char* name, int flags, ...);
ssize_t __real_pwrite(int fd, const void* data, size_t size, off_t offset);
int __real_close(int fd);

ssize_t __wrap_pwrite(int fd, const void* data, size_t size, off_t offset)
{
    struct stat st { };
    ino_t held = 0;
    if ((held = HeldInode.load()) != 0 && offset > 0 && fstat(fd, &st) == 0 && st.st_ino == held
        && HeldInode.compare_exchange_strong(held, 0)) {
        Holding = true;
        for (int i = 0; i < 100 && !LetGo.load(); ++i)
            usleep(10000);
    }
    if (BrokenInode.load() == 0 || fstat(fd, &st) != 0 || st.st_ino != BrokenInode.load())
        return __real_pwrite(fd, data, size, offset);
    const std::int64_t left = BrokenAfter.load();
    if (left <= 0) {
        if (!BrokenForGood)
            BrokenInode = 0;
        ++BrokenWrites;
        errno = EIO;
        return -1;
    }
    const auto n = __real_pwrite(fd, data,
        static_cast<size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(size))), offset);
    if (n > 0)
        BrokenAfter -= n;
    return n;
}

int __wrap_fsync(int fd)
{
    if (TStopSwitch* stop = StopAtFsync.exchange(nullptr))
        StopAtFsyncHonoured = stop->Request() ? 1 : 0;
    if (FsyncFailures.fetch_sub(1) > 0) {
        errno = FsyncError.load();
        return -1;
    }
    return __real_fsync(fd);
}

int __wrap_renameat(int fromDir, const char* from, int toDir, const char* to)
{
    if (const int error = RenameError.load()) {
        errno = error;
        return -1;
    }
    return __real_renameat(fromDir, from, toDir, to);
}

int __wrap_openat(int dir, const char* name, int flags, mode_t mode)
{
    if (NoUnnamedFiles.load() && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const int fd = __real_openat(dir, name, flags, mode);
    if (fd >= 0 && (flags & O_EXCL) && std::strncmp(name, ".lumak3-", 8) == 0)
        if (const int sig = SignalOnNamedCreate.exchange(0))
            raise(sig);
    return fd;
}

int __wrap_close(int fd)
{
    if (HoldFreeingUntil[0] && getsid(0) == getpid()) {
        struct stat st { };
        const timespec tick { 0, 10'000'000 };
        for (int i = 0; i < 1000 && stat(HoldFreeingUntil, &st) != 0; ++i)
            nanosleep(&tick, nullptr);
        HoldFreeingUntil[0] = '\0';
    }
    return __real_close(fd);
}
}

// LeakSanitizer's leak check, where the tests run under it.
extern "C" void __lsan_do_leak_check() __attribute__((weak));

namespace {

const std::string Earlier = "the earlier table\r\n";
constexpr uid_t Nobody = 65534;
constexpr uid_t Daemon = 1; // another ordinary user

// The table a run writes for these arguments, made in a directory of its
// own, so that the test's directory stays as it was.
std::string TableElsewhere(const char* start, const char* count)
{
    const TScratchDir elsewhere;
    EasterTableRun(ReadYears(start, count));
    return ReadFile(ResultFileName);
}

// Runs the table and returns the text of the error it raised; with every,
// the equinox found for every year (a run of seconds for a million years).
std::string FailureOf(const char* start, const char* count, bool every = false)
{
    try {
        EasterTableRun(ReadYears(start, count), nullptr, {}, TRunOptions { every });
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

std::string Fixture()
{
    return ReadFile(LUMAK3_FIXTURES "/LUMAK3-2024-2025.REZ");
}

// The message of an I/O error on LUMAK3.REZ in the working directory.
std::string IOError(const std::string& operation, const std::string& reason)
{
    return "I/O error " + operation + " \"" + (fs::current_path() / ResultFileName).string()
        + "\": " + reason;
}

// How a run is made in a child process: by whom, under which file-size
// limit (SIGXFSZ left as the program finds it), on a file system that makes
// no unnamed files or does.
struct TRunner {
    uid_t User = 0;
    rlim_t SizeLimit = RLIM_INFINITY;
    bool NoUnnamedFiles = false;
    bool TemporaryDirectoryClosed = false; // TMPDIR is ./closed, which the user may not enter
};

// Runs the table in a child process and returns the error it raised ("no
// error" when it saved the table); empty when the child cannot become the
// user; "ended by signal N" when a signal ended it.
std::string FailureInChild(const TRunner& runner, const char* start, const char* count)
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFd[0]);
        if (runner.User != 0 && (setgid(runner.User) != 0 || setuid(runner.User) != 0))
            _exit(2);
        // As a process the user started: its own /proc/self (which giving up
        // root closes to it).
        prctl(PR_SET_DUMPABLE, 1);
        std::signal(SIGXFSZ, SIG_DFL);
        GuardNewFiles(); // as the program's start-up does
        rlimit limit {};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = runner.SizeLimit;
        setrlimit(RLIMIT_FSIZE, &limit);
        NoUnnamedFiles = runner.NoUnnamedFiles;
        if (runner.TemporaryDirectoryClosed)
            setenv("TMPDIR", (fs::current_path() / "closed").c_str(), 1);
        const std::string message = FailureOf(start, count);
        _exit(write(pipeFd[1], message.data(), message.size()) < 0 ? 3 : 0);
    }
    close(pipeFd[1]);
    std::string message;
    char buf[512];
    for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;)
        message.append(buf, static_cast<std::size_t>(n));
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        return "";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? message : "child failed";
}

// What a user may have set on a file, as the tests compare it.
struct TMetadata {
    uid_t Owner;
    gid_t Group;
    mode_t Mode;
    ino_t Inode;
    nlink_t Links;
    std::map<std::string, std::string> Attributes;
    bool operator==(const TMetadata&) const = default;
};

TMetadata MetadataOf(const fs::path& path)
{
    struct stat st { };
    if (stat(path.c_str(), &st) != 0)
        return {};
    TMetadata m { st.st_uid, st.st_gid, st.st_mode & 07777, st.st_ino, st.st_nlink, {} };
    char names[4096];
    const ssize_t size = listxattr(path.c_str(), names, sizeof names);
    for (ssize_t pos = 0; pos < size; pos += static_cast<ssize_t>(std::strlen(names + pos)) + 1) {
        char value[1024];
        const ssize_t n = getxattr(path.c_str(), names + pos, value, sizeof value);
        m.Attributes[names + pos]
            = std::string(value, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    }
    return m;
}

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

void Own(const fs::path& path, uid_t user)
{
    ASSERT_EQ(lchown(path.c_str(), user, user), 0) << path;
}

// A POSIX ACL in the kernel's extended-attribute form: owner rw, the user
// nobody rw, group r, mask rw, others r.
std::string AclGivingNobodyWrite()
{
    struct Entry {
        std::uint16_t Tag, Perm;
        std::uint32_t Id;
    };
    const std::uint32_t version = 2, none = 0xffffffff;
    const Entry entries[] = { { 0x01, 6, none }, { 0x02, 6, Nobody }, { 0x04, 4, none },
        { 0x10, 6, none }, { 0x20, 4, none } };
    std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
    acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return acl;
}

// Runs f with fs.protected_symlinks at 1, restoring it after; false when it
// cannot be set here.
bool WithProtectedSymlinks(const std::function<void()>& f)
{
    const char* knob = "/proc/sys/fs/protected_symlinks";
    const auto set = [knob](const std::string& value) {
        std::ofstream out(knob);
        out << value;
        out.close();
        return !out.fail() && ReadFile(knob) == value;
    };
    const std::string saved = ReadFile(knob);
    if (saved.empty() || !set("1\n")) {
        set(saved);
        return false;
    }
    f();
    set(saved);
    return true;
}

class TableFile : public testing::Test {
protected:
    void SetUp() override
    {
        // As the program's start-up does.
        GuardNewFiles();
        WriteFile(ResultFileName, Earlier);
    }
    void TearDown() override
    {
        FsyncFailures = 0;
        RenameError = 0;
        NoUnnamedFiles = false;
        BrokenInode = 0;
        BrokenForGood = false;
        HeldInode = 0;
        Holding = false;
        LetGo = false;
        StopAtFsync = nullptr;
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
    const std::string fixture = Fixture();
    EasterTableRun(ReadYears("2024", "1"));
    EXPECT_EQ(ReadFile(ResultFileName), fixture);
    EXPECT_EQ(Entries(), std::vector<std::string> { ResultFileName });
    // The same where the file system makes no unnamed files.
    NoUnnamedFiles = true;
    WriteFile(ResultFileName, Earlier);
    EasterTableRun(ReadYears("2024", "1"));
    EXPECT_EQ(ReadFile(ResultFileName), fixture);
    EXPECT_EQ(Entries(), std::vector<std::string> { ResultFileName });
}

// Each case in a scratch directory of its own: what is set up there (as
// root), who runs the table, and what follows: the table saved, or the
// error; the check of the files afterwards.
TEST_F(TableFile, SavesWhereAPlainWriteWould)
{
    const std::string fixture = Fixture();
    const std::string acl = AclGivingNobodyWrite();
    const std::string longName(250, 'x');
    struct Case {
        const char* what;
        std::function<bool()> setup; // false: the case cannot be made here
        TRunner runner;
        std::pair<const char*, const char*> error; // operation and reason; none: the table is saved
        std::function<void(const TMetadata& before)> check;
        const char* count = "1";
    };
    const auto saved
        = [&](const fs::path& at = ResultFileName) { EXPECT_EQ(ReadFile(at), fixture); };
    const auto kept
        = [&](const fs::path& at = ResultFileName) { EXPECT_EQ(ReadFile(at), Earlier); };
    const auto ofTable = [&](const TMetadata& before) {
        saved();
        EXPECT_EQ(MetadataOf(ResultFileName), before);
    };
    const auto earlierAlone = [&](const TMetadata&) {
        kept();
        EXPECT_EQ(Entries(), std::vector<std::string> { ResultFileName });
    };
    const auto linkLoop = [&](std::vector<std::pair<const char*, const char*>> links) {
        return [links] {
            fs::remove(ResultFileName);
            for (const auto& [from, to] : links)
                fs::create_symlink(to, from);
            return true;
        };
    };
    const auto loopStays = [&](std::vector<std::pair<const char*, const char*>> links) {
        return [links](const TMetadata&) {
            for (const auto& [from, to] : links)
                EXPECT_EQ(fs::read_symlink(from), to);
        };
    };
    const Case cases[] = {
        { "directory the user may not write, table writable by all",
            [] { return chmod(".", 0755) == 0 && chmod(ResultFileName, 0666) == 0; }, { Nobody },
            {}, ofTable },
        { "directory the user may not write, and no temporary directory it may enter",
            [] {
                fs::create_directory("closed");
                return chmod(".", 0755) == 0 && chmod("closed", 0700) == 0
                    && chmod(ResultFileName, 0666) == 0;
            },
            { Nobody, RLIM_INFINITY, false, true }, {}, ofTable },
        { "sticky world-writable directory, table of another user writable by all",
            [] {
                Own(ResultFileName, Daemon);
                return chmod(".", 01777) == 0 && chmod(ResultFileName, 0666) == 0;
            },
            { Nobody }, {}, ofTable },
        { "table bind-mounted from elsewhere",
            [] {
                WriteFile("elsewhere", Earlier);
                return mount("elsewhere", ResultFileName, nullptr, MS_BIND, nullptr) == 0;
            },
            {}, {},
            [&](const TMetadata& before) {
                ofTable(before);
                umount(ResultFileName);
                saved("elsewhere");
            } },
        { "link to a writable table in a directory the user may not write",
            [] {
                fs::create_directory("locked");
                fs::rename(ResultFileName, "locked/table.rez");
                fs::create_symlink("locked/table.rez", ResultFileName);
                return chmod(".", 0777) == 0 && chmod("locked", 0755) == 0
                    && chmod("locked/table.rez", 0666) == 0;
            },
            { Nobody }, {},
            [&](const TMetadata& before) {
                ofTable(before);
                EXPECT_EQ(fs::read_symlink(ResultFileName), "locked/table.rez");
                EXPECT_EQ(Entries("locked"), std::vector<std::string> { "table.rez" });
            } },
        { "ACL, extended attribute, second hard link and another owner",
            [&] {
                Own(ResultFileName, Daemon);
                fs::create_hard_link(ResultFileName, "second.rez");
                return chmod(".", 0755) == 0 && chmod(ResultFileName, 0664) == 0
                    && setxattr(
                           ResultFileName, "system.posix_acl_access", acl.data(), acl.size(), 0)
                    == 0
                    && setxattr(ResultFileName, "user.note", "mine", 4, 0) == 0;
            },
            { Nobody }, {},
            [&](const TMetadata& before) {
                ofTable(before);
                saved("second.rez");
            } },
        { "root on a table with an ACL and an extended attribute: copied to the new file",
            [&] {
                Own(ResultFileName, Nobody);
                return setxattr(
                           ResultFileName, "system.posix_acl_access", acl.data(), acl.size(), 0)
                    == 0
                    && setxattr(ResultFileName, "user.note", "mine", 4, 0) == 0;
            },
            {}, {},
            [&](const TMetadata& before) {
                saved();
                TMetadata after = MetadataOf(ResultFileName);
                after.Inode = before.Inode; // a new file, with all the earlier one had
                EXPECT_EQ(after, before);
            } },
        { "root in a user's directory on the user's table",
            [] {
                Own(".", Nobody);
                Own(ResultFileName, Nobody);
                return chmod(ResultFileName, 0644) == 0;
            },
            {}, {},
            [&](const TMetadata& before) {
                saved();
                const TMetadata after = MetadataOf(ResultFileName);
                EXPECT_EQ(after.Owner, Nobody);
                EXPECT_EQ(after.Group, Nobody);
                EXPECT_EQ(after.Mode, before.Mode);
            } },
        { "permission bits of the earlier table", [] { return chmod(ResultFileName, 0640) == 0; },
            {}, {},
            [&](const TMetadata& before) {
                saved();
                EXPECT_EQ(MetadataOf(ResultFileName).Mode, before.Mode);
            } },
        { "link to itself", linkLoop({ { ResultFileName, ResultFileName } }), {},
            { "creating", "Too many levels of symbolic links" },
            loopStays({ { ResultFileName, ResultFileName } }) },
        { "two links in a cycle", linkLoop({ { ResultFileName, "a" }, { "a", ResultFileName } }),
            {}, { "creating", "Too many levels of symbolic links" },
            loopStays({ { ResultFileName, "a" }, { "a", ResultFileName } }) },
        { "three links in a cycle",
            linkLoop({ { ResultFileName, "a" }, { "a", "b" }, { "b", ResultFileName } }), {},
            { "creating", "Too many levels of symbolic links" },
            loopStays({ { ResultFileName, "a" }, { "a", "b" }, { "b", ResultFileName } }) },
        { "link whose target's name has 250 characters",
            [&] {
                fs::rename(ResultFileName, longName);
                fs::create_symlink(longName, ResultFileName);
                return true;
            },
            {}, {},
            [&](const TMetadata&) {
                saved(longName);
                EXPECT_TRUE(fs::is_symlink(ResultFileName));
            } },
        { "chain of 31 relative links through a subdirectory",
            [] {
                fs::create_directory("d");
                fs::rename(ResultFileName, "d/link0");
                for (int i = 1; i <= 30; ++i)
                    fs::create_symlink(i % 2 ? "../d/link" + std::to_string(i - 1)
                                             : "./link" + std::to_string(i - 1),
                        "d/link" + std::to_string(i));
                fs::create_symlink("d/link30", ResultFileName);
                return true;
            },
            {}, {},
            [&](const TMetadata&) {
                saved("d/link0");
                EXPECT_TRUE(fs::is_symlink("d/link30"));
            } },
        { "link to a table not there yet makes it",
            [] {
                fs::remove(ResultFileName);
                fs::create_directory("real");
                fs::create_symlink("real/new.rez", ResultFileName);
                return true;
            },
            {}, {},
            [&](const TMetadata&) {
                saved("real/new.rez");
                EXPECT_TRUE(fs::is_symlink(ResultFileName));
                EXPECT_EQ(Entries("real"), std::vector<std::string> { "new.rez" });
            } },
        { "first table takes the mode the umask leaves", [] { return fs::remove(ResultFileName); },
            {}, {},
            [&](const TMetadata&) {
                saved();
                const mode_t mask = umask(0);
                umask(mask);
                EXPECT_EQ(MetadataOf(ResultFileName).Mode, 0666 & ~mask);
            } },
        { "file-size limit of 240 KiB, 10,001 years", [] { return true; }, { 0, 240 * 1024, false },
            { "writing", "File too large" }, earlierAlone, "10000" },
        { "table the user may not write",
            [] { return chmod(".", 0777) == 0 && chmod(ResultFileName, 0444) == 0; }, { Nobody },
            { "creating", "Permission denied" }, earlierAlone },
        { "no table, directory the user may not write",
            [] { return fs::remove(ResultFileName) && chmod(".", 0755) == 0; }, { Nobody },
            { "creating", "Permission denied" },
            [](const TMetadata&) { EXPECT_TRUE(Entries().empty()); } },
        { "directory in the way",
            [] { return fs::remove(ResultFileName) && fs::create_directory(ResultFileName); }, {},
            { "creating", "Is a directory" }, [](const TMetadata&) {} },
        { "FIFO without a reader",
            [] { return fs::remove(ResultFileName) && mkfifo(ResultFileName, 0666) == 0; }, {},
            { "creating", "No such device or address" },
            [](const TMetadata&) { EXPECT_TRUE(fs::is_fifo(ResultFileName)); } },
        { "socket",
            [] {
                fs::remove(ResultFileName);
                sockaddr_un address {};
                address.sun_family = AF_UNIX;
                std::strcpy(address.sun_path, ResultFileName);
                const int s = socket(AF_UNIX, SOCK_STREAM, 0);
                const bool bound
                    = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
                close(s);
                return bound;
            },
            {}, { "creating", "Is a socket, not a file" },
            [](const TMetadata&) { EXPECT_TRUE(fs::is_socket(ResultFileName)); } },
        { "full device, short table at the last flush",
            [] {
                return fs::remove(ResultFileName)
                    && (fs::create_symlink("/dev/full", ResultFileName), true);
            },
            {}, { "writing", "No space left on device" }, [](const TMetadata&) {}, "0" },
        { "full device, long table while rows are written",
            [] {
                return fs::remove(ResultFileName)
                    && (fs::create_symlink("/dev/full", ResultFileName), true);
            },
            {}, { "writing", "No space left on device" }, [](const TMetadata&) {}, "100000" },
        { "read-only file system",
            [] {
                fs::remove(ResultFileName);
                const std::string here = fs::current_path();
                if (mount("lumak3-test", here.c_str(), "tmpfs", 0, nullptr) != 0)
                    return false;
                WriteFile(fs::path(here) / ResultFileName, Earlier);
                return mount("lumak3-test", here.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr)
                    == 0;
            },
            {}, {}, [&](const TMetadata&) {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TScratchDir own;
        WriteFile(ResultFileName, Earlier);
        if (!c.setup()) {
            std::printf("  skipped here: %s\n", c.what);
            continue;
        }
        // A file system mounted over the directory shows from a fresh look at it.
        const bool overMount = std::string(c.what) == "read-only file system";
        if (overMount)
            fs::current_path(own.Path());
        const TMetadata before = MetadataOf(ResultFileName);
        const std::string expected = overMount ? IOError("creating", "Read-only file system")
            : c.error.first                    ? IOError(c.error.first, c.error.second)
                                               : "no error";
        const std::string message = FailureInChild(c.runner, "2024", c.count);
        if (message.empty()) {
            std::printf("  skipped here (cannot become user %u): %s\n", c.runner.User, c.what);
            continue;
        }
        EXPECT_EQ(message, expected);
        c.check(before);
        if (overMount) {
            kept();
            fs::current_path("/");
            umount(own.Path().c_str());
        }
    }
}

TEST_F(TableFile, LinkPlantedInAStickyDirectoryIsNotFollowed)
{
    // Another user's link, in a sticky world-writable directory, to the
    // runner's private file: with fs.protected_symlinks the kernel refuses it.
    fs::create_directory("shared");
    fs::create_directory("private");
    WriteFile("private/secret", "secret\r\n");
    Own("private", Nobody);
    Own("private/secret", Nobody);
    chmod("private/secret", 0600);
    chmod(".", 0755);
    chmod("shared", 01777);
    fs::create_symlink(dir / "private/secret", "shared/LUMAK3.REZ");
    Own("shared/LUMAK3.REZ", Daemon);
    fs::current_path("shared");
    std::string message;
    if (!WithProtectedSymlinks([&] { message = FailureInChild({ Nobody }, "2024", "1"); }))
        GTEST_SKIP() << "fs.protected_symlinks cannot be set here";
    if (message.empty())
        GTEST_SKIP() << "cannot give up root here";
    EXPECT_EQ(message, IOError("creating", "Permission denied"));
    EXPECT_EQ(ReadFile(dir / "private/secret"), "secret\r\n");
}

TEST_F(TableFile, EveryFailureKeepsTheEarlierTable)
{
    // Rows for the years 1 to 3823 are 22 characters and their year's digits
    // long, and the smallest size counts 20: a limit between the two passes
    // the room check and fails the writing.  The 1000 rows of 1950 to 2949
    // (26,206 bytes with the header) fit in the output buffer and fail at its
    // last flush; the 3000 of 1 to 3000 (77,099 bytes) fail while rows are
    // written.  A second hard link sends the table in place, where a failed
    // sync of the final copy, or a disk that fails part way through writing
    // it, puts the earlier table back; a file that takes no write at all
    // (as /proc's files) is left as it was, and the message says no more.
    struct Case {
        const char* what;
        bool inPlace;
        const char* start;
        const char* count;
        rlim_t sizeLimit;
        int fsyncFailures, fsyncError, renameError;
        std::string message;
        std::int64_t brokenAfter = -1; // bytes of the file written before its disk fails
        bool brokenForGood = false; // and then every write fails
    } const cases[] = {
        { "write", false, "1", "2999", 74000, 0, 0, 0, IOError("writing", "File too large") },
        { "last flush", false, "1950", "999", 25000, 0, 0, 0,
            IOError("writing", "File too large") },
        { "fsync", false, "1950", "999", RLIM_INFINITY, 1, EIO, 0,
            IOError("syncing", "Input/output error") },
        { "rename", false, "1950", "999", RLIM_INFINITY, 0, 0, EXDEV,
            IOError("replacing", "Invalid cross-device link") },
        { "in place: write", true, "1", "2999", 74000, 0, 0, 0,
            IOError("writing", "File too large") },
        { "in place: sync of the final copy", true, "1950", "999", RLIM_INFINITY, 1, EIO, 0,
            IOError("writing", "Input/output error") },
        { "in place: the final copy fails after 10,000 of its 26,206 bytes", true, "1950", "999",
            RLIM_INFINITY, 0, 0, 0, IOError("writing", "Input/output error"), 10000 },
        { "in place: the sync of the earlier table put back fails too", true, "1950", "999",
            RLIM_INFINITY, 2, EIO, 0,
            IOError("writing",
                "Input/output error; putting the earlier content back failed too (Input/output "
                "error), and the file is incomplete") },
        { "in place: the file takes no write at all", true, "1950", "999", RLIM_INFINITY, 0, 0, 0,
            IOError("writing", "Input/output error"), 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.inPlace)
            fs::create_hard_link(ResultFileName, "second.rez");
        FsyncFailures = c.fsyncFailures;
        FsyncError = c.fsyncError;
        RenameError = c.renameError;
        if (c.brokenAfter >= 0) {
            struct stat st { };
            ASSERT_EQ(stat(ResultFileName, &st), 0);
            BrokenAfter = c.brokenAfter;
            BrokenInode = st.st_ino;
            BrokenForGood = c.brokenForGood;
            BrokenWrites = 0;
        }
        rlimit saved {};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        limit.rlim_cur = c.sizeLimit;
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string message = FailureOf(c.start, c.count);
        setrlimit(RLIMIT_FSIZE, &saved);
        RenameError = 0;
        FsyncFailures = 0;
        // The disk failed where the case says, and no sooner.
        if (c.brokenForGood) {
            EXPECT_GT(BrokenWrites.load(), 0);
            BrokenInode = 0;
            BrokenForGood = false;
        }
        EXPECT_EQ(BrokenInode.load(), 0u);
        BrokenInode = 0;
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(ReadFile(ResultFileName), Earlier);
        if (c.inPlace) {
            EXPECT_EQ(ReadFile("second.rez"), Earlier);
            fs::remove("second.rez");
        }
        EXPECT_EQ(Entries(), std::vector<std::string> { ResultFileName });
    }
}

TEST_F(TableFile, TableThatCannotFitIsRefusedBeforeWriting)
{
    // Even at its smallest (24 bytes a row) the table of 1950 to 2050 exceeds 1000 bytes.
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string message = FailureOf("1950", "100");
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(message,
        "The table of 101 years needs at least 2.63 kB, but the file-size limit allows only "
        "1.00 kB. Nothing was written.");
    ExpectEarlierTableAlone();
}

TEST_F(TableFile, TableLargerThanFreeSpaceIsRefused)
{
    // The 2^31 years before year 0 need at least 65.5 GB (1,147,483,649 rows of
    // 31 bytes for the ten-digit years, 9e8 of 30, ...): more than a memory
    // file system holds on most machines.  Under a German locale the figures
    // keep their points and commas.
    const TScratchDir shm("/dev/shm");
    struct statvfs fs { };
    ASSERT_EQ(statvfs(".", &fs), 0);
    if (static_cast<double>(fs.f_bavail) * fs.f_frsize > 6.5e10)
        GTEST_SKIP() << "/dev/shm has room for the whole table";
    const char* const locales[] = { "C", "de_DE.UTF-8" };
    for (const char* name : locales) {
        SCOPED_TRACE(name);
        const std::string before = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, name);
        const std::string message = FailureOf("-2147483648", "2147483647");
        std::setlocale(LC_ALL, before.c_str());
        EXPECT_EQ(
            message.find("The table of 2,147,483,648 years needs at least 65.5 GB, but only "), 0u)
            << message;
        const std::string tail = " GB is free where " + (shm.Path() / ResultFileName).string()
            + " goes. Nothing was written.";
        EXPECT_EQ(message.substr(message.size() - std::min(message.size(), tail.size())), tail);
        EXPECT_TRUE(Entries().empty());
    }
}

TEST_F(TableFile, ReasonsAreInEnglishWhateverTheLocale)
{
    fs::remove(ResultFileName);
    fs::create_directory(ResultFileName);
    const std::string before = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale here";
    const std::string message = FailureOf("1950", "100");
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(message, IOError("creating", "Is a directory"));
}

TEST_F(TableFile, TwoRunsAtOnceEachLeaveAWholeTable)
{
    std::string failure;
    std::thread other([&] {
        try {
            EasterTableRun(ReadYears("1950", "200000"));
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    EasterTableRun(ReadYears("2024", "1"));
    other.join();
    EXPECT_EQ(failure, "");
    const std::string table = ReadFile(ResultFileName);
    // Whichever rename came last: the one table or the other, whole.
    if (table != Fixture()) {
        EXPECT_EQ(
            table.substr(0, Fixture().size() - 52), Fixture().substr(0, Fixture().size() - 52));
        EXPECT_NE(table.find("\r\n      201950"), std::string::npos);
        EXPECT_EQ(table.substr(table.size() - 2), "\r\n");
    }
    EXPECT_EQ(Entries(), std::vector<std::string> { ResultFileName });
}

// Whether a file holds the table wanted, told briefly where not: the sizes
// and the first byte that differs.
testing::AssertionResult Holds(const fs::path& path, const std::string& wanted)
{
    const std::string text = ReadFile(path);
    if (text == wanted)
        return testing::AssertionSuccess();
    const auto differ = std::mismatch(text.begin(), text.end(), wanted.begin(), wanted.end());
    return testing::AssertionFailure()
        << path << " holds " << text.size() << " bytes, not the " << wanted.size()
        << " wanted; the first difference at byte " << (differ.first - text.begin());
}

TEST_F(TableFile, TwoRunsInPlaceAtOnceEachCopyTheirTableWhole)
{
    // A second hard link sends both runs in place.  The first run's final
    // copy of 1950 to 51950 (some 1.35 MB) is held after its first chunk
    // while a second run saves 2024 to 2025: that one waits for the first
    // copy to end, and then puts its own table in place whole.
    fs::create_hard_link(ResultFileName, "second.rez");
    struct stat st { };
    ASSERT_EQ(stat(ResultFileName, &st), 0);
    HeldInode = st.st_ino;
    std::string first = "not run";
    std::thread firstRun([&] { first = FailureOf("1950", "50000"); });
    for (int i = 0; i < 10000 && !Holding; ++i)
        usleep(1000);
    EXPECT_TRUE(Holding.load()) << "the first run's copy was not held";
    const std::string second = FailureOf("2024", "1");
    LetGo = true;
    firstRun.join();
    EXPECT_EQ(first, "no error");
    EXPECT_EQ(second, "no error");
    EXPECT_TRUE(Holds(ResultFileName, Fixture()));
    EXPECT_TRUE(Holds("second.rez", Fixture()));
    EXPECT_EQ(Entries(), (std::vector<std::string> { ResultFileName, "second.rez" }));
}

// Another program's lock on the file, in a child process: a classic fcntl
// lock over the whole file, held until the test writes to the pipe.
struct TLockingProgram {
    pid_t Pid = -1;
    int Release = -1;

    TLockingProgram()
    {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            return;
        Pid = fork();
        if (Pid == 0) {
            close(ready[0]);
            close(release[1]);
            const int fd = open(ResultFileName, O_RDWR);
            struct flock lock { };
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            char c = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
            if (write(ready[1], &c, 1) != 1 || read(release[0], &c, 1) < 0)
                _exit(1);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        Release = release[1];
        char c = 'n';
        if (read(ready[0], &c, 1) != 1 || c != 'y')
            Pid = -1;
        close(ready[0]);
    }
    ~TLockingProgram()
    {
        Let();
    }
    void Let()
    {
        if (Release >= 0) {
            close(Release);
            Release = -1;
        }
        if (Pid > 0)
            waitpid(Pid, nullptr, 0);
        Pid = -1;
    }
};

TEST_F(TableFile, InPlaceWaitsForAnotherProgramsLockAndAStopThenKeepsTheEarlierTable)
{
    // While another program locks the file, the run waits before its final
    // copy: it writes nothing, and once the lock goes it saves the table;
    // stopped while it waits, it keeps the earlier table.
    fs::create_hard_link(ResultFileName, "second.rez");
    for (const bool stopped : { false, true }) {
        SCOPED_TRACE(stopped ? "stopped while waiting" : "the lock let go");
        WriteFile(ResultFileName, Earlier);
        TLockingProgram other;
        ASSERT_GT(other.Pid, 0) << "the other program could not lock the file";
        TRunOnThread run(ReadYears("2024", "1"));
        ASSERT_TRUE(run.WaitForTheLock()) << "the run does not say that it waits for the lock";
        EXPECT_FALSE(run.Ended.load());
        EXPECT_TRUE(Holds(ResultFileName, Earlier));
        if (stopped)
            run.Progress.Stop.Request();
        else
            other.Let();
        run.Join();
        EXPECT_EQ(run.Failure, stopped ? "Operation aborted" : "no error");
        EXPECT_TRUE(Holds(ResultFileName, stopped ? Earlier : Fixture()));
        EXPECT_TRUE(Holds("second.rez", ReadFile(ResultFileName)));
        EXPECT_EQ(Entries(), (std::vector<std::string> { ResultFileName, "second.rez" }));
    }
}

// A stop asked for at the final sync: by rename, the sync of the new file,
// which has not yet begun to take the name, so the stop is honoured and the
// earlier table stays; in place, the sync of the final copy over the file,
// which is past its point of no return, so the run completes.
TEST_F(TableFile, StopAtTheFinalSyncIsHonouredUntilTheTableTakesItsPlace)
{
    for (const bool inPlace : { false, true }) {
        SCOPED_TRACE(inPlace ? "in place" : "by rename");
        WriteFile(ResultFileName, Earlier);
        if (inPlace)
            fs::create_hard_link(ResultFileName, "second.rez");
        TRunProgress progress;
        StopAtFsyncHonoured = -1;
        StopAtFsync = &progress.Stop;
        std::string failure = "no error";
        try {
            EasterTableRun(ReadYears("2024", "1"), &progress);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        EXPECT_EQ(StopAtFsyncHonoured.load(), inPlace ? 0 : 1);
        EXPECT_EQ(failure, inPlace ? "no error" : "Operation aborted");
        EXPECT_TRUE(Holds(ResultFileName, inPlace ? Fixture() : Earlier));
        if (inPlace) {
            EXPECT_TRUE(Holds("second.rez", Fixture()));
            fs::remove("second.rez");
        }
        EXPECT_EQ(Entries(), std::vector<std::string> { ResultFileName });
    }
}

TEST_F(TableFile, DeletedWorkingDirectoryGivesThePlainWritesReason)
{
    // The reason a plain write gives there, and the path the directory had.
    fs::create_directory("d");
    fs::current_path("d");
    fs::remove(dir / "d");
    const int fd = open(ResultFileName, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    const int plain = errno;
    ASSERT_LT(fd, 0) << "a file could be made in a deleted directory";
    EXPECT_EQ(plain, ENOENT);
    const std::string message = FailureOf("1950", "100");
    fs::current_path(dir);
    EXPECT_EQ(message,
        "I/O error creating \"" + (dir / "d" / ResultFileName).string()
            + "\": " + std::strerror(plain));
    EXPECT_EQ(Entries(), std::vector<std::string> { ResultFileName });
}

// The folder of this process's cgroup under v1's memory controller, or
// nothing where no such controller is mounted.
std::optional<fs::path> V1MemoryCgroup()
{
    std::ifstream cgroup("/proc/self/cgroup");
    for (std::string line; std::getline(cgroup, line);) {
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        // (Appended, not joined with +: GCC 12 takes that for an overlapping copy.)
        std::string controllers = ",";
        controllers.append(line, first + 1, second - first - 1).append(",");
        if (controllers.find(",memory,") != std::string::npos
            && fs::exists("/sys/fs/cgroup/memory/cgroup.procs"))
            return fs::path("/sys/fs/cgroup/memory" + line.substr(second + 1));
    }
    return std::nullopt;
}

// Under a cgroup v1 memory limit of 128 MiB (in a cgroup of its own, made
// here, where this process's cgroup is not the first line of
// /proc/self/cgroup), a table of 205 MB written in place on a disk with
// less free space than the machine's memory is staged on that disk, as a
// plain write of it succeeds there: staged in memory, the table would have
// the process killed.
TEST_F(TableFile, InPlaceUnderACgroupMemoryLimitStagesOnDisk)
{
    const std::optional<fs::path> parent = V1MemoryCgroup();
    if (geteuid() != 0 || !parent)
        GTEST_SKIP() << "no cgroup v1 memory controller to make a cgroup under here";
    const fs::path cgroup = *parent / ("lumak3-test-" + std::to_string(getpid()));
    std::error_code ec;
    if (!fs::create_directory(cgroup, ec))
        GTEST_SKIP() << "cannot make a cgroup under " << *parent << ": " << ec.message();
    std::ofstream(cgroup / "memory.limit_in_bytes") << (128 << 20);
    // A disk of 1 GiB: its room for a staged table, half its free space,
    // is far below the memory the machine has.
    fs::create_directory("disk");
    const bool mounted = std::system("truncate -s 1G disk.img && mkfs.ext4 -q -F disk.img && "
                                     "mount -o loop disk.img disk 2>/dev/null")
        == 0;
    if (!mounted) {
        fs::remove(cgroup);
        GTEST_SKIP() << "cannot mount a disk image here";
    }
    const pid_t child = fork();
    if (child == 0) {
        std::ofstream(cgroup / "cgroup.procs") << getpid();
        fs::current_path(dir / "disk");
        setenv("TMPDIR", (dir / "disk").c_str(), 1);
        WriteFile(ResultFileName, Earlier);
        fs::create_hard_link(ResultFileName, "hl");
        try {
            EasterTableRun(ReadYears("-2000000000", "6000000"));
        } catch (...) {
            _exit(1);
        }
        _exit(
            fs::file_size(ResultFileName) == 204884440 && fs::file_size("hl") == 204884440 ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(std::system("umount disk"), 0);
    fs::remove(cgroup);
    EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

TEST_F(TableFile, InPlaceOnANearlyFullFileSystemSavesWhatAPlainWriteWould)
{
    // A memory file system of 200 KiB holds the table of 1950 to 2050
    // (2.7 kB) and a second hard link to it.  The table of 1000 to 6000
    // (129 kB) grows the file by 126 kB, which a plain write stores there;
    // staged beside the file as well, it would need that space twice over.
    // With the temporary directory on the same small file system, the
    // staging goes to memory.
    const std::string expected = TableElsewhere("1000", "5000");
    ASSERT_GT(expected.size(), 128000u);
    fs::create_directory("small");
    if (mount("lumak3-test", "small", "tmpfs", 0, "size=200k") != 0)
        GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    const std::string savedTmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    for (const bool temporaryDirectoryFull : { false, true }) {
        SCOPED_TRACE(temporaryDirectoryFull ? "temporary directory on it too" : "room in /tmp");
        fs::current_path(dir / "small");
        for (const auto& entry : fs::directory_iterator("."))
            fs::remove_all(entry.path());
        EasterTableRun(ReadYears("1950", "100"));
        fs::create_hard_link(ResultFileName, "hl");
        if (temporaryDirectoryFull) {
            fs::create_directory("tmp");
            setenv("TMPDIR", (dir / "small/tmp").c_str(), 1);
        }
        struct statvfs st { };
        ASSERT_EQ(statvfs(".", &st), 0);
        const std::uint64_t grows = expected.size() - ReadFile(ResultFileName).size();
        ASSERT_GE(static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize, grows);
        ASSERT_LT(static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize, 2 * expected.size());
        const std::string message = FailureOf("1000", "5000");
        if (savedTmpdir.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", savedTmpdir.c_str(), 1);
        EXPECT_EQ(message, "no error");
        EXPECT_TRUE(Holds(ResultFileName, expected));
        EXPECT_TRUE(Holds("hl", expected));
        fs::current_path(dir);
    }
    umount("small");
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

// Starts a long run (the equinox for every year, some seconds' worth) in a child process,
// waits the given time, sends the signal and returns how the child ended.
// With exitAfter the child's main thread calls exit instead, as a toolkit
// does when its display goes.
int StatusOfRunEndedBy(int sig, int milliseconds, bool noUnnamedFiles, bool exitAfter = false)
{
    const pid_t pid = fork();
    if (pid == 0) {
        NoUnnamedFiles = noUnnamedFiles;
        if (exitAfter) {
            // The run's buffers, on every thread, are in use as exit comes:
            // no leak to report.  A leak check made now, with nothing to
            // find, is the only one (it replaces the one at exit).
            if (__lsan_do_leak_check)
                __lsan_do_leak_check();
            std::thread([] { FailureOf("1000000", "2000000", true); }).detach();
            usleep(static_cast<useconds_t>(milliseconds) * 1000);
            std::exit(7);
        }
        FailureOf("1000000", "2000000", true);
        _exit(0);
    }
    if (!exitAfter) {
        usleep(static_cast<useconds_t>(milliseconds) * 1000);
        kill(pid, sig);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST_F(TableFile, KilledRunLeavesNothingBehind)
{
    std::minstd_rand random(20261216);
    for (int run = 0; run < 20; ++run) {
        const int ms = static_cast<int>(random() % 400);
        SCOPED_TRACE(ms);
        const int status = StatusOfRunEndedBy(SIGKILL, ms, false);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ExpectEarlierTableAlone();
    }
}

TEST_F(TableFile, NamedNewFileGoesWithTheSignalOrExitThatEndsTheRun)
{
    // Where the file system makes no unnamed files, the new file has a name
    // for the whole run.
    for (const int sig : { SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM }) {
        SCOPED_TRACE(strsignal(sig));
        const int status = StatusOfRunEndedBy(sig, 300, true);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        ExpectEarlierTableAlone();
    }
    const int status = StatusOfRunEndedBy(0, 300, true, true);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
    ExpectEarlierTableAlone();
}

// Two runs at once in one process (a stopped run of the window still ending
// beside a new one), where the file system makes no unnamed files: each new
// file has a hidden name for the whole run, and the signal that ends the
// process removes both.
TEST_F(TableFile, TwoRunsAtOnceWithHiddenNamesLeaveNeitherWhenASignalEndsThem)
{
    const auto hiddenNames = [] {
        const std::vector<std::string> names = Entries();
        return std::count_if(names.begin(), names.end(),
            [](const std::string& name) { return name.rfind(".lumak3-", 0) == 0; });
    };
    const pid_t pid = fork();
    if (pid == 0) {
        NoUnnamedFiles = true;
        std::thread([] { FailureOf("1000000", "2000000", true); }).detach();
        FailureOf("1000000", "2000000", true);
        _exit(0);
    }
    for (int i = 0; i < 10000 && hiddenNames() < 2; ++i)
        usleep(1000);
    EXPECT_EQ(hiddenNames(), 2) << "the runs did not both make their new files";
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    ExpectEarlierTableAlone();
}

// An ending signal the very moment a hidden new file has been made, before
// its run has had a chance to note the name: the name is still removed.
TEST_F(TableFile, SignalAsAHiddenNewFileIsMadeLeavesNoFileBehind)
{
    const pid_t pid = fork();
    if (pid == 0) {
        NoUnnamedFiles = true;
        SignalOnNamedCreate = SIGTERM;
        FailureOf("1950", "100");
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    ExpectEarlierTableAlone();
}

// A SIGTERM that lands while the new table is copied over the file in place
// (a second hard link sends it there; the copy of 1950 to 51950, some 1.35
// MB, held after its first chunk): the file holds one whole table, and the
// status says which.  On the command line the stop comes too late: the
// copy ends and the status is 0.  With the ending handlers alone (the
// window's second signal), the signal waits until the copy is complete and
// then ends the process: the new table whole, the status the signal's.
TEST_F(TableFile, SignalDuringTheFinalCopyInPlaceLeavesOneWholeTable)
{
    const std::string table = TableElsewhere("1950", "50000");
    ASSERT_GT(table.size(), std::size_t { 1 } << 20);
    const struct {
        const char* what;
        bool commandLine;
        int status; // as waitpid gives it
    } cases[] = {
        { "the command line", true, 0 },
        { "the ending handlers alone", false, SIGTERM },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("second.rez");
        WriteFile(ResultFileName, Earlier);
        fs::create_hard_link(ResultFileName, "second.rez");
        struct stat st { };
        ASSERT_EQ(stat(ResultFileName, &st), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            HeldInode = st.st_ino;
            if (c.commandLine)
                _exit(RunCommand(
                    ReadCommandLine({ "lumak3", "--write", "-f", "1950", "-n", "50000" })));
            _exit(FailureOf("1950", "50000") == "no error" ? 0 : 1);
        }
        // Once the first chunk is over the file, the copy is held (a second).
        for (int i = 0; i < 30000 && fs::file_size(ResultFileName) < (1 << 20); ++i)
            usleep(1000);
        EXPECT_GE(fs::file_size(ResultFileName), 1u << 20) << "the final copy did not begin";
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status), c.status) << status;
        EXPECT_EQ(WIFSIGNALED(status), c.status != 0);
        EXPECT_TRUE(Holds(ResultFileName, table));
        EXPECT_TRUE(Holds("second.rez", table));
        EXPECT_EQ(Entries(), (std::vector<std::string> { ResultFileName, "second.rez" }));
    }
}

// The processes whose parent is this one.
std::vector<pid_t> ChildrenOfThisProcess()
{
    std::vector<pid_t> children;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // PID (COMMAND) STATE PARENT ...
        const std::string stat = ReadFile(entry.path() / "stat");
        const std::size_t command = stat.rfind(')');
        char state = 0;
        pid_t parent = 0;
        if (command != std::string::npos
            && std::sscanf(stat.c_str() + command + 1, " %c %d", &state, &parent) == 2
            && parent == getpid())
            children.push_back(std::stoi(name));
    }
    return children;
}

// What a process holds open: the name each descriptor stands for, and the
// room its file takes.
std::vector<std::pair<std::string, std::uint64_t>> OpenFilesOf(pid_t pid)
{
    std::vector<std::pair<std::string, std::uint64_t>> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        struct stat st { };
        const bool known = stat(entry.path().c_str(), &st) == 0;
        files.emplace_back(fs::read_symlink(entry.path(), ec).string(),
            known ? static_cast<std::uint64_t>(st.st_blocks) * 512 : 0);
    }
    return files;
}

// A run of the command line stopped once its new file has 72 MiB (the
// table of 6,000,001 ten-digit years, some 198 MB, on a memory file system
// of its own, whose free space is exact): the program ends at once, as the
// signal ends it, and the unnamed file goes to a process of its own, in a
// session of its own, which holds it and nothing else but the socket of
// its freeing name (no file, nothing of the user's); the room comes back
// as that process ends.  For each signal that stops a run there, the
// terminal's closing (SIGHUP) among them.  "At once" is within a second of
// the signal: a stop's behaviour, not a speed.
TEST_F(TableFile, StoppedLongRunIsFreedByAProcessOfItsOwn)
{
    fs::create_directory("disk");
    if (mount("lumak3-test", "disk", "tmpfs", 0, "size=512m") != 0)
        GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    const fs::path disk = dir / "disk";
    const fs::path letGo = dir / "let-go";
    ASSERT_LT(letGo.string().size(), sizeof HoldFreeingUntil);
    const auto freeSpace = [&] {
        struct statvfs st { };
        return statvfs(disk.c_str(), &st) == 0
            ? static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize
            : 0;
    };
    // Unnamed files in the file system show as "DIR/#INODE (deleted)".
    const auto unnamed = [&](const std::string& name) {
        return name.rfind((disk / "#").string(), 0) == 0 && name.ends_with(" (deleted)");
    };
    WriteFile(disk / ResultFileName, Earlier);
    // The freeing process, orphaned as the program ends, comes here.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const int sig : { SIGINT, SIGTERM, SIGHUP }) {
        SCOPED_TRACE(strsignal(sig));
        fs::remove(letGo);
        const std::uint64_t before = freeSpace();
        const pid_t program = fork();
        if (program == 0) {
            signal(sig, SIG_DFL);
            fs::current_path(disk);
            std::strcpy(HoldFreeingUntil, letGo.c_str());
            _exit(RunCommand(
                ReadCommandLine({ "lumak3", "--write", "-f", "-2000000000", "-n", "6000000" })));
        }
        std::uint64_t written = 0;
        for (int i = 0; i < 30000 && written < (72 << 20); ++i) {
            for (const auto& [name, size] : OpenFilesOf(program))
                if (unnamed(name))
                    written = size;
            usleep(1000);
        }
        EXPECT_GE(written, 72u << 20) << "the run did not write its table";
        const auto sent = std::chrono::steady_clock::now();
        kill(program, sig);
        int status = 0;
        waitpid(program, &status, 0);
        const auto took = std::chrono::steady_clock::now() - sent;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_LT(took, std::chrono::seconds(1));
        const std::vector<pid_t> children = ChildrenOfThisProcess();
        EXPECT_EQ(children.size(), 1u) << "no process of its own frees the table";
        for (const pid_t freeing : children) {
            EXPECT_EQ(getsid(freeing), freeing) << "not in a session of its own";
            // The unnamed file, and a socket: the freeing name, bound to no
            // file, by which another run short of room here waits for it.
            auto files = OpenFilesOf(freeing);
            const auto sockets = std::erase_if(
                files, [](const auto& file) { return file.first.starts_with("socket:"); });
            EXPECT_EQ(sockets, 1u) << "the freeing name";
            EXPECT_NE(ReadFile("/proc/net/unix").find("@lumak3-freeing/"), std::string::npos);
            ASSERT_EQ(files.size(), 1u);
            EXPECT_TRUE(unnamed(files[0].first)) << files[0].first;
            EXPECT_GE(files[0].second, 64u << 20);
            EXPECT_LE(freeSpace(), before - (64 << 20));
            WriteFile(letGo, "");
            EXPECT_EQ(waitpid(freeing, &status, 0), freeing);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        EXPECT_EQ(freeSpace(), before);
        EXPECT_EQ(ReadFile(disk / ResultFileName), Earlier);
        EXPECT_EQ(Entries(disk), std::vector<std::string> { ResultFileName });
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    umount(disk.c_str());
}

// Under a limit on descriptors, a table written in place keeps its earlier
// content aside all the same, or is refused at once, before any of it is
// computed, for want of descriptors: never overwritten without a copy to put
// back.  A second hard link sends it in place; its final copy fails after
// 10,000 of its 26,206 bytes, and the earlier table is put back.  The limit
// leaves from none to eight descriptors free beside those the test holds.
TEST_F(TableFile, InPlaceUnderADescriptorLimitKeepsTheEarlierTableOrSaysWhy)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers open files of their own (UBSan reads /proc/self/maps to "
                    "check a vptr), which a limit on descriptors makes fail";
#endif
    fs::create_hard_link(ResultFileName, "second.rez");
    struct stat st { };
    ASSERT_EQ(stat(ResultFileName, &st), 0);
    const std::string putBack = IOError("writing", "Input/output error") + ", rows written";
    const std::string tooFew = ": Too many open files, no row written";
    bool written = false;
    for (int free = 0; free <= 8; ++free) {
        SCOPED_TRACE(free);
        WriteFile(ResultFileName, Earlier);
        int pipeFd[2];
        ASSERT_EQ(pipe(pipeFd), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipeFd[0]);
            // The limit at the free-th descriptor not in use.
            int limit = 0;
            for (int seen = 0;; ++limit)
                if (fcntl(limit, F_GETFD) < 0 && seen++ == free)
                    break;
            BrokenAfter = 10000;
            BrokenInode = st.st_ino;
            rlimit descriptors {};
            getrlimit(RLIMIT_NOFILE, &descriptors);
            descriptors.rlim_cur = static_cast<rlim_t>(limit);
            setrlimit(RLIMIT_NOFILE, &descriptors);
            TRunProgress progress;
            std::string message = "no error";
            try {
                EasterTableRun(ReadYears("1950", "999"), &progress);
            } catch (const std::exception& e) {
                message = e.what();
            }
            message += progress.YearsDone > 0 ? ", rows written" : ", no row written";
            _exit(write(pipeFd[1], message.data(), message.size()) < 0 ? 3 : 0);
        }
        close(pipeFd[1]);
        std::string message;
        char buf[512];
        for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;)
            message.append(buf, static_cast<std::size_t>(n));
        close(pipeFd[0]);
        waitpid(pid, nullptr, 0);
        EXPECT_TRUE(message == putBack || message.ends_with(tooFew)) << message;
        written = written || message == putBack;
        EXPECT_TRUE(Holds(ResultFileName, Earlier));
    }
    EXPECT_TRUE(written) << "no limit let the run write its table";
}

// A file system of 64 MiB holds an earlier table of 5,400,197 bytes (the
// years 1 to 190,501), and 5,341,184 bytes are free.  The table of the
// years 1 to 370,001, 10,654,133 bytes, fits there only over the earlier
// one: the file is written in place, its earlier content kept elsewhere
// (memory, the temporary directory) until the new table is whole, as a
// plain write of it succeeds.  The table of the years 1 to 420,001, at
// least 10.9 MB, fits in no way, and is refused with what would fit: the
// free space and what the earlier table gives back.
TEST_F(TableFile, TableThatFitsOnlyOverTheEarlierOneIsWrittenInPlace)
{
    const std::string table = TableElsewhere("1", "370000");
    ASSERT_EQ(table.size(), 10654133u);
    fs::create_directory("small");
    if (mount("lumak3-test", "small", "tmpfs", 0, "size=64m") != 0)
        GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    fs::current_path("small");
    const auto freeSpace = [] {
        struct statvfs st { };
        return statvfs(".", &st) == 0 ? static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize : 0;
    };
    const std::string earlier = [] {
        EasterTableRun(ReadYears("1", "190500"));
        return ReadFile(ResultFileName);
    }();
    ASSERT_EQ(earlier.size(), 5400197u);
    const auto setUp = [&] {
        fs::remove("filler");
        WriteFile(ResultFileName, earlier);
        WriteFile("filler", std::string(freeSpace() - 5341184, 'x'));
        return freeSpace() == 5341184;
    };
    struct stat before {
    }, after {};
    ASSERT_TRUE(setUp());
    ASSERT_EQ(stat(ResultFileName, &before), 0);
    EXPECT_EQ(FailureOf("1", "370000"), "no error");
    EXPECT_TRUE(Holds(ResultFileName, table));
    ASSERT_EQ(stat(ResultFileName, &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "not written in place";
    EXPECT_EQ(Entries(), (std::vector<std::string> { ResultFileName, "filler" }));

    ASSERT_TRUE(setUp());
    EXPECT_EQ(FailureOf("1", "420000"),
        "The table of 420,001 years needs at least 10.9 MB, but only 5.34 MB is free where "
            + (dir / "small" / ResultFileName).string()
            + " goes and 5.40 MB would come free from the earlier table it overwrites. "
              "Nothing was written.");
    EXPECT_TRUE(Holds(ResultFileName, earlier));
    EXPECT_EQ(Entries(), (std::vector<std::string> { ResultFileName, "filler" }));
    fs::current_path(dir);
    umount("small");
}

} // namespace
