// What the portable text file (TextFile.cpp) asks of a platform's half
// (posix/, windows/): the facts the saving rules are decided over, the
// rules themselves, and the half's handles and system calls, none of the
// rules.  An error is the system's own number (errno, or GetLastError's), 0
// for none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// ---- The facts, and the rules over them

// How the new content of a file is put in place.
enum class TSaveWay : int {
    Rename, // a new file beside it, which Commit puts in its place
    InPlace, // a copy of the new content, which Commit writes over it
    Direct, // written as it goes: a FIFO, a device, standard output
};

// What is found where the file goes, as the name is opened by the kernel.
enum class TTargetKind {
    Missing, // nothing: the file is new
    DanglingLink, // a symbolic link to nothing yet
    Socket, // refused: not a file
    Folder, // refused: a folder in the way, where the system's reason says too little (Windows)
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
    // Marked read-only, which the system's reason may not say (Windows'
    // attribute: refused, as Windows refuses to write it).
    bool ReadOnly = false;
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

// Where a file written in place may stage its new content, and keep the
// copy of its earlier content at Commit.
enum class TStagingPlace {
    Memory, // an unnamed file in memory (Linux)
    TemporaryDirectory, // $TMPDIR or /tmp; Windows' temporary folder
    Beside, // the file's own directory
};

// The places to stage in, in the order they are tried: the largest room
// (InPlaceRoom) first, the earlier of the places given on a tie.
std::vector<TStagingPlace> StagingOrder(
    const std::vector<std::pair<TStagingPlace, TStagingFacts>>& places);

// ---- The platform's half

// The files a half holds while a file is written.
enum class TFileRole {
    New, // where the text goes: the new file, the staged content, or the file written directly
    Target, // in place: the file
    Copy, // in place: the earlier content, kept aside at Commit
};

struct TNativeFile {
    // Write's answer where writing would wait (a FIFO whose reader is behind).
    static constexpr int WouldBlock = -1;
    // MakeTargetReadable's answer where this user may not read the target.
    static constexpr int NotReadable = -2;

    virtual ~TNativeFile() = default;

    // ---- Opening (Rewrite)

    // New is standard output.
    virtual int OpenStandardOutput() = 0;
    // Opens the file as any program would open it for writing, links
    // followed, without waiting; fills in the facts.  Where there is nothing
    // to open, 0 with the kind that says why not (Missing, DanglingLink,
    // Socket, Folder), and for Missing the directory made ready for a new
    // file.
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
    // what the room there depends on; for Memory, StagingFree is all the
    // memory the system (and the cgroup) has available.
    virtual bool StagingFacts(TStagingPlace place, TStagingFacts& facts) = 0;
    // In place: New is a staging file at the place.
    virtual int OpenStaging(TStagingPlace place) = 0;
    // A staging place as messages name it: "memory", or its folder.
    virtual std::string PlaceName(TStagingPlace place) const = 0;
    // Free space beside the target, and the largest file allowed there.
    virtual std::uint64_t FreeSpaceBeside() = 0;
    virtual std::uint64_t SizeLimit() = 0;
    // Whether a process of a stopped run (FreeDiscardsApart) is still
    // freeing what that run wrote on the file system beside the target.
    virtual bool RoomComingFreeBeside()
    {
        return false;
    }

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
    // Sends the bytes of New from offset from to offset to on to the disk
    // now, without waiting for them, where the system can.
    virtual void StartWriteback(std::uint64_t from, std::uint64_t to)
    {
        (void)from;
        (void)to;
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
    // In place, as Rewrite stages the new content (so that what keeping the
    // earlier content aside takes is had before anything is written): makes
    // the target readable too, NotReadable where this user may not read it;
    // and Copy, a new file at the place, to keep the earlier content in.
    virtual int MakeTargetReadable() = 0;
    virtual int OpenCopy(TStagingPlace place) = 0;
    // Reads up to size bytes at offset; got is 0 at the end of the file.
    virtual int ReadAt(
        TFileRole file, std::uint64_t offset, char* data, std::size_t size, std::size_t& got)
        = 0;
    // Writes all of size bytes at offset; done says how many reached the
    // file, also where it fails.
    virtual int WriteAt(
        TFileRole file, std::uint64_t offset, const char* data, std::size_t size, std::size_t& done)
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
std::unique_ptr<TNativeFile> NewNativeFile();

// ---- What the portable part gives the halves

// Tries short hidden names for a new file, ".lumak3-" and 8 random letters
// and digits, far from any limit on names: calls Try with one after another
// while it answers Taken (the name is in use), at most 100 times.  Try's
// last answer: 0 or an error.
int TryRandomNames(const std::function<int(const std::string& name)>& Try, int Taken);

// ---- What each half supplies besides

// See TTextFile::FreeDiscardsApart.
void NativeFreeDiscardsApart();

// A name as messages give it: absolute.
std::string AbsolutePathOf(const std::string& fileName);

// The last part of a path, after its last separator.
std::string BaseNameOf(const std::string& path);

// The system's text for an error number, in English where the system has
// it: one line, no closing period.
std::string SysErrorMessage(int errorCode);
