/*
 * Moves real folders with Trash::moveToTrash under a fresh temporary root, then looks on disk for
 * the item under files, its record under info and what is left at the old place. The functions in
 * Trash::Setup answer the questions about disks, so one temporary folder can act as the home disk,
 * another disk or a disk without a trash. The TrashInfoTest cases check the text of the record
 * alone.
 */
#include "platform/Trash.h"

#include "base/Digest.h"
#include "base/Files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

namespace roza {
namespace {

namespace fs = std::filesystem;

class TrashTest : public ::testing::Test {
protected:
    fs::path root = fs::temp_directory_path() / ("roza-trash-" + uuidString());
    // Built from root, which must therefore be declared first. Each path counts as on the home
    // disk, and diskTop answers with an empty path.
    Trash::Setup home{root / "data" / "Trash", [](const fs::path&, const fs::path&) { return true; },
                      [](const fs::path&) { return fs::path(); }};
    void SetUp() override { fs::create_directories(root / "libs"); }
    void TearDown() override {
        std::error_code ignored;
        // Given an error code, remove_all reports a failure there instead of throwing out of the
        // teardown.
        fs::remove_all(root, ignored);
    }
    fs::path makeFolder(const std::string& name) {
        const fs::path folder = root / "libs" / name;
        fs::create_directories(folder / "files");
        writeReplacing(folder / "library.json", "{}");
        return folder;
    }
};

TEST_F(TrashTest, AFolderMovesIntoTheHomeTrashBesideItsRecord) {
    const fs::path folder = makeFolder("My Library");
    const fs::path landed = Trash::moveToTrash(folder, home);
    EXPECT_EQ(landed, home.homeTrash / "files" / "My Library");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(landed / "library.json"));
    const std::string info = readFile(home.homeTrash / "info" / "My Library.trashinfo").value_or("");
    // rfind from position 0 can match at the start alone, so this is a prefix test; the date
    // behind it varies.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + (root / "libs").string() + "/My%20Library\nDeletionDate=", 0), 0u)
        << info;
}

TEST_F(TrashTest, ASecondItemOfTheSameNameTakesTheNextName) {
    Trash::moveToTrash(makeFolder("Lib"), home);
    const fs::path second = Trash::moveToTrash(makeFolder("Lib"), home);
    EXPECT_EQ(second.filename(), "Lib 2");
    EXPECT_TRUE(fs::exists(home.homeTrash / "info" / "Lib 2.trashinfo"));
    EXPECT_TRUE(fs::exists(home.homeTrash / "files" / "Lib"));
}

TEST_F(TrashTest, AnItemOnAnotherDiskGoesToThatDisksTrashNamedFromItsTop) {
    Trash::Setup other = home;
    other.onHomeDisk = [](const fs::path&, const fs::path&) { return false; };
    const fs::path top = root;
    other.diskTop = [top](const fs::path&) { return top; };
    const fs::path landed = Trash::moveToTrash(makeFolder("Away"), other);
    const fs::path trash = root / (".Trash-" + std::to_string(::getuid()));
    EXPECT_EQ(landed, trash / "files" / "Away");
    // Here Path is relative to the disk's top: root/libs/Away without root is libs/Away.
    EXPECT_NE(readFile(trash / "info" / "Away.trashinfo").value_or("").find("\nPath=libs/Away\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(home.homeTrash));
}

TEST_F(TrashTest, NothingThereOrNoTrashOnTheDiskIsRefusedAndNothingChanges) {
    EXPECT_THROW(Trash::moveToTrash(root / "libs" / "gone", home), Trash::Refused);
    Trash::Setup nowhere = home;
    // The copy keeps home's diskTop, whose empty path offers no place for a trash.
    nowhere.onHomeDisk = [](const fs::path&, const fs::path&) { return false; };
    const fs::path folder = makeFolder("Stays");
    EXPECT_THROW(Trash::moveToTrash(folder, nowhere), Trash::Refused);
    EXPECT_TRUE(fs::exists(folder / "library.json"));
}

TEST(TrashInfoTest, PathsAreEscapedAsURLPaths) {
    // The slash stays, the space becomes %20, ü its two UTF-8 bytes C3 BC, and the percent sign
    // %25.
    EXPECT_NE(Trash::infoText("/a b/ü%", 0).find("Path=/a%20b/%C3%BC%25\n"), std::string::npos);
}

// The deletion date is the local time to the second, with no zone, as the Trash specification has it.
TEST(TrashInfoTest, TheDeletionDateIsTheLocalTimeToTheSecond) {
    // The test checks the shape, not the value, which depends on the machine's time zone.
    const std::string info = Trash::infoText("/a", 1738326896);
    EXPECT_TRUE(std::regex_search(info, std::regex("\nDeletionDate=\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\n$")))
        << info;
}

} // namespace
} // namespace roza
