/*
 * Checks the search for pictures that look like a given one, from a file of stored prints to the
 * result and notice shown to the user. A run reads the prints against a library reading and yields
 * the near items with two counts, known looks and pictures; the outcome then turns these into an
 * ordered list, a notice or both. The prints are made up, so the expected neighbours follow from
 * simple distances.
 */
#include "model/plain/LookAlikeSearch.h"

#include "base/Digest.h"
#include "intake/LooksReader.h"

#include <gtest/gtest.h>

using namespace roza;
namespace fs = std::filesystem;

namespace {

LibraryItem picture(const std::string& id, bool deleted = false) {
    LibraryItem item;
    item.id = id;
    item.kind = "image";
    item.title = "Title " + id;
    item.file = id + ".png";
    item.deleted = deleted;
    return item;
}

// Ids run from p0 upwards and match the names used in the print file. No picture files are made,
// and trashFirst marks p0 alone as deleted.
LibraryReading readingOf(const fs::path& root, int pictures, bool trashFirst = false) {
    Manifest manifest;
    for (int i = 0; i < pictures; ++i) manifest.items.push_back(picture("p" + std::to_string(i), trashFirst && i == 0));
    return LibraryReading(root, manifest, {});
}

} // namespace

TEST(LookAlikeSearch, theItemComesFirstAndTheNoticeSaysWhenFewLooksAreKnown) {
    fs::path dir = fs::temp_directory_path() / ("roza-looks-" + uuidString());
    fs::create_directories(dir);
    fs::path file = dir / "looks.v1";
    // With 100 pictures, 40 known looks bring the notice along with the result and 50 do not, so
    // exactly half is already enough.
    struct Case {
        int pictures, known;
        bool notice;
    } cases[] = {{100, 40, true}, {100, 50, false}};
    for (const auto& c : cases) {
        // Without this the second case would start with the prints of the first still on disk.
        fs::remove(file);
        std::vector<std::pair<std::string, LooksReader::Print>> prints;
        // Print i lies at the point (i, 0), so p2 and p4 are both at distance 1 from p3. Either
        // may come second, which is why the check below accepts both.
        for (int i = 0; i < c.known; ++i) prints.push_back({"p" + std::to_string(i), {float(i), 0.f}});
        LooksReader::writePrintFile(prints, file);
        LibraryReading reading = readingOf(dir, c.pictures);
        const LibraryItem& item = reading.manifest().items[3];
        LookAlikeSearch search = LookAlikeSearch::run(file, reading, item);
        EXPECT_EQ(search.known, std::size_t(c.known));
        EXPECT_EQ(search.pictures, std::size_t(c.pictures));
        LookAlikeSearch::Outcome shown = search.outcome(item);
        ASSERT_TRUE(shown.similar);
        EXPECT_EQ(shown.similar->title, "Title p3");
        ASSERT_GE(shown.similar->order.size(), 3u);
        EXPECT_EQ(shown.similar->order[0], "p3");
        EXPECT_TRUE(shown.similar->order[1] == "p2" || shown.similar->order[1] == "p4");
        EXPECT_EQ(shown.notice.has_value(), c.notice) << c.known;
    }
    fs::remove_all(dir);
}

TEST(LookAlikeSearch, anItemWithNoLookSaysWhy) {
    struct Case {
        std::size_t known;
        std::string_view notice;
    } cases[] = {
        {0, LookAlikeSearch::kStillLooking}, {1, LookAlikeSearch::kStillLooking}, {2, LookAlikeSearch::kUnreadable}};
    for (const auto& c : cases) {
        // Built by hand with nothing near, so the notice depends on the known count alone: 0 or 1
        // means looks are still being gathered, while from 2 the picture itself is taken to be
        // unreadable.
        LookAlikeSearch search{{}, c.known, 10};
        LookAlikeSearch::Outcome shown = search.outcome(picture("x"));
        EXPECT_FALSE(shown.similar);
        EXPECT_EQ(shown.notice, std::optional<std::string>(std::string(c.notice)));
    }
    // An item in the Trash gets no look worked out.
    fs::path dir = fs::temp_directory_path() / ("roza-looks-" + uuidString());
    fs::create_directories(dir);
    LibraryReading reading = readingOf(dir, 3, true);
    // No file none.v1 was written, so a look for p0 could only come from working one out.
    LookAlikeSearch search = LookAlikeSearch::run(dir / "none.v1", reading, reading.manifest().items[0]);
    EXPECT_TRUE(search.near.empty());
    EXPECT_EQ(search.known, 0u);
    fs::remove_all(dir);
}
