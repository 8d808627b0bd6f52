/*
 * Checks the inspector panel by driving a real shell window in process, along with some of its
 * parts on their own. In the fixture's tests a change goes into the model, the shell and panel
 * react to it, and the test reads the result back from the view, the accessibility tree, the
 * clipboard or painted pixels. Time runs on separate clocks: the frame clock moves animations, the
 * fixture's clock moves the wait after closing, and a short real event loop delivers queued Qt
 * work. Several hooks and clocks are shared by the whole process, so they must be restored when a
 * test ends.
 */
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/MainActor.h"
#include "kit/design/Appearance.h"
#include "kit/design/Illustration.h"
#include "kit/design/Spring.h"
#include "kit/KeyFocus.h"
#include "kit/KitTimers.h"
#include "kit/Sounds.h"
#include "kit/Toasts.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "shell/InspectorSlot.h"
#include "shell/LibraryShell.h"
#include "shell/ResizeHandle.h"
#include "UI/Empty/EmptyStateView.h"
#include "UI/FullView/Viewer.h"
#include "UI/Grid/GridController.h"
#include "UI/Inspector/InspectorFooter.h"
#include "UI/Inspector/InspectorView.h"
#include "UI/Inspector/PanelBlocks.h"
#include "UI/Inspector/PanelScroll.h"
#include "UI/Inspector/PictureWell.h"
#include "UI/Inspector/StackWell.h"
#include "UI/Screens/Screens.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include "support/QtApp.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace roza {
namespace {

namespace fs = std::filesystem;

// Runs a nested event loop for at least this many real milliseconds, so that posted events,
// layouts and repaints are delivered before the caller goes on. It moves neither of the virtual
// clocks.
void settle(int milliseconds = 60) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// An empty file name becomes the id plus ".png", whatever the kind, so made("l", "link") has the
// file "l.png". A test that needs an item with no file must clear the field afterwards. The id is
// copied into the item rather than moved because the default name still reads it.
LibraryItem made(std::string id, std::string kind, std::string file = "") {
    LibraryItem item;
    item.id = id;
    item.kind = std::move(kind);
    item.file = file.empty() ? id + ".png" : std::move(file);
    item.format = "PNG";
    return item;
}

// The window's shell over a library of its own, with the shared viewer attached to its model and the
// settling on a virtual clock.
class InspectorTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so home must stay above data, whose value
    // is derived from it. The fresh id keeps tests from sharing a folder.
    fs::path home = fs::temp_directory_path() / ("roza-inspector-" + uuidString());
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::Override inspector{"ROZA_INSPECTOR", std::nullopt};
    MainLoop loop;
    VirtualClock clock;
    // Holds the slot's own delay function while the virtual clock stands in for it.
    PanelAfter realAfter;
    std::shared_ptr<Prefs> prefs;
    std::unique_ptr<AppModel> model;
    Toasts toasts;
    std::unique_ptr<LibraryShell> shell;
    // The four static hooks of GridController as they were before the test. The order here must
    // match both the list in SetUp and the std::tie in TearDown, or a hook is put back in
    // another's place.
    std::tuple<decltype(GridController::openFullHook), decltype(GridController::quickLookHook),
               decltype(GridController::viewerShowingHook), decltype(GridController::closeQuickLookHook)>
        hooks;

    // The order matters: the clocks are replaced and the hooks saved before the shell exists, the
    // preferences are on disk before they are opened, and the library is read last, once there is
    // a window and a viewer to react to it.
    void SetUp() override {
        qtApp();
        FrameClock::useVirtual(100);
        KitTimers::clear();
        // Being static, this is built once, by the first test of the fixture to run, and then
        // stays for the rest of the process, unlike the overrides held as members.
        static Environment::Override quietRun("ROZA_SELFTEST", "inspector");
        hooks = {GridController::openFullHook, GridController::quickLookHook, GridController::viewerShowingHook,
                 GridController::closeQuickLookHook};
        realAfter = InspectorSlot::after();
        // From here on the wait that follows closing the panel passes only when a test calls
        // clock.runUntil.
        InspectorSlot::after() = clock.afterFunction();
        fs::create_directories(home / "lib" / "files");
        // Past the first start, whose welcome would cover the window.
        writeReplacing(home / "prefs.json", R"({"welcomeCompleted": true})");
        prefs = Prefs::open(home / "prefs.json");
        model = std::make_unique<AppModel>(prefs);
        // Set before the shell is built, so each test starts with the panel open and has to close
        // it itself.
        model->setInspectorOpen(true);
        shell = std::make_unique<LibraryShell>(*model, toasts);
        shell->resize(1280, 800);
        shell->show();
        Viewer::shared().attach(model.get());
        // Two pictures, a font and a link. They exist only in the model: no files are written for
        // them, so a test that needs one on disk must create it.
        read({made("a", "image"), made("b", "image"), made("f", "font"), made("l", "link")});
    }
    void TearDown() override {
        // The shell goes first because it was built on a reference to the model.
        shell.reset();
        model.reset();
        // The slot's function is shared by the process while the clock belongs to this fixture, so
        // the real one has to be back before the fixture is destroyed.
        InspectorSlot::after() = realAfter;
        std::tie(GridController::openFullHook, GridController::quickLookHook, GridController::viewerShowingHook,
                 GridController::closeQuickLookHook) = hooks;
        KitTimers::clear();
        FrameClock::useReal();
        // Passing an error code makes a failed removal return quietly instead of throwing out of
        // the teardown.
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
    // Replaces the whole library in the model with these items, built in memory. Nothing is
    // written under lib, and items from an earlier call are gone.
    void read(std::vector<LibraryItem> items) {
        Manifest manifest;
        manifest.items = std::move(items);
        model->setReading(LibraryReading(home / "lib", std::move(manifest), {}));
    }
    InspectorView& view() { return shell->inspector().view(); }
    // Reads what the panel holds, not what the model has selected. The two can differ, as they do
    // while a closing panel keeps its picks.
    std::vector<std::string> shownIds() {
        std::vector<std::string> ids;
        for (const auto& item : view().items()) ids.push_back(item->id);
        return ids;
    }
    // Moves the frame clock a full second, past the short animations, then lets Qt deliver what
    // that queued. It does not touch the fixture's clock, so a wait after closing needs runUntil
    // as well.
    void settleMotion() {
        FrameClock::advance(1);
        settle();
    }
};

// The export button's count sets its digits in equal cells: "Export (11)" and "Export (18)" are
// one width, so the button keeps its size as the picks change.
TEST_F(InspectorTest, TheExportCountKeepsItsWidthAsItsDigitsChange) {
    std::vector<LibraryItem> items;
    std::vector<std::string> ids;
    for (int i = 0; i < 18; ++i) {
        ids.push_back("i" + std::to_string(i));
        items.push_back(made(ids.back(), "image"));
    }
    read(std::move(items));
    const auto widthFor = [&](std::size_t count) {
        // Picks the first count ids. The count must not exceed the 18 made above, or the end
        // iterator would run past the vector.
        model->setSelection(std::set<std::string>(ids.begin(), ids.begin() + std::ptrdiff_t(count)));
        settleMotion();
        // Confirms that the title has already changed, so the width returned below belongs to this
        // count and not to the one before.
        EXPECT_EQ(view().footer()->exportTitle(), QString("Export (%1)").arg(count));
        return view().footer()->exportButton()->width();
    };
    // C++ does not fix which of the two calls runs first. That does no harm, since each sets its
    // own selection and settles before it measures.
    EXPECT_EQ(widthFor(11), widthFor(18));
}

// The footer's buttons and the close button take clicks on their shapes only: the export capsule,
// the copy button's rounded square and the close button's circle, not the corners of their frames.
TEST_F(InspectorTest, TheFooterButtonsTakeClicksOnTheirShapesOnly) {
    model->setSelection({"a", "b"});
    settleMotion();
    PanelButton* close = view().closeButton();
    ASSERT_NE(close, nullptr);
    for (PanelButton* button : {view().footer()->exportButton(), view().footer()->copyButton(), close}) {
        SCOPED_TRACE(button->objectName().toStdString());
        const QRectF frame(button->rect());
        // Half a point in from the corner is still inside the widget's rectangle, so a refusal
        // here can come only from the shape test, not from the bounds.
        EXPECT_FALSE(button->hits(frame.topLeft() + QPointF(0.5, 0.5)));
        EXPECT_FALSE(button->hits(QPointF(frame.right() - 0.5, frame.bottom() - 0.5)));
        EXPECT_TRUE(button->hits(frame.center()));
        // The events are sent straight to the button, so the button itself has to refuse the
        // corner.
        QMouseEvent corner(QEvent::MouseButtonPress, QPointF(0.5, 0.5), button->mapToGlobal(QPointF(0.5, 0.5)),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &corner);
        EXPECT_FALSE(button->pressed()) << "a press in the corner misses";
        QMouseEvent middle(QEvent::MouseButtonPress, frame.center(), button->mapToGlobal(frame.center()),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &middle);
        EXPECT_TRUE(button->pressed());
        // The release names the left button as the one that changed but lists no buttons as held,
        // which is how Qt reports the state after letting go.
        QMouseEvent away(QEvent::MouseButtonRelease, QPointF(0.5, 0.5), button->mapToGlobal(QPointF(0.5, 0.5)),
                         Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &away); // let go off the shape: nothing runs
        EXPECT_FALSE(button->pressed());
    }
}

// A panel button's press eases its scale and fill over 0.08 s, under Reduce Motion as without it.
TEST(PanelButtonPressTest, ThePressEasesWithOrWithoutReduceMotion) {
    qtApp();
    // Reduce Motion and the frame clock are shared by the process. This test has no fixture to
    // restore them, so it saves the setting here and puts both back at the end.
    const bool reduceBefore = IllustrationView::reduceMotion();
    FrameClock::useVirtual(100);
    for (bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "Reduce Motion" : "motion");
        IllustrationView::setReduceMotion(reduce);
        PanelButton button([](QPainter&, const QRectF&, const PanelButton&) {}, [] {});
        button.resize(40, 40);
        const QPointF middle(20, 20);
        QMouseEvent down(QEvent::MouseButtonPress, middle, button.mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&button, &down);
        ASSERT_TRUE(button.pressed());
        EXPECT_DOUBLE_EQ(button.pressAmount(), 0);
        // Half of the 0.08 s has passed. The checks ask only for a value strictly between 0 and 1,
        // which leaves the easing curve free to change.
        FrameClock::advance(0.04);
        EXPECT_GT(button.pressAmount(), 0);
        EXPECT_LT(button.pressAmount(), 1);
        // 0.04 + 0.05 = 0.09 s, just past the end, so the amount must have landed on exactly 1.
        FrameClock::advance(0.05);
        EXPECT_DOUBLE_EQ(button.pressAmount(), 1);
    }
    IllustrationView::setReduceMotion(reduceBefore);
    FrameClock::useReal();
}

// The header's close button is round: its circle takes the pointer, the corners of its square do not.
TEST_F(InspectorTest, TheCloseButtonTakesClicksOnItsCircleOnly) {
    model->setSelection({"a"});
    settleMotion();
    PanelButton* close = view().closeButton();
    const QRectF frame(close->rect());
    // The points below rely on this size. The circle has its centre at (16, 16) and a radius of
    // 16: (2, 2) is about 19.8 away and misses, while (16, 1) is 15 away and hits.
    ASSERT_EQ(frame.size(), QSizeF(32, 32));
    EXPECT_FALSE(close->hits(QPointF(2, 2)));
    EXPECT_FALSE(close->hits(QPointF(frame.right() - 2, frame.bottom() - 2)));
    EXPECT_TRUE(close->hits(frame.center()));
    EXPECT_TRUE(close->hits(QPointF(frame.center().x(), 1)));
}

// Each way of opening is checked from a closed state and closed again, so one covering view cannot
// hide that another failed to cover the window.
TEST_F(InspectorTest, QuickLookAndTheFullViewKeepTheKeysFromTheWindowsFocusAndAFoldedSidebarLeavesItsOrder) {
    EXPECT_FALSE(Screens::coversWindow());
    // An open item has the keys, a picture's as a saved link's page; quick look takes every key.
    Viewer::shared().openFull("a");
    ASSERT_TRUE(Viewer::shared().fullID());
    EXPECT_TRUE(Screens::coversWindow());
    Viewer::shared().closeFull(false);
    EXPECT_FALSE(Screens::coversWindow());
    Viewer::shared().openFull("l");
    EXPECT_TRUE(Screens::coversWindow());
    Viewer::shared().closeFull(false);
    Viewer::shared().showQuickLook("a", false);
    EXPECT_TRUE(Screens::coversWindow());
    Viewer::shared().closeQuickLook();
    EXPECT_FALSE(Screens::coversWindow());
    // The function is fetched once and called after each change, so it has to read the model at
    // the time of the call instead of returning a value captured earlier.
    const auto collapsed = KeyFocus::shared().surroundings().sidebarCollapsed;
    ASSERT_TRUE(collapsed);
    model->setSidebarCollapsed(true);
    EXPECT_TRUE(collapsed());
    model->setSidebarCollapsed(false);
    EXPECT_FALSE(collapsed());
}

// The stored width is the user's wish and the drawn width is what the window has room for.
// Narrowing the window must change only the second, so that the wish comes back when there is room
// again.
TEST_F(InspectorTest, WidthKeepsTheStoredWidthAndTheHandleStaysInItsRange) {
    model->setInspectorWidth(300);
    shell->resize(900, 800); // a body of 700 beside the 200-point sidebar
    settleMotion();
    EXPECT_EQ(shell->frames().rightSide.width(), 240);
    EXPECT_EQ(model->inspectorWidth(), 300);
    // With no room above the minimum, both ends of the range meet at 240 and the handle has
    // nowhere to go.
    EXPECT_EQ(shell->inspector().handle().range().lower, 240);
    EXPECT_EQ(shell->inspector().handle().range().upper, 240);
    // With a body of 804 the stored 300 fits again, without having been set a second time.
    shell->resize(1004, 800); // a body of 804
    settleMotion();
    EXPECT_EQ(shell->frames().rightSide.width(), 300);
    EXPECT_EQ(view().width(), 300);

    model->setInspectorWidth(420);
    shell->resize(1400, 800); // a body of 1200
    settleMotion();
    EXPECT_EQ(shell->frames().rightSide.width(), 420);
    const ResizeHandle::Range range = shell->inspector().handle().range();
    EXPECT_EQ(range.lower, 240);
    EXPECT_EQ(range.upper, 420);
    // The panel grows to the left, so a drag of -100 asks for 420 + 100 = 520 and is held at the
    // upper end, 420. The drag of 400 below asks for 420 - 400 = 20 and is raised to 240.
    EXPECT_EQ(ResizeHandle::dragged(420, -100, ResizeHandle::Grows::left, range), 420);
    EXPECT_EQ(ResizeHandle::dragged(420, 400, ResizeHandle::Grows::left, range), 240);
    // The handle lies over the panel's leading edge, 4 points over the body.
    EXPECT_EQ(shell->inspector().handle().geometry().left(), int(shell->frames().rightSide.left()) - 4);
}

// Closing does not hide the item panel at once but after a short wait. Opening again during that
// wait must cancel its effect.
TEST_F(InspectorTest, ReopeningWithinTheMomentKeepsThePanelAwake) {
    model->setInspectorOpen(false);
    EXPECT_TRUE(shell->inspector().itemPanelShown());
    clock.runUntil(clock.now + 0.2);
    model->setInspectorOpen(true);
    // This runs well past the time at which the first closing would have taken effect, so a
    // leftover timer that still hid the panel would show up here.
    clock.runUntil(clock.now + 1);
    EXPECT_TRUE(shell->inspector().itemPanelShown());
    EXPECT_TRUE(view().awake());

    model->setInspectorOpen(false);
    // This time nothing reopens the panel, and 0.31 after closing it is hidden and asleep. The
    // target is relative to the clock's present time, as earlier steps have already moved it.
    clock.runUntil(clock.now + 0.31);
    EXPECT_FALSE(shell->inspector().itemPanelShown());
    EXPECT_FALSE(view().awake());
}

// Every name an assistive technology finds under the element, at any depth.
void namesUnder(QAccessibleInterface* element, QStringList& names, int depth = 0) {
    // Names are appended parent before children, and the starting element's own name is left out.
    // Null children are skipped, and the depth limit ends the walk should the tree loop back on
    // itself.
    if (!element || depth > 40) return;
    for (int i = 0; i < element->childCount(); ++i) {
        QAccessibleInterface* child = element->child(i);
        if (!child) continue;
        names << child->text(QAccessible::Name);
        namesUnder(child, names, depth + 1);
    }
}

TEST_F(InspectorTest, AClosedPanelIsHiddenFromAssistiveTechnologies) {
    model->setSelection({"a"});
    settleMotion();
    // The same interface is used through closing and reopening, so its state and children must
    // follow the panel live.
    QAccessibleInterface* slot = QAccessible::queryAccessibleInterface(&shell->inspector());
    ASSERT_TRUE(slot);
    QStringList open;
    namesUnder(slot, open);
    EXPECT_FALSE(slot->state().invisible);
    EXPECT_TRUE(open.contains("Comments")) << open.join(" | ").toStdString();

    model->setInspectorOpen(false);
    // At once, while the panel still holds its content to settle.
    EXPECT_TRUE(shell->inspector().itemPanelShown());
    // No clock has moved since the closing, so the slot has to hide its content from readers on
    // the model's change itself, ahead of the wait that puts the panel to sleep.
    EXPECT_TRUE(slot->state().invisible);
    EXPECT_EQ(slot->childCount(), 0);
    EXPECT_EQ(slot->child(0), nullptr);
    // Searching from the window as well catches content that could still be reached by a path
    // other than the slot.
    QStringList window;
    namesUnder(QAccessible::queryAccessibleInterface(shell.get()), window);
    EXPECT_FALSE(window.contains("Comments")) << window.join(" | ").toStdString();

    model->setInspectorOpen(true);
    EXPECT_FALSE(slot->state().invisible);
    EXPECT_GT(slot->childCount(), 0);
}

TEST_F(InspectorTest, AClosingPanelKeepsItsPicksWhileTheSelectionClears) {
    model->setSelection({"a", "b"});
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"a", "b"}));
    // Closing has to come before clearing. While the panel is open it follows the selection, so
    // the other order would leave no picks to keep.
    model->setInspectorOpen(false);
    model->setSelection({});
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(view().kept().ids, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(view().content(), PanelContent::column);
    // Settled closed, the pile is dropped but the kept picks are still drawn at no width.
    clock.runUntil(clock.now + 0.31);
    EXPECT_EQ(view().column()->stackWell(), nullptr);
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"a", "b"}));
    // Open again, the panel follows the selection.
    model->setInspectorOpen(true);
    // The kept picks apply only while the panel is closed: the selection was emptied in the
    // meantime, so reopening shows nothing selected.
    EXPECT_TRUE(shownIds().empty());
    EXPECT_EQ(view().content(), PanelContent::empty);
}

TEST_F(InspectorTest, WhichItemsShow) {
    // A selected font counts for nothing here: the panel shows its empty screen just as it would
    // with no selection.
    model->setSelection({"f"});
    EXPECT_EQ(view().content(), PanelContent::empty);
    EXPECT_FALSE(view().emptyPanel()->isHidden());
    EXPECT_EQ(view().emptyPanel()->screen().title, "Nothing selected");

    // Two picked, one of them gone: the one found, in the one-item layout.
    model->setSelection({"a", "gone"});
    EXPECT_EQ(shownIds(), std::vector<std::string>{"a"});
    ASSERT_FALSE(view().column()->rows().empty());
    EXPECT_EQ(view().column()->rows().front().kind, InspectorColumn::Row::Kind::pictureWell);
    const std::vector<MenuEntry> menu = view().panelMenu(view().items(), *model->reading());
    // Copy, Export, a separator and Close. With a single item shown the titles carry no count,
    // even though two ids are selected, because the count follows the items found.
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0].item()->title, "Copy");
    EXPECT_EQ(menu[1].item()->title, "Export");
    EXPECT_EQ(view().footer()->exportTitle(), "Export");
}

// A video's picture in the well is a button a screen reader presses to open the full view; a still
// picture offers nothing to press.
TEST_F(InspectorTest, TheVideoWellIsAButtonThatOpensTheFullView) {
    read({made("v", "video", "v.mp4"), made("a", "image")});
    model->setSelection({"v"});
    QAccessibleInterface* column = QAccessible::queryAccessibleInterface(view().column());
    ASSERT_NE(column, nullptr);
    // Searches the column's direct children by name and returns null when there is none. It is
    // called afresh after the selection changes, since the children are those of the item then
    // shown.
    const auto play = [&]() -> QAccessibleInterface* {
        for (int i = 0; i < column->childCount(); ++i)
            if (column->child(i)->text(QAccessible::Name) == QStringLiteral("Play in the full view"))
                return column->child(i);
        return nullptr;
    };
    QAccessibleInterface* button = play();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    // Presses through the accessibility action, the route a screen reader takes, so no mouse event
    // or position is involved.
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(Viewer::shared().fullID(), std::optional<std::string>("v"));
    Viewer::shared().closeFull(false);
    model->setFocusedItem(std::nullopt); // the full view focused the video
    model->setSelection({"a"});
    EXPECT_EQ(shownIds(), std::vector<std::string>{"a"});
    EXPECT_EQ(play(), nullptr);
}

// An icon in the picture well is drawn in the window's ink: turning light or dark draws it again in
// the new ink at once, not when another item is shown.
TEST_F(InspectorTest, AnIconInTheWellFollowsTheAppearance) {
    LibraryItem icon = made("i", "icon", "");
    // made() filled in "i.png" for the empty name. Clearing it leaves the icon with only its
    // vector path to be drawn from.
    icon.file.clear();
    // The rectangle fills the whole 24 by 24 view box in currentColor, so the middle of the
    // picture is sure to be ink and not background.
    icon.makeRare().path = R"(<rect width="24" height="24" fill="currentColor"/>)";
    icon.makeRare().viewBox = "0 0 24 24";
    read({icon});
    // This may be empty, meaning the application has no appearance of its own. It is kept as an
    // optional so that this state can be restored too.
    const std::optional<Appearance> own = Appearances::applicationOwn();
    Appearances::setApplicationOwn(Appearance::light);
    model->setSelection({"i"});
    ASSERT_EQ(shownIds(), std::vector<std::string>{"i"});
    InspectorColumn* column = view().column();
    PictureWell* well = column->pictureWell();
    ASSERT_TRUE(well);
    // Paints the well into a transparent image at the origin and returns the pixel at the middle
    // of its picture. The painter is ended before the pixel is read.
    const auto ink = [&] {
        QImage drawn(int(well->width()), int(well->height()), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        well->paint(painter, QPointF());
        painter.end();
        const QPointF middle = well->pictureArea().center();
        return QColor(drawn.pixel(middle.toPoint()));
    };
    const QColor light = ink();
    Appearances::setApplicationOwn(Appearance::dark);
    // The palette event is handed to the column directly. The item stays the same throughout, so a
    // change of ink can come only from the well drawing its icon again.
    QEvent changed(QEvent::PaletteChange);
    QApplication::sendEvent(column, &changed);
    const QColor dark = ink();
    Appearances::setApplicationOwn(own);
    EXPECT_LT(dark.lightness(), 255);
    EXPECT_GT(dark.lightness(), light.lightness()) << "the ink turned light on the dark tile";
}

TEST_F(InspectorTest, SeveralPicksShowThePileAndCountInTheMenu) {
    // The selection is a set, so the order written here carries no meaning.
    model->setSelection({"b", "a"});
    const auto& rows = view().column()->rows();
    // Checked with an assertion that ends the test, because the lines below index into the rows.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].kind, InspectorColumn::Row::Kind::stackWell);
    EXPECT_EQ(rows[1].kind, InspectorColumn::Row::Kind::rule);
    ASSERT_NE(view().column()->stackWell(), nullptr);
    EXPECT_EQ(view().column()->stackWell()->count(), 2u);
    // The tags section is in its place, over the shown items.
    EXPECT_NE(view().slotView(PanelSlot::tags), nullptr);
    EXPECT_FALSE(view().slotView(PanelSlot::tags)->isHidden());

    std::vector<MenuEntry> menu = view().panelMenu(view().items(), *model->reading());
    // The same four entries as for one item, now with the count in the titles. The third is a
    // separator, so it is checked by its kind and not through item().
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0].item()->title, "Copy (2)");
    EXPECT_EQ(menu[0].item()->shortcut, QString("Ctrl+C"));
    EXPECT_EQ(menu[1].item()->title, "Export (2)");
    EXPECT_EQ(menu[2].kind(), MenuEntry::Case::separator);
    EXPECT_EQ(menu[3].item()->title, "Close");
    EXPECT_EQ(view().footer()->exportTitle(), "Export (2)");
    // Runs the Close entry's action as choosing it would, and the effect is read from the model.
    menu[3].item()->action();
    EXPECT_FALSE(model->inspectorOpen());
}

TEST_F(InspectorTest, TheFooterCopiesAndTellsHowItWent) {
    // Copying puts the file's address on the clipboard, so the file has to exist in the library.
    // Its contents do not matter, and "png" is no real picture.
    writeReplacing(home / "lib" / "files" / "a.png", "png");
    model->setSelection({"a"});
    // A known text goes in first, so finding an address afterwards proves that the copy replaced
    // it.
    QApplication::clipboard()->setText("before");
    view().footer()->copy();
    EXPECT_EQ(view().footer()->phases().phase(), CopyPhases::Phase::done);
    EXPECT_EQ(view().footer()->copyButton()->accessibleName(), "Copied");
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasUrls());
    EXPECT_EQ(QApplication::clipboard()->mimeData()->urls().size(), 1);

    // Nothing copyable: the clipboard stays as it was.
    model->setSelection({"b"});
    // Item b has no file on disk. The text is set again because the copy above replaced it, and it
    // must survive the failed one.
    QApplication::clipboard()->setText("before");
    view().footer()->copy();
    EXPECT_EQ(view().footer()->phases().phase(), CopyPhases::Phase::failed);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    EXPECT_EQ(view().footer()->copyButton()->accessibleName(), "Couldn't copy");
}

// The window keeps what it drew before and repaints only what changed: once the panel has slid in,
// the window must show what drawing it afresh shows, with no labels left from the frames before.
// Grabbing the window reads what its backing store holds.
TEST_F(InspectorTest, ThePanelSlidingInLeavesNoEarlierFrameBehind) {
    model->setSelection({"a"});
    model->setInspectorOpen(false);
    // Lets the closing wait run out, so the panel comes in from fully closed and not from a
    // half-finished closing.
    clock.runUntil(clock.now + 1);
    settleMotion();
    model->setInspectorOpen(true);
    // Twenty frames of 1/30 s make about 0.67 s of motion. Each one gets real time to be painted,
    // because a single jump would skip the partial frames whose remains this test looks for.
    for (int frame = 0; frame < 20; ++frame) {
        FrameClock::advance(1.0 / 30);
        settle(20);
    }
    settleMotion();

    InspectorSlot& slot = shell->inspector();
    ASSERT_EQ(view().content(), PanelContent::column);
    const QRect panel(slot.mapTo(shell.get(), QPoint()), slot.size());
    // Guards against an empty comparison: a panel that had stayed shut would have no pixels and so
    // no differences.
    ASSERT_GT(panel.width(), 200);
    // Both images are converted to the same format without alpha, so the comparison below is one
    // of colours alone.
    const QImage shown =
        shell->screen()->grabWindow(shell->winId()).toImage().copy(panel).convertToFormat(QImage::Format_RGB32);
    // grab() has the widgets paint themselves again, which gives the reference picture.
    const QImage fresh = shell->grab(panel).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), fresh.size());
    int stale = 0;
    for (int y = 0; y < fresh.height(); ++y)
        for (int x = 0; x < fresh.width(); ++x) stale += shown.pixel(x, y) != fresh.pixel(x, y);
    EXPECT_EQ(stale, 0) << "of " << fresh.width() * fresh.height() << " pixels";
}

TEST_F(InspectorTest, HidingThePanelScrollsItsColumnToTheTop) {
    PanelScroll scroll;
    auto* content = new QWidget;
    content->setMinimumHeight(2000);
    scroll.setContent(content);
    scroll.resize(280, 400);
    scroll.show();
    // The scroll bar has its range only after layout. Before that, setValue(500) would be cut down
    // to the maximum of the moment and the test would prove nothing.
    settle(10);
    scroll.verticalScrollBar()->setValue(500);
    scroll.setPanelShown(false);
    EXPECT_EQ(scroll.verticalScrollBar()->value(), 0);
    // Scrolled while hidden, so that the next step can tell whether showing resets the position.
    scroll.verticalScrollBar()->setValue(300);
    scroll.setPanelShown(true); // showing again does not scroll
    EXPECT_EQ(scroll.verticalScrollBar()->value(), 300);

    using Anchor = PanelScrollRules::Anchor;
    {
        // Each value is set in a block of its own, so its override ends before the next one
        // begins.
        Environment::Override foot("ROZA_SNAPSHOT_PANEL", "foot");
        EXPECT_EQ(PanelScroll::snapshotAnchor(), Anchor::bottom);
    }
    {
        Environment::Override middle("ROZA_SNAPSHOT_PANEL", "middle");
        EXPECT_EQ(PanelScroll::snapshotAnchor(), Anchor::centre);
    }
    {
        // The match is case-sensitive: "Foot" is not "foot" and gives no anchor.
        Environment::Override other("ROZA_SNAPSHOT_PANEL", "Foot");
        EXPECT_EQ(PanelScroll::snapshotAnchor(), std::nullopt);
    }
}

// The panel's filled buttons blend their fill towards the pressed one as the press eases in, in
// both appearances, rather than switching at once.
TEST(PanelFillButtonStyleTest, TheFillBlendsWithThePress) {
    const PanelFillButtonStyle style;
    for (const bool hover : {false, true}) {
        const ColourToken& rest = style.fill(false, hover);
        const ColourToken& pressed = style.fill(true, hover);
        // The ends of the blend must be exactly the two fills. One end is checked in light and the
        // other in dark, so both appearances are touched.
        EXPECT_EQ(style.blendedFill(0, hover).light(), rest.light());
        EXPECT_EQ(style.blendedFill(1, hover).dark(), pressed.dark());
        // Halfway, the fill must differ from both ends; a style that switched at some threshold
        // would equal one of them.
        const ColourToken half = style.blendedFill(0.5, hover);
        EXPECT_NE(half.light(), rest.light());
        EXPECT_NE(half.light(), pressed.light());
    }
}

TEST(PictureWellTest, SizesByKind) {
    qtApp();
    PictureWell well([] {});
    // An empty library over the temporary folder: the sizes must come out without any of the
    // items' files being there.
    const LibraryReading reading(fs::temp_directory_path(), Manifest{}, {});
    well.show(made("l", "link"), reading, 248, 1);
    EXPECT_EQ(well.height(), 130);
    EXPECT_FALSE(well.playArea());
    // The picture is inset by 16 on each side, so a well 20 wide would leave 20 - 32 = -12, and
    // the width is held at 0. The play area must still exist.
    well.show(made("v", "video", "v.mp4"), reading, 20, 1);
    EXPECT_EQ(well.height(), 220);
    EXPECT_EQ(well.pictureArea().width(), 0);
    ASSERT_TRUE(well.playArea());
    // The same insets at 248 give a left edge of 16 and a width of 248 - 32 = 216.
    well.show(made("i", "image"), reading, 248, 1);
    EXPECT_EQ(well.pictureArea(), QRectF(16, 45.5, 216, 161));
}

} // namespace
} // namespace roza
