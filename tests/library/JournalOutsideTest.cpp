/*
 * Runs the journal's rename finder and its board colour mapping over manifests built in memory,
 * with no library folder involved. Each row of the rename table fills an empty "before" and
 * "after" manifest and gives the renames expected from the pair. The whole vector is compared, so
 * a missing, extra or reordered rename fails the row.
 */
#include "library/JournalOutside.h"

#include <gtest/gtest.h>

#include <functional>

using namespace roza;
using Journal::Rename;
using Kind = NameIds::Kind;

namespace {

// Passing {} for the board leaves the item on no board, which lets the tag rows give tags alone.
LibraryItem on(std::string id, std::optional<std::string> board, std::vector<std::string> tags = {}) {
    LibraryItem item;
    item.id = std::move(id);
    item.kind = "image";
    item.folder = std::move(board);
    item.tags = std::move(tags);
    return item;
}

} // namespace

TEST(JournalOutsideTest, renamesAreFoundByWhatTheNamesHold) {
    struct Case {
        std::string name;
        std::function<void(Manifest& before, Manifest& after)> make;
        std::vector<Rename> renames;
    };
    const std::vector<Case> cases = {
        {"a tag renamed keeps its pictures",
         [](Manifest& b, Manifest& a) {
             // Both pictures carry red before and crimson after, so the shared item ids are what
             // ties the two names together.
             b.items = {on("i1", {}, {"red"}), on("i2", {}, {"red"})};
             b.tags = {"red"};
             a.items = {on("i1", {}, {"crimson"}), on("i2", {}, {"crimson"})};
             a.tags = {"crimson"};
         },
         {{Kind::tag, "red", "crimson"}}},
        {"an empty board with its own colour",
         [](Manifest& b, Manifest& a) {
             // With no pictures to compare, the look has to carry the match. Amber and gold are
             // different texts, but amber normalises to gold, so both boards have the same colour.
             b.folders = {"Empty"};
             b.folderColors = {{"Empty", "amber"}};
             a.folders = {"Renamed"};
             a.folderColors = {{"Renamed", "gold"}};
         },
         {{Kind::board, "Empty", "Renamed"}}},
        {"an empty board with its own icon",
         [](Manifest& b, Manifest& a) {
             b.folders = {"E"};
             b.folderIcons = {{"E", "rocket"}};
             a.folders = {"F"};
             a.folderIcons = {{"F", "rocket"}};
         },
         {{Kind::board, "E", "F"}}},
        {"two empty boards in the starting look are never a rename",
         [](Manifest& b, Manifest& a) {
             // An unknown colour normalises to purple, just as no colour does, so Old looks as
             // plain as New. A plain look says nothing about which board it was, and a match on it
             // would pair unrelated empty boards.
             b.folders = {"Old"};
             b.folderColors = {{"Old", "not a colour"}};
             b.folderIcons = {{"Old", "not an icon"}};
             a.folders = {"New"};
         },
         {}},
        {"half the pictures still on the board",
         [](Manifest& b, Manifest& a) {
             // Exactly half is enough: two of A's four pictures are on B, and two of B's four came
             // from A.
             b.items = {on("i1", "A"), on("i2", "A"), on("i3", "A"), on("i4", "A")};
             b.folders = {"A"};
             a.items = {on("i1", "B"), on("i2", "B"), on("n1", "B"), on("n2", "B")};
             a.folders = {"B"};
         },
         {{Kind::board, "A", "B"}}},
        {"fewer than half the pictures left",
         [](Manifest& b, Manifest& a) {
             // One picture of three is shared on either side, which is under half, so A counts as
             // removed and B as new.
             b.items = {on("i1", "A"), on("i2", "A"), on("i3", "A")};
             b.folders = {"A"};
             a.items = {on("i1", "B"), on("n1", "B"), on("n2", "B")};
             a.folders = {"B"};
         },
         {}},
        {"a picture deleted for good meanwhile",
         [](Manifest& b, Manifest& a) {
             // i2 is missing from the later list altogether instead of sitting on another board.
             // i1, the one picture left, still ties A to B.
             b.items = {on("i1", "A"), on("i2", "A")};
             b.folders = {"A"};
             a.items = {on("i1", "B")};
             a.folders = {"B"};
         },
         {{Kind::board, "A", "B"}}},
        {"a group renamed with one of its boards",
         [](Manifest& b, Manifest& a) {
             // The group's member A is itself renamed to A2, and the members come back in another
             // order. The group must still be found, so neither the new board name nor the order
             // may break the match. The board rename is listed before the group rename.
             b.items = {on("i1", "A")};
             b.folders = {"A", "C"};
             b.boardGroups = {BoardGroup{"Work", {"A", "C"}}};
             a.items = {on("i1", "A2")};
             a.folders = {"A2", "C"};
             a.boardGroups = {BoardGroup{"Jobs", {"C", "A2"}}};
         },
         {{Kind::board, "A", "A2"}, {Kind::group, "Work", "Jobs"}}},
        {"two tags on the same pictures, both renamed",
         [](Manifest& b, Manifest& a) {
             // x and y sit on the same single picture, as do p and q, so x could have become
             // either one. With nothing to decide by, no rename is reported.
             b.items = {on("i1", {}, {"x", "y"})};
             b.tags = {"x", "y"};
             a.items = {on("i1", {}, {"p", "q"})};
             a.tags = {"p", "q"};
         },
         {}},
        {"names on both sides are never renames, and renames sort by the old name",
         [](Manifest& b, Manifest& a) {
             // i1 ties zeta to last and i2 ties alpha to first. The tag keep stands on both sides
             // and so is left out, although it shares pictures with the new names. The result
             // starts with alpha, although zeta is listed first in the manifest.
             b.items = {on("i1", {}, {"zeta", "keep"}), on("i2", {}, {"alpha", "keep"})};
             b.tags = {"zeta", "alpha", "keep"};
             a.items = {on("i1", {}, {"last", "keep"}), on("i2", {}, {"first", "keep"})};
             a.tags = {"last", "first", "keep"};
         },
         {{Kind::tag, "alpha", "first"}, {Kind::tag, "zeta", "last"}}},
    };
    for (const Case& test : cases) {
        Manifest before, after;
        test.make(before, after);
        EXPECT_EQ(Journal::findRenames(before, after), test.renames) << test.name;
    }
}

TEST(JournalOutsideTest, boardColoursNormalise) {
    // Amber and pink are other names for gold and magenta, while graphite, stone and ocean stay as
    // they are. A missing colour and one the mapping does not know both end as purple.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {std::nullopt, "purple"}, {"amber", "gold"},  {"pink", "magenta"}, {"graphite", "graphite"},
        {"stone", "stone"},       {"ocean", "ocean"}, {"Red", "purple"},   {"chartreuse", "purple"}};
    for (const auto& [colour, normal] : cases)
        EXPECT_EQ(Journal::normalisedBoardColour(colour), normal) << colour.value_or("<none>");
}
