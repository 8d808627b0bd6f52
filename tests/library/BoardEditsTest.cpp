/*
 * Runs the edits to a manifest's boards, groups, tags and import jobs on small manifests built in
 * memory. The edits change the manifest in place, so within a test later expectations rest on the
 * earlier calls and the order of the calls matters. A refused edit throws a BoardError, which
 * refusal turns into a value to compare. A board's name is the link between the board list,
 * groups, colours, icons, items and import jobs, so the tests for deleting and renaming look at
 * each of these.
 */
#include "library/BoardEdits.h"

#include <gtest/gtest.h>

#include <functional>

using namespace roza;
using Case = BoardError::Case;
using Names = std::vector<std::string>;

namespace {

// Colours, icons, items and imports are left empty; a test adds those it needs.
Manifest boards(Names names, std::vector<BoardGroup> groups = {}) {
    Manifest manifest;
    manifest.folders = std::move(names);
    manifest.boardGroups = std::move(groups);
    return manifest;
}

LibraryItem item(std::string id, std::optional<std::string> folder, Names tags = {}) {
    LibraryItem made;
    made.id = std::move(id);
    made.kind = "image";
    made.folder = std::move(folder);
    made.tags = std::move(tags);
    return made;
}

// The case thrown by the change, or nothing.
std::optional<Case> refusal(const std::function<void()>& change) {
    // Only BoardError is caught, so an empty result means the change ran to its end; another
    // exception leaves this function.
    try {
        change();
    } catch (const BoardError& error) {
        return error.which();
    }
    return std::nullopt;
}

} // namespace

TEST(BoardEdits, EveryRefusal) {
    // A and C are grouped while B and D are free, so the rows can name a grouped, a free or an
    // unknown board.
    const std::vector<BoardGroup> groups{{"Work", {"A", "C"}}, {"Empty", {}}};
    struct Row {
        const char* what;
        std::function<void(Manifest&)> change;
        std::optional<Case> refused;
    } rows[] = {
        {"reorder, same names",
         [](Manifest& m) {
             BoardEdits::reorderBoards(m, {"D", "C", "B", "A"});
         },
         {}},
        {"reorder, one twice",
         [](Manifest& m) {
             // Four names for four boards, so comparing counts would not catch this: A is doubled
             // and D is missing.
             BoardEdits::reorderBoards(m, {"A", "A", "B", "C"});
         },
         Case::badOrder},
        {"reorder, one more",
         [](Manifest& m) {
             BoardEdits::reorderBoards(m, {"A", "B", "C", "D", "E"});
         },
         Case::badOrder},
        {"reorder, one less",
         [](Manifest& m) {
             BoardEdits::reorderBoards(m, {"A", "B", "C"});
         },
         Case::badOrder},
        {"reorder, unknown",
         [](Manifest& m) {
             // Right count and no repeat, but X stands where D should be.
             BoardEdits::reorderBoards(m, {"A", "B", "C", "X"});
         },
         Case::badOrder},
        {"group, not a board",
         [](Manifest& m) {
             BoardEdits::makeGroup(m, {"B", "X"}, "New");
         },
         Case::badGroup},
        {"group, grouped first",
         [](Manifest& m) {
             // The boards are checked in the order given and the first bad one decides: A is
             // already in Work, so the unknown X is not reached. The next row swaps them and gets
             // the other refusal.
             BoardEdits::makeGroup(m, {"A", "X"}, "New");
         },
         Case::alreadyGrouped},
        {"group, unknown first",
         [](Manifest& m) {
             BoardEdits::makeGroup(m, {"X", "A"}, "New");
         },
         Case::badGroup},
        {"group, name taken",
         [](Manifest& m) {
             BoardEdits::makeGroup(m, {"B", "D"}, "Work");
         },
         Case::nameTaken},
        {"group, name taken after bad board",
         [](Manifest& m) {
             // The boards are checked before the name: C's group is reported although Work is
             // taken as well.
             BoardEdits::makeGroup(m, {"B", "C"}, "Work");
         },
         Case::alreadyGrouped},
        {"group",
         [](Manifest& m) {
             BoardEdits::makeGroup(m, {"D", "B"}, "New");
         },
         {}},
        {"rename group, taken", [](Manifest& m) { BoardEdits::renameGroup(m, "Empty", "Nothing"); }, Case::nameTaken},
        {"rename group, missing", [](Manifest& m) { BoardEdits::renameGroup(m, "Play", "Nothing"); },
         Case::missingGroup},
        {"rename group", [](Manifest& m) { BoardEdits::renameGroup(m, "Play", "Work"); }, {}},
    };
    for (Row& row : rows) {
        // Built anew for each row, so no row sees what an earlier one changed.
        Manifest manifest = boards({"A", "B", "C", "D"}, groups);
        Manifest before = manifest;
        EXPECT_EQ(refusal([&] { row.change(manifest); }), row.refused) << row.what;
        // A refusal must come before the first change: the board order and the number of groups
        // have to be as they were.
        if (row.refused) {
            EXPECT_EQ(manifest.folders, before.folders) << row.what;
            EXPECT_EQ(manifest.boardGroups.size(), before.boardGroups.size()) << row.what;
        }
    }
}

TEST(BoardEdits, GroupingAndOrdering) {
    Manifest manifest = boards({"A", "B", "Cafe\u0301"});
    // The composed name finds the board listed in decomposed form, so names are matched by
    // canonical equivalence rather than by bytes. The repeated A is accepted here, while
    // reorderBoards refuses a repeat.
    BoardEdits::makeGroup(manifest, {"Caf\u00E9", "A", "A"}, "Pair");
    // The given list is kept as it came.
    ASSERT_EQ(manifest.boardGroups.size(), 1u);
    EXPECT_EQ(manifest.boardGroups[0].boards, (Names{"Caf\u00E9", "A", "A"}));
    // A composed name is the same group as its decomposed form.
    EXPECT_EQ(refusal([&] { BoardEdits::makeGroup(manifest, {"B"}, "Pa\u0301ir"); }), std::nullopt);
    // B joined a group in the call before, so the board check answers first. The next call gives
    // no boards, which leaves only the name to refuse.
    EXPECT_EQ(refusal([&] { BoardEdits::makeGroup(manifest, {"B"}, "P\u00E1ir"); }), Case::alreadyGrouped);
    EXPECT_EQ(refusal([&] { BoardEdits::makeGroup(manifest, {}, "P\u00E1ir"); }), Case::nameTaken);

    BoardEdits::reorderBoards(manifest, {"Caf\u00E9", "B", "A"});
    // The list takes the spelling given in the new order: the decomposed name it held before is
    // now the composed one.
    EXPECT_EQ(manifest.folders, (Names{"Caf\u00E9", "B", "A"}));
    // Groups keep their own order.
    EXPECT_EQ(manifest.boardGroups[0].boards, (Names{"Caf\u00E9", "A", "A"}));

    // The new name comes first, then the old one.
    BoardEdits::renameGroup(manifest, "Twins", "Pair");
    EXPECT_EQ(manifest.boardGroups[0].name, "Twins");
    BoardEdits::deleteGroup(manifest, "Twins");
    // An unknown group is passed over without an exception.
    BoardEdits::deleteGroup(manifest, "Nothing");
    ASSERT_EQ(manifest.boardGroups.size(), 1u);
    EXPECT_EQ(manifest.boardGroups[0].name, "Pa\u0301ir");
    // Deleting a group leaves its boards on the list.
    EXPECT_EQ(manifest.folders, (Names{"Caf\u00E9", "B", "A"}));
}

TEST(BoardEdits, AddingBoardsTagsAndColours) {
    Manifest manifest = boards({"A"});
    manifest.folderColors["A"] = "red";
    // Trimmed, this is A again: the list gains no second A, but the colour replaces the red one.
    BoardEdits::addBoard(manifest, true, "  A \n", std::string("blue"));
    EXPECT_EQ(manifest.folders, Names{"A"});
    EXPECT_EQ(manifest.folderColors["A"], "blue");
    // No colour leaves no entry, while the empty string given for C is stored as one. The blank
    // name adds neither a board nor its green, so the colours end with two entries, A and C.
    BoardEdits::addBoard(manifest, true, "B", std::nullopt);
    BoardEdits::addBoard(manifest, true, "C", std::string(""));
    BoardEdits::addBoard(manifest, true, " \t", std::string("green"));
    EXPECT_EQ(manifest.folders, (Names{"A", "B", "C"}));
    EXPECT_EQ(manifest.folderColors.size(), 2u);
    EXPECT_EQ(manifest.folderColors["C"], "");
    // With false the name goes to the tags: it is trimmed to t, and the repeat and the blank name
    // after it add nothing.
    BoardEdits::addBoard(manifest, false, " t ", std::string("green"));
    BoardEdits::addBoard(manifest, false, "t", std::nullopt);
    BoardEdits::addBoard(manifest, false, "\n", std::nullopt);
    EXPECT_EQ(manifest.tags, Names{"t"});
    EXPECT_EQ(manifest.folders.size(), 3u);

    // False means nothing was set: X is not a board, and an empty value for a board that has none
    // leaves the map empty.
    EXPECT_FALSE(BoardEdits::setBoardValue(manifest, manifest.folderIcons, "X", "star"));
    EXPECT_FALSE(BoardEdits::setBoardValue(manifest, manifest.folderIcons, "A", ""));
    EXPECT_TRUE(manifest.folderIcons.empty());
    EXPECT_TRUE(BoardEdits::setBoardValue(manifest, manifest.folderIcons, "A", "star"));
    EXPECT_EQ(manifest.folderIcons["A"], "star");
}

TEST(BoardEdits, DeletingABoardTakesItsNameOutEverywhere) {
    Manifest manifest = boards({"A", "B", "C"}, {{"Solo", {"B"}}, {"Before", {}}, {"Work", {"A", "C"}}});
    manifest.folderColors["B"] = "red";
    manifest.folderIcons["B"] = "star";
    manifest.items = {item("1", "B"), item("2", "B"), item("3", "A")};
    manifest.items.changing(1).deleted = true;
    manifest.items.changing(1).makeRare().deletedAt = 5;
    BoardImportJob job;
    job.board = "B";
    job.status = "completed";
    manifest.boardImports = {job};

    // With true the board's items go to Trash, stamped with the time given, 1000.
    auto emptied = BoardEdits::deleteBoard(manifest, "B", true, 1000);
    // Solo is dropped because B was its last board, and Before although it was empty already; both
    // names are returned.
    EXPECT_EQ(emptied, (Names{"Solo", "Before"}));
    EXPECT_EQ(manifest.folders, (Names{"A", "C"}));
    ASSERT_EQ(manifest.boardGroups.size(), 1u);
    EXPECT_EQ(manifest.boardGroups[0].name, "Work");
    EXPECT_TRUE(manifest.folderColors.empty());
    EXPECT_TRUE(manifest.folderIcons.empty());
    // The import job is kept and marked, not erased, which is what lets restoreBoard give it a
    // status again.
    EXPECT_EQ(manifest.boardImports[0].status, "removed");
    EXPECT_EQ(manifest.boardImports[0].error, std::string(BoardEdits::kDeletedToTrash));
    EXPECT_FALSE(manifest.items[0].folder);
    EXPECT_EQ(manifest.items[0].rare().deletedAt, 1000u);
    EXPECT_EQ(manifest.items[1].rare().deletedAt, 5u); // already in Trash: keeps its time
    EXPECT_EQ(manifest.items[2].folder, "A");
    EXPECT_FALSE(manifest.items[2].deleted);

    // With false the item loses its board but stays out of Trash. Work still holds C, so the group
    // remains.
    BoardEdits::deleteBoard(manifest, "A", false, 2000);
    EXPECT_FALSE(manifest.items[2].folder);
    EXPECT_FALSE(manifest.items[2].deleted);
    EXPECT_EQ(manifest.boardGroups[0].boards, Names{"C"});
}

TEST(BoardEdits, PlaceAndRestore) {
    Manifest manifest = boards({"A", "B", "C"}, {{"First", {"A"}}, {"Work", {"C", "B"}}});
    // Places count from zero: B is second on the list and second in the second group.
    EXPECT_EQ(BoardEdits::placeOfBoard("B", manifest), (BoardPlace{1, "Work", 1, 1}));
    // A board that is not on the list gets the list's size, 3, which as an index means the end,
    // and no group.
    EXPECT_EQ(BoardEdits::placeOfBoard("X", manifest), (BoardPlace{3, {}, {}, {}}));

    // A group made again goes back to its place; a beyond-the-end index means the end.
    Manifest emptied = boards({"A", "C"}, {{"Work", {"C"}}});
    // Solo no longer exists, so it is made again at group index 0 and its name is returned. Work
    // still exists in the next call, which therefore returns nothing.
    EXPECT_EQ(BoardEdits::restoreBoard(emptied, "B", BoardPlace{1, "Solo", 0, 0}, {}, {}, {}), "Solo");
    EXPECT_EQ(emptied.folders, (Names{"A", "B", "C"}));
    EXPECT_EQ(emptied.boardGroups[0].name, "Solo");
    EXPECT_EQ(BoardEdits::restoreBoard(emptied, "D", BoardPlace{9, "Work", 9, 9}, {}, {}, {}), std::nullopt);
    EXPECT_EQ(emptied.folders.back(), "D");
    // Work moved to index 1 when Solo was put in front of it.
    EXPECT_EQ(emptied.boardGroups[1].boards, (Names{"C", "D"}));
    // A board already in some group leaves the groups alone; one on the list stays where it is.
    EXPECT_EQ(BoardEdits::restoreBoard(emptied, "C", BoardPlace{0, "Other", 0, 0}, {}, {}, {}), std::nullopt);
    // C is in Work already, so Other is not made.
    EXPECT_EQ(emptied.boardGroups.size(), 2u);
    EXPECT_EQ(emptied.folders, (Names{"A", "B", "C", "D"}));
    // Without a place the board goes to the end, in no group.
    EXPECT_EQ(BoardEdits::restoreBoard(emptied, "E", std::nullopt, std::string(""), std::string("star"), {}),
              std::nullopt);
    EXPECT_EQ(emptied.folders.back(), "E");
    // An empty colour leaves no entry here, whereas addBoard stores it.
    EXPECT_FALSE(emptied.folderColors.count("E"));
    EXPECT_EQ(emptied.folderIcons["E"], "star");
}

TEST(BoardEdits, RestoringAnImportTakesTheStatusItsListsGive) {
    Manifest manifest = boards({});
    // The pending and failed entries are blank, since the status depends on how many there are.
    auto job = [](std::optional<std::string> cursor, std::size_t pending, std::size_t failed, std::string status) {
        BoardImportJob made;
        made.board = "B";
        made.status = std::move(status);
        made.cursor = std::move(cursor);
        made.pending.resize(pending);
        made.failed.resize(failed);
        made.error = "This board was deleted. Its pictures are still in All.";
        return made;
    };
    // What a removed job has left decides its status: a cursor or a pending entry gives paused,
    // failures alone give partial, and nothing left gives completed.
    manifest.boardImports = {job("p2", 0, 0, "removed"), job({}, 1, 0, "removed"), job({}, 0, 0, "removed"),
                             job({}, 0, 2, "removed"), job({}, 0, 0, "cancelled")};
    BoardEdits::restoreBoard(manifest, "B", std::nullopt, {}, {}, {});
    Names statuses;
    for (const auto& each : manifest.boardImports) statuses.push_back(each.status);
    EXPECT_EQ(statuses, (Names{"paused", "paused", "completed", "partial", "cancelled"}));
    EXPECT_FALSE(manifest.boardImports[0].error);
    // The cancelled job had not been marked removed, so it keeps both its status and its error.
    EXPECT_TRUE(manifest.boardImports[4].error);
}

TEST(BoardEdits, RenamingABoardOntoAnother) {
    Manifest manifest = boards({"B", "X", "A"}, {{"One", {"A"}}, {"Two", {"B", "X"}}});
    manifest.folderColors = {{"A", "red"}, {"B", "blue"}};
    manifest.folderIcons = {{"B", "star"}};
    manifest.items = {item("1", "A"), item("2", "B")};
    BoardImportJob job;
    job.board = "A";
    manifest.boardImports = {job};

    // The new name comes first and is trimmed; true means boards, not tags. B exists already, so
    // the two are merged and onto is set.
    auto renamed = BoardEdits::rename(manifest, " B ", "A", true);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->to, "B");
    EXPECT_TRUE(renamed->onto);
    // Renaming turns the list into B, X, B, and the first B stays.
    EXPECT_EQ(manifest.folders, (Names{"B", "X"}));
    // The renamed board's colour wins: A's red replaces B's blue.
    EXPECT_EQ(manifest.folderColors, (TextMap{{"B", "red"}}));
    EXPECT_EQ(manifest.folderIcons, (TextMap{{"B", "star"}})); // A had no icon: B keeps its own
    // B was first seen in group One (as the renamed A): it leaves Two; an emptied group stays.
    EXPECT_EQ(manifest.boardGroups[0].boards, Names{"B"});
    EXPECT_EQ(manifest.boardGroups[1].boards, Names{"X"});
    EXPECT_EQ(manifest.items[0].folder, "B");
    EXPECT_EQ(manifest.boardImports[0].board, "B");

    // Neither call renames: the first name trims to the one the board has, the second to nothing.
    EXPECT_FALSE(BoardEdits::rename(manifest, "B \n", "B", true));
    EXPECT_FALSE(BoardEdits::rename(manifest, "   ", "B", true));
    // A board that is not on the list still carries its items over.
    manifest.items.push_back(item("3", "Gone"));
    auto plain = BoardEdits::rename(manifest, "Here", "Gone", true);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->onto);
    EXPECT_EQ(manifest.items[2].folder, "Here");
    // Neither Gone nor Here was listed, and the rename adds no board.
    EXPECT_EQ(manifest.folders, (Names{"B", "X"}));
}

TEST(BoardEdits, RenamingATagSortsEveryItemsTags) {
    Manifest manifest;
    manifest.tags = {"old", "b", "new"};
    manifest.items = {item("1", {}, {"old", "zeta", "new"}), item("2", {}, {"b", "a", "b"}),
                      item("3", {}, {"\u00E9", "e"})};
    auto renamed = BoardEdits::rename(manifest, "new", "old", false);
    ASSERT_TRUE(renamed);
    EXPECT_TRUE(renamed->onto);
    // The merged name takes the earlier place: new, b, new becomes new, b.
    EXPECT_EQ(manifest.tags, (Names{"new", "b"}));
    EXPECT_EQ(manifest.items[0].tags, (Names{"new", "zeta"}));
    // This item never had the renamed tag, yet its tags are sorted and the second b is dropped.
    EXPECT_EQ(manifest.items[1].tags, (Names{"a", "b"}));
    EXPECT_EQ(manifest.items[2].tags, (Names{"e", "\u00E9"}));

    // The tag leaves the list and the item that carried it.
    BoardEdits::deleteTag(manifest, "b");
    EXPECT_EQ(manifest.tags, Names{"new"});
    EXPECT_EQ(manifest.items[1].tags, Names{"a"});
}
