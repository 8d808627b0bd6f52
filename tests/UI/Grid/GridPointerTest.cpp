/*
 * Drives the grid canvas with presses, drags, releases and hovers and checks what reaches the
 * viewer, the drag out, the picks and the focus. Most tests call the canvas's handlers directly
 * with points worked out from the cards' own frames; others send real mouse events or go through
 * the accessibility interface. The hooks of the controller and the drag performer are replaced by
 * recorders, so an open or a drag ends up in a list. Timers run on a virtual clock that moves when
 * a test advances it, which makes the resting delays exact. Items must be shown before the
 * container is opened, because the points are read from cards already built.
 */
#include "support/GridFixture.h"

#include "kit/design/Spring.h"
#include "kit/KitTimers.h"
#include "UI/Drag/DragOut.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridContainer.h"
#include "UI/Grid/GridController.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QMouseEvent>

#include <algorithm>
#include <fstream>

using namespace roza;

namespace {

// The grid canvas in a shown container over a window model, its timers on the virtual clock, the
// viewer's hooks and the window system's drag written down.
class GridPointerTest : public GridFixture {
protected:
    // Declared before the container, which is given a pointer to it and is therefore destroyed
    // first.
    GridController controller;
    std::unique_ptr<GridContainer> container;
    std::vector<std::string> opened;
    // The id and whether the quick look was pinned: false after a rest of the pointer, true after
    // a click on the control.
    std::vector<std::pair<std::string, bool>> looks;
    int closes = 0;
    // Read by the hook at each call, so a test can flip it halfway through.
    bool viewerBusy = false;
    std::vector<std::vector<std::string>> dragged;

    // The hooks are static and outlive the test. What they held before is kept here and put back
    // in TearDown().
    decltype(GridController::openFullHook) oldOpen;
    decltype(GridController::quickLookHook) oldLook;
    decltype(GridController::viewerShowingHook) oldShowing;
    decltype(GridController::closeQuickLookHook) oldClose;
    std::function<void(const DragOut::Drag&)> oldPerformer;

    // The clock turns virtual before any canvas exists, so no timer of a test starts on real time.
    // Timers left from earlier are cleared for the same reason.
    void SetUp() override {
        GridFixture::SetUp();
        FrameClock::useVirtual(100);
        KitTimers::clear();
        oldOpen = GridController::openFullHook;
        oldLook = GridController::quickLookHook;
        oldShowing = GridController::viewerShowingHook;
        oldClose = GridController::closeQuickLookHook;
        GridController::openFullHook = [this](const std::string& id) { opened.push_back(id); };
        GridController::quickLookHook = [this](const std::string& id, bool pinned) { looks.emplace_back(id, pinned); };
        GridController::viewerShowingHook = [this] { return viewerBusy; };
        GridController::closeQuickLookHook = [this] { ++closes; };
        oldPerformer = DragOut::performer();
        // Writes the ids down and reports the drag as ended at once. The window system is not
        // involved, and the shared source is free for the next drag of the same test.
        DragOut::performer() = [this](const DragOut::Drag& drag) {
            dragged.push_back(drag.ids);
            DragOut::Source::shared().ended();
        };
    }
    // The container goes first, while the recorders it may still call are in place. The recorders
    // capture this object, so they have to be gone from the static hooks before it is destroyed.
    void TearDown() override {
        container.reset();
        GridController::openFullHook = oldOpen;
        GridController::quickLookHook = oldLook;
        GridController::viewerShowingHook = oldShowing;
        GridController::closeQuickLookHook = oldClose;
        DragOut::performer() = oldPerformer;
        KitTimers::clear();
        FrameClock::useReal();
        GridFixture::TearDown();
    }

    // Expects the items and the route to be set already. The container gets its size and is shown
    // before the model is attached, so the layout has a real width to work with.
    GridCanvas& open() {
        container = std::make_unique<GridContainer>(&controller);
        container->resize(1036, 748);
        container->show();
        controller.attach(model.get());
        return *container->canvas();
    }
    // Also puts a small file on disk for each picture. Its content is a word of text, not an image
    // that could be decoded.
    GridCanvas& openPictures(int count) {
        showPictures(count);
        for (int i = 0; i < count; ++i) {
            std::filesystem::create_directories(home / "lib" / "files");
            std::ofstream(home / "lib" / "files" / ("p" + std::to_string(i) + ".jpg")) << "jpeg";
        }
        return open();
    }
    // Works for cards the canvas has built; `at` does not make a missing one.
    CardView& card(const std::string& id) { return *container->canvas()->built().at(id); }
    QRectF frame(const std::string& id) { return card(id).frame(); }
    QPointF body(const std::string& id) { return frame(id).center(); }
    // The centre of the pick circle and of the expand control.
    QPointF pickAt(const std::string& id) {
        // The inset is read from the canvas, so the point follows the look in use. With an inset
        // of 10 it lies 18 to the left of and 18 below the card's top right corner.
        const double c = container->canvas()->look().chipInset;
        return frame(id).topRight() + QPointF(-c - 8, c + 8);
    }
    QPointF expandAt(const std::string& id) {
        // Measured from the bottom right corner instead, and 10 past the inset: with an inset of
        // 10, that is 20 inward on both axes.
        const double c = container->canvas()->look().chipInset;
        return frame(id).bottomRight() + QPointF(-c - 10, -c - 10);
    }
    // A point below every card.
    QPointF empty() {
        GridCanvas& canvas = *container->canvas();
        return QPointF(10, canvas.layoutInfo().contentHeight + 20);
    }
    // A whole single click without movement. The modifiers go in with the press; the release
    // carries none.
    void click(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        GridCanvas& canvas = *container->canvas();
        canvas.press(at, modifiers, 1);
        canvas.release(at);
    }
    std::set<std::string> picks() const { return model->selection(); }
};

// Makes an item with the fields its kind needs, such as the address of a link or the inline
// drawing of an icon. Kinds not named below get just the common fields and no file. `addedAt` lets
// a test place the items in time.
LibraryItem kindOf(const std::string& id, const std::string& kind, std::uint64_t addedAt) {
    LibraryItem item;
    item.id = id;
    item.kind = kind;
    item.title = id;
    item.addedAt = addedAt;
    item.width = 400;
    item.height = 400;
    if (kind == "link") item.url = "https://example.org/" + id;
    if (kind == "font") {
        item.file = id + ".otf";
        item.makeRare().family = "Family";
    }
    if (kind == "icon") {
        item.file = id + ".svg";
        item.makeRare().path =
            "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path d='M2 2h20v20H2z'/></svg>";
        item.makeRare().viewBox = "0 0 24 24";
    }
    if (kind == "image") {
        item.file = id + ".jpg";
        item.format = "JPG";
    }
    return item;
}

} // namespace

TEST_F(GridPointerTest, TheCardsPartsUnderThePoint) {
    show({kindOf("pic", "image", 50), kindOf("link", "link", 30)});
    GridCanvas& canvas = open();
    // Font and icon cards, standing where the picture's card stands.
    CardView font(&canvas);
    font.item = kindOf("font", "font", 40);
    // These two cards belong to the test and not to the canvas's own set. They are moved down by
    // 400 and 800 so that they do not share the picture's place.
    font.setFrame(frame("pic").translated(0, 400));
    CardView icon(&canvas);
    icon.item = kindOf("icon", "icon", 20);
    icon.setFrame(frame("pic").translated(0, 800));
    // Returns a reference in all three cases, since partAt() must be given the card itself with
    // its item and frame.
    const auto cardOf = [&](const std::string& id) -> const CardView& {
        if (id == "font") return font;
        if (id == "icon") return icon;
        return card(id);
    };
    const double c = canvas.look().chipInset;
    using Part = CardState::Part;
    struct Case {
        std::string id;
        QPointF offset; // from the card's top-left
        bool fromRight;
        bool fromBottom;
        Part expected;
    };
    // Offsets from the right or bottom edge are given as distances inward.
    const std::vector<Case> cases = {
        {"pic", {c + 8, c + 8}, true, false, Part::pick},              // the pick circle's centre
        {"pic", {c + 22 - 0.5, c - 6 + 0.5}, true, false, Part::pick}, // inside the 28-point square's corner
        {"pic", {c + 22 + 0.5, c + 8}, true, false, Part::none},       // just left of it
        {"pic", {c + 8, c + 22 + 0.5}, true, false, Part::none},       // just below it
        {"pic", {c + 10, c + 10}, true, true, Part::expand},
        {"pic", {c + 20 - 0.5, c + 0.5}, true, true, Part::expand},
        {"pic", {c + 20 + 0.5, c + 10}, true, true, Part::none},
        {"pic", {40, 40}, false, false, Part::none},
        {"font", {c + 8, c + 8}, true, false, Part::pick},
        {"font", {c + 10, c + 10}, true, true, Part::none}, // fonts and links have no expand control
        {"link", {c + 10, c + 10}, true, true, Part::none},
        {"link", {c + 8, c + 8}, true, false, Part::pick},
        {"icon", {c + 10, c + 10}, true, true, Part::expand},
        {"icon", {c + 8, c + 8}, true, false, Part::none}, // an icon's pick is its tile's check box
    };
    // Turns each inward distance into a canvas point. For the first case x is the right edge minus
    // (c + 8) and y the top plus (c + 8). The pick square is 28 wide around that centre, so it
    // reaches from c - 6 to c + 22; the expand square is 20 wide and reaches from c to c + 20. The
    // cases step half a point to either side of these edges.
    for (const auto& k : cases) {
        const CardView& one = cardOf(k.id);
        const QRectF f = one.frame();
        const QPointF at(k.fromRight ? f.right() - k.offset.x() : f.left() + k.offset.x(),
                         k.fromBottom ? f.bottom() - k.offset.y() : f.top() + k.offset.y());
        EXPECT_EQ(canvas.partAt(one, at), k.expected) << k.id << " " << k.offset.x() << "," << k.offset.y();
    }
    // The grid's own cards are found under the point.
    for (const std::string id : {"pic", "link"}) {
        // The hit holds the id and the card, and the card must be the very object the canvas
        // built.
        auto hit = canvas.cardAt(body(id));
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->first, id);
        EXPECT_EQ(hit->second, &card(id));
    }
    // The icon's check box: 12 points at (3, 3) of the 56-point tile in the middle, grown by 4.
    const QRectF f = icon.frame();
    // The tile is centred in the card, so half of the space left over lies on each side.
    const QPointF tile = f.topLeft() + QPointF((f.width() - 56) / 2, (f.height() - 56) / 2);
    // The box covers 3 to 15 on both axes. Grown by 4 it covers -1 to 19, so 9 is its centre, -0.5
    // and 18.5 are inside, and 19.5 and -1.5 are outside. The hit area thus sticks out of the tile
    // by one point.
    EXPECT_EQ(canvas.partAt(icon, tile + QPointF(9, 9)), Part::pick);
    EXPECT_EQ(canvas.partAt(icon, tile + QPointF(-0.5, -0.5)), Part::pick);
    EXPECT_EQ(canvas.partAt(icon, tile + QPointF(18.5, 9)), Part::pick);
    EXPECT_EQ(canvas.partAt(icon, tile + QPointF(19.5, 9)), Part::none);
    EXPECT_EQ(canvas.partAt(icon, tile + QPointF(9, -1.5)), Part::none);
    CardView bare(&canvas); // a card without an item has no parts
    // Given the icon's frame and asked at the point that hits the icon's box, so that the missing
    // item is what makes the difference.
    bare.setFrame(f);
    EXPECT_EQ(canvas.partAt(bare, tile + QPointF(9, 9)), Part::none);
    EXPECT_FALSE(canvas.cardAt(empty()));
}

// The same point that picks a card elsewhere counts as the card's body here, while the expand
// control keeps working. The route is set before open() so that the look is already the trash one.
TEST_F(GridPointerTest, InTheTrashThePickAreaIsBody) {
    std::vector<LibraryItem> gone = {kindOf("a", "image", 20), kindOf("b", "image", 10)};
    for (auto& item : gone) item.deleted = true;
    show(gone);
    model->setRoute(Route::of(Route::Case::trash));
    GridCanvas& canvas = open();
    ASSERT_TRUE(canvas.look().trash);
    EXPECT_EQ(canvas.partAt(card("a"), pickAt("a")), CardState::Part::none);
    EXPECT_EQ(canvas.partAt(card("a"), expandAt("a")), CardState::Part::expand);
}

// Compares each card's count of restyles before and after a move. The counts are taken as a
// baseline because building the cards may already have restyled them.
TEST_F(GridPointerTest, AHoverRestatesOnlyTheCardsThatChanged) {
    GridCanvas& canvas = openPictures(6);
    const auto restyles = [&](const std::string& id) { return card(id).counts.restyles; };
    const int a0 = restyles("p0");
    const int b0 = restyles("p1");
    canvas.updateHover(body("p0"), false);
    EXPECT_EQ(canvas.hovered(), std::optional<std::string>("p0"));
    EXPECT_TRUE(card("p0").state.hovered);
    EXPECT_EQ(canvas.cursor().shape(), Qt::PointingHandCursor);
    const int a1 = restyles("p0");
    EXPECT_GT(a1, a0);
    // The card and the part under the pointer are both unchanged, so the count must stay exactly
    // the same.
    canvas.updateHover(body("p0") + QPointF(3, 5), false); // within the body: nothing
    EXPECT_EQ(restyles("p0"), a1);
    canvas.updateHover(pickAt("p0"), false); // onto the pick control: only that card
    EXPECT_EQ(canvas.hoverPart(), CardState::Part::pick);
    EXPECT_EQ(card("p0").state.hoverPart, CardState::Part::pick);
    const int a2 = restyles("p0");
    EXPECT_GT(a2, a1);
    // The move within "p0" must not touch its neighbour, whose count is still the one from the
    // start.
    EXPECT_EQ(restyles("p1"), b0);
    canvas.updateHover(body("p1"), false); // to another card: both
    // "p0" loses the hover and "p1" gains it, so both have to be drawn anew.
    EXPECT_GT(restyles("p0"), a2);
    EXPECT_GT(restyles("p1"), b0);
    EXPECT_FALSE(card("p0").state.hovered);
    EXPECT_TRUE(card("p1").state.hovered);
    canvas.updateHover(empty(), false);
    EXPECT_FALSE(canvas.hovered());
    EXPECT_EQ(canvas.cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(card("p1").state.hovered);
}

// Follows the delay before a quick look opens, on the virtual clock. The steps narrow it down:
// nothing after 0.59 s, open after 0.61 s.
TEST_F(GridPointerTest, RestingOnTheExpandControlOpensTheQuickLook) {
    GridCanvas& canvas = openPictures(6);
    canvas.updateHover(expandAt("p0"), false);
    EXPECT_TRUE(canvas.previewPending());
    KitTimers::advance(0.4);
    // A small move on the same control must not start the wait again. If it did, the look would be
    // due 0.6 s from here and the check after a further 0.21 s would fail.
    canvas.updateHover(expandAt("p0") + QPointF(2, 2), false); // still on the control: the timer runs on
    KitTimers::advance(0.19);
    EXPECT_TRUE(looks.empty());
    KitTimers::advance(0.02);
    EXPECT_EQ(looks, (std::vector<std::pair<std::string, bool>>{{"p0", false}}));
    EXPECT_EQ(closes, 0);
    canvas.updateHover(body("p0"), false); // leaving it closes an unpinned quick look
    EXPECT_EQ(closes, 1);

    // Leaving early opens nothing.
    looks.clear();
    canvas.updateHover(expandAt("p1"), false);
    KitTimers::advance(0.3);
    // No point at all stands for a pointer that has left the canvas.
    canvas.updateHover(std::nullopt, true);
    EXPECT_FALSE(canvas.previewPending());
    // Leaving the control calls the close hook even though no look had opened yet, so the count
    // goes from 1 to 2.
    EXPECT_EQ(closes, 2);
    KitTimers::advance(1);
    EXPECT_TRUE(looks.empty());

    // A newer hover of another expand control takes the timer over.
    canvas.updateHover(expandAt("p1"), false);
    KitTimers::advance(0.3);
    // The wait starts afresh for "p2". 0.5 s later "p1" would have been hovered for 0.8 s, yet
    // nothing has opened; the look comes for "p2" when its own 0.6 s are full.
    canvas.updateHover(expandAt("p2"), false);
    KitTimers::advance(0.5);
    EXPECT_TRUE(looks.empty());
    KitTimers::advance(0.1);
    EXPECT_EQ(looks, (std::vector<std::pair<std::string, bool>>{{"p2", false}}));
}

TEST_F(GridPointerTest, WhileTheViewerShowsThereIsNoHoverAndNoCursor) {
    GridCanvas& canvas = openPictures(6);
    // A shape the canvas does not set in these tests, so that any touch of the cursor would show.
    canvas.setCursor(Qt::IBeamCursor);
    viewerBusy = true;
    canvas.updateHover(body("p0"), false);
    EXPECT_FALSE(canvas.hovered());
    EXPECT_EQ(canvas.cursor().shape(), Qt::IBeamCursor);
    // Nor does the expand control start its wait, so no quick look can open later over the viewer.
    canvas.updateHover(expandAt("p0"), false);
    EXPECT_FALSE(canvas.previewPending());
    viewerBusy = false;
    canvas.updateHover(body("p0"), false);
    EXPECT_EQ(canvas.hovered(), std::optional<std::string>("p0"));
}

// A scroll takes the hover away at once and tests the pointer's place again about 0.2 s later. The
// place is read when the test runs, through a lambda that holds `pointer` by reference.
TEST_F(GridPointerTest, AfterScrollingTheHoverComesBackOnTheCardUnderThePointer) {
    GridCanvas& canvas = openPictures(6);
    QPointF pointer = body("p0");
    canvas.pointerLocation = [&] { return pointer; };
    canvas.updateHover(pointer, false);
    canvas.hoverAfterScroll();
    EXPECT_FALSE(canvas.hovered());
    pointer = body("p2"); // the content moved under the pointer
    canvas.hoverAfterScroll();
    // Just short of the delay, nothing is hovered yet; 0.02 s more and the card now under the
    // pointer lights.
    KitTimers::advance(0.19);
    EXPECT_FALSE(canvas.hovered());
    KitTimers::advance(0.02);
    EXPECT_EQ(canvas.hovered(), std::optional<std::string>("p2"));

    // A pointer outside the visible part leaves no hover.
    pointer = QPointF(-50, -50);
    canvas.hoverAfterScroll();
    KitTimers::advance(0.3);
    EXPECT_FALSE(canvas.hovered());

    // A hover set from outside (the snapshot switches) is not taken away by a pending test.
    canvas.hoverAfterScroll();
    // The pointer is still at (-50, -50), so the pending test would clear the hover if it were
    // allowed to run its course.
    canvas.setHover("p1", CardState::Part::pick);
    KitTimers::advance(0.3);
    EXPECT_EQ(canvas.hovered(), std::optional<std::string>("p1"));
    EXPECT_EQ(card("p1").state.hoverPart, CardState::Part::pick);
}

// One click has several effects: the viewer opens, the card takes the focus and the anchor, other
// picks are dropped and the item leads the recent ones.
TEST_F(GridPointerTest, APlainClickOpensTheCardAndMakesItTheFocus) {
    GridCanvas& canvas = openPictures(8);
    controller.pick({"p3", "p4"});
    click(body("p2"));
    EXPECT_EQ(opened, std::vector<std::string>{"p2"});
    EXPECT_EQ(model->focusedItem(), std::optional<std::string>("p2"));
    EXPECT_TRUE(picks().empty());
    EXPECT_EQ(controller.anchor, std::optional<std::string>("p2"));
    ASSERT_FALSE(model->recentIds().empty());
    EXPECT_EQ(model->recentIds().front(), "p2");
    EXPECT_FALSE(canvas.pendingPress());

    // A double click opens once: its second press sets nothing.
    opened.clear();
    canvas.press(body("p5"), Qt::NoModifier, 1);
    canvas.release(body("p5"));
    // The click count of 2 marks the second half of a double click. No press is held for it, so
    // its release has nothing to open.
    canvas.press(body("p5"), Qt::NoModifier, 2);
    EXPECT_FALSE(canvas.pendingPress());
    canvas.release(body("p5"));
    EXPECT_EQ(opened, std::vector<std::string>{"p5"});
}

// The anchor is the card picked or let go last, and the ranges below depend on it.
TEST_F(GridPointerTest, ModifiersAndControlsPickWithoutOpening) {
    GridCanvas& canvas = openPictures(8);
    click(body("p1"), Qt::ControlModifier);
    click(body("p4"), Qt::MetaModifier);
    EXPECT_EQ(picks(), (std::set<std::string>{"p1", "p4"}));
    // Lets "p1" go again but still leaves the anchor there. That is why the Shift click on "p6"
    // takes in "p1" to "p6" and does not begin at "p4".
    click(body("p1"), Qt::ControlModifier | Qt::AltModifier); // Option plays no part
    EXPECT_EQ(picks(), (std::set<std::string>{"p4"}));
    click(body("p6"), Qt::ShiftModifier); // a range from the anchor
    EXPECT_EQ(picks(), (std::set<std::string>{"p1", "p2", "p3", "p4", "p5", "p6"}));

    controller.clearPicks();
    click(pickAt("p2")); // the pick control picks the card alone, keeping others
    click(pickAt("p0"));
    EXPECT_EQ(picks(), (std::set<std::string>{"p0", "p2"}));
    // The second click on the control undoes the first, and the anchor stays at "p0". The Shift
    // click on "p5" then covers "p0" to "p5".
    click(pickAt("p0"));
    EXPECT_EQ(picks(), (std::set<std::string>{"p2"}));
    click(pickAt("p5"), Qt::ShiftModifier); // with Shift: the range from the anchor
    EXPECT_EQ(picks(), (std::set<std::string>{"p0", "p1", "p2", "p3", "p4", "p5"}));
    click(pickAt("p7"), Qt::ControlModifier); // Command makes no difference on the control
    EXPECT_TRUE(picks().count("p7"));
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(canvas.pendingPress());

    // The expand control pins the quick look and cancels the resting one.
    canvas.updateHover(expandAt("p3"), false);
    ASSERT_TRUE(canvas.previewPending());
    // The click comes while the resting wait is still running. Without the cancel, the second that
    // passes below would add an unpinned look after the pinned one.
    click(expandAt("p3"));
    EXPECT_FALSE(canvas.previewPending());
    KitTimers::advance(1);
    EXPECT_EQ(looks, (std::vector<std::pair<std::string, bool>>{{"p3", true}}));
    EXPECT_TRUE(opened.empty());
}

// The card is built as an image and its item is turned into a font afterwards, in the controller's
// list alone.
TEST_F(GridPointerTest, AFontCardDoesNotOpen) {
    show({kindOf("font", "image", 30), kindOf("pic", "image", 20)});
    open();
    // The item the click looks up is a font.
    ItemList shown = controller.items.toList();
    // The list is a copy, so the change takes effect when it is put back on the next line.
    shown.changing(controller.placeOf("font").value()).kind = "font";
    controller.items = ShownItems::all(std::move(shown));
    click(body("font"));
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(model->focusedItem());
    // Picking is still possible; it is just the opening that a font lacks.
    click(body("font"), Qt::ControlModifier);
    EXPECT_EQ(picks(), std::set<std::string>{"font"});
}

// The distance counts from the press and not along the path. The two moves below add up to about
// 3.6 points of travel, but neither ends 3 points away, so the press remains a click.
TEST_F(GridPointerTest, ThreePointsTurnAPressIntoADragOut) {
    GridCanvas& canvas = openPictures(8);
    const QPointF at = body("p2");
    canvas.press(at, Qt::NoModifier, 1);
    canvas.drag(at + QPointF(2, 0));
    canvas.drag(at + QPointF(1.5, 1.5)); // 2.12 points away
    EXPECT_TRUE(dragged.empty());
    // The release lies 2 points off the press and still opens the pressed card.
    canvas.release(at + QPointF(2, 0));
    EXPECT_EQ(opened, std::vector<std::string>{"p2"});

    opened.clear();
    canvas.updateHover(at, false);
    canvas.press(at, Qt::NoModifier, 1);
    // The limit itself already counts as a drag.
    canvas.drag(at + QPointF(0, 3)); // exactly 3 points
    EXPECT_EQ(dragged, (std::vector<std::vector<std::string>>{{"p2"}}));
    EXPECT_FALSE(canvas.hovered()); // the hover goes when the drag starts
    EXPECT_FALSE(canvas.pendingPress());
    // Once the drag has gone out the press is spent: further moves start no second drag and the
    // release opens nothing.
    canvas.drag(at + QPointF(30, 30));
    canvas.release(at + QPointF(30, 30));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(dragged.size(), 1u);
}

// "p3" is not picked, so it travels alone and the pick is left as it was. "p5" is picked and takes
// "p1" along.
TEST_F(GridPointerTest, DraggingCarriesThePickOnlyFromAPickedCard) {
    GridCanvas& canvas = openPictures(8);
    controller.pick({"p5", "p1"});
    const auto dragFrom = [&](const std::string& id) {
        canvas.press(body(id), Qt::NoModifier, 1);
        canvas.drag(body(id) + QPointF(10, 0));
        canvas.release(body(id) + QPointF(10, 0));
    };
    dragFrom("p3");
    dragFrom("p5");
    EXPECT_EQ(dragged, (std::vector<std::vector<std::string>>{{"p3"}, {"p1", "p5"}})); // in grid order
    EXPECT_TRUE(opened.empty());
}

// The pointer goes about 14 points, well past the limit of 3. No drag starts, and the release does
// not count as a click either.
TEST_F(GridPointerTest, NothingIsDraggedOutOfTheTrash) {
    std::vector<LibraryItem> gone = {kindOf("a", "image", 20), kindOf("b", "image", 10)};
    for (auto& item : gone) item.deleted = true;
    show(gone);
    model->setRoute(Route::of(Route::Case::trash));
    GridCanvas& canvas = open();
    canvas.press(body("a"), Qt::NoModifier, 1);
    canvas.drag(body("a") + QPointF(10, 10));
    canvas.release(body("a") + QPointF(10, 10));
    EXPECT_TRUE(dragged.empty());
    EXPECT_TRUE(opened.empty());
}

// The press is held while the library changes under it. The release has to look the item up again,
// finds none and leaves the focus alone.
TEST_F(GridPointerTest, AnItemGoneBeforeTheReleaseIsNotOpened) {
    GridCanvas& canvas = openPictures(4);
    canvas.press(body("p1"), Qt::NoModifier, 1);
    std::vector<LibraryItem> rest = {picture("p0", 400, 800, 100000)};
    show(rest);
    controller.refresh(false);
    // The place of the release plays no part here, so an empty point will do.
    canvas.release(QPointF());
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(model->focusedItem());
}

// A press away from the cards starts a band instead of holding a card. As the band stays too short
// to be drawn, the release counts as a click on nothing and clears picks and focus.
TEST_F(GridPointerTest, APressOnEmptySpaceHoldsTheBandAndAClickThereClearsThePicks) {
    GridCanvas& canvas = openPictures(6);
    controller.pick({"p1", "p2"});
    canvas.press(empty(), Qt::NoModifier, 1);
    EXPECT_TRUE(canvas.hasMarquee());
    EXPECT_FALSE(canvas.pendingPress());
    canvas.drag(empty() + QPointF(1, 1)); // within 4 points: never drawn
    canvas.release(empty() + QPointF(1, 1));
    EXPECT_FALSE(canvas.hasMarquee());
    EXPECT_TRUE(picks().empty());
    EXPECT_FALSE(model->focusedItem());
    EXPECT_TRUE(opened.empty());
}

// Sends the events as Qt would deliver them and expects the results of the direct calls.
// sendEvent() handles each event before it returns, so no event loop has to run in between.
TEST_F(GridPointerTest, MouseEventsReachTheSameHandlers) {
    GridCanvas& canvas = openPictures(6);
    const QPointF at = body("p1");
    // A move with no button down is a hover, not a drag.
    QMouseEvent move(QEvent::MouseMove, at, canvas.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &move);
    EXPECT_EQ(canvas.hovered(), std::optional<std::string>("p1"));
    QMouseEvent down(QEvent::MouseButtonPress, at, canvas.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&canvas, &down);
    // The released button is named as the cause but is no longer among the buttons held.
    QMouseEvent up(QEvent::MouseButtonRelease, at, canvas.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(&canvas, &up);
    EXPECT_EQ(opened, std::vector<std::string>{"p1"});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&canvas, &leave);
    EXPECT_FALSE(canvas.hovered());
}

// A screen reader finds the cards in view as the rows of a list named by the place shown, in the
// grid's order, each where its card is drawn and named by its item's title: pressed, a row opens its
// item as a click does; toggled, it is picked or let go as its pick control does.
TEST_F(GridPointerTest, AScreenReaderReadsTheCardsInViewAndOpensOrPicksThem) {
    // 300 pictures are far more than fit in the view, so a list of all items and a list of those
    // in view can be told apart.
    GridCanvas& canvas = openPictures(300);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&canvas);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QString::fromStdString(model->route().title()));
    // Works out the expected rows from the layout alone, without asking the accessibility side. A
    // frame that merely touches the edge of the visible area does not intersect it and is left
    // out.
    const auto inView = [&] {
        std::vector<std::string> ids;
        const QRectF seen = canvas.visibleRect();
        for (std::size_t i = 0; i < canvas.layoutInfo().frames.size(); ++i) {
            const GridRect& f = canvas.layoutInfo().frames[i];
            if (QRectF(f.x, f.y, f.width, f.height).intersects(seen)) ids.push_back(controller.items[i].id);
        }
        return ids;
    };
    // Asks for the children afresh at each call, so it can be used again after a scroll. The names
    // can be compared with ids because the pictures are titled by their ids.
    const auto read = [&] {
        std::vector<std::string> names;
        for (int i = 0; i < list->childCount(); ++i)
            names.push_back(list->child(i)->text(QAccessible::Name).toStdString());
        return names;
    };
    ASSERT_FALSE(inView().empty());
    EXPECT_LT(inView().size(), 300u) << "only the cards in view";
    EXPECT_EQ(read(), inView());
    QAccessibleInterface* first = list->child(0);
    EXPECT_EQ(first->role(), QAccessible::ListItem);
    // Accessibility rectangles are in screen coordinates, hence the mapping from the canvas.
    EXPECT_EQ(first->rect(), QRect(canvas.mapToGlobal(frame("p0").topLeft().toPoint()), frame("p0").size().toSize()));

    QAccessibleInterface* second = list->child(1);
    EXPECT_FALSE(second->state().selected);
    // Toggling goes the way of the pick control: the first one picks the card, the second lets it
    // go, and nothing opens.
    second->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(picks(), std::set<std::string>{"p1"});
    EXPECT_TRUE(second->state().selected);
    second->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(picks().empty());
    first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(opened, std::vector<std::string>{"p0"});

    // Scrolled on, the list holds the cards now in view.
    canvas.scrollTo(4000);
    // The rows are read again through `list`; the children fetched before the scroll are not used
    // any more.
    const std::vector<std::string> later = read();
    EXPECT_EQ(later, inView());
    EXPECT_EQ(std::count(later.begin(), later.end(), "p0"), 0);
}
