/*
 * Checks how a folder's path turns into a Need, meaning the name shown to the user, a privacy pane
 * and an optional third text, and which sentences are built from that Need. The first test runs a
 * table of paths through needFor, the second builds Needs by hand and compares each sentence in
 * full, and the last asks isFolderRefused about real paths in a temporary library. The tests share
 * no state and can run in any order.
 */
#include "library/MacPrivacy.h"

#include "TempLibrary.h"

#include <gtest/gtest.h>

using namespace roza;
using Pane = MacPrivacy::Pane;
using Need = MacPrivacy::Need;

TEST(MacPrivacy, NeedsByPlace) {
    // The home folder is passed in, so the results don't depend on who runs the test.
    const std::string h = "/home/ann";
    struct Case {
        std::string folder;
        Need need;
    } cases[] = {
        {h + "/Library/CloudStorage/GoogleDrive-ann@example.com/My Drive/Lib",
         {"Google Drive", Pane::filesAndFolders, {}}},
        {h + "/Library/CloudStorage/Acme-Personal/Lib", {"Acme", Pane::filesAndFolders, {}}},
        {h + "/Library/CloudStorage/Dropbox", {"Dropbox", Pane::filesAndFolders, {}}},
        {h + "/Library/CloudStorage/---/Lib", {"---", Pane::filesAndFolders, {}}},
        {h + "/Library/CloudStorage", {"that folder", Pane::fullDisk, {}}},
        {h + "/Library/CloudStorage/", {"that folder", Pane::fullDisk, {}}},
        {h + "/Library/Mobile Documents", {"the sync folder", Pane::filesAndFolders, {}}},
        {h + "/Library/Mobile Documents/com~apple~CloudDocs/Lib", {"the sync folder", Pane::filesAndFolders, {}}},
        {h + "/Library/Mobile Documents Old", {"that folder", Pane::fullDisk, {}}},
        {h + "/Desktop", {"your Desktop folder", Pane::filesAndFolders, "Desktop Folder"}},
        {h + "/Documents/Roza", {"your Documents folder", Pane::filesAndFolders, "Documents Folder"}},
        {h + "/Downloads/./x/..", {"your Downloads folder", Pane::filesAndFolders, "Downloads Folder"}},
        {h + "/Documents Old/Roza", {"that folder", Pane::fullDisk, {}}},
        {"/Volumes/Backup/Roza", {"the disk \u201CBackup\u201D", Pane::filesAndFolders, "Removable Volumes"}},
        {"/Volumes", {"that folder", Pane::fullDisk, {}}},
        {"/Volumes/", {"that folder", Pane::fullDisk, {}}},
        {"/mnt/share/Lib", {"the disk \u201Cshare\u201D", Pane::filesAndFolders, "Removable Volumes"}},
        {"/srv/libraries", {"that folder", Pane::fullDisk, {}}},
        {h, {"that folder", Pane::fullDisk, {}}},
    };
    // Whole path components count: "Documents Old" is not "Documents", while "Downloads/./x/.."
    // still lands in Downloads. "Acme-Personal" is shortened to "Acme", but "---" stays whole, as
    // cutting at its hyphen would leave no name. "/Volumes/" names no disk and falls back to
    // fullDisk.
    for (const Case& c : cases) EXPECT_EQ(MacPrivacy::needFor(c.folder, h), c.need) << c.folder;
}

TEST(MacPrivacy, Texts) {
    Need google{"Google Drive", Pane::filesAndFolders, {}};
    Need desktop{"your Desktop folder", Pane::filesAndFolders, "Desktop Folder"};
    Need anywhere{"that folder", Pane::fullDisk, {}};
    // "Google Drive" is wrapped into "your Google Drive folder", whereas names that are already
    // phrases, such as "your Desktop folder", go in unchanged.
    EXPECT_EQ(MacPrivacy::asksText(google), "The desktop asks before Roza can use your Google Drive folder.");
    EXPECT_EQ(MacPrivacy::keptOutText(google), "The desktop is keeping Roza out of your Google Drive folder.");
    // The same advice is expected for both panes.
    const std::string fix = "Give your user read and write access to it in its Properties in the file manager.";
    EXPECT_EQ(MacPrivacy::turnOnText(google), fix);
    EXPECT_EQ(MacPrivacy::notAllowedText(google.name, google.pane), "Roza isn't allowed to use Google Drive. " + fix);
    EXPECT_EQ(MacPrivacy::accessTitle(google, true), "Roza can't use Google Drive");
    EXPECT_EQ(MacPrivacy::accessTitle(google, false), "Allow Roza to use Google Drive");
    EXPECT_EQ(MacPrivacy::asksText(desktop), "The desktop asks before Roza can use your Desktop folder.");
    EXPECT_EQ(MacPrivacy::turnOnText(desktop), fix);
    EXPECT_EQ(MacPrivacy::keptOutText(anywhere), "The desktop is keeping Roza out of that folder.");
    EXPECT_EQ(MacPrivacy::turnOnText(anywhere), fix);
    EXPECT_EQ(MacPrivacy::accessTitle(anywhere, true), "Roza can't use that folder");
    EXPECT_EQ(MacPrivacy::notAllowedText("that folder", Pane::fullDisk),
              "Roza isn't allowed to use that folder. " + fix);
}

TEST(MacPrivacy, PlainFoldersAndFilesAreNotRefused) {
    TempLibrary library;
    library.write("file.txt", "x");
    EXPECT_FALSE(MacPrivacy::isFolderRefused(library.root));
    EXPECT_FALSE(MacPrivacy::isFolderRefused(library.root / "file.txt"));
    // A path that doesn't exist must not be mistaken for one the system keeps closed.
    EXPECT_FALSE(MacPrivacy::isFolderRefused(library.root / "missing"));
}
