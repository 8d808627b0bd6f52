/*
 * Tests putting files under their final names, by copying a file or folder, writing a new file or
 * giving a finished temporary its name. Placing decides whether an existing file may be replaced.
 * The tests check both the content at the destination and the full list of names there, because a
 * failed or finished placement must leave no hidden temporary behind. Sources mostly stand in the
 * root, apart from the "to" folder, so that the list shows just what was placed.
 */
#include "platform/FilePlacing.h"

#include "base/Digest.h"
#include "base/Files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <set>
#include <sys/stat.h>

namespace roza {
namespace {

namespace fs = std::filesystem;

struct FilePlacingTest : ::testing::Test {
    // A fresh identifier for each test keeps their folders apart.
    fs::path root = fs::temp_directory_path() / ("roza-placing-" + uuidString());
    void SetUp() override { fs::create_directories(root / "to"); }
    void TearDown() override {
        // A removal that fails is ignored rather than thrown, so tidying up cannot fail the test.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // Every name in the folder, hidden ones too: a temporary left behind shows here.
    std::set<std::string> namesIn(const fs::path& folder) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }
};

TEST_F(FilePlacingTest, ACopyFollowsLinksKeepsTimesAndRefusesWhatIsNoFile) {
    const fs::path source = root / "a.bin";
    writeReplacing(source, "the bytes");
    // Access and modification time both go far into the past, so a copy stamped with the current
    // time could not pass for one that kept them.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    fs::create_symlink(source, root / "link.bin");
    const fs::path destination = root / "to" / "copy.bin";
    // Copying through the link must give a plain file with the target's bytes and time, not
    // another link.
    copyPlaced(root / "link.bin", destination, Placing::replacing);
    EXPECT_FALSE(fs::is_symlink(destination));
    EXPECT_EQ(readFile(destination), std::optional<std::string>("the bytes"));
    struct stat info {};
    ASSERT_EQ(::stat(destination.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
    // A folder and a missing source both throw FileError. The list of names after them shows that
    // neither attempt left a temporary or a half-made copy.
    EXPECT_THROW(copyPlaced(root / "to", root / "to" / "folder", Placing::replacing), FileError);
    EXPECT_THROW(copyPlaced(root / "missing", root / "to" / "none", Placing::replacing), FileError);
    EXPECT_EQ(namesIn(root / "to"), std::set<std::string>{"copy.bin"});
}

// Replacing puts the new file over the old one; placing where nothing may stand refuses and keeps
// the old one; neither leaves a temporary.
TEST_F(FilePlacingTest, PlacingReplacesOrRefusesAsAskedAndLeavesNoTemporary) {
    const fs::path destination = root / "to" / "name";
    writeReplacing(destination, "old");
    writeReplacing(root / "new", "new");
    // Caught by hand, because EXPECT_THROW alone would not show the error's code.
    try {
        copyPlaced(root / "new", destination, Placing::onlyWhenFree);
        ADD_FAILURE() << "placed over a file";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), EEXIST);
    }
    EXPECT_EQ(readFile(destination), "old");
    // Here a taken name is an ordinary answer: writeNewFile returns false, where copyPlaced
    // throws.
    EXPECT_FALSE(writeNewFile(destination, "newer"));
    EXPECT_EQ(readFile(destination), "old");
    copyPlaced(root / "new", destination, Placing::replacing);
    EXPECT_EQ(readFile(destination), "new");
    EXPECT_TRUE(writeNewFile(root / "to" / "fresh", "fresh"));
    EXPECT_EQ(readFile(root / "to" / "fresh"), "fresh");

    // A tool's output given its name; one that is not there throws and names nothing.
    const fs::path drawn = hiddenBeside(destination, "drawn");
    EXPECT_EQ(drawn.parent_path(), destination.parent_path());
    EXPECT_TRUE(drawn.filename().string().starts_with("."));
    writeFresh(drawn, "drawn");
    placeFlushed(drawn, destination, Placing::replacing);
    EXPECT_EQ(readFile(destination), "drawn");
    // Nothing was written under this hidden name, so there is no file to place.
    EXPECT_THROW(placeFlushed(hiddenBeside(destination, "drawn"), root / "to" / "other", Placing::replacing),
                 FileError);
    EXPECT_EQ(namesIn(root / "to"), (std::set<std::string>{"fresh", "name"}));
}

TEST_F(FilePlacingTest, AFolderIsCopiedWithItsFoldersButNoLinksNorHiddenNames) {
    const fs::path from = root / "from";
    fs::create_directories(from / "removed" / "empty");
    writeReplacing(from / "a.json", "a");
    writeReplacing(from / "removed" / "b.json", "b");
    // A hidden name, such as a half-written temporary, must not travel with the folder.
    writeReplacing(from / ".a.json.tmp", "half");
    writeReplacing(root / "outside", "outside");
    fs::create_symlink(root / "outside", from / "link.json");
    // This link points at the destination itself; following it would copy the destination into its
    // own subfolder.
    fs::create_directory_symlink(root / "to", from / "folder-link");
    // An older file of the same name is replaced, not kept.
    writeReplacing(root / "to" / "a.json", "older");
    copyFolderPlaced(from, root / "to");
    EXPECT_EQ(readFile(root / "to" / "a.json"), "a");
    EXPECT_EQ(readFile(root / "to" / "removed" / "b.json"), "b");
    // The empty folder holds no file that would bring it along, so it has to be made for its own
    // sake.
    EXPECT_TRUE(fs::is_directory(root / "to" / "removed" / "empty"));
    EXPECT_EQ(namesIn(root / "to"), (std::set<std::string>{"a.json", "removed"}));
    EXPECT_THROW(copyFolderPlaced(root / "missing", root / "elsewhere"), FileError);
}

} // namespace
} // namespace roza
