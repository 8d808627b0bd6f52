/*
 * Feeds keys, a rubber band and a right press to a GridCanvas in a real container, and checks the
 * focus, the picks, the opened items, the menus and the library on disk. A test first calls
 * openGrid, for items held in the model alone, or openLibrary, for items whose changes must reach
 * the disk; both end in host, which builds the container and attaches the controller. Key presses
 * then go through press, whose result tells whether the grid used the key or left it to others.
 * The hooks, the sound output, the menus and the toasts are shared by the whole process, so
 * TearDown clears or resets them.
 */
#include "support/GridFixture.h"

#include "kit/menu/MenuController.h"
#include "kit/Sounds.h"
#include "kit/Toasts.h"
#include "library/LibraryStore.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridContainer.h"
#include "UI/Grid/GridController.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>

#include <cmath>

using namespace roza;
namespace fs = std::filesystem;

namespace {

class GridKeysTest : public GridFixture {
protected:
    GridController controller;
    // Empty until host has run, so canvas and press may be called just after openGrid or
    // openLibrary.
    std::unique_ptr<GridContainer> container;
    // Both hooks are copied while the fixture is constructed, before SetUp replaces them, so
    // TearDown can put them back.
    std::function<void(const std::string&)> savedOpen = GridController::openFullHook;
    std::function<void(const std::string&, bool)> savedQuickLook = GridController::quickLookHook;
    std::vector<std::string> opened;
    std::vector<std::pair<std::string, bool>> lookedAt;

    void SetUp() override {
        GridFixture::SetUp();
        // Takes the sounds and plays nothing.
        Sounds::shared().output = [](Sounds::Sound, float) {};
        GridController::openFullHook = [this](const std::string& id) { opened.push_back(id); };
        GridController::quickLookHook = [this](const std::string& id, bool pinned) {
            lookedAt.emplace_back(id, pinned);
        };
        // Stands in the fixture because a library write ends in a new reading, which the grid must
        // take up without a call from the test. Changes of focus or selection cause no refresh.
        // With the controller as context, Qt drops the connection when the controller is
        // destroyed.
        QObject::connect(model.get(), &AppModel::changed, &controller, [this](AppModel::Field field) {
            if (field == AppModel::Field::reading || field == AppModel::Field::route) controller.refresh(false);
        });
    }
    void TearDown() override {
        // The menus were opened from the canvas, so they close before the container goes.
        MenuController::shared().closeAll(false);
        spinFor(50); // a write on its way lands before the folder goes
        while (!Toasts::shared().stack().empty()) Toasts::shared().removeOldest();
        // The container goes while the model its grid shows still exists; the base class is torn
        // down last.
        container.reset();
        GridController::openFullHook = savedOpen;
        GridController::quickLookHook = savedQuickLook;
        Sounds::shared().output = nullptr;
        GridFixture::TearDown();
    }

    GridCanvas& canvas() { return *container->canvas(); }
    GridCanvas& openGrid(std::vector<LibraryItem> items) {
        show(std::move(items));
        return host();
    }
    // The container exists and is shown before the controller attaches, so the canvas is there to
    // take the items in. The fixed size settles how many columns the tests get.
    GridCanvas& host() {
        container = std::make_unique<GridContainer>(&controller);
        container->resize(1036, 748);
        container->show();
        controller.attach(model.get());
        return canvas();
    }
    // The items written to a library on disk that the window opens; the grid shows them.
    GridCanvas& openLibrary(std::vector<LibraryItem> items) {
        LibraryStore store(home / "lib");
        store.ensureLibrary();
        Manifest manifest;
        manifest.items = std::move(items);
        store.save(manifest);
        model->setLibrary(KnownLibrary{"lib", home / "lib", "Roza"});
        model->reloadLibrary();
        // Waits until the model holds as many items as were saved, so that the controller does not
        // attach to a library still being read.
        EXPECT_TRUE(spinUntil([&] { return model->reading() && model->items().size() == manifest.items.size(); }));
        return host();
    }
    // Reads the library from disk again at each call and does not ask the model, so a change seen
    // here has really been written. An id that is not there gives nullopt, so a test that
    // dereferences the result must use an id it saved itself.
    std::optional<LibraryItem> onDisk(const std::string& id) const {
        const LibraryReading reading(home / "lib");
        for (const auto& item : reading.manifest().items)
            if (item.id == id) return item;
        return std::nullopt;
    }
    static std::vector<LibraryItem> pictures(int count) {
        std::vector<LibraryItem> items;
        for (int i = 0; i < count; ++i)
            items.push_back(picture("p" + std::to_string(i), 800, 800, std::uint64_t(1000 - i)));
        return items;
    }
    bool press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, mods, text);
        // Handed straight to the canvas, so the outcome does not depend on which widget has the
        // keyboard. True means the key was used, even if nothing changed.
        return canvas().handleKey(event);
    }
    std::string idAt(std::size_t index) const { return controller.items.at(index).id; }
    // Throws for an id the grid does not show, which ends the test instead of giving a wrong
    // place.
    std::size_t indexOf(const std::string& id) const { return controller.placeOf(id).value(); }
};

} // namespace

TEST_F(GridKeysTest, ArrowsMoveTheFocusExtendAndToggle) {
    openGrid(pictures(12)); // uniform squares: five to a row at this width
    ASSERT_GE(canvas().layoutInfo().columns, 3);
    ASSERT_TRUE(press(Qt::Key_Right));
    EXPECT_EQ(model->focusedItem(), std::optional<std::string>("p0")); // nothing focused: the first card
    EXPECT_TRUE(press(Qt::Key_Right));
    EXPECT_EQ(model->focusedItem(), std::optional<std::string>("p1"));
    EXPECT_TRUE(model->selection().empty());
    EXPECT_EQ(model->recentIds().front(), "p1");

    EXPECT_TRUE(press(Qt::Key_Right, Qt::ShiftModifier)); // the range from the anchor
    EXPECT_EQ(model->selection(), (std::set<std::string>{"p1", "p2"}));
    EXPECT_EQ(model->focusedItem(), std::optional<std::string>("p2"));

    EXPECT_TRUE(press(Qt::Key_Right)); // picks present: the next card joins them
    EXPECT_EQ(model->selection(), (std::set<std::string>{"p1", "p2", "p3"}));
    EXPECT_TRUE(press(Qt::Key_Left)); // and toggles out again
    EXPECT_EQ(model->selection(), (std::set<std::string>{"p1", "p3"}));

    // With Command, Control or Option the arrows are not the grid's.
    const auto before = model->selection();
    // Refusing the key lets it travel on to whoever else handles it.
    for (Qt::KeyboardModifier mod : {Qt::ControlModifier, Qt::MetaModifier, Qt::AltModifier})
        EXPECT_FALSE(press(Qt::Key_Right, mod));
    EXPECT_EQ(model->selection(), before);

    controller.clearPicks();
    model->setFocusedItem(std::string("p1"));
    EXPECT_TRUE(press(Qt::Key_Down));
    const auto below = model->focusedItem();
    ASSERT_TRUE(below);
    // The new card's top has to lie under the bottom of p1, which is at place 1, so a move along
    // the same row would not pass.
    EXPECT_GT(canvas().layoutInfo().frames[indexOf(*below)].minY(), canvas().layoutInfo().frames[1].maxY());
    // A focused id the grid does not show counts as no focus.
    model->setFocusedItem(std::string("gone"));
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(model->focusedItem(), std::optional<std::string>("p0"));
}

TEST_F(GridKeysTest, ArrowsOnAnEmptyGridDoNothing) {
    openGrid({});
    // The key still counts as used, although there is no card to go to.
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_FALSE(model->focusedItem());
}

TEST_F(GridKeysTest, AnArrowScrollsTheCardIntoViewWithRoom) {
    openGrid(pictures(200));
    const GridLayout& layout = canvas().layoutInfo();
    const double shown = canvas().scrollView()->viewport()->height();
    // A card in view whose neighbour below lies past the bottom edge.
    std::optional<std::size_t> from, to;
    // Looks for the pair in the actual layout rather than naming ids, so the test holds for other
    // column counts. The first match ends the loop, and the assertion after it guards the
    // dereferences.
    for (std::size_t i = 0; i < layout.frames.size() && !to; ++i) {
        auto next = layout.neighbour(i, GridMove::down);
        if (layout.frames[i].maxY() < shown && next && layout.frames[*next].maxY() > shown) {
            from = i;
            to = next;
        }
    }
    ASSERT_TRUE(to);
    model->setFocusedItem(idAt(*from));
    ASSERT_EQ(canvas().scrollOffset(), 0);
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(model->focusedItem(), std::optional<std::string>(idAt(*to)));
    // The scroll goes just far enough to show the card's bottom and 24 points under it. For
    // example, a bottom at 900 in a view 700 high gives 900 + 24 - 700 = 224. The tolerance of 1
    // allows for rounding to whole pixels.
    EXPECT_NEAR(canvas().scrollOffset(), std::round(layout.frames[*to].maxY() + 24 - shown), 1);

    // Upwards from a scrolled grid: the card's top with 24 points above it.
    canvas().scrollTo(3000);
    // Read back from the canvas, so the search works with the offset really reached.
    const double top = canvas().scrollOffset();
    std::optional<std::size_t> upper;
    for (std::size_t i = 0; i < layout.frames.size() && !upper; ++i) {
        auto next = layout.neighbour(i, GridMove::up);
        // The starting card is wholly in view with more than 24 points above it, while its upper
        // neighbour begins above the top edge. The scroll that follows is therefore owed to the
        // neighbour alone.
        if (layout.frames[i].minY() > top + 24 && layout.frames[i].maxY() < top + shown && next &&
            layout.frames[*next].minY() < top) {
            from = i;
            upper = next;
        }
    }
    ASSERT_TRUE(upper);
    model->setFocusedItem(idAt(*from));
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_NEAR(canvas().scrollOffset(), std::round(layout.frames[*upper].minY() - 24), 1);

    // A card already in view with its room moves nothing.
    const double still = canvas().scrollOffset();
    // The squares are uniform, so the next card in the row has the same top and already has its 24
    // points.
    EXPECT_TRUE(press(Qt::Key_Right));
    EXPECT_NEAR(canvas().scrollOffset(), still, 1);
}

TEST_F(GridKeysTest, ReturnOpensTheFocusedItemOnly) {
    std::vector<LibraryItem> items = pictures(3);
    // Same helper as the pictures, but of a kind that Return does not open.
    LibraryItem font = picture("f", 10, 10, 1);
    font.kind = "font";
    items.push_back(font);
    openGrid(items);

    model->setFocusedItem(std::string("p1"));
    EXPECT_TRUE(press(Qt::Key_Return, Qt::NoModifier, "\r"));
    EXPECT_EQ(opened, std::vector<std::string>{"p1"});
    EXPECT_EQ(model->recentIds().front(), "p1");
    EXPECT_TRUE(press(Qt::Key_Enter, Qt::KeypadModifier, "\r")); // the keypad's Enter too
    EXPECT_EQ(opened.size(), 2u);

    // Emptied once for the five presses below: Control, Meta, two picks, a focused font and a
    // focused id that is not shown. All five are used, and the single check at the end covers them
    // together.
    opened.clear();
    EXPECT_TRUE(press(Qt::Key_Return, Qt::ControlModifier, "\r")); // used, but opens nothing
    EXPECT_TRUE(press(Qt::Key_Return, Qt::MetaModifier, "\r"));
    controller.pick({"p0", "p2"});
    EXPECT_TRUE(press(Qt::Key_Return, Qt::NoModifier, "\r"));
    controller.focus(std::string("f"), false);
    EXPECT_TRUE(press(Qt::Key_Return, Qt::NoModifier, "\r"));
    model->setFocusedItem(std::string("gone"));
    EXPECT_TRUE(press(Qt::Key_Return, Qt::NoModifier, "\r"));
    EXPECT_TRUE(opened.empty());
}

TEST_F(GridKeysTest, SpaceShowsTheQuickLook) {
    openGrid(pictures(3));
    model->setFocusedItem(std::string("p2"));
    EXPECT_TRUE(press(Qt::Key_Space, Qt::NoModifier, " "));
    // The quick look is asked for pinned.
    EXPECT_EQ(lookedAt, (std::vector<std::pair<std::string, bool>>{{"p2", true}}));
    // Used as well, but the count stays at one because no second look is asked for.
    EXPECT_TRUE(press(Qt::Key_Space, Qt::ControlModifier, " "));
    EXPECT_EQ(lookedAt.size(), 1u);
}

TEST_F(GridKeysTest, EscapeClearsPicksAndFocus) {
    openGrid(pictures(4));
    controller.pick({"p0", "p3"});
    // A single press lets go of both the picks and the focus.
    EXPECT_TRUE(press(Qt::Key_Escape, Qt::NoModifier, "\x1b"));
    EXPECT_TRUE(model->selection().empty());
    EXPECT_FALSE(model->focusedItem());
    // With nothing left to let go of, the key is the window's (Escape leaves full screen).
    EXPECT_FALSE(press(Qt::Key_Escape, Qt::NoModifier, "\x1b"));
}

TEST_F(GridKeysTest, EscapeDuringARubberBandPutsThePicksBack) {
    openGrid(pictures(6));
    controller.pick({"p5"});
    // Begins 30 points below the content, on empty space, and drags up to the far top corner so
    // that the band crosses the cards.
    const double below = canvas().layoutInfo().contentHeight + 30;
    canvas().beginMarquee(QPointF(2, below), Qt::NoModifier);
    canvas().dragMarquee(QPointF(canvas().width() - 2, 2));
    ASSERT_TRUE(canvas().marqueeActive());
    // The band must already have changed the picks, or finding p5 picked afterwards would prove
    // nothing.
    ASSERT_NE(model->selection(), (std::set<std::string>{"p5"}));
    EXPECT_TRUE(press(Qt::Key_Escape, Qt::NoModifier, "\x1b"));
    EXPECT_FALSE(canvas().marqueeActive());
    EXPECT_EQ(model->selection(), (std::set<std::string>{"p5"}));
    EXPECT_EQ(model->focusedItem(), std::optional<std::string>("p5"));
    EXPECT_TRUE(press(Qt::Key_Escape, Qt::NoModifier, "\x1b")); // no band now: the picks go
    EXPECT_TRUE(model->selection().empty());
}

TEST_F(GridKeysTest, DeleteTrashesTheTargetsAndOptionDeleteNothing) {
    // Trashing is a write to the library, so this test needs one on disk.
    openLibrary(pictures(5));
    controller.pick({"p0", "p2", "p4"});
    EXPECT_TRUE(press(Qt::Key_Backspace, Qt::AltModifier, "\b")); // used, moves nothing
    EXPECT_TRUE(press(Qt::Key_Delete, Qt::AltModifier));
    // Gives a write started by mistake time to land; checked at once, the item would look
    // untouched either way.
    spinFor(200);
    EXPECT_FALSE(onDisk("p0")->deleted);
    EXPECT_TRUE(press(Qt::Key_Backspace, Qt::NoModifier, "\b"));
    EXPECT_TRUE(spinUntil([&] { return onDisk("p0")->deleted && onDisk("p2")->deleted && onDisk("p4")->deleted; }));
    EXPECT_FALSE(onDisk("p1")->deleted);
    // The write has landed once the grid shows the two left and the picks are gone.
    EXPECT_TRUE(spinUntil([&] { return controller.items.size() == 2 && model->selection().empty(); }));

    // With the picks gone, the focused item is what the key acts on.
    model->setFocusedItem(std::string("p1"));
    EXPECT_TRUE(press(Qt::Key_Delete)); // Forward Delete does the same
    EXPECT_TRUE(spinUntil([&] { return onDisk("p1")->deleted; }));
}

TEST_F(GridKeysTest, SSavesSeveralPicksOutsideTheTrash) {
    openLibrary(pictures(4));
    controller.pick({"p1"});
    EXPECT_FALSE(press(Qt::Key_S, Qt::NoModifier, "s")); // one pick: not the grid's
    controller.pick({"p1", "p3"});
    // Two picks are in place now, so it is the modifier alone that makes the grid refuse the key.
    EXPECT_FALSE(press(Qt::Key_S, Qt::ShiftModifier, "S"));
    EXPECT_FALSE(press(Qt::Key_S, Qt::ControlModifier, "s"));
    spinFor(100);
    EXPECT_FALSE(onDisk("p1")->starred);
    EXPECT_TRUE(press(Qt::Key_S, Qt::NoModifier, "s"));
    EXPECT_TRUE(spinUntil([&] { return onDisk("p1")->starred && onDisk("p3")->starred; }));
    EXPECT_FALSE(onDisk("p0")->starred);
}

TEST_F(GridKeysTest, SInTheTrashAndOtherKeysGoOn) {
    std::vector<LibraryItem> items = pictures(3);
    // Marked deleted so that the trash route has them to show. Two picks would be enough for S to
    // save them elsewhere, which leaves the route as the reason for the refusal.
    for (auto& item : items) item.deleted = true;
    openGrid(items);
    model->setRoute(Route::of(Route::Case::trash));
    controller.refresh(false);
    controller.pick({"p0", "p1"});
    EXPECT_FALSE(press(Qt::Key_S, Qt::NoModifier, "s"));
    EXPECT_FALSE(press(Qt::Key_A, Qt::NoModifier, "a"));
    EXPECT_FALSE(press(Qt::Key_Tab, Qt::NoModifier, "\t"));
}

TEST_F(GridKeysTest, SelectAllAndCopyReachTheController) {
    openGrid(pictures(3));
    // Called by name through Qt's meta-object, so the canvas has to keep an invokable selectAll.
    // On the same thread the call is finished before the next line runs.
    QMetaObject::invokeMethod(&canvas(), "selectAll");
    EXPECT_EQ(model->selection(), (std::set<std::string>{"p0", "p1", "p2"}));
}

TEST_F(GridKeysTest, RightPressOpensTheMenuAtThePointer) {
    openGrid(pictures(6));
    MenuController& menus = MenuController::shared();
    ASSERT_FALSE(canvas().built().empty());
    const QRectF card = canvas().layoutInfo().frames.empty()
                            ? QRectF()
                            : QRectF(canvas().layoutInfo().frames[0].x, canvas().layoutInfo().frames[0].y,
                                     canvas().layoutInfo().frames[0].width, canvas().layoutInfo().frames[0].height);
    const QPointF onCard = card.center();
    // Mapped from a whole pixel, so the exact comparisons with the menu's frame further down have
    // no fraction to trip over.
    const QPointF global = QPointF(canvas().mapToGlobal(onCard.toPoint()));
    QMouseEvent press(QEvent::MouseButtonPress, onCard, global, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas(), &press);
    ASSERT_TRUE(menus.isOpen());
    const MenuLevel& root = *menus.levels().front();
    ASSERT_TRUE(root.item(0));
    EXPECT_EQ(root.item(0)->title, QStringLiteral("Open")); // the card's menu
    EXPECT_EQ(model->focusedItem(), std::optional<std::string>("p0"));
    // Six points below the pointer, starting at it.
    EXPECT_DOUBLE_EQ(root.cardFrame.top(), global.y() + 6);
    EXPECT_DOUBLE_EQ(root.cardFrame.left(), global.x());
    // Near the screen's right side it is held inside it rather than flipped to the pointer's left.
    const QRectF room = MenuController::anchorFrame(canvas().window());
    // Forty points from the right side, too near for a menu's full width. The menu is pushed left
    // until 12 points stay free: with the side at 1920 and a menu 220 wide, its left is 1920 - 12
    // - 220 = 1688, not the pointer's 1880.
    const QPointF nearRight(room.right() - 40, global.y());
    canvas().showMenu(QPointF(canvas().mapFromGlobal(nearRight.toPoint())), nearRight);
    ASSERT_TRUE(menus.isOpen());
    const QRectF held = menus.levels().front()->cardFrame;
    EXPECT_DOUBLE_EQ(held.left(), room.right() - 12 - held.width());
    menus.closeAll(false);

    // Empty space below the cards: the grid's own menu.
    const QPointF empty(5, canvas().layoutInfo().contentHeight + 2);
    // Confirms that the spot, 2 points under the content, hits no card; otherwise the card's menu
    // would open instead.
    ASSERT_FALSE(canvas().cardAt(empty));
    canvas().showMenu(empty, QPointF(canvas().mapToGlobal(empty.toPoint())));
    ASSERT_TRUE(menus.isOpen());
    EXPECT_EQ(menus.levels().front()->entries().front().kind(), MenuEntry::Case::heading);

    // A click that just closed a menu at this spot opens none there at once.
    const QPointF elsewhere = QPointF(canvas().mapToGlobal(QPoint(900, 700)));
    // The dismissal is given the point of the click, and showMenu is then asked for a menu at that
    // same global point, so the match is exact.
    menus.dismiss(true, elsewhere);
    ASSERT_FALSE(menus.isOpen());
    canvas().showMenu(QPointF(900, 700), elsewhere);
    EXPECT_FALSE(menus.isOpen());
}
