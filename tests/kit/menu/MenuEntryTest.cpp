/*
 * Checks how menu entries get their ids, what an item built from a title alone holds, and how
 * children nest inside an item's entry. Ids are read back through MenuEntry, since each factory
 * forms them differently. The last test is about Kit and decides from optional strings whether a
 * window draws without animation.
 */
#include "kit/menu/MenuEntry.h"
#include "kit/Kit.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

TEST(MenuEntry, IdsByCase) {
    MenuItem row("Copy");
    EXPECT_EQ(MenuEntry(row).id(), row.id.toString(QUuid::WithoutBraces));
    // The prefix keeps a heading and a note with the same text apart. A header takes its id from
    // the title alone, so "12 items" leaves no trace in it.
    EXPECT_EQ(MenuEntry::heading("Boards").id(), "heading-Boards");
    EXPECT_EQ(MenuEntry::note("Boards").id(), "note-Boards");
    EXPECT_EQ(MenuEntry::header("Library", "12 items").id(), "header-Library");
    EXPECT_EQ(MenuEntry::custom("colours", nullptr).id(), "colours");
    EXPECT_EQ(MenuEntry::search("mo", "Search boards").id(), "search");
}

TEST(MenuEntry, SeparatorsNeverShareAnId) {
    MenuEntry one = MenuEntry::separator(), two = MenuEntry::separator();
    EXPECT_NE(one.id(), two.id());
    // Even one separator answers differently when asked twice, so a stored separator id can't be
    // used to find it again.
    EXPECT_NE(one.id(), one.id());
}

TEST(MenuItem, TitleOnlyRowDefaults) {
    MenuItem row("Rename");
    EXPECT_TRUE(row.isEnabled);
    EXPECT_EQ(row.role, MenuItem::Role::normal);
    EXPECT_FALSE(row.isOn || row.isCurrent || row.clickRuns || row.hasChildren());
    EXPECT_FALSE(row.shortcut || row.value || row.tooltip || row.icon || row.narrowing || row.leading);
    row.action(); // does nothing
    EXPECT_NE(MenuItem("Rename").id, row.id);
    // Rows are identified by their id alone.
    MenuItem copy = row;
    copy.title = "Other";
    EXPECT_EQ(copy, row);
}

TEST(MenuItem, ChildrenNest) {
    MenuItem parent("Move to");
    parent.children = {MenuEntry(MenuItem("Board A")), MenuEntry::separator(), MenuEntry(MenuItem("New board"))};
    MenuEntry entry(parent);
    ASSERT_NE(entry.item(), nullptr);
    EXPECT_EQ(entry.item()->children.size(), 3u);
    // The separator takes index 1, so the second row sits at index 2.
    EXPECT_EQ(entry.item()->children[2].item()->title, "New board");
    EXPECT_EQ(entry.kind(), MenuEntry::Case::item);
    EXPECT_EQ(MenuEntry::separator().kind(), MenuEntry::Case::separator);
    EXPECT_EQ(MenuEntry::separator().item(), nullptr);
}

TEST(KitDrawsStill, FromTheTwoVariables) {
    using O = std::optional<std::string>;
    EXPECT_TRUE(Kit::drawsStillFor(O("1"), std::nullopt));
    // An empty string counts as set; it is the missing value that turns stillness off.
    EXPECT_TRUE(Kit::drawsStillFor(O(""), std::nullopt));
    EXPECT_FALSE(Kit::drawsStillFor(O("1"), O("1")));
    // Here "1" cancels stillness but "yes" does not.
    EXPECT_TRUE(Kit::drawsStillFor(O("1"), O("yes")));
    EXPECT_FALSE(Kit::drawsStillFor(std::nullopt, O("0")));
    EXPECT_FALSE(Kit::drawsStillFor(std::nullopt, std::nullopt));
    // The motion check films the animations themselves; every other window of a snapshot run is still.
    EXPECT_FALSE(Kit::drawsStillFor(O("/tmp/m"), std::nullopt, O("motion-check")));
    // The name must match exactly: one trailing space and the run is still again.
    EXPECT_TRUE(Kit::drawsStillFor(O("/tmp/m"), std::nullopt, O("motion-check ")));
    EXPECT_TRUE(Kit::drawsStillFor(O("/tmp/m"), std::nullopt, O("fullscreen-check")));
}

} // namespace
} // namespace roza
