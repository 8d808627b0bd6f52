/*
 * Turns MenuItems into the facts a row is drawn from and checks them: what stands at its start and
 * end, its colours and opacity, and its width. Properties are piled onto an item one after
 * another, so a changed result shows which property outranks those already set. Tests that measure
 * text call qtApp() first, because Qt has no font metrics without an application object. The last
 * test reads the sample menus by position and renders the still into an image.
 */
#include "kit/menu/MenuRows.h"
#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/TextStyle.h"
#include "kit/menu/KitMenuStill.h"
#include "support/KitClock.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace roza {
namespace {

using Trailing = MenuRowView::Trailing;

// Draws nothing; the tests need just a view that is not null, to see that it takes over the slot
// it is put in.
class NamedView : public MenuView {
public:
    QSizeF idealSize() const override { return {20, 20}; }
    void paint(QPainter&, const QRectF&) const override {}
};

// Each item copies the one before and adds a property, so the ranking at the row's end reads
// upwards: nothing, shortcut, value, tick, arrow, view.
TEST(MenuRows, WhatARowShowsAtItsEnd) {
    MenuItem plain("Copy");
    EXPECT_EQ(MenuRowView::trailingOf(plain), Trailing::none);
    MenuItem shortcut = plain;
    shortcut.shortcut = QStringLiteral("Ctrl+C");
    EXPECT_EQ(MenuRowView::trailingOf(shortcut), Trailing::shortcut);
    MenuItem value = shortcut;
    value.value = "Newest first";
    EXPECT_EQ(MenuRowView::trailingOf(value), Trailing::value);
    MenuItem on = value;
    on.isOn = true; // on with a value: the tick wins
    EXPECT_EQ(MenuRowView::trailingOf(on), Trailing::tick);
    MenuItem parent = on;
    parent.children = {MenuEntry(MenuItem("Child"))}; // the arrow, never the tick or shortcut
    EXPECT_EQ(MenuRowView::trailingOf(parent), Trailing::arrow);
    parent.trailing = std::make_shared<NamedView>();
    EXPECT_EQ(MenuRowView::trailingOf(parent), Trailing::view);

    MenuItem both("Blue");
    both.icon = IconDrawing::check();
    EXPECT_EQ(MenuRowView::leadingOf(both), MenuRowView::Leading::icon);
    both.leading = std::make_shared<NamedView>(); // the view alone shows
    EXPECT_EQ(MenuRowView::leadingOf(both), MenuRowView::Leading::view);
}

TEST(MenuRows, ColoursAndOpacityByRoleAndState) {
    DrawingAppearance light(Appearance::light);
    MenuItem row("Copy");
    EXPECT_EQ(MenuRowView::opacityOf(row), 1);
    // Either flag by itself lifts the icon from secondary to primary ink.
    EXPECT_EQ(MenuRowView::iconColour(row, false, false), Colours::secondaryInk.color());
    EXPECT_EQ(MenuRowView::iconColour(row, true, false), Colours::primaryInk.color());
    EXPECT_EQ(MenuRowView::iconColour(row, false, true), Colours::primaryInk.color());
    row.isEnabled = false; // greyed, and its icon stays quiet even when lit
    // Compared exactly, so the opacity must stay a double; 0.45 rounded through a float would
    // differ.
    EXPECT_EQ(MenuRowView::opacityOf(row), 0.45);
    EXPECT_EQ(MenuRowView::iconColour(row, true, false), Colours::secondaryInk.color());
    MenuItem trash("Move to Trash");
    trash.role = MenuItem::Role::destructive;
    EXPECT_EQ(MenuRowView::iconColour(trash, false, false), Colours::red11.color());
    EXPECT_EQ(MenuRowView::titleColour(trash), Colours::red11.color());
    EXPECT_EQ(MenuRowView::titleColour(MenuItem("Copy")), Colours::gray12.color());
    MenuItem current("Newest");
    current.isCurrent = true;
    EXPECT_TRUE(MenuRowView::hasBackground(current));
    EXPECT_FALSE(MenuRowView::hasBackground(MenuItem("Other")));
}

TEST(MenuRows, MeasuredWidths) {
    qtApp();
    MenuItem row("Copy");
    const double title = TextStyle::bodyEmphasis.width("Copy");
    // The parts simply add up: with a title 30 wide, the three widths checked here would be 54,
    // then 82 with the icon's 28, then 98 with the tick's 16.
    EXPECT_DOUBLE_EQ(MenuRowView::idealWidth(row), 16 + title + 8);
    row.icon = IconDrawing::check();
    EXPECT_DOUBLE_EQ(MenuRowView::idealWidth(row), 16 + 28 + title + 8);
    row.isOn = true;
    EXPECT_DOUBLE_EQ(MenuRowView::idealWidth(row), 16 + 28 + title + 8 + 16);
    // Separators and search fields add nothing; the widest entry wins.
    EXPECT_EQ(MenuMeasure::width({MenuEntry::separator(), MenuEntry::search(QString(50, 'w'), "Search")}), 0);
    // The second row is 44 wider by its icon and tick, so a sum of widths or the first entry's
    // width would fail here.
    EXPECT_DOUBLE_EQ(MenuMeasure::width({MenuEntry(MenuItem("Copy")), MenuEntry(row)}), MenuRowView::idealWidth(row));
}

TEST(MenuRows, ValuesAndShortcutsAtTheEndTakeDigitsOfEqualWidth) {
    qtApp();
    // "1" is narrower than "8" in the face's own figures; at a row's end every digit takes one width.
    ASSERT_LT(TextStyle::callout.width("111"), TextStyle::callout.width("888"));
    // The titles are equal, so a difference in width could come only from the digits.
    MenuItem ones("Size"), eights("Size");
    ones.value = QStringLiteral("111");
    eights.value = QStringLiteral("888");
    EXPECT_DOUBLE_EQ(MenuRowView::idealWidth(ones), MenuRowView::idealWidth(eights));
    MenuItem first("Go"), eighth("Go");
    first.shortcut = QStringLiteral("Ctrl+1");
    eighth.shortcut = QStringLiteral("Ctrl+8");
    EXPECT_DOUBLE_EQ(MenuRowView::idealWidth(first), MenuRowView::idealWidth(eighth));
}

TEST(MenuRows, LongSearchWordsKeepTheirEnd) {
    qtApp();
    const QString words = "a very long search that cannot fit in the field at all";
    // Words wider than 80 lose their beginning, which keeps the part typed last in sight; "mood"
    // fits and comes back unchanged.
    const QString shown = MenuSearchField::shownWords(words, 80);
    EXPECT_TRUE(shown.endsWith("at all"));
    EXPECT_LT(shown.size(), words.size());
    EXPECT_EQ(MenuSearchField::shownWords("mood", 80), "mood");
}

TEST(KitMenus, SamplesAndStill) {
    qtApp();
    auto fit = KitMenus::fitSample();
    // This asserts because the fixed positions below, up to 10, would read past the end of a
    // shorter list.
    ASSERT_EQ(fit.size(), 11u);
    EXPECT_EQ(fit[4].item()->title, "Sort by");
    EXPECT_EQ(fit[4].item()->children.size(), 3u);
    EXPECT_EQ(*fit[6].item()->shortcut, QStringLiteral("Ctrl+C"));
    EXPECT_FALSE(fit[7].item()->isEnabled);
    EXPECT_EQ(*fit[10].item()->shortcut, QStringLiteral("Delete"));
    EXPECT_NE(KitMenus::fitSample()[1].item()->id, fit[1].item()->id); // made afresh
    auto board = KitMenus::boardSample();
    ASSERT_EQ(board.size(), 6u);
    EXPECT_EQ(board[0].kind(), MenuEntry::Case::header);
    EXPECT_EQ(board[5].item()->role, MenuItem::Role::destructive);
    KitMenuStill still;
    EXPECT_GE(still.width(), 900);
    // An image of empty size is null, so the still must have its size from construction, without
    // being shown.
    QImage picture(still.size(), QImage::Format_ARGB32);
    still.render(&picture);
    EXPECT_FALSE(picture.isNull());
}

} // namespace
} // namespace roza
