/*
 * Runs the store's board, group and tag changes against a temporary library and checks what each
 * leaves on disk: the list text, the ids kept for names, and the boards' canvas files. Each test
 * writes the same sample list, makes its changes through the store, then reads the list back
 * rather than relying on the store's own view. Some calls sit inside a line guard held by the
 * test, while the calls ending in UnderLine are made without one.
 */
#include "library/LibraryStore.h"

#include "boards/BoardCanvas.h"
#include "library/LibraryLine.h"
#include "library/NameIds.h"
#include "library/StoreFixture.h"

#include <gtest/gtest.h>

using namespace roza;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

struct StoreBoards : StoreFixture {
    // The boards' canvases follow their boards once the boards install their hooks, as the program
    // does at start.
    StoreBoards() { BoardCanvas::installStoreHooks(); }

    // A library with three boards, two groups, colours, icons, items on boards and an import.
    Manifest sample() const {
        Manifest manifest;
        manifest.folders = {"A", "B", "C"};
        manifest.tags = {"red", "blue"};
        manifest.boardGroups = {{"Solo", {"B"}}, {"Work", {"A", "C"}}};
        manifest.folderColors = {{"B", "#ff0000"}, {"A", "#00ff00"}};
        manifest.folderIcons = {{"B", "star"}};
        manifest.items = {item("1"), item("2"), item("3"), item("4")};
        // Board B holds the first two items and A the third, while the fourth lies on no board. B
        // also has the import job, a colour, an icon and a group of its own, so deleting or
        // renaming it touches every kind of record.
        manifest.items.changing(0).folder = "B";
        manifest.items.changing(1).folder = "B";
        manifest.items.changing(1).tags = {"blue", "red"};
        manifest.items.changing(2).folder = "A";
        BoardImportJob job;
        job.id = "job1";
        job.board = "B";
        job.status = "completed";
        manifest.boardImports = {job};
        return manifest;
    }

    // Reads the catalogue afresh on each call, so it sees the ids as the last save left them. A
    // missing catalogue and an unknown name both give an empty string, which is why the tests
    // first assert that an id is there before expecting it to be gone.
    std::string idOf(NameIds::Kind kind, const std::string& name) const {
        auto catalogue = NameIds::read(library.root);
        if (!catalogue) return {};
        const auto& ids = catalogue->ids(kind);
        auto found = ids.find(name);
        return found == ids.end() ? std::string() : found->second;
    }
};

} // namespace

TEST_F(StoreBoards, DeleteThenUndoRestoresTheBoardExactly) {
    writeList(sample());
    store.addBoard(false, "red", std::nullopt); // a save that gives every name its id
    const std::string before = listText();
    const std::string boardId = idOf(NameIds::Kind::board, "B");
    const std::string groupId = idOf(NameIds::Kind::group, "Solo");
    ASSERT_FALSE(boardId.empty());
    ASSERT_FALSE(groupId.empty());
    BoardCanvas::writeFile(library.root, "B", {BoardCanvas::noteThing("gold", "hi", {0, 0, 200, 200})}, {});
    const std::string canvasBytes = *readFile(BoardCanvas::fileURL(library.root, "B"));

    // What the sidebar notes before it deletes.
    Manifest shown = store.readManifest(false);
    // The place, colour, icon and item ids have to be taken before the deletion, since the list no
    // longer holds them afterwards and the restore is given them as arguments.
    auto place = LibraryStore::placeOfBoard("B", shown);
    auto color = shown.folderColors.at("B");
    auto icon = shown.folderIcons.at("B");
    Names ids;
    for (const auto& each : shown.items)
        if (each.folder == "B") ids.push_back(each.id);

    {
        LibraryLine::Guard line(library.root);
        store.deleteBoard(true, "B", true);
    }
    Manifest deleted = onDisk();
    EXPECT_EQ(deleted.folders, (Names{"A", "C"}));
    // B was the only board in Solo, so that group goes with it and only Work is left.
    ASSERT_EQ(deleted.boardGroups.size(), 1u);
    EXPECT_FALSE(deleted.folderColors.count("B"));
    EXPECT_TRUE(deleted.items[0].deleted);
    EXPECT_FALSE(deleted.items[0].folder);
    // The import record stays in the list, marked as removed, instead of being erased with its
    // board.
    EXPECT_EQ(deleted.boardImports[0].status, "removed");
    EXPECT_EQ(BoardCanvas::readFile(library.root, "B").kind, BoardCanvas::Read::Kind::none);
    EXPECT_TRUE(idOf(NameIds::Kind::board, "B").empty());
    EXPECT_TRUE(idOf(NameIds::Kind::group, "Solo").empty());

    store.restoreBoardUnderLine("B", place, color, icon, ids);
    // Comparing the whole text covers board order, groups, colours, items and the import's status
    // at once. The ids below must be the earlier ones too, not fresh ones under the same names.
    EXPECT_EQ(listText(), before);
    EXPECT_EQ(idOf(NameIds::Kind::board, "B"), boardId);
    EXPECT_EQ(idOf(NameIds::Kind::group, "Solo"), groupId);
    EXPECT_EQ(*readFile(BoardCanvas::fileURL(library.root, "B")), canvasBytes);
}

TEST_F(StoreBoards, RenameOntoAnotherBoardFoldsItsItemsColourAndCanvas) {
    writeList(sample());
    store.addBoard(false, "red", std::nullopt);
    const std::string aId = idOf(NameIds::Kind::board, "A");
    BoardCanvas::writeFile(library.root, "B", {BoardCanvas::noteThing("gold", "b", {0, 0, 100, 100})}, {});
    BoardCanvas::writeFile(library.root, "A", {BoardCanvas::noteThing("gold", "a", {0, 0, 100, 100})}, {});

    // The blanks are trimmed, so the new name meets the existing board A and the two become one.
    store.renameBoardUnderLine(true, "B", " A ");
    Manifest renamed = onDisk();
    EXPECT_EQ(renamed.folders, (Names{"A", "C"}));
    // B's colour replaces A's own #00ff00, yet the merged board keeps A's id.
    EXPECT_EQ(renamed.folderColors.at("A"), "#ff0000");
    EXPECT_EQ(renamed.folderIcons.at("A"), "star");
    EXPECT_EQ(renamed.items[0].folder, "A");
    EXPECT_EQ(renamed.boardImports[0].board, "A");
    EXPECT_EQ(idOf(NameIds::Kind::board, "A"), aId);
    auto canvas = BoardCanvas::readFile(library.root, "A");
    ASSERT_EQ(canvas.kind, BoardCanvas::Read::Kind::canvas);
    ASSERT_EQ(canvas.document->things.size(), 2u);
    // A's own note stays first and B's is appended after it.
    EXPECT_EQ(BoardCanvas::textOfThing(canvas.document->things[1]), "b");
    EXPECT_EQ(BoardCanvas::readFile(library.root, "B").kind, BoardCanvas::Read::Kind::none);

    // The same name with a blank after it writes nothing.
    std::string text = listText();
    store.renameBoardUnderLine(true, "A", "A ");
    EXPECT_EQ(listText(), text);
}

TEST_F(StoreBoards, GroupsAndTheirRefusals) {
    writeList(sample());
    using Case = BoardError::Case;
    // Gives the case of the BoardError a change throws, or nothing when it succeeds; any other
    // exception passes through and fails the test.
    auto refusal = [](const std::function<void()>& change) -> std::optional<Case> {
        try {
            change();
        } catch (const BoardError& error) {
            return error.which();
        }
        return std::nullopt;
    };
    EXPECT_EQ(refusal([&] { store.makeGroup("  ", {"A", "B"}); }), Case::needTwoBoards);
    EXPECT_EQ(refusal([&] { store.makeGroup("Pair", {"A"}); }), Case::needTwoBoards);
    EXPECT_EQ(refusal([&] { store.renameGroup("Work", " \n"); }), Case::badName);
    const std::string text = listText();
    // A already belongs to Work, and that is the refusal reported even though X is no board in the
    // sample.
    EXPECT_EQ(refusal([&] { store.makeGroup("Pair", {"A", "X"}); }), Case::alreadyGrouped);
    EXPECT_EQ(refusal([&] { store.renameGroup("Nothing", "Solo"); }), Case::nameTaken);
    EXPECT_EQ(listText(), text);

    store.renameGroup("Work", "Play");
    // Renaming a group to its own name is not refused as a taken name.
    store.renameGroup("Play", "Play");
    EXPECT_EQ(onDisk().boardGroups[1].name, "Play");
    {
        LibraryLine::Guard line(library.root);
        // Deleting the group leaves its boards in place and frees A and C, without which making
        // Pair below would be refused as already grouped.
        store.deleteGroup("Play");
        store.reorderBoards({"C", "B", "A"});
        // C is repeated and B is missing, so the order is refused and the one set just before
        // stands.
        EXPECT_THROW(store.reorderBoards({"C", "C", "A"}), BoardError);
        store.setBoardIcon("C", "moon");
    }
    store.makeGroup("Pair", {"A", "C"});
    Manifest after = onDisk();
    EXPECT_EQ(after.folders, (Names{"C", "B", "A"}));
    ASSERT_EQ(after.boardGroups.size(), 2u);
    EXPECT_EQ(after.boardGroups[1].name, "Pair");
    EXPECT_EQ(after.folderIcons.at("C"), "moon");

    store.addBoard(true, "  New board \t", std::string("#123456"));
    EXPECT_EQ(onDisk().folders.back(), "New board");
    EXPECT_EQ(onDisk().folderColors.at("New board"), "#123456");
}

TEST_F(StoreBoards, TagsAreRenamedAndDeleted) {
    writeList(sample());
    {
        LibraryLine::Guard line(library.root);
        // Here the new name comes first and the old one second, unlike renameBoardUnderLine: red
        // becomes blue. The second item carried both tags and ends with a single blue.
        store.renameBoard("blue", "red", false);
    }
    Manifest renamed = onDisk();
    EXPECT_EQ(renamed.tags, Names{"blue"});
    EXPECT_EQ(renamed.items[1].tags, Names{"blue"});
    {
        LibraryLine::Guard line(library.root);
        // With false as the first argument this deletes a tag, and the item that carried it stays
        // out of the trash although the last argument is true, as it was when B's items were
        // trashed.
        store.deleteBoard(false, "blue", true);
    }
    EXPECT_TRUE(onDisk().tags.empty());
    EXPECT_TRUE(onDisk().items[1].tags.empty());
    EXPECT_FALSE(onDisk().items[1].deleted);
}
