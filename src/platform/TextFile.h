// A text file saved as QSaveFile saves one: the new content goes to a new
// file, and only Commit puts it in place of the earlier content.  The rules
// are here and in TextFile.cpp, once; each platform's half (posix/, windows/)
// supplies the system's primitives behind TTextFile::TNative
// (TextFileNative.h).  Nothing here knows about Easter.
#pragma once

#include "platform/SysUtils.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What may still be written where a file goes, in bytes.
struct TRoom {
    std::uint64_t FreeSpace; // the largest content the file systems involved can take
    std::uint64_t SizeLimit; // the process's file-size limit
};

// How the new content of a file is put in place.
enum class TSaveWay {
    Rename, // a new file beside it, which Commit puts in its place
    InPlace, // a copy of the new content, which Commit writes over it
    Direct, // written as it goes: a FIFO, a device, standard output
};

// What is found where the file goes, as the name is opened by the kernel.
enum class TTargetKind {
    Missing, // nothing: the file is new
    DanglingLink, // a symbolic link to nothing yet
    Socket, // refused: not a file
    RegularFile,
    Other, // a FIFO, a device, a pipe, a console
};

// The facts about an existing target that the choice of the way depends on.
struct TTargetFacts {
    TTargetKind Kind = TTargetKind::Missing;
    std::uint32_t Links = 1; // hard links to the file
    bool FoundInItsDirectory = true; // its real name in its directory names this file
    bool MountPoint = false; // mounted over a name of its own (a bind-mounted file)
    // The directory takes a new file from this user and lets it replace
    // this one (write and search permission, a sticky bit, a deletion the
    // file's ACL allows).
    bool DirectoryTakesReplacement = true;
};

// The way a file's new content is saved, decided before anything is written.
// newFileKeepsAll is asked last, and only where everything else allows a
// rename: it makes the new file beside the target and tells whether that
// file got everything the earlier one has.  The rules are in TextFile.cpp.
TSaveWay ChooseWay(const TTargetFacts& facts, const std::function<bool()>& newFileKeepsAll);

// The facts the room of a file written in place depends on.
struct TStagingFacts {
    std::uint64_t EarlierSize; // of the content to be kept aside at Commit
    std::uint64_t StagingFree; // free space where the new content is staged
    bool OneFileSystem; // the staging area is on the file's own file system
    std::uint64_t TargetFree; // free space on the file's file system
};

// The largest new content that fits when the file is written in place: the
// new content and, at Commit, a copy of the earlier one take the staging
// area; the file's own file system takes what the file grows by.
std::uint64_t InPlaceRoom(const TStagingFacts& facts);

// Where a file written in place may stage its new content.
enum class TStagingPlace {
    Memory, // an unnamed file in memory (Linux)
    TemporaryDirectory, // $TMPDIR or /tmp; Windows' temporary folder
    Beside, // the file's own directory
};

// The places to stage in, in the order they are tried: the largest room
// (InPlaceRoom) first, the earlier of the places given on a tie.
std::vector<TStagingPlace> StagingOrder(
    const std::vector<std::pair<TStagingPlace, TStagingFacts>>& places);

// Names the process's standard output as the text file's place.
struct TStandardOutput { };

// A text file written line by line with CR LF line ends.  Its content is
// saved wherever a plain write of the file would succeed; the file's name
// never holds less than the earlier complete content or the new complete one
// (the one exception is in note 3); the file keeps what its user set on it;
// nothing is left behind.
//
// Notes:
//   1. The name is opened through the kernel, so its rules on symbolic links
//      apply as to any program writing the file: loops, overlong names and
//      fs.protected_symlinks fail as they do for `echo > name`.  A link
//      that names nothing yet creates its target.
//   2. Rewrite chooses, before anything is written, between the ways of
//      TSaveWay (see ChooseWay):
//      - by rename: the text goes to a new file in the file's own directory
//        that has everything the earlier file has (POSIX: mode, owner,
//        group, ACL and extended attributes, and no name until Commit;
//        Windows: marked for deletion until ReplaceFileW, which keeps the
//        attributes, ACL and streams).  Commit flushes it to disk and puts
//        it in place.  Until then, and after any failure, the earlier file
//        stays as it was.
//      - in place: where a rename would lose something (other hard links, an
//        owner or metadata that cannot be copied, a mount point, a directory
//        that takes no new file from this user).  The text goes to an
//        unnamed temporary file first, where the most fits (see
//        StagingOrder: on Linux in memory, in the temporary directory, or on
//        the file's own file system); Commit takes an exclusive lock on the
//        file, so that another run's final copy over it ends first, and
//        copies the text over it (write, truncate, sync), keeping its
//        identity and all it carries.  A stop while it waits for the lock
//        keeps the earlier content.
//   3. In place, an I/O error during that final copy puts the earlier
//      content back from a copy kept until then; if even that fails, the
//      error says so and the file is left incomplete.
//   4. Something other than a regular file (a FIFO, a device) is written
//      directly.  Opening never waits: a FIFO without a reader fails at once.
//   5. Output is buffered.  Every operation checks for failure and raises
//      EInOutError naming the operation, the file's absolute path and the
//      system's reason in English; a failure that only shows when the buffer
//      is flushed is raised by the write or the Commit that flushes it.
//   6. A stray file cannot outlive the process: the new file has no name
//      (POSIX) or goes with its handle (Windows) until it is put in place.
//      Where a file system cannot make unnamed files, a short hidden name is
//      used and removed on failure, by Cancel, and by exit and the ending
//      signals once the program has called GuardNewFiles (Process.h).
//   7. On Windows a read-only file is refused, and a file that another
//      program holds open is reported as such.  Paths are UTF-8.
class TTextFile {
public:
    explicit TTextFile(std::string fileName); // names the file; opens nothing
    // Standard output, written directly as it is ("standard output" in messages).
    explicit TTextFile(TStandardOutput);
    ~TTextFile(); // cancels: the earlier content stays
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;

    // The file's name as messages give it: absolute.
    const std::string& Path() const
    {
        return DisplayPath;
    }

    // A write that has to wait (a FIFO that its reader empties slowly) gives
    // up, raising EAbort, once *flag is set.
    void SetAbortFlag(const std::atomic<bool>* flag);

    // Opens the file and chooses the way its new content is saved; the
    // earlier content is untouched until Commit.
    void Rewrite();
    // What the file systems and the file-size limit leave for the new
    // content, once Rewrite has chosen the way; unlimited for a FIFO or a
    // device.
    TRoom Room() const;
    // Writes the text as it is (whole lines, with their CR LF).
    void Write(std::string_view text);
    // Writes the text followed by CR LF.
    void WriteLn(std::string_view text);
    // Flushes what is buffered and puts the new content in place of the
    // earlier one: the point of no return.
    void Commit();
    // Discards the new content: the earlier content stays, and no new file.
    void Cancel() noexcept;

    // The platform's half: its handles and the system's calls.
    struct TNative;

private:
    // Large enough that a long table costs few system calls.
    static constexpr std::size_t BufferSize = 64 * 1024;

    [[noreturn]] void Fail(const char* operation, int errorCode);
    [[noreturn]] void Fail(const char* operation, const std::string& reason);
    void OpenTarget();
    void OpenStagingInPlace();
    void LockTarget(bool made);
    void CommitByRename();
    void CommitInPlace();
    void Flush();
    void WriteAll(const char* data, std::size_t size, const char* operation);

    std::string FileName; // as given; empty for standard output
    std::string DisplayPath; // absolute, for messages
    std::unique_ptr<TNative> Native;
    bool Open = false; // between Rewrite and Commit or Cancel
    TSaveWay Way = TSaveWay::Direct;
    TRoom RoomLeft {};
    std::uint64_t Written = 0; // bytes of the new content written so far
    const std::atomic<bool>* AbortFlag = nullptr;
    std::unique_ptr<char[]> Buffer;
    std::size_t Used = 0;
};
