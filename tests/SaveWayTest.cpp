// The saving rules as pure functions, the same on every platform: which way
// a file's new content is saved for the facts found where it goes, and the
// room left when it is written in place.  No file system is touched.
#include "platform/TextFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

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

} // namespace
