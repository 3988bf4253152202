// What the portable text file (TextFile.cpp) asks of a platform's half: its
// handles and the system's calls, none of the saving rules.  An error is the
// system's own number (errno, or GetLastError's), 0 for none.
#pragma once

#include "platform/TextFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The files a half holds while a file is written.
enum class TFileRole {
    New, // where the text goes: the new file, the staged content, or the file written directly
    Target, // in place: the file
    Copy, // in place: the earlier content, kept aside during Commit
};

struct TTextFile::TNative {
    // Write's answer where writing would wait (a FIFO whose reader is behind).
    static constexpr int WouldBlock = -1;

    virtual ~TNative() = default;

    // ---- Opening (Rewrite)

    // New is standard output.
    virtual int OpenStandardOutput() = 0;
    // Opens the file as any program would open it for writing, links
    // followed, without waiting; fills in the facts.  Where there is nothing
    // to open, 0 with the kind that says why not (Missing, DanglingLink,
    // Socket), and for Missing the directory made ready for a new file.
    virtual int OpenTarget(const std::string& fileName, TTargetFacts& facts) = 0;
    // New: a file beside the target, in its directory, that no one else
    // sees: unnamed where the file system makes unnamed files.
    virtual int OpenNewBeside() = 0;
    // Gives New all that the target has that a rename would lose; false
    // where any of it cannot be given.
    virtual bool CopyMetadata() = 0;
    // Discards New.
    virtual void DropNew() noexcept = 0;
    // Lets go of what the chosen way needs no longer; Direct makes the
    // target itself New.
    virtual void Chosen(TSaveWay way) = 0;
    // In place: whether the new content can be staged at the place, and
    // what the room there depends on.
    virtual bool StagingFacts(TStagingPlace place, TStagingFacts& facts) = 0;
    // In place: New is a staging file at the place.
    virtual int OpenStaging(TStagingPlace place) = 0;
    // Free space beside the target, and the largest file allowed there.
    virtual std::uint64_t FreeSpaceBeside() = 0;
    virtual std::uint64_t SizeLimit() = 0;

    // ---- Writing

    // Writes some of the bytes to New and says how many in done; WouldBlock
    // after waiting a moment for room where the write would wait.
    virtual int Write(const char* data, std::size_t size, std::size_t& done) = 0;
    // Whether a write to New may wait inside the system without telling
    // (Windows' pipes): a stop is then looked at before each write.
    virtual bool WriteWaitsUnseen() const
    {
        return false;
    }
    // The count of bytes written so far, for a system that can send them on
    // to the disk early.
    virtual void StartWriteback(std::uint64_t written)
    {
        (void)written;
    }

    // ---- Commit

    // Flushes a file's content to the disk.
    virtual int Sync(TFileRole file) = 0;
    // Gives New a lasting name beside the target (until now it has none, or
    // one that goes with its handle).
    virtual int NameNew() = 0;
    // Closes New; standard output stays open.
    virtual int CloseNew() = 0;
    // Puts New, closed and named, in place of the target.
    virtual int Replace() = 0;
    // In place: opens the target where Rewrite found a link to nothing yet,
    // making it through the link (made says so).
    virtual int PrepareTarget(bool& made)
    {
        made = false;
        return 0;
    }
    // In place: an exclusive lock on the target, seen by every name of it
    // and by other writers that lock it; WouldBlock where another holds a
    // lock on it.  Any other error means the file system keeps no locks.
    // It goes with the target's handle.
    virtual int LockTarget() = 0;
    virtual int TargetSize(std::uint64_t& size) = 0;
    // Copy: a file to keep the earlier content in, where the target can be
    // read (readable says so; where it cannot, no copy is made).
    virtual int OpenCopy(bool& readable) = 0;
    // Reads up to size bytes at offset; got is 0 at the end of the file.
    virtual int ReadAt(
        TFileRole file, std::uint64_t offset, char* data, std::size_t size, std::size_t& got)
        = 0;
    // Writes all of size bytes at offset.
    virtual int WriteAt(TFileRole file, std::uint64_t offset, const char* data, std::size_t size)
        = 0;
    virtual int Truncate(TFileRole file, std::uint64_t size) = 0;
    // The error of a file that ends before its size.
    virtual int ShortFileError() const = 0;
    // Removes the target that PrepareTarget made.
    virtual void RemoveMadeTarget() noexcept { }

    // ---- Failures and the end

    // The error for an operation on a file not open.
    virtual int NotOpenError() const = 0;
    // Whether an error means that another program holds the file.
    virtual bool HeldByAnother(int error) const
    {
        (void)error;
        return false;
    }
    // Closes everything and removes any new file that has a name.
    virtual void Discard() noexcept = 0;
};

// The platform's half for one file.
std::unique_ptr<TTextFile::TNative> NewNativeFile();

// A name as messages give it: absolute.
std::string AbsolutePathOf(const std::string& fileName);

// The system's text for an error number, in English where the system has
// it: one line, no closing period.
std::string SysErrorMessage(int errorCode);

// A short hidden name for a new file: ".lumak3-" and 8 random letters and
// digits, far from any limit on names.
std::string RandomName();
