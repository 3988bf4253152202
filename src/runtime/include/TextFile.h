// A text file saved as QSaveFile saves one: the new content goes to a new
// file, and only Commit puts it in place of the earlier content.  The rules
// are in TextFile.cpp, once; each platform's half (posix/, windows/)
// supplies the system's primitives behind TNativeFile (TextFileNative.h).
// Nothing here knows about Easter.
#pragma once

#include "SysUtils.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What may still be written where a file goes, in bytes: Unlimited for a
// FIFO, a device or standard output; and what that room is made of, so that
// a refusal can say what would fit.
struct TRoom {
    std::uint64_t FreeSpace; // the largest content the file systems involved can take
    std::uint64_t SizeLimit; // the process's file-size limit
    std::uint64_t FreeHere = 0; // free space on the file's own file system
    // The earlier content: written in place, the new content takes its room
    // over; by rename it stays until the new content is whole.
    std::uint64_t Earlier = 0;
    bool InPlace = false;
    // In place: the new content staged on the file's own file system, which
    // then holds it, the file and the copy of the earlier content.
    bool StagedHere = false;
    // Off the file's own file system, where the new content is staged and
    // the earlier content kept while it is written in place, or would be
    // (by rename, where that gives less room): "memory", or a folder; empty
    // where there is no such place.  And what it takes.
    std::string Elsewhere {};
    std::uint64_t FreeElsewhere = 0;
};

// How the new content is put in place, and the platform's half of a file
// (TextFileNative.h).
enum class TSaveWay : int;
enum class TStagingPlace;
struct TNativeFile;

// Names the process's standard output as the text file's place.
struct TStandardOutput { };

// A text file written in whole lines with their CR LF.  Its content is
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
//      TSaveWay (see ChooseWay in TextFileNative.h):
//      - by rename: the text goes to a new file in the file's own directory
//        that has everything the earlier file has (POSIX: mode, owner,
//        group, ACL and extended attributes, and no name until Commit;
//        Windows: marked for deletion until ReplaceFileW, which keeps the
//        attributes, ACL and streams).  Commit flushes it to disk and puts
//        it in place.  Until then, and after any failure, the earlier file
//        stays as it was.
//      - in place: where a rename would lose something (other hard links, an
//        owner or metadata that cannot be copied, a mount point, a directory
//        that takes no new file from this user), or where the new content
//        may not fit beside the earlier content but fits over it.  The text
//        goes to an unnamed temporary file first, where the most fits (see
//        StagingOrder: on Linux in memory, in the temporary directory, or on
//        the file's own file system); Commit takes an exclusive lock on the
//        file, so that another run's final copy over it ends first, keeps
//        the earlier content aside where the new one is staged, and copies
//        the text over it (write, truncate, sync), keeping its identity and
//        all it carries.  A stop while it waits for the lock keeps the
//        earlier content.
//   3. In place, an I/O error during that final copy puts the earlier
//      content back from a copy kept until then; if even that fails, the
//      error says so and the file is left incomplete.
//   4. Something other than a regular file (a FIFO, a device) is written
//      directly.  Opening never waits: a FIFO without a reader fails at once.
//   5. Output is buffered.  Every operation checks for failure and raises
//      EInOutError naming the operation, the file's absolute path and the
//      system's reason in English; a failure that only shows when the buffer
//      is flushed is raised by the write or the Commit that flushes it.
//   6. A stray file does not outlive the process: the new file has no name
//      (POSIX) or goes with its handle (Windows) until it is put in place.
//      Where a file system cannot make unnamed files, a short hidden name is
//      used and removed on failure, by Cancel, and by exit and the ending
//      signals once the program has called GuardNewFiles (Process.h).  Exit
//      and the signals know one such name, the one given last: of two runs
//      of one process with such names at once, the other's can stay.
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

    // The stop of the work that writes the file: a write that has to wait
    // (a FIFO that its reader empties slowly) gives up, raising EAbort, once
    // a stop is requested, and so does Commit until the new content starts
    // to take the file's place, its point of no return.
    void SetStop(TStopSwitch* stop);
    // While Commit waits for another program's lock on the file, *note is
    // true.
    void SetLockWaitNote(std::atomic<bool>* note);

    // For a program that ends once a run of it is stopped (the command
    // line): from now on, the new content that a stopped or failed save
    // leaves, which the file system may take seconds to free once much of
    // it has reached the disk, is freed by a process of its own, so that
    // this one can end at once.  An unnamed file goes whenever that process
    // ends, killed too.  Windows frees a new file at once: nothing to do.
    static void FreeDiscardsApart();

    // The most the new content can take, where it is known, before Rewrite:
    // written in place, it is then staged in memory only where it fits
    // there whole, or where no disk will take it; and a file that a rename
    // would keep whole, but that has less room beside it, is written in
    // place where that leaves more room (its earlier content kept elsewhere
    // until the new content is whole).
    void SetLargestSize(std::uint64_t size);

    // Opens the file and chooses the way its new content is saved; the
    // earlier content is untouched until Commit.
    void Rewrite();
    // What the file systems and the file-size limit leave for the new
    // content, once Rewrite has chosen the way; unlimited for a FIFO or a
    // device.
    TRoom Room() const;
    // Whether a stopped run of another process of this program, by the
    // process that frees what it wrote (FreeDiscardsApart), is still giving
    // room back where the new content goes, once Rewrite has chosen the
    // way.  Never on Windows, which frees a new file at once.
    bool RoomComingFree() const;
    // Writes the text as it is (whole lines, with their CR LF).
    void Write(std::string_view text);
    // Flushes what is buffered and puts the new content in place of the
    // earlier one.  Raises EAbort, the earlier content kept, where the stop
    // came before the point of no return: by rename, before the new file,
    // synced, starts to take the file's name (a stop during the sync is
    // honoured); in place, before the lock on the file is had; directly,
    // before the file is closed.
    void Commit();
    // Discards the new content: the earlier content stays, and no new file.
    void Cancel() noexcept;

private:
    // Large enough that a long table costs few system calls.
    static constexpr std::size_t BufferSize = 64 * 1024;

    [[noreturn]] void Fail(const char* operation, int errorCode);
    [[noreturn]] void Fail(const char* operation, const std::string& reason);
    [[noreturn]] void Abort();
    void PassPointOfNoReturn();
    void OpenTarget();
    void OpenStagingInPlace(bool earlierExists);
    void ReadyEarlierCopy();
    void LockTarget(bool made);
    bool KeepEarlierContent(std::uint64_t size);
    void CommitByRename();
    void CommitInPlace();
    void Flush();
    void WriteAll(const char* data, std::size_t size, const char* operation);

    std::string FileName; // as given; empty for standard output
    std::string DisplayPath; // absolute, for messages
    std::unique_ptr<TNativeFile> Native;
    bool Open = false; // between Rewrite and Commit or Cancel
    TSaveWay Way {};
    std::vector<TStagingPlace> StagingPlaces; // in place: the one staged in first
    bool CopyReady = false; // in place: the earlier content can be kept aside
    std::uint64_t LargestSize = 0; // of the new content, where known
    TRoom RoomLeft {};
    std::uint64_t Written = 0; // bytes of the new content written so far
    std::uint64_t WrittenBack = 0; // of those, the ones sent on to the disk
    TStopSwitch* Stop = nullptr;
    std::atomic<bool>* LockWaitNote = nullptr;
    std::unique_ptr<char[]> Buffer;
    std::size_t Used = 0;
};
