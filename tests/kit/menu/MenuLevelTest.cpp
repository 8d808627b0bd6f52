/*
 * Exercises one card of a menu: its width, which row is lit, the pill that marks that row,
 * narrowing by typed text, hit tests and work held until the card is drawn. Rows are addressed by
 * their index among the entries, which is also the index into the layout's frames. Lighting a row
 * starts the pill's motion, and the pill's frame, opacity and tint are then computed for whatever
 * time is passed in. The tests can therefore look ahead of FrameClock, and they advance it when
 * one motion must end before the next begins.
 */
#include "kit/menu/MenuLevel.h"
#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "support/KitClock.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace roza {
namespace {

class MenuLevelTest : public KitClockTest {
protected:
    void SetUp() override {
        // The application is set up before the base fixture and before any level is built, because
        // Qt needs one to measure text with fonts.
        qtApp();
        KitClockTest::SetUp();
    }
};

MenuEntry row(const QString& title, bool enabled = true) {
    MenuItem item(title);
    item.isEnabled = enabled;
    return MenuEntry(item);
}

// A custom entry of a fixed size.
class Block : public MenuView {
public:
    explicit Block(QSizeF size) : size_(size) {}
    QSizeF idealSize() const override { return size_; }
    // Draws nothing, since the tests use just the size this view reports.
    void paint(QPainter&, const QRectF&) const override {}

private:
    QSizeF size_;
};

TEST_F(MenuLevelTest, WidthHugsTheWidestRowBetweenTheLimits) {
    MenuLevel small({row("Copy"), row("Cut")}, 0, nullptr, 216, 300);
    EXPECT_EQ(small.width(), 216);
    MenuLevel wide({row(QString(80, 'W'))}, 0, nullptr, 216, 300);
    EXPECT_EQ(wide.width(), 300);
    // The content gets 8 points on either side and the sum is rounded up: 230.2 + 16 = 246.2,
    // which gives 247.
    EXPECT_EQ(MenuLevel::widthFor(230.2, 216, 300), 247);
    EXPECT_EQ(MenuLevel::widthFor(10, 376, 300), 376); // a minimum above the maximum wins
    EXPECT_EQ(MenuLevel::widthFor(50, 0, 300), 66);
    // Separators and the search field do not widen a card.
    MenuLevel plain({MenuEntry::search(QString(200, 'x'), "Search"), MenuEntry::separator()}, 0, nullptr, 0, 300);
    // With no entry that counts and a minimum of 0, the two 8 point insets are all that is left.
    EXPECT_EQ(plain.width(), 16);
}

TEST_F(MenuLevelTest, StepWrapsOverEnabledRows) {
    MenuLevel level({row("A"), row("B", false), MenuEntry::separator(), row("C")}, 0, nullptr, 216, 300);
    // With nothing lit, a step forward enters at the first enabled row and a step back at the
    // last.
    EXPECT_EQ(level.step(1), 0);
    EXPECT_EQ(level.step(-1), 3);
    level.light(3, false, false);
    EXPECT_EQ(level.step(1), 0);
    level.light(0, false, false);
    EXPECT_EQ(level.step(-1), 3);
    // A step just answers and does not light: row 0 is still lit after the step back, so stepping
    // forward passes the disabled row 1 and the separator at 2 and answers 3.
    EXPECT_EQ(level.step(1), 3);
    MenuLevel none({row("X", false), MenuEntry::note("nothing")}, 0, nullptr, 216, 300);
    EXPECT_FALSE(none.step(1).has_value());
    EXPECT_FALSE(none.firstEnabledRow().has_value());
}

TEST_F(MenuLevelTest, PillAppearsInPlaceThenGlides) {
    MenuLevel level({row("A"), row("B"), row("C")}, 0, nullptr, 216, 300);
    level.light(2, false, true);
    // Appearing: it does not slide in from another row.
    EXPECT_EQ(level.pillFrameAt(FrameClock::now()), level.layout().frames[2]);
    EXPECT_TRUE(level.pillVisible());
    level.light(0, false, true);
    // A quarter of the way into the 0.08 s glide, so the pill must lie strictly between the row it
    // left and the one it goes to.
    const QRectF halfway = level.pillFrameAt(FrameClock::now() + 0.02);
    EXPECT_GT(halfway.top(), level.layout().frames[0].top());
    EXPECT_LT(halfway.top(), level.layout().frames[2].top());
    // Longer than the glide, so the pill is at rest on row 0 before the next move.
    FrameClock::advance(0.1);
    EXPECT_EQ(level.pillFrameAt(FrameClock::now()), level.layout().frames[0]);
    // With reduce motion it jumps.
    IllustrationView::setReduceMotion(true);
    level.light(1, false, true);
    EXPECT_EQ(level.pillFrameAt(FrameClock::now()), level.layout().frames[1]);
    IllustrationView::setReduceMotion(false);
    // Lighting what is not a row unlights.
    level.light(7, false, true);
    // Index 7 is past the three entries; it has to clear the lit row rather than reach beyond the
    // frames.
    EXPECT_FALSE(level.lit().has_value());
    EXPECT_FALSE(level.pillVisible());
}

// Under Reduce Motion the pill jumps from row to row but still fades in and out over 0.08 s.
TEST_F(MenuLevelTest, UnderReduceMotionThePillJumpsAndStillFades) {
    MenuLevel level({row("A"), row("B")}, 0, nullptr, 216, 300);
    IllustrationView::setReduceMotion(true);
    level.light(0, false, true);
    const double now = FrameClock::now();
    EXPECT_GT(level.pillOpacityAt(now + 0.04), 0);
    EXPECT_LT(level.pillOpacityAt(now + 0.04), 1);
    EXPECT_EQ(level.pillOpacityAt(now + 0.09), 1);
    // Lets the fade in finish, so that the fade out further down starts from a fully opaque pill.
    FrameClock::advance(0.1);
    level.light(1, false, true);
    EXPECT_EQ(level.pillFrameAt(FrameClock::now()), level.layout().frames[1]);
    level.unlight();
    const double left = FrameClock::now();
    EXPECT_GT(level.pillOpacityAt(left + 0.04), 0);
    EXPECT_LT(level.pillOpacityAt(left + 0.04), 1);
    EXPECT_EQ(level.pillOpacityAt(left + 0.09), 0);
    IllustrationView::setReduceMotion(false);
}

// The pill's tint glides with its frame: from a plain row to a destructive one it blends from the row
// hover fill to red 3 over the 0.08 s, and back; a pill that appears, or any move under Reduce Motion,
// takes the lit row's tint at once.
TEST_F(MenuLevelTest, ThePillsTintBlendsAsItGlidesToADestructiveRow) {
    MenuItem trash("Move to Trash");
    trash.role = MenuItem::Role::destructive;
    MenuLevel level({row("Copy"), MenuEntry(trash)}, 0, nullptr, 216, 300);
    // Reads the light appearance's colour at an offset from the current time, without moving the
    // clock.
    const auto tint = [&](double after) { return level.pillTintAt(FrameClock::now() + after).light(); };
    level.light(1, false, true);
    EXPECT_EQ(tint(0), Colours::red3.light()) << "appearing on the row, in its tint";
    level.light(0, false, true);
    // At 0 the pill still has the tint of the row it leaves, at 0.02 it has neither tint, and at
    // exactly 0.08 it has fully arrived.
    const SRGB start = tint(0), partway = tint(0.02), done = tint(0.08);
    EXPECT_EQ(start, Colours::red3.light());
    EXPECT_NE(partway, Colours::red3.light());
    EXPECT_NE(partway, Colours::rowHover.light());
    EXPECT_EQ(done, Colours::rowHover.light());
    // The blend to the hover fill must be over first. Otherwise the pill would still be red 3 at
    // this instant, and the check below could not tell a jump from a glide.
    FrameClock::advance(0.1);
    IllustrationView::setReduceMotion(true);
    level.light(1, false, true);
    EXPECT_EQ(tint(0), Colours::red3.light());
    IllustrationView::setReduceMotion(false);
}

TEST_F(MenuLevelTest, NarrowingRebuildsAndRestores) {
    auto narrowing = std::make_shared<MenuNarrowing>();
    narrowing->label = "Search boards";
    narrowing->none = "No matching boards";
    const QStringList boards = {"Moodboard", "Mobile", "Logos", "Type", "Colour", "Icons"};
    // The list is captured by value, so the function does not depend on the local variable once
    // the narrowing holds it.
    narrowing->rows = [boards](const QString& typed) {
        std::vector<MenuItem> rows;
        for (const QString& name : boards)
            if (name.startsWith(typed, Qt::CaseInsensitive)) rows.emplace_back(name);
        return rows;
    };
    std::vector<MenuEntry> base;
    for (const QString& name : boards) base.push_back(row(name));
    MenuLevel level(base, 1, narrowing, 216, 300);
    // The test places the card itself; narrowing then keeps its top left corner and changes the
    // height.
    level.cardFrame = QRectF(100, 100, level.width(), level.layout().height);
    const double fullHeight = level.layout().height;

    level.narrow("mo", QRectF(12, 12, 1176, 776));
    // The search field comes first, followed by the two boards that start with "mo", whatever
    // their case.
    ASSERT_EQ(level.entries().size(), 3u);
    EXPECT_EQ(level.entries()[0].kind(), MenuEntry::Case::search);
    EXPECT_EQ(level.entries()[1].item()->title, "Moodboard");
    EXPECT_EQ(level.narrowings(), 1);
    EXPECT_EQ(level.cardFrame.height(), level.layout().height);
    EXPECT_EQ(level.cardFrame.topLeft(), QPointF(100, 100));

    level.narrow("zz", QRectF(12, 12, 1176, 776));
    // With no match the search field stays and a note takes the place of the rows, which leaves
    // nothing to light.
    ASSERT_EQ(level.entries().size(), 2u);
    EXPECT_EQ(level.entries()[1].kind(), MenuEntry::Case::note);
    EXPECT_FALSE(level.firstEnabledRow().has_value());
    // Padding, search field, gap, note, padding: 80 in all.
    EXPECT_EQ(level.cardFrame.height(), 8 + 32 + 4 + 28 + 8);

    // Back to the rows it opened with, as tall as the room below the card allows.
    level.narrow("", QRectF(12, 12, 1176, 250));
    EXPECT_EQ(level.entries().size(), boards.size());
    // The room ends at 12 + 250 = 262 and the card starts at 100, which leaves 162. Six rows of 32
    // with gaps of 4 and the padding need 228, so the card is cut to 162.
    EXPECT_EQ(level.cardFrame.height(), std::min(fullHeight, 262.0 - 100));
    // Going back to the empty text counts as a narrowing too.
    EXPECT_EQ(level.narrowings(), 3);
}

TEST_F(MenuLevelTest, HitTestsOverRowsSearchAndCustomViews) {
    auto block = std::make_shared<Block>(QSizeF(180, 60.2));
    MenuLevel level({MenuEntry::custom("picker", block), MenuEntry::separator(), row("A"), row("B")}, 0, nullptr, 216,
                    300);
    EXPECT_EQ(level.layout().frames[0].height(), 61); // rounded up
    // The first custom entry owns the card from its very top down to the first row.
    EXPECT_TRUE(level.isOverCustom(0, {2, 1}));
    // This point lies below the block's own frame, beyond the separator, and still belongs to the
    // custom entry.
    EXPECT_TRUE(level.isOverCustom(0, {100, level.layout().frames[2].top() - 1}));
    EXPECT_FALSE(level.isOverCustom(0, {100, level.layout().frames[2].top() + 1}));
    // Entry 2 is a plain row, so it is not a custom view wherever the point lies.
    EXPECT_FALSE(level.isOverCustom(2, {100, 90}));
    EXPECT_EQ(level.rowUnder({100, level.layout().frames[3].center().y()}), 3);
    // Unlike MenuGeometry::rowAt, which picks a nearby row, this needs the point to be inside a
    // row's frame.
    EXPECT_FALSE(level.rowUnder({100, level.layout().frames[3].top() - 2}).has_value()); // the gap

    MenuLevel search({MenuEntry::search("", "Search"), row("A")}, 1, nullptr, 216, 300);
    EXPECT_TRUE(search.isOverSearch({50, 20}));
    // The field covers 8 to 40, so a height of 50 falls in the row that starts at 44.
    EXPECT_FALSE(search.isOverSearch({50, 50}));
}

TEST_F(MenuLevelTest, DeleteRowAndTypeAheadRows) {
    MenuItem trash("Move to Trash");
    trash.shortcut = MenuGeometry::deleteShortcut();
    MenuItem off = trash;
    // A copied item keeps its id, so the disabled twin needs a new one to count as a different
    // row.
    off.id = QUuid::createUuid();
    off.isEnabled = false;
    MenuLevel level({row("Copy"), MenuEntry(off), row("Cut", false), MenuEntry(trash)}, 0, nullptr, 216, 300);
    // The disabled row 1 has the same shortcut and comes first, but is passed over.
    EXPECT_EQ(level.deleteRow(), 3);
    auto rows = level.typeAheadRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, 0);
    // Disabled rows are left out while the others keep their entry index as id, so the second
    // candidate stands for entry 3.
    EXPECT_EQ(rows[1].title, "Move to Trash");
}

TEST_F(MenuLevelTest, DrawnWorkRunsOnceForAJoinedCard) {
    MenuLevel level({row("A")}, 0, nullptr, 216, 300);
    int ran = 0;
    level.whenDrawn([&] { ++ran; }); // a free card runs it at once
    EXPECT_EQ(ran, 1);
    // Having a tab makes the card a joined one, and its work now waits for markDrawn.
    level.tab = QRectF(0, 0, 80, 32);
    level.whenDrawn([&] { ran += 10; });
    level.whenDrawn([&] { ran += 100; });
    EXPECT_EQ(ran, 1);
    level.markDrawn();
    level.markDrawn();
    // Each callback adds its own power of ten, so 111 shows that both waiting ones ran once and
    // that the second markDrawn repeated neither.
    EXPECT_EQ(ran, 111);
    level.whenDrawn([&] { ran += 1000; });
    // Once the card has been drawn, new work runs at once, even though it is still joined.
    EXPECT_EQ(ran, 1111);
}

} // namespace
} // namespace roza
