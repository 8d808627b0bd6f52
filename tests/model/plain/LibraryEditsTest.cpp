/*
 * Checks how user edits to a library are built, applied to a Manifest and replayed. An edit
 * carries an apply step that changes the manifest and a landed test that tells whether a manifest
 * already shows the result. Edits still being written wait in a list of Ahead entries, which
 * readingWithAhead lays over a fresh reading, removing those that have landed. The remaining tests
 * cover who may write to a library and what a failed write tells the user.
 */
#include "model/plain/LibraryEdits.h"

#include "library/LibraryWriteError.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace roza;

namespace {

// Passing std::nullopt as the board makes an item that sits on no board.
LibraryItem itemIn(const std::string& id, std::optional<std::string> board, std::vector<std::string> tags = {}) {
    LibraryItem item;
    item.id = id;
    item.kind = "image";
    item.folder = std::move(board);
    item.tags = std::move(tags);
    return item;
}

// The gaps matter: Prints has a colour but no icon, so merging it into Posters shows a colour
// being replaced while an icon survives. Posters must stay first, because the rename table reads
// folders.front().
Manifest boardsManifest() {
    Manifest manifest;
    manifest.folders = {"Posters", "Type", "Prints"};
    manifest.folderColors["Posters"] = "red";
    manifest.folderColors["Prints"] = "blue";
    manifest.folderIcons["Posters"] = "star";
    manifest.boardGroups = {{"Work", {"Posters", "Type"}}, {"Home", {"Prints"}}};
    manifest.items = {itemIn("a", "Posters"), itemIn("b", "Prints"), itemIn("c", std::nullopt)};
    return manifest;
}

} // namespace

// Under the read-only bundle id, a library must be known and carry the override channel to be
// writable. The other id may write even when no library is known.
TEST(LibraryEdits, theGuardAnswersForTheFlavourAndTheEnvironment) {
    KnownLibrary named{"lib", "/l", std::string(KnownLibrary::kOverrideChannel)};
    KnownLibrary listed{"lib", "/l", "Roza"};
    EXPECT_FALSE(canWriteLibrary(listed, kReadOnlyBundleId));
    EXPECT_FALSE(canWriteLibrary(std::nullopt, kReadOnlyBundleId));
    EXPECT_TRUE(canWriteLibrary(named, kReadOnlyBundleId));
    EXPECT_TRUE(canWriteLibrary(listed, "com.gantrelle.roza"));
    EXPECT_TRUE(canWriteLibrary(std::nullopt, "com.gantrelle.roza"));
}

// A LibraryWriteError keeps its own message even when the caller supplies a fail text. Other
// exceptions show that text, or the general sentence when there is none.
TEST(LibraryEdits, aFailedWriteSaysWhyInItsTone) {
    struct Case {
        std::exception_ptr error;
        std::optional<std::string> failText;
        std::string message;
        ToastTone tone;
    } cases[] = {
        {std::make_exception_ptr(LibraryWriteError::moved()), "Couldn't rename the board",
         LibraryWriteError::moved().what(), ToastTone::error},
        {std::make_exception_ptr(LibraryWriteError::openElsewhere("Roza Beta")), std::nullopt,
         LibraryWriteError::openElsewhere("Roza Beta").what(), ToastTone::defaultTone},
        {std::make_exception_ptr(std::runtime_error("disk")), "Couldn't rename the board", "Couldn't rename the board",
         ToastTone::error},
        {std::make_exception_ptr(std::runtime_error("disk")), std::nullopt, "Couldn't save that change",
         ToastTone::error},
    };
    for (const auto& c : cases) {
        WriteFailure failure = writeFailure(c.error, c.failText);
        EXPECT_EQ(failure.message, c.message);
        EXPECT_EQ(failure.tone, c.tone) << c.message;
    }
}

TEST(LibraryEdits, editsInFlightReplayInOrderUntilTheyLand) {
    Manifest manifest;
    manifest.folders = {"A"};
    LibraryReading reading("/l", manifest, {});
    std::vector<Ahead> ahead{
        {"1", [](Manifest& m) { m.folders.push_back("B"); }, [](const Manifest& m) { return m.folders.size() >= 2; },
         "/l"},
        // An edit of another library, made before a switch: never shown over this one, nor dropped by it.
        {"other", [](Manifest& m) { m.folders.push_back("Elsewhere"); }, [](const Manifest&) { return true; },
         "/other"},
        {"2", [](Manifest& m) { m.folders.back() += "!"; }, [](const Manifest&) { return false; }, "/l"},
    };
    // Edit 1 turns {A} into {A, B}, then edit 2 marks the last folder, giving B!. In the opposite
    // order the mark would fall on A.
    EXPECT_EQ(readingWithAhead(ahead, reading).manifest().folders, (std::vector<std::string>{"A", "B!"}));
    EXPECT_EQ(ahead.size(), 3u);
    // Removed by hand so that the count below covers this library's edits alone.
    std::erase_if(ahead, [](const Ahead& entry) { return entry.root == "/other"; });
    manifest.folders = {"A", "B"};
    LibraryReading landed("/l", manifest, {});
    // This reading already holds B, so edit 1 is dropped; replaying it would give A, B, B!. Edit 2
    // has not landed and is applied again.
    EXPECT_EQ(readingWithAhead(ahead, landed).manifest().folders, (std::vector<std::string>{"A", "B!"}));
    ASSERT_EQ(ahead.size(), 1u);
    EXPECT_EQ(ahead.front().id, "2");
    ahead.clear();
    // Also shows that the replay above left the reading passed to it unchanged.
    EXPECT_EQ(readingWithAhead(ahead, landed).manifest().folders, manifest.folders);
}

TEST(LibraryEdits, renamingABoardOntoAnotherFoldsThemAtTheFirstPlace) {
    Manifest manifest = boardsManifest();
    BoardRename rename = boardRename("Prints", "  Posters \n", "");
    ASSERT_TRUE(rename.renames);
    EXPECT_TRUE(rename.change.reindex);
    EXPECT_FALSE(rename.change.landed(manifest));
    // The list passes from Posters, Type, Prints to Posters, Type, with the merged board keeping
    // the earlier place.
    rename.change.apply(manifest);
    EXPECT_EQ(manifest.folders, (std::vector<std::string>{"Posters", "Type"}));
    EXPECT_EQ(manifest.folderColors["Posters"], "blue"); // the colour of the board that took the name
    EXPECT_EQ(manifest.folderIcons["Posters"], "star");
    ASSERT_EQ(manifest.boardGroups.size(), 2u);
    EXPECT_EQ(manifest.boardGroups[0].boards, (std::vector<std::string>{"Posters", "Type"}));
    // Work already lists Posters, so Home does not gain a second entry. The emptied group itself
    // stays.
    EXPECT_TRUE(manifest.boardGroups[1].boards.empty());
    EXPECT_EQ(manifest.items[1].folder, std::optional<std::string>("Posters"));
    EXPECT_FALSE(manifest.items[2].folder);
    EXPECT_TRUE(rename.change.landed(manifest));
}

// Names are trimmed and cut to 40 characters, and a change of case counts as a rename. A blank
// name falls back to the old one, yet a colour typed with it still applies.
TEST(LibraryEdits, boardRenamesTidyTheNameAndKeepTheColourRoad) {
    struct Case {
        std::string typed, colour;
        bool renames;
        std::string name;
    } cases[] = {
        {" posters ", "", true, "posters"},
        {"   ", "green", false, "Posters"},
        {"Posters", "", false, "Posters"},
        {std::string(50, 'x'), "", true, std::string(40, 'x')},
    };
    for (const auto& c : cases) {
        Manifest manifest = boardsManifest();
        BoardRename rename = boardRename("Posters", c.typed, c.colour);
        EXPECT_EQ(rename.renames, c.renames) << c.typed;
        EXPECT_EQ(rename.name, c.name);
        rename.change.apply(manifest);
        EXPECT_EQ(manifest.folders.front(), c.name);
        // An empty colour means keep the present one, so red must follow the board to its new
        // name.
        EXPECT_EQ(manifest.folderColors[c.name], c.colour.empty() ? "red" : c.colour);
        EXPECT_TRUE(rename.change.landed(manifest)) << c.typed;
    }
    Manifest manifest = boardsManifest();
    BoardRename coloured = boardRename("Posters", "Posters", "green");
    // The name already matches but the board is still red, so landed has to compare the colour as
    // well.
    EXPECT_FALSE(coloured.change.landed(manifest));
}

TEST(LibraryEdits, renamingATagKeepsOneCopyInByteOrder) {
    Manifest manifest;
    manifest.tags = {"old", "b", "a"};
    manifest.items = {itemIn("x", std::nullopt, {"old", "b"}), itemIn("y", std::nullopt, {"z", "b"})};
    // No change is built when the trimmed name is blank or equals the old tag.
    EXPECT_FALSE(tagRename("old", " old "));
    EXPECT_FALSE(tagRename("old", "  "));
    std::optional<LibraryChange> rename = tagRename("old", "b");
    ASSERT_TRUE(rename);
    EXPECT_FALSE(rename->landed(manifest));
    rename->apply(manifest);
    EXPECT_EQ(manifest.tags, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(manifest.items[0].tags, (std::vector<std::string>{"b"}));
    // An item without the renamed tag keeps its tags in their existing order, even unsorted.
    EXPECT_EQ(manifest.items[1].tags, (std::vector<std::string>{"z", "b"}));
    EXPECT_TRUE(rename->landed(manifest));
}

TEST(LibraryEdits, additionsAppendOnlyWhatIsMissing) {
    Manifest manifest;
    manifest.folders = {"A"};
    LibraryChange board = boardAddition(" B ", "red");
    EXPECT_FALSE(board.landed(manifest));
    board.apply(manifest);
    // Applying twice must equal applying once, since a replay may meet a manifest that already has
    // the board.
    board.apply(manifest);
    EXPECT_EQ(manifest.folders, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(manifest.folderColors["B"], "red");
    EXPECT_TRUE(board.landed(manifest));
    LibraryChange tag = tagAddition("t");
    tag.apply(manifest);
    tag.apply(manifest);
    EXPECT_EQ(manifest.tags, (std::vector<std::string>{"t"}));
    // A blank tag still yields a change that can be applied, but it adds nothing.
    LibraryChange blank = tagAddition("  ");
    blank.apply(manifest);
    EXPECT_EQ(manifest.tags.size(), 1u);
}
