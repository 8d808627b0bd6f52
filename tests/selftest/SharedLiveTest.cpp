/*
 * Tests the checks that SharedLive makes on a library folder, using real folders under the
 * temporary directory. A test writes a manifest, sometimes adds files beside it, and asks
 * SharedLive to judge what is on disk. The answers depend on the order of titles as text, on the
 * entries in the files folder and on the file names the items carry.
 */
#include "selftest/SharedLive.h"

#include "base/Files.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace roza;
using namespace roza::SelfTest;
namespace fs = std::filesystem;

namespace {

// The process id and the test's name keep parallel runs and neighbouring tests apart. Leftovers of
// an earlier run are removed first, since a stray file would change the counts.
fs::path freshLibrary() {
    const fs::path folder =
        fs::temp_directory_path() / ("sharedlive-test-" + std::to_string(::getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder / "files");
    return folder;
}

// An empty file name makes an item that needs nothing in the files folder.
LibraryItem picture(std::string id, std::string title, std::string file) {
    LibraryItem item;
    item.id = std::move(id);
    item.kind = "image";
    item.title = std::move(title);
    item.file = std::move(file);
    return item;
}

void writeList(const fs::path& library, const std::vector<LibraryItem>& items) {
    Manifest manifest;
    manifest.items = items;
    LibraryStore(library).writeManifest(manifest, true);
}

TEST(SharedLiveRush, TakesTheFirstFiftyBulkItemsInTextOrder) {
    const fs::path library = freshLibrary();
    std::vector<LibraryItem> items;
    // Written from 54 down to 0, so the expected order can come only from sorting.
    for (int n = 54; n >= 0; --n) items.push_back(picture("b" + std::to_string(n), "Bulk " + std::to_string(n), ""));
    items.push_back(picture("x", "Bulkhead", "")); // no blank after "Bulk": not in the rush
    writeList(library, items);
    const auto rush = SharedLive::rushList(library);
    ASSERT_EQ(rush.size(), 50u);
    EXPECT_EQ(rush[0], "b0");
    EXPECT_EQ(rush[1], "b1");
    EXPECT_EQ(rush[2], "b10"); // "Bulk 10" sorts before "Bulk 2"
    // In text order a number is followed by its tens: b0, then b1 with b10 to b19, and so on up to
    // b4 with b40 to b49, which makes 45. b5 and b50 to b53 fill the list to 50, so b54 and b6 to
    // b9 fall outside.
    EXPECT_EQ(rush[49], "b53");
    for (const char* left : {"b54", "b6", "b7", "b8", "b9", "x"})
        EXPECT_EQ(std::count(rush.begin(), rush.end(), left), 0) << left;
    fs::remove_all(library);
}

TEST(SharedLiveRush, SortingByTitleKeepsEqualTitlesInTheirOrder) {
    std::vector<LibraryItem> items = {picture("1", "photo", ""), picture("2", "One", ""), picture("3", "photo", ""),
                                      picture("4", "Éclair", "")};
    SharedLive::sortByTitle(items);
    // Capitals come before small letters, and "É" comes last because its first UTF-8 byte is above
    // the ASCII range. This is not a dictionary order.
    EXPECT_EQ(SharedLive::titles(items), (std::vector<std::string>{"One", "photo", "photo", "Éclair"}));
    // The two photos keep ids 1 and 3 in that order, which only a stable sort guarantees.
    EXPECT_EQ(items[1].id, "1");
    EXPECT_EQ(items[2].id, "3");
}

TEST(SharedLiveFiles, CountsEveryEntryOfFilesAgainstTheItemsThatNameOne) {
    const fs::path library = freshLibrary();
    // Two items but one expected file: the link names none and must not be counted.
    writeList(library, {picture("p1", "One", "One.png"), picture("l1", "A link", "")});
    EXPECT_FALSE(SharedLive::allFilesPresent(library));
    EXPECT_FALSE(SharedLive::filesMatchItems(library));
    writeReplacing(library / "files" / "One.png", "png");
    EXPECT_TRUE(SharedLive::allFilesPresent(library));
    EXPECT_TRUE(SharedLive::filesMatchItems(library));
    // A stray file, hidden or not, makes the counts differ though every item's file is there.
    writeReplacing(library / "files" / ".stray", "x");
    EXPECT_TRUE(SharedLive::allFilesPresent(library));
    // The folder now has two entries against one item that names a file.
    EXPECT_FALSE(SharedLive::filesMatchItems(library));
    fs::remove_all(library);
}

TEST(SharedLiveFiles, TwoPhotosNeedTwoFileNames) {
    const fs::path library = freshLibrary();
    // No photo file is written in this test, so the answer comes from the manifest alone: two
    // items sharing one file name fail.
    writeList(library, {picture("a", "photo", "photo.png"), picture("b", "photo", "photo.png")});
    EXPECT_FALSE(SharedLive::twoPhotosTwoFiles(library));
    writeList(library, {picture("a", "photo", "photo.png"), picture("b", "photo", "photo-m1.png")});
    EXPECT_TRUE(SharedLive::twoPhotosTwoFiles(library));
    // A single photo fails as well, as there must be two.
    writeList(library, {picture("a", "photo", "photo.png")});
    EXPECT_FALSE(SharedLive::twoPhotosTwoFiles(library));
    fs::remove_all(library);
}

} // namespace
