#include "kit/pick/PickCard.h"
#include "kit/design/Illustration.h"
#include "kit/MainWindowSlot.h"
#include "kit/pick/BoardFind.h"
#include "support/KitClock.h"

#include "support/DrawnWindow.h"
#include "support/ScrollColumn.h"

#include <QAccessible>

#include <gtest/gtest.h>

namespace roza {
namespace {

using TypeToPick::List;
using TypeToPick::Row;

List rows(std::size_t count, std::optional<std::string> note = std::nullopt) {
    List list;
    for (std::size_t i = 0; i < count; ++i)
        list.rows.push_back({"Board " + std::to_string(i), Row::Kind::board, {}, false});
    list.note = std::move(note);
    return list;
}

TEST(PickCardGeometry, HeightsAndWidths) {
    struct Case {
        List list;
        double height;
    };
    const Case cases[] = {{rows(0, "No matching boards"), 44},
                          {rows(0), 16},
                          {rows(1), 48},
                          {rows(3), 120},
                          {rows(8), 300},
                          {rows(20), 300}};
    for (const auto& c : cases) EXPECT_EQ(PickCardGeometry::height(c.list), c.height) << c.list.rows.size();
    EXPECT_EQ(PickCardGeometry::width(150), 216);
    EXPECT_EQ(PickCardGeometry::width(260), 260);
}

TEST(PickCardGeometry, TheBoardCardHangsUnderItsFieldOrOverItsLabel) {
    const QSizeF room(1000, 700);
    struct Case {
        QRectF field;
        List list;
        QRectF frame;
        QPointF origin;
    };
    const Case cases[] = {
        // Room below: 6 under the field, its left edge at the field's.
        {{100, 100, 150, 24}, rows(3), {100, 130, 216, 120}, {0.5, 0}},
        // Near the bottom with more room above: the card's bottom 28 above the field's top.
        {{100, 600, 260, 24}, rows(3), {100, 452, 260, 120}, {0.5, 1}},
        // Near the right edge: moved in to end 12 inside the room.
        {{900, 100, 150, 24}, rows(1), {772, 130, 216, 48}, {1, 0}},
    };
    for (const auto& c : cases) {
        auto placed = PickCardGeometry::placeBoard(c.field, c.list, room);
        EXPECT_EQ(placed.frame, c.frame) << c.field.x() << "," << c.field.y();
        EXPECT_NEAR(placed.origin.x(), c.origin.x(), 1e-9);
        EXPECT_EQ(placed.origin.y(), c.origin.y());
    }
    // Less room than the card on both sides: the side with more room, cut to it.
    auto squeezed = PickCardGeometry::placeBoard({100, 150, 200, 24}, rows(8), QSizeF(1000, 330));
    EXPECT_EQ(squeezed.frame, QRectF(100, 180, 216, 138));
    auto tags = PickCardGeometry::placeTags({100, 10, 300, 30}, rows(2), room);
    EXPECT_EQ(tags.frame, QRectF(100, 46, 300, 84));
}

TEST(PickSpot, PlacesMergeSlotBySlot) {
    const QRectF board(1, 2, 3, 4), search(5, 6, 7, 8);
    auto merged =
        PickSpot::reduce(PickSpot::reduce(std::nullopt, PickSpot::board(board)), PickSpot::Place{search, std::nullopt});
    EXPECT_EQ(merged, (PickSpot::Place{search, board}));
    EXPECT_EQ(PickSpot::reduce(merged, std::nullopt), merged);
    EXPECT_EQ(PickSpot::reduce(std::nullopt, std::nullopt), std::nullopt);
}

// The lit row's pill fades in over 0.08 s as a row lights where none was, on the glide, and fades out
// where it was when none stays lit; between rows it slides. Under Reduce Motion it jumps but fades.
TEST(PickCardPill, FadesInAndOutAndSlidesBetweenRows) {
    qtApp();
    FrameClock::useVirtual(100);
    PickCard card("Boards", {}, {});
    card.resize(216, 300);
    card.setShown(true, {0.5, 0});
    FrameClock::advance(1);
    List list = rows(5);
    card.setList(list);
    EXPECT_EQ(card.litPillOpacity(), 0);
    list.lit = 2;
    card.setList(list);
    EXPECT_EQ(card.litPillTop(), PickCard::rowRect(2, 216).top()) << "it takes its first place at once";
    EXPECT_EQ(card.litPillOpacity(), 0);
    FrameClock::advance(0.02);
    EXPECT_NEAR(card.litPillOpacity(), TimingCurve::settle().at(0.25), 1e-6);
    FrameClock::advance(0.06);
    EXPECT_EQ(card.litPillOpacity(), 1);
    list.lit.reset();
    card.setList(list);
    FrameClock::advance(0.04);
    EXPECT_GT(card.litPillOpacity(), 0);
    EXPECT_LT(card.litPillOpacity(), 1);
    EXPECT_EQ(card.litPillTop(), PickCard::rowRect(2, 216).top()) << "it fades where it was";
    FrameClock::advance(0.04);
    EXPECT_EQ(card.litPillOpacity(), 0);
    IllustrationView::setReduceMotion(true);
    list.lit = 1;
    card.setList(list);
    FrameClock::advance(0.08);
    list.lit = 4;
    card.setList(list);
    EXPECT_EQ(card.litPillTop(), PickCard::rowRect(4, 216).top()) << "no slide under Reduce Motion";
    list.lit.reset();
    card.setList(list);
    EXPECT_EQ(card.litPillOpacity(), 1) << "but it still fades";
    FrameClock::advance(0.08);
    EXPECT_EQ(card.litPillOpacity(), 0);
    IllustrationView::setReduceMotion(false);
    FrameClock::useReal();
}

class PickCardLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        FrameClock::useVirtual(100);
        BoardFind::shared().close();
        window.resize(1000, 700);
        window.show();
        MainWindowSlot::set(&window);
    }
    void TearDown() override {
        BoardFind::shared().close();
        MainWindowSlot::set(nullptr);
        FrameClock::useReal();
    }
    QWidget window;
};

TEST_F(PickCardLayerTest, TheCardShowsWhileTheBoardFindIsOpenAndTellsItWhereItIs) {
    auto* layer = new PickCardLayer(&window);
    auto* field = new QWidget(&window);
    field->setGeometry(700, 200, 200, 24);
    field->show();
    layer->setBoardField(field);
    auto& find = BoardFind::shared();
    EXPECT_EQ(find.fieldFrame, QRectF(700, 200, 200, 24));
    EXPECT_TRUE(layer->boardCard()->isHidden());

    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) names.push_back("Board " + std::to_string(i));
    find.open(names, std::nullopt, {}, {});
    EXPECT_FALSE(layer->boardCard()->isHidden());
    EXPECT_TRUE(layer->boardCard()->shown());
    EXPECT_EQ(layer->boardCard()->appearance(), 0); // fades in over 0.14 s
    FrameClock::advance(0.14);
    EXPECT_EQ(layer->boardCard()->appearance(), 1);
    EXPECT_EQ(find.cardFrame, QRectF(700, 230, 216, 300));
    EXPECT_EQ(layer->boardCard()->accessibleName(), "Boards");
    // Lighting a row below the eighth scrolls it into view; the row under a point follows.
    for (int i = 0; i < 16; ++i) find.move(1);
    EXPECT_EQ(find.litName(), "Board 14");
    auto* card = layer->boardCard();
    QRectF lit = PickCard::rowRect(15, card->width()).translated(0, -card->scrollOffset());
    EXPECT_GE(lit.top(), 0);
    EXPECT_LE(lit.bottom(), card->height());
    // By the smallest scroll that shows it: its bottom at the card's.
    EXPECT_EQ(card->scrollOffset(), PickCard::rowRect(15, card->width()).bottom() - card->height());
    EXPECT_EQ(card->rowAt(lit.center()), 15u);
    // The lit row's one pill slides to the next row over 0.08 s.
    FrameClock::advance(0.08);
    ASSERT_DOUBLE_EQ(card->litPillTop(), PickCard::rowRect(15, card->width()).top());
    find.move(1);
    EXPECT_DOUBLE_EQ(card->litPillTop(), PickCard::rowRect(15, card->width()).top());
    FrameClock::advance(0.04);
    EXPECT_GT(card->litPillTop(), PickCard::rowRect(15, card->width()).top());
    EXPECT_LT(card->litPillTop(), PickCard::rowRect(16, card->width()).top());
    FrameClock::advance(0.04);
    EXPECT_DOUBLE_EQ(card->litPillTop(), PickCard::rowRect(16, card->width()).top());
    find.move(-1);
    FrameClock::advance(0.08);

    // Assistive technologies see the rows as buttons, the lit one selected, each picking as a click.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(card);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->text(QAccessible::Name), "Boards");
    EXPECT_EQ(element->childCount(), 21);
    EXPECT_EQ(element->child(15)->text(QAccessible::Name), "Board 14");
    EXPECT_TRUE(element->child(15)->state().selected);
    EXPECT_FALSE(element->child(14)->state().selected);
    EXPECT_EQ(element->child(15)->role(), QAccessible::Button);
    EXPECT_EQ(PickCard::rowLabel({"poster", Row::Kind::tag, "3", false}), "poster, 3");
    EXPECT_EQ(PickCard::rowValue({"Posters", Row::Kind::board, {}, true}), "Ticked");

    field->move(700, 600); // more room above: the card rises over the label
    EXPECT_EQ(find.cardFrame, QRectF(700, 600 - 28 - 300, 216, 300));
    find.setText("zzz");
    EXPECT_EQ(find.cardFrame.height(), 44);
    EXPECT_EQ(element->childCount(), 0);
    find.close();
    EXPECT_FALSE(layer->boardCard()->shown());
    EXPECT_EQ(find.cardFrame, QRectF());
    FrameClock::advance(0.08);
    EXPECT_EQ(layer->boardCard()->appearance(), 0);
    layer->setBoardField(nullptr);
    EXPECT_EQ(find.fieldFrame, QRectF());
}

TEST_F(PickCardLayerTest, TheBoardCardStaysAboveTheTagsCardWhicheverShowsLast) {
    auto* layer = new PickCardLayer(&window);
    auto* boardField = new QWidget(&window);
    boardField->setGeometry(100, 200, 200, 24);
    boardField->show();
    auto* searchField = new QWidget(&window);
    searchField->setGeometry(120, 210, 200, 24);
    searchField->show();
    layer->setBoardField(boardField);
    layer->setSearchField(searchField);
    bool tagsOpen = false;
    TypeToPick::List tags;
    tags.rows.push_back({"poster", Row::Kind::tag, "3", false});
    layer->setSearch({[&] { return tags; }, [&] { return tagsOpen; }, {}, {}, {}});
    const auto above = [&] {
        const auto order = window.children();
        return order.indexOf(layer->boardCard()) > order.indexOf(layer->searchCard());
    };
    for (const bool boardFirst : {true, false}) {
        BoardFind::shared().close();
        tagsOpen = false;
        layer->refresh();
        FrameClock::advance(0.1);
        if (boardFirst) {
            BoardFind::shared().open({"Posters"}, std::nullopt, {}, {});
            tagsOpen = true;
            layer->refresh();
        } else {
            tagsOpen = true;
            layer->refresh();
            BoardFind::shared().open({"Posters"}, std::nullopt, {}, {});
        }
        ASSERT_TRUE(layer->searchCard()->shown()) << boardFirst;
        ASSERT_TRUE(layer->boardCard()->shown()) << boardFirst;
        EXPECT_TRUE(above()) << boardFirst;
    }
    delete layer; // its search slot reads this test's list
}

// The board field sits in the inspector's scrolling column: a scroll moves the column, not the field in
// it, and the card and both frames follow the field wherever the scroll takes it.
TEST_F(PickCardLayerTest, TheCardFollowsTheFieldWhenItsColumnScrolls) {
    auto* layer = new PickCardLayer(&window);
    const test::ScrollColumn panel = test::scrollColumn(&window, {600, 0, 300, 700}, {300, 2000});
    auto* field = new QWidget(panel.column);
    field->setGeometry(20, 400, 200, 24);
    field->show();
    layer->setBoardField(field);
    auto& find = BoardFind::shared();
    find.open({"Posters", "Type"}, std::nullopt, {}, {});
    const QRectF before = find.fieldFrame;
    ASSERT_FALSE(before.isEmpty());
    panel.scrollTo(250);
    const QRectF now(QPointF(field->mapTo(&window, QPoint(0, 0))), QSizeF(field->size()));
    ASSERT_NE(now, before) << "the scroll moved the field in the window";
    EXPECT_EQ(find.fieldFrame, now);
    EXPECT_EQ(find.cardFrame.top(), now.bottom() + 6);
    EXPECT_EQ(QRectF(layer->boardCard()->geometry()), find.cardFrame);
    // A press on the field where it now stands is no press elsewhere: the find stays open.
    find.mousePressed(QPointF(field->mapToGlobal(QPoint(10, 12))));
    EXPECT_TRUE(find.isOpen());
}

// The card casts the menu's shadow past its widget, which is the card alone: a soft shadow below it,
// none far off, and the pointer takes it on its rounded shape only (a corner reaches the window).
TEST_F(PickCardLayerTest, TheCardsShadowFallsBelowItAndItsCornersTakeNoClicks) {
    auto* layer = new PickCardLayer(&window);
    auto* field = new QWidget(&window);
    field->setGeometry(100, 100, 200, 24);
    field->show();
    layer->setBoardField(field);
    auto& find = BoardFind::shared();
    find.open({"Posters", "Type"}, std::nullopt, {}, {});
    FrameClock::advance(1);
    const QRectF card = find.cardFrame;
    ASSERT_EQ(QRectF(layer->boardCard()->geometry()), card);
    const test::DrawnWindow drawn(window);
    EXPECT_LT(drawn.under(card, 12), drawn.under(card, 200)) << "a shadow under the card";
    EXPECT_LT(drawn.under(card, 30), drawn.under(card, 200));
    EXPECT_GT(drawn.under(card, 30), drawn.under(card, 12)) << "softening as it goes";
    EXPECT_EQ(window.childAt(card.center().toPoint()), layer->boardCard());
    EXPECT_EQ(window.childAt(card.topLeft().toPoint() + QPoint(1, 1)), nullptr) << "a corner outside the shape";
    EXPECT_EQ(window.childAt(QPoint(int(card.center().x()), int(card.bottom()) + 12)), nullptr);
}

} // namespace
} // namespace roza
