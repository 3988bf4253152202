// The saving rules as pure functions, the same on every platform: which way
// a file's new content is saved for the facts found where it goes, and the
// room left when it is written in place.  No file system is touched.
#include "TextFileNative.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr std::uint64_t Unlimited = std::numeric_limits<std::uint64_t>::max();

// A regular file that a rename keeps whole, as the cases change it.
TTargetFacts Plain()
{
    TTargetFacts facts;
    facts.Kind = TTargetKind::RegularFile;
    return facts;
}

TEST(SaveWay, FollowsTheFactsOfTheTarget)
{
    struct Case {
        const char* what;
        TTargetFacts facts;
        bool newFileKeepsAll; // what making the new file would find, if asked
        TSaveWay way;
        bool asked; // whether the new file had to be made to decide
    };
    const auto with = [](auto change) {
        TTargetFacts facts = Plain();
        change(facts);
        return facts;
    };
    const Case cases[] = {
        { "no file: a new one, by its name", with([](auto& f) { f.Kind = TTargetKind::Missing; }),
            false, TSaveWay::Rename, false },
        { "link to nothing yet: made through the link at commit",
            with([](auto& f) { f.Kind = TTargetKind::DanglingLink; }), true, TSaveWay::InPlace,
            false },
        { "FIFO or device", with([](auto& f) { f.Kind = TTargetKind::Other; }), true,
            TSaveWay::Direct, false },
        { "regular file whose new file keeps all", Plain(), true, TSaveWay::Rename, true },
        { "regular file whose new file would lose owner or metadata", Plain(), false,
            TSaveWay::InPlace, true },
        { "second hard link", with([](auto& f) { f.Links = 2; }), true, TSaveWay::InPlace, false },
        { "real name not found again in its directory",
            with([](auto& f) { f.FoundInItsDirectory = false; }), true, TSaveWay::InPlace, false },
        { "bind-mounted file", with([](auto& f) { f.MountPoint = true; }), true, TSaveWay::InPlace,
            false },
        { "directory that takes no replacement from this user",
            with([](auto& f) { f.DirectoryTakesReplacement = false; }), true, TSaveWay::InPlace,
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool asked = false;
        const TSaveWay way = ChooseWay(c.facts, [&] {
            asked = true;
            return c.newFileKeepsAll;
        });
        EXPECT_EQ(way, c.way);
        EXPECT_EQ(asked, c.asked);
    }
}

// The largest new content N that fits: on one file system the new content,
// the copy of the earlier content (E bytes) and what the file grows by,
// N + E + max(N - E, 0), within the free space; on two, N + E in the staging
// area and N - E on the file's own.
TEST(SaveWay, RoomInPlaceLeavesSpaceForTheCopyOfTheEarlierContent)
{
    struct Case {
        const char* what;
        TStagingFacts facts; // earlier size, staging free, one file system, target free
        std::uint64_t room;
    };
    const Case cases[] = {
        { "one file system, room for twice the earlier content", { 100, 1000, true, 1000 }, 500 },
        { "one file system, less than twice", { 100, 150, true, 150 }, 50 },
        { "one file system, less than the earlier content", { 100, 50, true, 50 }, 0 },
        { "one file system, no earlier content", { 0, 1001, true, 1001 }, 500 },
        { "two file systems, the file's the smaller", { 100, 1000, false, 300 }, 400 },
        { "two file systems, the staging area's the smaller", { 100, 300, false, 1000 }, 200 },
        { "two file systems, no limit where the file goes", { 100, 1000, false, Unlimited }, 900 },
        { "two file systems, staging area full", { 100, 50, false, 1000 }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(InPlaceRoom(c.facts), c.room);
    }
}

// A 200 KiB file system holding a 2,832-byte table, memory and a temporary
// directory elsewhere: staged beside the file, the table may take half the
// free space (the staged table, and the file grown to it); elsewhere, the
// free space and the earlier content it overwrites.
TEST(SaveWay, StagesWhereTheLargestTableFits)
{
    using P = TStagingPlace;
    const TStagingFacts beside { 2832, 204800, true, 204800 };
    const TStagingFacts memory { 2832, 1 << 30, false, 204800 };
    const TStagingFacts tmpOnIt { 2832, 204800, true, 204800 };
    const TStagingFacts tmpFull { 2832, 1000, false, 204800 };
    const TStagingFacts bigTmp { 2832, std::uint64_t { 1 } << 40, false, Unlimited };
    struct Case {
        const char* what;
        std::vector<std::pair<P, TStagingFacts>> places;
        std::vector<P> order;
    };
    const Case cases[] = {
        { "memory and the temporary directory both take more than the file's own file system",
            { { P::Memory, memory }, { P::TemporaryDirectory, memory }, { P::Beside, beside } },
            { P::Memory, P::TemporaryDirectory, P::Beside } },
        { "temporary directory on the same file system: memory",
            { { P::Memory, memory }, { P::TemporaryDirectory, tmpOnIt }, { P::Beside, beside } },
            { P::Memory, P::TemporaryDirectory, P::Beside } },
        { "no memory (Windows), temporary directory nearly full: beside",
            { { P::TemporaryDirectory, tmpFull }, { P::Beside, beside } },
            { P::Beside, P::TemporaryDirectory } },
        { "a temporary directory that takes more than memory",
            { { P::Memory, memory }, { P::TemporaryDirectory, bigTmp }, { P::Beside, beside } },
            { P::TemporaryDirectory, P::Memory, P::Beside } },
        { "one place", { { P::Beside, beside } }, { P::Beside } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StagingOrder(c.places), c.order);
    }
    // The rooms behind the first case: 204800 / 2 beside; elsewhere what the
    // file's file system takes, 204800 + 2832.
    EXPECT_EQ(InPlaceRoom(beside), 102400u);
    EXPECT_EQ(InPlaceRoom(memory), 207632u);
}

} // namespace
