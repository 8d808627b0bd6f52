#include "support/GridFixture.h"

#include "kit/design/Illustration.h"
#include "kit/design/SurfaceRecord.h"
#include "kit/design/TextStyle.h"
#include "kit/menu/MenuController.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/GridView.h"
#include "UI/Grid/SelectionBar.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace roza;
using Button = SelectionBar::Button;

TEST(SelectionBarParts, WhichButtonsEachRouteShows) {
    EXPECT_EQ(SelectionBar::buttonsFor(true, true),
              (std::vector<Button>{Button::clear, Button::restore, Button::deleteForever}));
    EXPECT_EQ(SelectionBar::buttonsFor(true, false),
              (std::vector<Button>{Button::clear, Button::restore, Button::deleteForever}));
    EXPECT_EQ(SelectionBar::buttonsFor(false, true), (std::vector<Button>{Button::clear, Button::board, Button::tag,
                                                                          Button::exportItems, Button::moveToTrash}));
    // Without boards the row starts with Tag after Clear's divider.
    EXPECT_EQ(SelectionBar::buttonsFor(false, false),
              (std::vector<Button>{Button::clear, Button::tag, Button::exportItems, Button::moveToTrash}));
}

TEST(SelectionBarParts, ButtonLabelsTooltipsAndLooks) {
    const BarButton::Spec trash = SelectionBar::specFor(Button::moveToTrash, true);
    EXPECT_EQ(trash.title, "Delete");
    EXPECT_EQ(trash.tooltip, QString("Move to Trash"));
    EXPECT_EQ(trash.shortcut, QString("Delete"));
    EXPECT_EQ(trash.accessibilityLabel, QString("Move to Trash"));
    EXPECT_TRUE(trash.destructive);
    for (Button quiet : {Button::restore, Button::deleteForever}) {
        EXPECT_FALSE(SelectionBar::specFor(quiet, true).tooltip);
        EXPECT_FALSE(SelectionBar::specFor(quiet, true).shortcut);
    }
    EXPECT_TRUE(SelectionBar::specFor(Button::deleteForever, true).destructive);
    EXPECT_FALSE(SelectionBar::specFor(Button::restore, true).destructive);
    const BarButton::Spec clear = SelectionBar::specFor(Button::clear, true);
    EXPECT_FALSE(clear.icon);
    EXPECT_EQ(clear.shortcut, QString("Esc"));
    EXPECT_EQ(clear.accessibilityLabel, QString("Clear selection"));
    EXPECT_TRUE(SelectionBar::specFor(Button::exportItems, true).enabled);
    EXPECT_FALSE(SelectionBar::specFor(Button::exportItems, false).enabled);
    EXPECT_EQ(SelectionBar::specFor(Button::board, true).tooltip, QString("Move to board"));
    EXPECT_EQ(SelectionBar::specFor(Button::tag, true).tooltip, QString("Add tag"));
}

TEST(SelectionBarParts, FillsDeepenWithHoverAndPress) {
    struct Case {
        bool destructive, hovered, pressed;
        const ColourToken* fill;
    } cases[] = {
        {false, false, false, &Colours::hudFill},      {false, true, false, &Colours::hudFillHover},
        {false, true, true, &Colours::hudFillPressed}, {false, false, true, &Colours::hudFillPressed},
        {true, false, false, &Colours::red9},          {true, true, false, &Colours::red10},
        {true, true, true, &Colours::red11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(&HudButtonStyle::fill(c.destructive, c.hovered, c.pressed), c.fill)
            << c.destructive << c.hovered << c.pressed;
}

TEST(SelectionBarParts, TheRevealGrowsOutOfAnEightyPointPill) {
    const QRectF bar(10, 20, 400, 36);
    EXPECT_EQ(SelectionBar::revealRect(bar, 0), QRectF(210 - 40, 20, 80, 36));
    EXPECT_EQ(SelectionBar::revealRect(bar, 1), QRectF(10 - 40, 20 - 40, 480, 116));
    EXPECT_EQ(SelectionBar::revealOpacity(0.25), 0.5);
    EXPECT_EQ(SelectionBar::revealOpacity(0.5), 1);
    EXPECT_EQ(SelectionBar::revealOpacity(0.9), 1);
}

namespace {

class SelectionBarTest : public GridFixture {
protected:
    bool motionWas = IllustrationView::reduceMotion();
    void SetUp() override {
        GridFixture::SetUp();
        IllustrationView::setReduceMotion(true); // shows and hides at once
    }
    void TearDown() override {
        IllustrationView::setReduceMotion(motionWas);
        GridFixture::TearDown();
    }
    // Shows `view` 900 × 600 over `pictures` pictures; whether the grid came up.
    bool showGrid(GridView& view, int pictures) {
        view.resize(900, 600);
        view.show();
        showPictures(pictures);
        return spinUntil([&] { return view.showing() == GridView::Showing::grid; });
    }
    std::vector<QString> titles(SelectionBar& bar) {
        std::vector<QString> out;
        for (BarButton* button : bar.buttons()) out.push_back(button->text());
        return out;
    }
};

} // namespace

TEST_F(SelectionBarTest, ShowsFromTwoPicksWithTheirCount) {
    GridView view(model.get());
    ASSERT_TRUE(showGrid(view, 6));
    SelectionBar* bar = view.selectionBar();
    EXPECT_FALSE(bar->isVisible());

    model->setSelection({"p0"});
    EXPECT_FALSE(bar->wanted());
    EXPECT_FALSE(bar->isVisible());

    model->setSelection({"p0", "p3"});
    EXPECT_TRUE(bar->wanted());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->shownCount(), "2");
    EXPECT_EQ(titles(*bar), (std::vector<QString>{"Clear", "Tag", "Export", "Delete"})); // no boards

    model->setSelection({"p0", "p1", "p2", "p3", "p4", "p5"});
    EXPECT_EQ(bar->shownCount(), "6");
    // At the bottom centre, 14 points up.
    EXPECT_EQ(bar->geometry().bottom() + 1, view.height() - 14);
    EXPECT_NEAR(bar->geometry().center().x(), view.width() / 2.0, 1);
    // The buttons stand in a row, 4 apart, after the count.
    const auto buttons = bar->buttons();
    for (std::size_t i = 1; i < buttons.size(); ++i)
        EXPECT_GT(buttons[i]->geometry().left(), buttons[i - 1]->geometry().right()) << i;

    // Its frost blurs the grid it floats over, not only the material's veil.
    QImage picture(bar->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    SurfaceRecord record;
    {
        SurfaceRecord::Scope scope(record);
        bar->render(&picture);
    }
    ASSERT_FALSE(record.backdrops.empty());
    EXPECT_TRUE(record.backdrops.front().sampled);
    EXPECT_EQ(record.backdrops.front().size, QSizeF(bar->size()));

    model->setSelection({"p5"});
    EXPECT_FALSE(bar->wanted());
    EXPECT_FALSE(bar->isVisible());
}

// A reader hears the bar as one container: the count as one text, pill and word together, then the
// buttons in their order.
TEST_F(SelectionBarTest, AReaderHearsTheCountThenTheButtons) {
    GridView view(model.get());
    ASSERT_TRUE(showGrid(view, 6));
    SelectionBar* bar = view.selectionBar();
    model->setSelection({"p0", "p2", "p3"});
    ASSERT_TRUE(bar->isVisible());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(bar);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->text(QAccessible::Name), "Selection actions");
    ASSERT_EQ(element->childCount(), 1 + int(bar->buttons().size()));
    QAccessibleInterface* count = element->child(0);
    EXPECT_EQ(count->role(), QAccessible::StaticText);
    EXPECT_EQ(count->text(QAccessible::Name), "3 selected");
    // Its frame is the pill and the word, left of the first button.
    const QRect onScreen = count->rect();
    const QRect clear(bar->buttons().front()->mapToGlobal(QPoint()), bar->buttons().front()->size());
    EXPECT_LT(onScreen.right(), clear.left());
    EXPECT_GE(onScreen.width(), 20 + 6 + int(TextStyle::key.width("selected")) - 1);
    for (std::size_t i = 0; i < bar->buttons().size(); ++i) {
        QAccessibleInterface* button = element->child(int(i) + 1);
        EXPECT_EQ(button->role(), QAccessible::Button) << i;
        EXPECT_EQ(button->object(), bar->buttons()[i]) << i;
    }
    model->setSelection({"p0", "p2", "p3", "p4"});
    EXPECT_EQ(element->child(0)->text(QAccessible::Name), "4 selected");
}

TEST_F(SelectionBarTest, TheTrashShowsRestoreAndDeleteForever) {
    GridView view(model.get());
    view.resize(900, 600);
    view.show();
    std::vector<LibraryItem> items;
    for (int i = 0; i < 3; ++i) {
        LibraryItem item = picture("t" + std::to_string(i), 400, 400, 1000 - i);
        item.deleted = true;
        items.push_back(item);
    }
    show(items);
    model->setRoute(Route::of(Route::Case::trash));
    ASSERT_TRUE(spinUntil([&] { return view.controller()->count() == 3; }));
    model->setSelection({"t0", "t1"});
    ASSERT_TRUE(spinUntil([&] { return view.selectionBar()->button(Button::restore) != nullptr; }));
    EXPECT_EQ(titles(*view.selectionBar()), (std::vector<QString>{"Clear", "Restore", "Delete forever"}));
    EXPECT_TRUE(view.selectionBar()->button(Button::deleteForever)->spec().destructive);

    // Back to all items, in a library with a board: Board comes first after Clear.
    Manifest manifest;
    manifest.folders = {"Posters"};
    manifest.items = {picture("a", 400, 400, 3), picture("b", 400, 400, 2)};
    model->setReading(LibraryReading(home / "lib", manifest, {}));
    model->setRoute(Route::of(Route::Case::all));
    ASSERT_TRUE(spinUntil([&] { return view.controller()->count() == 2; }));
    model->setSelection({"a", "b"});
    ASSERT_TRUE(spinUntil([&] { return view.selectionBar()->button(Button::board) != nullptr; }));
    EXPECT_EQ(titles(*view.selectionBar()), (std::vector<QString>{"Clear", "Board", "Tag", "Export", "Delete"}));
}

// The bar stands over the grid, 12 points inside its sides and 14 above its foot. In a grid narrower
// than the bar (the smallest window with the widest sidebar and the item panel open) it keeps its
// whole width, centred on the grid, and what passes the grid's sides lies under the sidebar and the
// panel as the rest of the page does: a click there reaches them, one on the part over the grid its
// button. It shows only while the grid does, and goes with it.
TEST_F(SelectionBarTest, InANarrowGridTheBarsSidesLieUnderThePanelsBesideIt) {
    QWidget window;
    window.resize(960, 600);
    auto* sidebar = new QWidget(&window);
    sidebar->setGeometry(0, 0, 320, 600);
    auto* view = new GridView(model.get(), &window);
    view->setGeometry(320, 0, 400, 600);
    auto* panel = new QWidget(&window);
    panel->setGeometry(720, 0, 240, 600);
    window.show();
    Manifest manifest;
    manifest.folders = {"Posters"};
    manifest.items = {picture("a", 400, 400, 3), picture("b", 400, 400, 2)};
    model->setReading(LibraryReading(home / "lib", manifest, {}));
    ASSERT_TRUE(spinUntil([&] { return view->controller()->count() == 2; }));
    model->setSelection({"a", "b"});
    SelectionBar* bar = view->selectionBar();
    ASSERT_TRUE(spinUntil([&] { return bar->button(Button::board) != nullptr && bar->isVisible(); }));
    ASSERT_EQ(titles(*bar), (std::vector<QString>{"Clear", "Board", "Tag", "Export", "Delete"}));
    EXPECT_EQ(bar->parentWidget(), view);

    const QRect inWindow(bar->mapTo(&window, QPoint()), bar->size());
    EXPECT_GT(inWindow.width(), view->width());
    EXPECT_NEAR(inWindow.center().x(), view->geometry().center().x(), 1);
    EXPECT_EQ(inWindow.bottom() + 1, 600 - 14);
    const QRect overGrid = QRect(bar->mapFrom(view, QPoint()), view->size()) & bar->rect();
    EXPECT_EQ(bar->visibleRegion(), QRegion(overGrid)) << "only the part over the grid shows";
    int reached = 0;
    for (BarButton* button : bar->buttons()) {
        SCOPED_TRACE(button->text().toStdString());
        const QPoint middle = button->mapTo(&window, button->rect().center());
        QWidget* hit = window.childAt(middle);
        if (view->geometry().contains(middle)) {
            EXPECT_EQ(hit, button);
            ++reached;
        } else {
            EXPECT_TRUE(hit == sidebar || hit == panel) << "past the grid's side, the click reaches the panel there";
        }
    }
    EXPECT_GT(reached, 0);
    // Wider again, the grid has the bar stand inside it, 12 points from its sides at the least.
    view->setGeometry(100, 0, 860, 600);
    EXPECT_EQ(bar->width(), inWindow.width());
    EXPECT_NEAR(bar->x() + bar->width() / 2.0, view->width() / 2.0, 1);
    EXPECT_GE(bar->x(), 12);
    EXPECT_LE(bar->x() + bar->width(), view->width() - 12);
    EXPECT_EQ(bar->visibleRegion(), QRegion(bar->rect()));

    view->hide();
    EXPECT_FALSE(bar->isVisible());
    view->show();
    EXPECT_TRUE(bar->isVisible());
    QPointer<SelectionBar> held(bar);
    delete view;
    EXPECT_FALSE(held);
}

// A change of the count brings the new number in as the old one fades out, over 0.08 s; under Reduce
// Motion the number changes at once.
TEST_F(SelectionBarTest, TheOldCountFadesOutAsTheNewOneComesIn) {
    IllustrationView::setReduceMotion(false);
    FrameClock::useVirtual(100);
    GridView view(model.get());
    ASSERT_TRUE(showGrid(view, 4));
    SelectionBar* bar = view.selectionBar();
    model->setSelection({"p0", "p1"});
    FrameClock::advance(0.3);
    EXPECT_EQ(bar->leavingCount(), std::nullopt);
    model->setSelection({"p0", "p1", "p2"});
    EXPECT_EQ(bar->shownCount(), "3");
    EXPECT_EQ(bar->leavingCount(), "2");
    FrameClock::advance(0.04);
    EXPECT_EQ(bar->leavingCount(), "2");
    FrameClock::advance(0.05);
    EXPECT_EQ(bar->leavingCount(), std::nullopt);
    IllustrationView::setReduceMotion(true);
    model->setSelection({"p0", "p1"});
    EXPECT_EQ(bar->shownCount(), "2");
    EXPECT_EQ(bar->leavingCount(), std::nullopt);
    FrameClock::useReal();
}

// The count pill takes a new number's width on the count's 0.08 s curve: from nine picked to ten it
// widens from the one digit's width to the two digits' over that time, not at once; under Reduce
// Motion it changes at once.
TEST_F(SelectionBarTest, TheCountPillWidensOnItsCurveWhenADigitComes) {
    IllustrationView::setReduceMotion(false);
    FrameClock::useVirtual(100);
    GridView view(model.get());
    ASSERT_TRUE(showGrid(view, 10));
    SelectionBar* bar = view.selectionBar();
    const auto picks = [](int n) {
        std::set<std::string> ids;
        for (int i = 0; i < n; ++i) ids.insert("p" + std::to_string(i));
        return ids;
    };
    model->setSelection(picks(9));
    FrameClock::advance(0.3);
    const double one = bar->countPillWidth();
    model->setSelection(picks(10));
    EXPECT_DOUBLE_EQ(bar->countPillWidth(), one);
    FrameClock::advance(0.2);
    const double two = bar->countPillWidth();
    ASSERT_GT(two, one + 2) << "two digits need a wider pill";
    model->setSelection(picks(9));
    FrameClock::advance(0.03);
    const double between = bar->countPillWidth();
    EXPECT_LT(between, two - 0.5);
    EXPECT_GT(between, one - 3) << "on its way, a little past at most";
    FrameClock::advance(0.06);
    EXPECT_DOUBLE_EQ(bar->countPillWidth(), one);
    IllustrationView::setReduceMotion(true);
    model->setSelection(picks(10));
    EXPECT_DOUBLE_EQ(bar->countPillWidth(), two);
    FrameClock::useReal();
}

TEST_F(SelectionBarTest, ClearEmptiesThePicksAndTheFocus) {
    GridView view(model.get());
    ASSERT_TRUE(showGrid(view, 4));
    view.controller()->pick({"p1", "p2", "p3"});
    ASSERT_TRUE(model->focusedItem());
    SelectionBar* bar = view.selectionBar();
    ASSERT_TRUE(bar->button(Button::clear));
    bar->button(Button::clear)->click();
    EXPECT_TRUE(model->selection().empty());
    EXPECT_FALSE(model->focusedItem());
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(SelectionBarTest, TheRevealRunsWhenMotionIsAllowed) {
    IllustrationView::setReduceMotion(false);
    FrameClock::useVirtual(100);
    GridView view(model.get());
    ASSERT_TRUE(showGrid(view, 3));
    SelectionBar* bar = view.selectionBar();
    model->setSelection({"p0", "p1"});
    EXPECT_TRUE(bar->isVisible());
    EXPECT_NEAR(bar->revealShare(), 0, 1e-9);
    FrameClock::advance(0.07);
    EXPECT_GT(bar->revealShare(), 0.5); // the curve rises early
    EXPECT_LT(bar->revealShare(), 1);
    FrameClock::advance(0.1);
    EXPECT_NEAR(bar->revealShare(), 1, 1e-9);
    model->setSelection({"p0"}); // sinks back the same way
    EXPECT_FALSE(bar->wanted());
    EXPECT_TRUE(bar->isVisible());
    FrameClock::advance(0.2);
    ASSERT_TRUE(spinUntil([&] { return !bar->isVisible(); }));
    FrameClock::useReal();
}

TEST_F(SelectionBarTest, TheBoardButtonOpensTheBoardRows) {
    GridView view(model.get());
    view.resize(900, 600);
    view.show();
    Manifest manifest;
    manifest.folders = {"Posters", "Shelf"};
    manifest.items = {picture("a", 400, 400, 3), picture("b", 400, 400, 2), picture("c", 400, 400, 1)};
    model->setReading(LibraryReading(home / "lib", manifest, {}));
    ASSERT_TRUE(spinUntil([&] { return view.controller()->count() == 3; }));
    GridController& grid = *view.controller();
    EXPECT_TRUE(SelectionBar::boardRows(grid, {}).empty()); // nothing to move
    model->setSelection({"a", "c"});
    const std::vector<MenuEntry> rows = SelectionBar::boardRows(grid, grid.targetIds());
    // The grid menus' board rows: each board, then "No board" after a separator.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].item()->title, "Posters");
    EXPECT_EQ(rows[1].item()->title, "Shelf");
    EXPECT_FALSE(rows[0].item()->isOn);
    EXPECT_FALSE(rows[2].item());
    EXPECT_EQ(rows[3].item()->title, "No board");

    BarButton* board = view.selectionBar()->button(Button::board);
    ASSERT_TRUE(board);
    board->click();
    EXPECT_TRUE(MenuController::shared().isOpen());
    ASSERT_FALSE(MenuController::shared().levels().empty());
    MenuController::shared().closeAll(false);
    EXPECT_FALSE(MenuController::shared().isOpen());

    // With room on both sides the card opens over the button, 6 points up, growing from its bottom.
    const QRectF inWindow(QPointF(view.mapTo(view.window(), QPoint(300, 280))), QSizeF(60, 28));
    const QRectF button(QPointF(view.mapToGlobal(QPoint(300, 280))), QSizeF(60, 28));
    view.selectionBar()->openBoardMenu(inWindow);
    ASSERT_FALSE(MenuController::shared().levels().empty());
    const MenuLevel& card = *MenuController::shared().levels().front();
    EXPECT_GE(card.cardFrame.top(), MenuController::anchorFrame(view.window()).top() + 12);
    EXPECT_NEAR(card.cardFrame.bottom(), button.top() - 6, 1);
    EXPECT_EQ(card.cardFrame.left(), button.left());
    EXPECT_FALSE(card.tab); // a free card, not joined to the button
    MenuController::shared().closeAll(false);
}

// The Board menu opens where the button stands when it is clicked: after the window moved, and after
// the grid narrowed and the bar was placed again; the click that closes it does not open it again.
TEST_F(SelectionBarTest, TheBoardMenuFollowsTheButtonWhereverItHasGone) {
    GridView view(model.get());
    view.resize(700, 500);
    view.move(10, 10);
    view.show();
    Manifest manifest;
    manifest.folders = {"Posters"};
    manifest.items = {picture("a", 400, 400, 3), picture("b", 400, 400, 2)};
    model->setReading(LibraryReading(home / "lib", manifest, {}));
    ASSERT_TRUE(spinUntil([&] { return view.controller()->count() == 2; }));
    model->setSelection({"a", "b"});
    SelectionBar* bar = view.selectionBar();
    ASSERT_TRUE(spinUntil([&] { return bar->button(Button::board) != nullptr && bar->isVisible(); }));
    BarButton* board = bar->button(Button::board);
    MenuController& menus = MenuController::shared();
    const auto onScreen = [&] { return QRectF(QPointF(board->mapToGlobal(QPoint(0, 0))), QSizeF(board->size())); };
    FrameClock::useVirtual(100); // the close and the next click come in one instant

    const std::vector<std::pair<std::string, std::function<void()>>> changes{
        {"the window moved", [&] { view.move(60, 50); }}, {"the grid narrowed", [&] { view.resize(560, 500); }}};
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        const QRectF before = onScreen();
        change();
        ASSERT_TRUE(spinUntil([&] { return onScreen() != before; })) << "the button moved on the screen";
        EXPECT_EQ(board->frame(), QRectF(QPointF(board->mapTo(board->window(), QPoint(0, 0))), QSizeF(board->size())));
        const QRectF now = onScreen();
        board->click();
        ASSERT_FALSE(menus.levels().empty());
        const QRectF card = menus.levels().front()->cardFrame;
        const QRectF room = MenuController::anchorFrame(view.window()).adjusted(12, 12, -12, -12);
        EXPECT_EQ(card.left(), std::min(std::max(now.left(), room.left()), room.right() - card.width()));
        EXPECT_NEAR(card.bottom(), now.top() - 6, 1) << "over the button where it stands now";
        // The press on the button closes the menu; its click then asks for the menu again.
        menus.dismiss(true, now.center());
        board->click();
        EXPECT_TRUE(menus.levels().empty()) << "the click that closed the menu does not open it again";
        menus.closeAll(false);
        FrameClock::advance(1);
    }
    FrameClock::useReal();
    model->setSelection({});
}
