// The text file's rules, for every platform: which way the new content is
// saved, its room, the commit and the restore, the buffer, the stop and the
// messages.  The system's calls are the platform's half's (TextFileNative.h).
#include "TextFile.h"

#include "Process.h"
#include "TextFileNative.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Chunk of the copies made in place.
constexpr std::size_t CopyChunk = 1 << 20;

// How much of a new file is written before it is sent on to the disk, so
// that a long table reaches the disk as it is written and the sync at its
// end has little left to wait for.
constexpr std::uint64_t WritebackInterval = 4 << 20;

// The share of the memory available that a table staged in memory may
// take: a half, leaving the rest to the run and to others.
constexpr std::uint64_t MemoryShareDivisor = 2;

// How many random names are tried for a new file before giving up.
constexpr int RandomNameTries = 100;

// How often a run waiting for another's lock on the file tries again.
constexpr auto LockRetry = std::chrono::milliseconds(20);

// Copies size bytes from the start of one file to the start of another.
// 0 or the error; written counts the bytes that reached the other file.
int CopyContent(
    TNativeFile& native, TFileRole from, TFileRole to, std::uint64_t size, std::uint64_t& written)
{
    std::vector<char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(size, CopyChunk)));
    for (std::uint64_t offset = 0; offset < size;) {
        const auto want
            = static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, CopyChunk));
        std::size_t got = 0;
        if (const int error = native.ReadAt(from, offset, chunk.data(), want, got))
            return error;
        if (got == 0)
            return native.ShortFileError();
        std::size_t done = 0;
        const int error = native.WriteAt(to, offset, chunk.data(), got, done);
        written += done;
        if (error)
            return error;
        offset += got;
    }
    return 0;
}

// Replaces the target's content with size bytes of another file's: write,
// truncate, sync.  0 or the error; changed says whether the target was
// touched at all (a file that takes no write is as it was).
int Overwrite(TNativeFile& native, TFileRole source, std::uint64_t size, bool& changed)
{
    std::uint64_t written = 0;
    const int error = CopyContent(native, source, TFileRole::Target, size, written);
    changed = written > 0;
    if (error)
        return error;
    if (const int truncated = native.Truncate(TFileRole::Target, size))
        return truncated;
    changed = true;
    return native.Sync(TFileRole::Target);
}

// The room for new content staged at a place and written in place, and
// what it is made of.
TRoom RoomInPlace(const TStagingFacts& facts, const std::string& place, std::uint64_t sizeLimit)
{
    TRoom room { InPlaceRoom(facts), sizeLimit };
    room.FreeHere = facts.TargetFree;
    room.Earlier = facts.EarlierSize;
    room.InPlace = true;
    room.StagedHere = facts.OneFileSystem;
    if (!facts.OneFileSystem) {
        room.Elsewhere = place;
        room.FreeElsewhere = facts.StagingFree;
    }
    return room;
}

// Where new content written in place may be staged, with what the room at
// each place depends on, and the order they are tried in.
struct TStagingPlan {
    std::vector<std::pair<TStagingPlace, TStagingFacts>> Places;
    std::vector<TStagingPlace> Order;

    const TStagingFacts& FactsOf(TStagingPlace place) const
    {
        return std::find_if(Places.begin(), Places.end(), [&](const auto& p) {
            return p.first == place;
        })->second;
    }
};

// The new content is staged where the most fits: outside the file's own
// file system where there is room, so that it, like a plain write, needs
// only what the file grows by; the copy of the earlier content kept at
// Commit goes with it.  A table in memory takes at most its share of the
// memory available, and goes there only where its largest size fits.
TStagingPlan PlanStaging(TNativeFile& native, std::uint64_t largestSize)
{
    TStagingPlan plan;
    std::vector<std::pair<TStagingPlace, TStagingFacts>>& places = plan.Places;
    for (const TStagingPlace place :
        { TStagingPlace::Memory, TStagingPlace::TemporaryDirectory, TStagingPlace::Beside }) {
        TStagingFacts facts {};
        if (!native.StagingFacts(place, facts))
            continue;
        if (place == TStagingPlace::Memory)
            facts.StagingFree /= MemoryShareDivisor;
        places.emplace_back(place, facts);
    }
    plan.Order = StagingOrder(places);
    // Memory that may still run out, under a cgroup's limit too, goes last:
    // there the process would be killed, where a disk that is full fails
    // the write.
    const auto memory = std::find_if(places.begin(), places.end(),
        [](const auto& p) { return p.first == TStagingPlace::Memory; });
    if (memory != places.end() && InPlaceRoom(memory->second) < largestSize)
        std::stable_partition(plan.Order.begin(), plan.Order.end(),
            [](TStagingPlace p) { return p != TStagingPlace::Memory; });
    return plan;
}

// By rename, where writing in place gives no more room: the earlier content
// and the place off the file's own file system that takes the most, so that
// a refusal can say what would fit.
void NoteRoomElsewhere(TRoom& room, const TStagingPlan& plan, const TNativeFile& native)
{
    for (const auto& [place, facts] : plan.Places) {
        room.Earlier = facts.EarlierSize;
        if (!facts.OneFileSystem
            && (room.Elsewhere.empty() || facts.StagingFree > room.FreeElsewhere)) {
            room.Elsewhere = native.PlaceName(place);
            room.FreeElsewhere = facts.StagingFree;
        }
    }
}

} // namespace

// The rules, decided before anything is written (as Vim's backupcopy=auto
// and Emacs' backup-by-copying-when-linked/-when-mismatch decide them):
//   - nothing there: by rename (the new file is put in place by its name);
//   - a link to nothing yet: in place, its target made at Commit through the
//     link, so that the kernel's rules on links apply;
//   - not a regular file (a FIFO, a device, a pipe): written directly;
//   - a regular file by rename only where the new file keeps everything the
//     earlier one has: the file found again under its name in its directory,
//     one link, not a mount point, a directory that takes a new file from
//     this user and lets it replace this one (write permission, the sticky
//     bit, the file's ACL), and the new file given the same owner, group,
//     mode, ACL and extended attributes (asked last: finding out makes it);
//   - in place otherwise.
TSaveWay ChooseWay(const TTargetFacts& facts, const std::function<bool()>& newFileKeepsAll)
{
    switch (facts.Kind) {
    case TTargetKind::Missing:
        return TSaveWay::Rename;
    case TTargetKind::DanglingLink:
        return TSaveWay::InPlace;
    case TTargetKind::RegularFile:
        break;
    case TTargetKind::Socket:
    case TTargetKind::Folder: // both refused before a way is chosen
    case TTargetKind::Other:
        return TSaveWay::Direct;
    }
    const bool renameKeepsAll = facts.FoundInItsDirectory && facts.Links == 1 && !facts.MountPoint
        && facts.DirectoryTakesReplacement && newFileKeepsAll();
    return renameKeepsAll ? TSaveWay::Rename : TSaveWay::InPlace;
}

std::uint64_t InPlaceRoom(const TStagingFacts& facts)
{
    const std::uint64_t old = facts.EarlierSize;
    const std::uint64_t staging = facts.StagingFree;
    // One file system holds the new content, the copy of the earlier one,
    // and what the file grows by.
    if (facts.OneFileSystem)
        return staging >= 2 * old ? staging / 2 : staging > old ? staging - old : 0;
    const std::uint64_t room = staging > old ? staging - old : 0;
    const std::uint64_t target = facts.TargetFree;
    return std::min(room, target > Unlimited - old ? Unlimited : target + old);
}

std::vector<TStagingPlace> StagingOrder(
    const std::vector<std::pair<TStagingPlace, TStagingFacts>>& places)
{
    std::vector<std::pair<TStagingPlace, std::uint64_t>> rooms;
    for (const auto& [place, facts] : places)
        rooms.emplace_back(place, InPlaceRoom(facts));
    std::stable_sort(rooms.begin(), rooms.end(),
        [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<TStagingPlace> order;
    for (const auto& room : rooms)
        order.push_back(room.first);
    return order;
}

int TryRandomNames(const std::function<int(const std::string& name)>& Try, int Taken)
{
    constexpr std::string_view digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    thread_local std::minstd_rand random { std::random_device {}() };
    int error = Taken;
    for (int attempt = 0; attempt < RandomNameTries && error == Taken; ++attempt) {
        std::string name = ".lumak3-";
        for (int i = 0; i < 8; ++i)
            name += digits[random() % digits.size()];
        error = Try(name);
    }
    return error;
}

TTextFile::TTextFile(std::string fileName)
    : FileName(std::move(fileName))
    , DisplayPath(AbsolutePathOf(FileName))
    , Native(NewNativeFile())
{
}

TTextFile::TTextFile(TStandardOutput)
    : DisplayPath("standard output")
    , Native(NewNativeFile())
{
}

TTextFile::~TTextFile()
{
    Cancel();
}

void TTextFile::Cancel() noexcept
{
    Native->Discard();
    Open = false;
}

void TTextFile::Fail(const char* operation, const std::string& reason)
{
    Cancel();
    throw EInOutError(
        "I/O error " + std::string(operation) + " " + Quoted(DisplayPath) + ": " + reason);
}

void TTextFile::Fail(const char* operation, int errorCode)
{
    if (Native->HeldByAnother(errorCode))
        Fail(operation, BaseNameOf(FileName) + " is open in another program");
    Fail(operation, SysErrorMessage(errorCode));
}

void TTextFile::Abort()
{
    Cancel();
    throw EAbort();
}

// From here on the new content takes the file's place, and a stop comes too
// late; one that came before keeps the earlier content.
void TTextFile::PassPointOfNoReturn()
{
    if (Stop && !Stop->PassPointOfNoReturn())
        Abort();
}

TRoom TTextFile::Room() const
{
    return RoomLeft;
}

bool TTextFile::RoomComingFree() const
{
    return Native && Native->RoomComingFreeBeside();
}

void TTextFile::SetLargestSize(std::uint64_t size)
{
    LargestSize = size;
}

void TTextFile::SetStop(TStopSwitch* stop)
{
    Stop = stop;
}

void TTextFile::SetLockWaitNote(std::atomic<bool>* note)
{
    LockWaitNote = note;
}

void TTextFile::FreeDiscardsApart()
{
    NativeFreeDiscardsApart();
}

void TTextFile::Rewrite()
{
    Cancel();
    if (!Buffer)
        Buffer = std::make_unique<char[]>(BufferSize);
    Used = 0;
    Written = 0;
    WrittenBack = 0;
    StagingPlaces.clear();
    CopyReady = false;
    if (FileName.empty()) {
        if (const int error = Native->OpenStandardOutput())
            Fail("writing", error);
        Way = TSaveWay::Direct;
        RoomLeft = { Unlimited, Unlimited };
    } else {
        OpenTarget();
    }
    Open = true;
}

// The target's kind and marks refused before anything is made: a socket, a
// folder in the way, and a file marked read-only, which Windows refuses to
// write whatever its permissions (and Wine lets root write).
void TTextFile::OpenTarget()
{
    TTargetFacts facts;
    if (const int error = Native->OpenTarget(FileName, facts))
        Fail("creating", error);
    if (facts.Kind == TTargetKind::Socket)
        Fail("creating", "Is a socket, not a file");
    if (facts.Kind == TTargetKind::Folder)
        Fail("creating", "Is a folder");
    if (facts.Kind == TTargetKind::RegularFile && facts.ReadOnly)
        Fail("creating", "Read-only file");
    bool newFileOpen = false;
    Way = ChooseWay(facts, [&] {
        newFileOpen = Native->OpenNewBeside() == 0;
        if (newFileOpen && !Native->CopyMetadata()) {
            // Something would be lost: the new file goes.
            Native->DropNew();
            newFileOpen = false;
        }
        return newFileOpen;
    });
    // A file that a rename keeps whole, whose new content may not fit
    // beside it: written in place instead where that leaves more room, its
    // earlier content kept elsewhere (memory, the temporary directory)
    // until the new one is whole, so that the file needs only what it grows
    // by, as for a plain write.
    const bool earlierExists = facts.Kind == TTargetKind::RegularFile;
    const std::uint64_t beside
        = Way == TSaveWay::Rename && earlierExists ? Native->FreeSpaceBeside() : 0;
    const bool tight = Way == TSaveWay::Rename && earlierExists && LargestSize > beside;
    TStagingPlan plan;
    if (tight) {
        plan = PlanStaging(*Native, LargestSize);
        if (!plan.Order.empty() && InPlaceRoom(plan.FactsOf(plan.Order.front())) > beside) {
            Native->DropNew();
            newFileOpen = false;
            Way = TSaveWay::InPlace;
        }
    }
    if (Way == TSaveWay::Rename && !newFileOpen)
        if (const int error = Native->OpenNewBeside())
            Fail("creating", error);
    Native->Chosen(Way);
    switch (Way) {
    case TSaveWay::Rename:
        RoomLeft = { Native->FreeSpaceBeside(), Native->SizeLimit() };
        RoomLeft.FreeHere = RoomLeft.FreeSpace;
        if (tight)
            NoteRoomElsewhere(RoomLeft, plan, *Native);
        break;
    case TSaveWay::InPlace:
        OpenStagingInPlace(earlierExists);
        break;
    case TSaveWay::Direct:
        RoomLeft = { Unlimited, Unlimited };
        break;
    }
}

// A place that cannot make the file gives way to the next.  Where there is
// earlier content, what keeping it aside takes is had now too.
void TTextFile::OpenStagingInPlace(bool earlierExists)
{
    const TStagingPlan plan = PlanStaging(*Native, LargestSize);
    int error = Native->NotOpenError();
    StagingPlaces = plan.Order;
    while (!StagingPlaces.empty()) {
        const TStagingPlace place = StagingPlaces.front();
        error = Native->OpenStaging(place);
        if (error == 0) {
            RoomLeft
                = RoomInPlace(plan.FactsOf(place), Native->PlaceName(place), Native->SizeLimit());
            if (earlierExists)
                ReadyEarlierCopy();
            return;
        }
        StagingPlaces.erase(StagingPlaces.begin());
    }
    Fail("creating a temporary file for", error);
}

// The earlier content is kept aside at Commit, at the place the new content
// is staged, where the room counted it, else at the next place the staging
// would have taken.  What that takes (the file opened for reading too, a
// file to keep it in) is had now, before anything is written, so that a
// shortage (of descriptors) is told at once and Commit needs nothing more.
// A file that this user may write but not read cannot be kept aside.
void TTextFile::ReadyEarlierCopy()
{
    const int readable = Native->MakeTargetReadable();
    if (readable == TNativeFile::NotReadable)
        return;
    if (readable != 0)
        Fail("keeping a copy of", readable);
    int error = Native->NotOpenError();
    for (const TStagingPlace place : StagingPlaces)
        if ((error = Native->OpenCopy(place)) == 0)
            break;
    if (error != 0)
        Fail("keeping a copy of", error);
    CopyReady = true;
}

// Another run's final copy over the same file ends before this one begins
// (two copies at once would leave the start of one and the rest of the
// other).  A stop while waiting keeps the earlier content; where the file
// system keeps no locks the copy goes on, as a plain write would.
void TTextFile::LockTarget(bool made)
{
    struct TWaitNoted {
        std::atomic<bool>* Note;
        ~TWaitNoted()
        {
            if (Note)
                *Note = false;
        }
    } noted { LockWaitNote };
    while (Native->LockTarget() == TNativeFile::WouldBlock) {
        if (LockWaitNote)
            *LockWaitNote = true;
        if (Stop && Stop->Requested()) {
            if (made)
                Native->RemoveMadeTarget();
            Abort();
        }
        std::this_thread::sleep_for(LockRetry);
    }
}

void TTextFile::WriteAll(const char* data, std::size_t size, const char* operation)
{
    const auto stopped = [this] { return Stop && Stop->Requested(); };
    if (Native->WriteWaitsUnseen() && stopped())
        Abort();
    while (size > 0) {
        std::size_t done = 0;
        const int error = Native->Write(data, size, done);
        data += done;
        size -= done;
        Written += done;
        // A FIFO whose reader is behind: given up once a stop is asked for.
        if (error == TNativeFile::WouldBlock && stopped())
            Abort();
        if (error != 0 && error != TNativeFile::WouldBlock)
            Fail(operation, error);
    }
    if (Way == TSaveWay::Rename && Written - WrittenBack >= WritebackInterval) {
        Native->StartWriteback(WrittenBack, Written);
        WrittenBack = Written;
    }
}

void TTextFile::Flush()
{
    const std::size_t size = Used;
    Used = 0;
    WriteAll(Buffer.get(), size, "writing");
}

void TTextFile::Write(std::string_view text)
{
    if (!Open)
        Fail("writing", Native->NotOpenError());
    if (Used + text.size() > BufferSize) {
        Flush();
        if (text.size() > BufferSize) {
            WriteAll(text.data(), text.size(), "writing");
            return;
        }
    }
    std::memcpy(Buffer.get() + Used, text.data(), text.size());
    Used += text.size();
}

void TTextFile::Commit()
{
    if (!Open)
        Fail("closing", Native->NotOpenError());
    if (Stop && Stop->Requested())
        Abort();
    Flush();
    switch (Way) {
    case TSaveWay::Rename:
        CommitByRename();
        break;
    case TSaveWay::InPlace:
        CommitInPlace();
        break;
    case TSaveWay::Direct:
        PassPointOfNoReturn();
        // A deferred write error (NFS, quotas) may only show at close.
        if (const int error = Native->CloseNew())
            Fail("closing", error);
        break;
    }
    Cancel();
}

// The new file reaches the disk, gets its lasting name (from then until the
// rename, exit and the ending signals remove it), and replaces the file.  A
// stop during the sync is still honoured: the name is the point of no
// return.
void TTextFile::CommitByRename()
{
    if (const int error = Native->Sync(TFileRole::New))
        Fail("syncing", error);
    PassPointOfNoReturn();
    if (const int error = Native->NameNew())
        Fail("replacing", error);
    if (const int error = Native->CloseNew())
        Fail("closing", error);
    if (const int error = Native->Replace())
        Fail("replacing", error);
}

// The earlier content of the given size, kept aside for a failure of the
// final copy (in the file ReadyEarlierCopy made).  False where this user
// may not read the file, so that nothing can be kept.
bool TTextFile::KeepEarlierContent(std::uint64_t size)
{
    // A file that another program made meanwhile behind a link to nothing:
    // what keeping it takes is had only now.
    if (!CopyReady)
        ReadyEarlierCopy();
    if (!CopyReady)
        return false;
    std::uint64_t written = 0;
    if (const int error = CopyContent(*Native, TFileRole::Target, TFileRole::Copy, size, written))
        Fail("keeping a copy of", error);
    return true;
}

// Under the lock, the earlier content is kept aside until the new one is
// synced over it; a failure of that copy puts the earlier content back.
void TTextFile::CommitInPlace()
{
    bool made = false;
    if (const int error = Native->PrepareTarget(made))
        Fail("creating", error);
    LockTarget(made);
    PassPointOfNoReturn();
    std::uint64_t oldSize = 0;
    if (const int error = Native->TargetSize(oldSize))
        Fail("writing", error);
    // A file its user may write but not read cannot be kept aside: it is
    // overwritten all the same, as a plain write would.
    const bool copied = !made && oldSize > 0 && KeepEarlierContent(oldSize);
    const bool restorable = made || oldSize == 0 || copied;
    // Until the copy is complete the file is neither the earlier content
    // nor the new one: an ending signal waits.
    const THeldEndings held;
    bool changed = false;
    const int error = Overwrite(*Native, TFileRole::New, Written, changed);
    if (error == 0)
        return;
    std::string reason = SysErrorMessage(error);
    bool touched = false;
    if (made) {
        // Leave no half-made file behind the link.
        Native->RemoveMadeTarget();
    } else if (!changed) {
        // The file took nothing (/proc's files, for one): it is as it was.
    } else if (!restorable) {
        reason += "; the earlier content could not be read to be kept, and the file is incomplete";
    } else if (const int again = copied ? Overwrite(*Native, TFileRole::Copy, oldSize, touched)
                                        : Overwrite(*Native, TFileRole::New, 0, touched)) {
        reason += "; putting the earlier content back failed too (" + SysErrorMessage(again)
            + "), and the file is incomplete";
    }
    Fail("writing", reason);
}
