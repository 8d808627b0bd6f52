#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONParser.h"
#include "base/MainActor.h"
#include "chat/ChatSession.h"
#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "kit/design/Spring.h"
#include "kit/KitTimers.h"
#include "kit/Sounds.h"
#include "kit/Toasts.h"
#include "kit/WindowDragArea.h"
#include "model/AppModel.h"
#include "model/plain/LibraryEdits.h"
#include "prefs/Prefs.h"
#include "shell/FullScreenTopBar.h"
#include "shell/FullScreenWindowButtons.h"
#include "shell/InspectorSlot.h"
#include "shell/LibraryShell.h"
#include "shell/OverlayHostingView.h"
#include "shell/ResizeHandle.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Inspector/InspectorView.h"
#include "UI/Screens/Screens.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEventLoop>
#include <QGraphicsOpacityEffect>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace roza {
namespace {

namespace fs = std::filesystem;
using Grows = ResizeHandle::Grows;

// Lets the shell's frame ticks run for a while of real time.
void settle(int milliseconds = 60) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(ResizeHandleRules, DraggedWidthsRoundAndClamp) {
    struct Case {
        double start, dx;
        Grows grows;
        ResizeHandle::Range range;
        double width;
    };
    const Case cases[] = {
        {200, 37.4, Grows::right, {180, 320}, 237},  {200, 37.5, Grows::right, {180, 320}, 238},
        {200, -100, Grows::right, {180, 320}, 180},  {200, 500, Grows::right, {180, 320}, 320},
        {200, -37.5, Grows::right, {180, 320}, 180}, {250, -37.5, Grows::right, {180, 320}, 213},
        {280, 10, Grows::left, {240, 420}, 270},     {280, -200, Grows::left, {240, 420}, 420},
        {200, 0, Grows::right, {180, 320}, 200},     {340, -400, Grows::left, {260, 496.5}, 496.5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResizeHandle::dragged(c.start, c.dx, c.grows, c.range), c.width) << c.start << " by " << c.dx;
}

TEST(ResizeHandleRules, AssistiveStepsAndTheLine) {
    EXPECT_EQ(ResizeHandle::adjusted(316, true, {180, 320}), 320);
    EXPECT_EQ(ResizeHandle::adjusted(183, false, {180, 320}), 180);
    EXPECT_EQ(ResizeHandle::adjusted(200, true, {180, 320}), 208);
    EXPECT_EQ(ResizeHandle::lineOffset(Grows::right), 7);
    EXPECT_EQ(ResizeHandle::lineOffset(Grows::left), 4);
}

TEST(WindowDragAreaRules, ClicksOfARun) {
    using Act = WindowDragArea::Act;
    struct Case {
        const char* name;
        bool firstPressHere;
        std::vector<int> clicks;
        std::vector<Act> acts;
    };
    const Case cases[] = {
        {"double-click on the band", false, {1, 2}, {Act::drag, Act::zoom}},
        {"first click elsewhere", false, {2}, {Act::nothing}},
        {"triple click drags again", false, {1, 2, 3}, {Act::drag, Act::zoom, Act::drag}},
        {"and so does every click after it", false, {1, 2, 3, 4}, {Act::drag, Act::zoom, Act::drag, Act::drag}},
        {"a stale first press counts only once", true, {2, 2}, {Act::zoom, Act::nothing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool here = c.firstPressHere;
        std::vector<Act> acts;
        for (int n : c.clicks) acts.push_back(WindowDragArea::onPress(n, here));
        EXPECT_EQ(acts, c.acts);
    }
}

// A press goes on with the run when it is of the same button, soon enough and near enough (500 ms
// and 5 points here); the count runs past two, however Qt names the press.
TEST(WindowDragAreaRules, ARunOfClicksIsCountedAsTheDesktopCountsADoubleClick) {
    struct Press {
        Qt::MouseButton button;
        quint64 at;
        QPointF where;
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
        std::vector<int> counts;
    };
    const auto left = Qt::LeftButton;
    const Case cases[] = {
        {"four quick clicks",
         {{left, 0, {10, 10}}, {left, 100, {10, 10}}, {left, 200, {12, 8}}, {left, 300, {10, 10}}},
         {1, 2, 3, 4}},
        {"too slow starts again", {{left, 0, {10, 10}}, {left, 500, {10, 10}}, {left, 600, {10, 10}}}, {1, 1, 2}},
        {"too far starts again", {{left, 0, {10, 10}}, {left, 100, {15, 10}}, {left, 200, {15, 14}}}, {1, 1, 2}},
        {"another button starts again",
         {{left, 0, {10, 10}}, {Qt::RightButton, 100, {10, 10}}, {left, 200, {10, 10}}},
         {1, 1, 1}},
        {"an earlier time starts again", {{left, 1000, {10, 10}}, {left, 0, {10, 10}}}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowDragArea::ClickRun run;
        std::vector<int> counts;
        for (const Press& p : c.presses) counts.push_back(run.add(p.button, p.at, p.where, 500, 5));
        EXPECT_EQ(counts, c.counts);
    }
}

// Where the desktop's button layout puts the two full-screen buttons: on close's side, leave full
// screen where maximize stands or else beside close on its inner side; close at the right without
// a layout that has it.
TEST(FullScreenWindowButtonsRules, TheDesktopsButtonLayoutSetsTheSideAndTheOrder) {
    using B = FullScreenWindowButtons::Button;
    using Order = FullScreenWindowButtons::Order;
    const Order right{false, {B::leaveFullScreen, B::close}};
    struct Case {
        std::optional<std::string> layout;
        Order order;
    };
    const Case cases[] = {
        {std::nullopt, right},
        {"appmenu:close", right}, // GNOME's own
        {"appmenu:minimize,maximize,close", right},
        {"close,minimize,maximize:", {true, {B::close, B::leaveFullScreen}}}, // the left, as elementary's
        {"close:", {true, {B::close, B::leaveFullScreen}}},
        {"maximize,close:appmenu", {true, {B::leaveFullScreen, B::close}}},
        {":close,maximize", {false, {B::close, B::leaveFullScreen}}},
        {"menu:minimize, maximize ,close", right},
        {"appmenu:", right}, // no close anywhere
        {"", right},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FullScreenWindowButtons::orderFor(c.layout), c.order) << c.layout.value_or("none");
    EXPECT_EQ(FullScreenWindowButtons::groupSize(), QSize(54, 24)); // two 24-point buttons 6 apart
}

TEST(LibraryShellRules, NoticeTones) {
    using T = ToastTone;
    const std::string readOnly(kReadOnlyNotice);
    EXPECT_EQ(LibraryShell::noticeTone(readOnly, T::success), T::defaultTone);
    EXPECT_EQ(LibraryShell::noticeTone(readOnly, T::error), T::defaultTone);
    EXPECT_EQ(LibraryShell::noticeTone("Couldn't save", T::error), T::error);
    EXPECT_EQ(LibraryShell::noticeTone("Saved", T::info), T::info);
    EXPECT_EQ(LibraryShell::noticeTone(readOnly + " ", T::info), T::info); // only the exact text
}

// A shell over a model with preferences of its own, on the virtual clock.
class ShellTest : public ::testing::Test {
protected:
    fs::path home = fs::temp_directory_path() / ("roza-shell-" + uuidString());
    Environment::StandIn data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::StandIn inspector{"ROZA_INSPECTOR", std::nullopt};
    fs::path prefsFile = home / "prefs.json";
    MainLoop loop; // the command bus delivers on the main actor, which is this thread
    std::shared_ptr<Prefs> prefs;
    std::unique_ptr<AppModel> model;
    Toasts toasts;
    std::unique_ptr<LibraryShell> shell;

    void SetUp() override {
        qtApp();
        FrameClock::useVirtual(100);
        KitTimers::clear();
        static Environment::StandIn quietRun("ROZA_SELFTEST", "shell");
        Sounds::shared().lastPlayed.clear();
        Sounds::shared().now = [] { return FrameClock::now() * 1000; };
        fs::create_directories(home);
        writeReplacing(prefsFile, "{}");
        prefs = Prefs::open(prefsFile);
        model = std::make_unique<AppModel>(prefs);
        shell = std::make_unique<LibraryShell>(*model, toasts);
        shell->resize(1280, 800);
    }
    void TearDown() override {
        shell.reset();
        model.reset();
        KitTimers::clear();
        FrameClock::useReal();
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
    JSONValue stored(const PrefKey& key) { return Prefs::open(prefsFile)->value(key); }
    // Sends a mouse event at `x` points from where the target's leading edge was when the test began
    // (the handle itself moves as the sidebar widens).
    void mouse(QWidget* target, QEvent::Type type, double x, Qt::MouseButtons buttons) {
        if (!origin) origin = target->mapToGlobal(QPointF(0, 10));
        const QPointF global = *origin + QPointF(x, 0);
        QMouseEvent event(type, target->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    std::optional<QPointF> origin;
};

TEST_F(ShellTest, NoticesBecomeToastsAndClear) {
    model->setLastErrorTone(ToastTone::info);
    model->setLastError(std::string(kReadOnlyNotice));
    ASSERT_EQ(toasts.stack().size(), 1u);
    EXPECT_EQ(toasts.stack()[0].tone, ToastTone::defaultTone);
    EXPECT_EQ(toasts.stack()[0].actionTitle, "Got it");
    EXPECT_FALSE(model->lastError());
    EXPECT_EQ(model->lastErrorTone(), ToastTone::error);

    // The same text again is a second toast: the field went back to none in between.
    model->setLastError(std::string(kReadOnlyNotice));
    EXPECT_EQ(toasts.stack().size(), 2u);

    model->setLastErrorTone(ToastTone::success);
    model->setLastError(std::string("Copied"));
    EXPECT_EQ(toasts.stack().back().tone, ToastTone::success);
    EXPECT_EQ(toasts.stack().back().actionTitle, std::nullopt);
    EXPECT_EQ(model->lastErrorTone(), ToastTone::error);

    // A fourth takes the oldest down.
    model->setLastError(std::string("Couldn't save"));
    ASSERT_EQ(toasts.stack().size(), 3u);
    EXPECT_EQ(toasts.stack().back().tone, ToastTone::error);
    EXPECT_EQ(toasts.stack().back().text, "Couldn't save");

    model->setLastError(std::nullopt);
    EXPECT_EQ(toasts.stack().size(), 3u);
}

TEST_F(ShellTest, ToggleInspectorOpensClosesAndSaves) {
    shell->show();
    Command::perform(Command::toggleInspector);
    EXPECT_TRUE(model->inspectorOpen());
    EXPECT_EQ(stored(PrefKeys::inspectorOpen).boolValue(), true);
    EXPECT_EQ(Sounds::shared().lastPlayed.count("panel"), 1u);
    EXPECT_EQ(shell->rightTarget(), 280);
    // It springs open: after the motion the right side holds the inspector's width.
    FrameClock::advance(1);
    settle();
    EXPECT_EQ(shell->frames().rightSide.width(), 280);
    EXPECT_EQ(shell->rightRegion()->width(), 280);

    FrameClock::advance(1);
    Command::perform(Command::toggleInspector);
    EXPECT_FALSE(model->inspectorOpen());
    EXPECT_EQ(stored(PrefKeys::inspectorOpen).boolValue(), false);
    // Commands the shell does not own change nothing here; the sidebar in it takes its own toggle.
    Command::perform(Command::zoomIn);
    EXPECT_FALSE(model->inspectorOpen());
    Command::perform(Command::toggleSidebar);
    EXPECT_TRUE(model->sidebarCollapsed());
}

// With Reduce Motion the item panel neither springs open nor collapses: it stands at its width and
// fades in, and on closing fades out before its width goes.
TEST_F(ShellTest, WithReduceMotionThePanelFadesAtItsWidth) {
    shell->show();
    IllustrationView::setReduceMotion(true);
    struct MotionBack {
        ~MotionBack() { IllustrationView::setReduceMotion(false); }
    } motionBack;
    model->setInspectorOpen(true);
    EXPECT_EQ(shell->frames().rightSide.width(), 280);
    EXPECT_DOUBLE_EQ(shell->inspector().fade(), 0);
    FrameClock::advance(0.05);
    settle();
    EXPECT_GT(shell->inspector().fade(), 0);
    FrameClock::advance(1);
    settle();
    EXPECT_DOUBLE_EQ(shell->inspector().fade(), 1);
    EXPECT_EQ(shell->frames().rightSide.width(), 280);

    model->setInspectorOpen(false);
    EXPECT_EQ(shell->frames().rightSide.width(), 280) << "the width stays while it fades";
    FrameClock::advance(0.05);
    settle();
    EXPECT_LT(shell->inspector().fade(), 1);
    EXPECT_EQ(shell->frames().rightSide.width(), 280);
    FrameClock::advance(1);
    settle();
    EXPECT_EQ(shell->frames().rightSide.width(), 0);
    EXPECT_DOUBLE_EQ(shell->inspector().fade(), 1);
    EXPECT_FALSE(shell->inspector().itemPanelShown()) << "settled once faded";
}

// With Ask AI in the right-hand slot, the item panel's toggle takes the slot and opens the panel.
TEST_F(ShellTest, ToggleInspectorTakesTheSlotFromAskAI) {
    shell->show();
    auto chat = std::make_shared<ChatScreenModel>(model->prefs(), nullptr, ChatSessionStore::forChannel());
    Screens::shared().setChat(chat);
    model->setInspectorOpen(true);
    chat->setOpen(true);
    Command::perform(Command::toggleInspector);
    EXPECT_FALSE(chat->open());
    EXPECT_TRUE(model->inspectorOpen());
    Command::perform(Command::toggleInspector);
    EXPECT_FALSE(model->inspectorOpen());
    Screens::shared().setChat(nullptr);
}

// How opaque the item panel is drawn.
double panelOpacity(const InspectorSlot& slot) {
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(slot.view().graphicsEffect());
    return effect ? effect->opacity() : 1;
}

// When the Ask AI rail takes the item panel's place the panel goes by its own reveal, collapsing over
// the rail as it slides 6 points right and fades; while the rail holds the place it settles as a
// closed panel, asleep and gone from assistive technologies; given back, it comes by the reveal again,
// awake at once.
TEST_F(ShellTest, TheRailTakesAndGivesBackThePanelsPlaceByItsReveal) {
    shell->show();
    auto chat = std::make_shared<ChatScreenModel>(model->prefs(), nullptr, ChatSessionStore::forChannel());
    Screens::shared().setChat(chat);
    struct ChatBack {
        ~ChatBack() { Screens::shared().setChat(nullptr); }
    } chatBack;
    model->setInspectorOpen(true);
    FrameClock::advance(1);
    settle();
    InspectorSlot& slot = shell->inspector();
    ASSERT_EQ(slot.width(), 280);
    ASSERT_TRUE(slot.itemPanelShown());

    chat->setOpen(true);
    EXPECT_TRUE(slot.held());
    EXPECT_TRUE(slot.isVisible()) << "the panel is still there as the rail comes";
    EXPECT_EQ(slot.width(), 280);
    FrameClock::advance(0.02);
    settle();
    EXPECT_GT(slot.width(), 0);
    EXPECT_LT(slot.width(), 280);
    EXPECT_GT(slot.view().x(), 0);
    EXPECT_LT(slot.view().x(), 6);
    EXPECT_GT(panelOpacity(slot), 0);
    EXPECT_LT(panelOpacity(slot), 1);
    EXPECT_GT(slot.geometry().width(), 0);
    EXPECT_TRUE(slot.itemPanelShown()) << "awake while it goes";
    FrameClock::advance(1);
    settle();
    EXPECT_FALSE(slot.isVisible());
    EXPECT_EQ(shell->frames().rightSide.width(), 340) << "the rail's own width";
    EXPECT_TRUE(spinUntil([&] { return !slot.itemPanelShown(); })) << "settled as a closed panel";
    EXPECT_FALSE(slot.view().awake());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&slot);
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->state().invisible);
    EXPECT_TRUE(model->inspectorOpen()) << "the open flag stays as it was";

    Command::perform(Command::toggleInspector); // the rail gives the place back
    EXPECT_FALSE(chat->open());
    EXPECT_FALSE(slot.held());
    EXPECT_TRUE(slot.itemPanelShown()) << "awake at once";
    EXPECT_TRUE(slot.view().awake());
    FrameClock::advance(0.02);
    settle();
    EXPECT_GT(slot.width(), 0);
    EXPECT_LT(slot.width(), 280);
    EXPECT_GT(slot.view().x(), 0);
    EXPECT_LT(panelOpacity(slot), 1);
    FrameClock::advance(1);
    settle();
    EXPECT_EQ(slot.width(), 280);
    EXPECT_EQ(slot.view().x(), 0);
    EXPECT_EQ(panelOpacity(slot), 1);
    EXPECT_FALSE(element->state().invisible);
}

// Under Reduce Motion the rail's taking the place is a plain fade of the panel at its width, over the
// rail, which stands at its own width at once; the panel settles once faded.
TEST_F(ShellTest, WithReduceMotionTheRailTakesThePanelsPlaceByAPlainFade) {
    shell->show();
    auto chat = std::make_shared<ChatScreenModel>(model->prefs(), nullptr, ChatSessionStore::forChannel());
    Screens::shared().setChat(chat);
    struct Back {
        ~Back() {
            Screens::shared().setChat(nullptr);
            IllustrationView::setReduceMotion(false);
        }
    } back;
    model->setInspectorOpen(true);
    FrameClock::advance(1);
    settle();
    IllustrationView::setReduceMotion(true);
    InspectorSlot& slot = shell->inspector();
    chat->setOpen(true);
    EXPECT_EQ(shell->frames().rightSide.width(), 340);
    EXPECT_EQ(slot.width(), 280) << "at its width while it fades";
    FrameClock::advance(0.05);
    settle();
    EXPECT_EQ(slot.width(), 280);
    EXPECT_EQ(slot.view().x(), 0) << "no slide";
    EXPECT_GT(slot.fade(), 0);
    EXPECT_LT(slot.fade(), 1);
    FrameClock::advance(1);
    settle();
    EXPECT_FALSE(slot.isVisible());
    EXPECT_FALSE(slot.itemPanelShown()) << "settled once faded";
}

TEST_F(ShellTest, ShownTwiceRegistersOnce) {
    shell->show();
    shell->hide();
    shell->show();
    Command::perform(Command::toggleInspector);
    EXPECT_TRUE(model->inspectorOpen()); // a second registration would have toggled it back
}

TEST_F(ShellTest, FoldedSidebarGivesTheBodyTheWholeWidth) {
    shell->show();
    EXPECT_TRUE(shell->sidebarHandle().isVisibleTo(shell.get()));
    EXPECT_EQ(shell->sidebarHandle().geometry(), QRect(192, 0, 12, 800));
    QAccessibleInterface* column = QAccessible::queryAccessibleInterface(shell->findChild<QWidget*>("sidebarColumn"));
    ASSERT_NE(column, nullptr);
    EXPECT_FALSE(column->state().invisible);
    EXPECT_GT(column->childCount(), 0);
    model->setSidebarCollapsed(true);
    // The column folds away on a spring: the handle goes at once and the column takes no more clicks;
    // the sidebar stays in place, the column's edge clipping it away, and then the body has the whole
    // width.
    EXPECT_FALSE(shell->sidebarHandle().isVisibleTo(shell.get()));
    EXPECT_TRUE(shell->sidebarRegion()->isVisibleTo(shell.get()));
    FrameClock::advance(0.05);
    settle(30);
    const double folding = shell->frames().sidebarColumn.width();
    EXPECT_GT(folding, 0);
    EXPECT_LT(folding, 200);
    EXPECT_EQ(shell->sidebarRegion()->x(), 0);
    EXPECT_EQ(shell->sidebarRegion()->width(), 200);
    const QWidget* hit = shell->childAt(QPoint(int(folding / 2), 400));
    EXPECT_FALSE(hit && (hit == shell->sidebarRegion() || shell->sidebarRegion()->isAncestorOf(hit)))
        << "a click on the folding column reaches the sidebar";
    // Nothing stands at the column's edge but its line: the fold edge goes with the handle.
    const QWidget* foldEdge = shell->findChild<QWidget*>("sidebarFoldEdge");
    ASSERT_NE(foldEdge, nullptr);
    EXPECT_FALSE(foldEdge->isVisibleTo(shell.get()));
    // And a screen reader finds nothing of the sidebar from the moment it folds.
    EXPECT_TRUE(column->state().invisible);
    EXPECT_EQ(column->childCount(), 0);
    FrameClock::advance(1);
    settle();
    EXPECT_EQ(shell->frames().bodyWidth, 1280);
    EXPECT_FALSE(shell->sidebarRegion()->isVisibleTo(shell.get()));
    EXPECT_EQ(shell->toolbarRegion()->width(), 1280);

    // Under Reduce Motion, read at the change, it opens at once.
    IllustrationView::setReduceMotion(true);
    model->setSidebarCollapsed(false);
    IllustrationView::setReduceMotion(false);
    EXPECT_EQ(shell->frames().bodyWidth, 1080);
    EXPECT_TRUE(shell->sidebarRegion()->isVisibleTo(shell.get()));
    EXPECT_EQ(shell->sidebarRegion()->x(), 0);
    EXPECT_TRUE(shell->sidebarHandle().isVisibleTo(shell.get()));
}

// In full screen no window buttons are painted over the page: the pointer at the top edge brings the
// bar down with the menus and the two buttons, the page lies under it while it is down, and it goes
// a moment after the pointer leaves it (at once when full screen ends).
TEST_F(ShellTest, InFullScreenTheTopEdgeBringsDownTheBarWithTheWindowButtons) {
    shell->show();
    FullScreenTopBar& bar = shell->fullScreenBar();
    auto* edge = shell->findChild<QWidget*>("fullScreenTopEdge");
    ASSERT_NE(edge, nullptr);
    EXPECT_FALSE(edge->isVisibleTo(shell.get()));
    model->setFullScreen(true);
    EXPECT_TRUE(edge->isVisibleTo(shell.get()));
    EXPECT_EQ(edge->geometry(), QRect(0, 0, 1280, FullScreenTopEdge::depth));
    EXPECT_FALSE(shell->windowButtons().isVisibleTo(shell.get()));
    EXPECT_EQ(shell->toolbarRegion()->mapTo(shell.get(), QPoint()).y(), 0);

    QEnterEvent enter(QPointF(640, 0), QPointF(640, 0), QPointF(640, 0));
    QApplication::sendEvent(edge, &enter);
    ASSERT_TRUE(bar.revealed());
    EXPECT_TRUE(shell->windowButtons().isVisibleTo(shell.get()));
    EXPECT_EQ(bar.geometry(), QRect(0, 0, 1280, FullScreenTopBar::barHeight));
    EXPECT_EQ(model->menuBarDrop(), FullScreenTopBar::barHeight);
    EXPECT_EQ(shell->toolbarRegion()->mapTo(shell.get(), QPoint()).y(), FullScreenTopBar::barHeight);
    // Close at the right end of the bar, leave full screen before it.
    const QRect close(
        shell->windowButtons().button(FullScreenWindowButtons::Button::close)->mapTo(shell.get(), QPoint()),
        QSize(24, 24));
    const QRect leave(
        shell->windowButtons().button(FullScreenWindowButtons::Button::leaveFullScreen)->mapTo(shell.get(), QPoint()),
        QSize(24, 24));
    EXPECT_EQ(close.right(), 1280 - 8 - 1);
    EXPECT_EQ(leave.right() + 1 + FullScreenWindowButtons::gap, close.left());
    EXPECT_EQ(close.top(), (FullScreenTopBar::barHeight - 24) / 2);
    // A screen reader finds the two buttons by their names.
    for (const auto& [button, name] : {std::pair{FullScreenWindowButtons::Button::leaveFullScreen, "Exit Full Screen"},
                                       std::pair{FullScreenWindowButtons::Button::close, "Close"}}) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(shell->windowButtons().button(button));
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), QAccessible::Button);
        EXPECT_EQ(element->text(QAccessible::Name), name);
        EXPECT_FALSE(element->state().invisible);
    }

    // The pointer leaves it: it goes a moment later and the page rises again.
    QEvent leaving(QEvent::Leave);
    QApplication::sendEvent(&bar, &leaving);
    EXPECT_TRUE(bar.revealed());
    QCursor::setPos(shell->mapToGlobal(QPoint(640, 400)));
    ASSERT_TRUE(spinUntil([&] { return !bar.revealed(); }, 60000));
    EXPECT_EQ(model->menuBarDrop(), 0);
    EXPECT_EQ(shell->toolbarRegion()->mapTo(shell.get(), QPoint()).y(), 0);

    QApplication::sendEvent(edge, &enter);
    ASSERT_TRUE(bar.revealed());
    model->setFullScreen(false);
    EXPECT_FALSE(bar.revealed());
    EXPECT_FALSE(edge->isVisibleTo(shell.get()));
    EXPECT_EQ(model->menuBarDrop(), 0);
}

// The bar's menu words and their hover fill follow a change of light and dark while it is down.
TEST_F(ShellTest, TheFullScreenBarsMenuWordsFollowAChangeOfLightAndDark) {
    shell->show();
    FullScreenTopBar& bar = shell->fullScreenBar();
    model->setFullScreen(true);
    auto* edge = shell->findChild<QWidget*>("fullScreenTopEdge");
    ASSERT_NE(edge, nullptr);
    QEnterEvent enter(QPointF(640, 0), QPointF(640, 0), QPointF(640, 0));
    QApplication::sendEvent(edge, &enter);
    ASSERT_TRUE(bar.revealed());
    auto* menus = bar.findChild<QMenuBar*>();
    ASSERT_NE(menus, nullptr);
    // The bar mirrors the window's menus; this shell has none, so one of its own, to draw.
    menus->addMenu(QStringLiteral("Edit"));
    menus->resize(menus->sizeHint());
    const std::optional<Appearance> own = Appearances::applicationOwn();
    for (Appearance look : {Appearance::light, Appearance::dark, Appearance::light}) {
        Appearances::setApplicationOwn(look);
        menus->grab();
        const QString sheet = menus->styleSheet();
        EXPECT_TRUE(sheet.contains("color: " + Colours::foreground.color(look).name(QColor::HexArgb)))
            << sheet.toStdString();
        EXPECT_TRUE(sheet.contains("background: " + Colours::fillHover.color(look).name(QColor::HexArgb)))
            << sheet.toStdString();
    }
    Appearances::setApplicationOwn(own);
    model->setFullScreen(false);
}

TEST_F(ShellTest, DraggingTheSidebarHandleSavesOnRelease) {
    shell->show();
    ResizeHandle& handle = shell->sidebarHandle();
    mouse(&handle, QEvent::MouseButtonPress, 6, Qt::LeftButton);
    mouse(&handle, QEvent::MouseMove, 6 + 37.4, Qt::LeftButton);
    EXPECT_EQ(model->sidebarWidth(), 237);
    EXPECT_TRUE(stored(PrefKeys::sidebarWidth).isNull()); // never during the drag
    mouse(&handle, QEvent::MouseMove, 6 + 500, Qt::LeftButton);
    EXPECT_EQ(model->sidebarWidth(), 320);
    mouse(&handle, QEvent::MouseMove, 6 + 37.5, Qt::LeftButton);
    mouse(&handle, QEvent::MouseButtonRelease, 6 + 37.5, Qt::NoButton);
    EXPECT_EQ(model->sidebarWidth(), 238);
    EXPECT_EQ(stored(PrefKeys::sidebarWidth).integerValue(), 238);
    EXPECT_EQ(shell->frames().sidebarColumn.width(), 238);

    // A press and release without moving leaves the width and still saves it.
    model->setSidebarWidth(250);
    origin.reset();
    mouse(&handle, QEvent::MouseButtonPress, 6, Qt::LeftButton);
    mouse(&handle, QEvent::MouseButtonRelease, 6, Qt::NoButton);
    EXPECT_EQ(stored(PrefKeys::sidebarWidth).integerValue(), 250);
}

// A double-click eases the width back to its default over 0.14 s, Reduce Motion or not, and saves
// it once the motion has ended.
TEST_F(ShellTest, DoubleClickPutsTheDefaultWidthBack) {
    shell->show();
    ResizeHandle& handle = shell->sidebarHandle();
    struct MotionBack {
        ~MotionBack() { IllustrationView::setReduceMotion(false); }
    } motionBack;
    for (bool reduce : {false, true}) {
        IllustrationView::setReduceMotion(reduce);
        model->setSidebarWidth(250);
        mouse(&handle, QEvent::MouseButtonPress, 6, Qt::LeftButton);
        mouse(&handle, QEvent::MouseButtonRelease, 6, Qt::NoButton);
        EXPECT_EQ(stored(PrefKeys::sidebarWidth).integerValue(), 250);
        mouse(&handle, QEvent::MouseButtonDblClick, 6, Qt::LeftButton);
        mouse(&handle, QEvent::MouseButtonRelease, 6, Qt::NoButton);
        EXPECT_EQ(model->sidebarWidth(), 250) << "Reduce Motion " << reduce << ": nothing moves before time passes";

        // Halfway through its time the width stands where the settling curve puts it.
        FrameClock::advance(0.07);
        const double halfway = 250 - 50 * TimingCurve::settle().at(0.5);
        EXPECT_TRUE(spinUntil([&] { return std::abs(model->sidebarWidth() - halfway) < 0.01; }))
            << "Reduce Motion " << reduce << ": " << model->sidebarWidth() << ", not " << halfway;
        EXPECT_EQ(stored(PrefKeys::sidebarWidth).integerValue(), 250) << "saved only at the motion's end";

        // The motion's end sets the width and saves it.
        FrameClock::advance(0.1);
        EXPECT_TRUE(spinUntil([&] { return stored(PrefKeys::sidebarWidth).integerValue() == 200; }))
            << "Reduce Motion " << reduce;
        EXPECT_FALSE(handle.dragging());
        EXPECT_EQ(model->sidebarWidth(), 200);
    }
}

TEST_F(ShellTest, AssistiveAdjustmentSaves) {
    ResizeHandle& handle = shell->sidebarHandle();
    model->setSidebarWidth(316);
    handle.increment();
    EXPECT_EQ(model->sidebarWidth(), 320);
    EXPECT_EQ(stored(PrefKeys::sidebarWidth).integerValue(), 320);
    model->setSidebarWidth(183);
    handle.decrement();
    EXPECT_EQ(stored(PrefKeys::sidebarWidth).integerValue(), 180);
}

TEST_F(ShellTest, TheGridHostFillsThePage) {
    auto* host = new QWidget;
    shell->setGridHost(host);
    shell->show();
    QApplication::processEvents();
    EXPECT_EQ(host->parentWidget(), shell->pageRegion());
    EXPECT_EQ(host->size(), shell->pageRegion()->size());
    EXPECT_EQ(shell->pageRegion()->height(), 800 - 64);
}

// Counts what reaches the content under an overlay.
class Counting : public QWidget {
public:
    using QWidget::QWidget;
    int events = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++events; }
    void wheelEvent(QWheelEvent*) override { ++events; }
    void contextMenuEvent(QContextMenuEvent*) override { ++events; }
};

TEST(OverlayHostingViewTest, TheStopFollowsTheOverlay) {
    qtApp();
    Counting content;
    content.resize(800, 600);
    QWidget other;
    auto* overlay = new OverlayHostingView(&content);
    overlay->setGeometry(100, 50, 300, 200);
    content.show();
    OverlayClickStop* stop = overlay->stop();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->parentWidget(), &content);
    EXPECT_EQ(stop->geometry(), QRect(100, 50, 300, 200));
    const QObjectList& order = content.children();
    EXPECT_EQ(order.indexOf(stop) + 1, order.indexOf(overlay)); // directly beneath the overlay
    EXPECT_TRUE(stop->isVisible());

    // Presses, scrolls and context clicks on the stop reach nothing beneath.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), stop->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(stop, &press);
    QWheelEvent wheel(QPointF(5, 5), stop->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(stop, &wheel);
    QContextMenuEvent context(QContextMenuEvent::Mouse, QPoint(5, 5), stop->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(stop, &context);
    EXPECT_EQ(content.events, 0);

    overlay->hide();
    EXPECT_FALSE(stop->isVisible());
    overlay->show();
    overlay->setParent(&other);
    EXPECT_EQ(stop->parentWidget(), &other);
    overlay->setParent(nullptr);
    EXPECT_EQ(stop->parentWidget(), nullptr);
    delete overlay;
    EXPECT_TRUE(content.findChildren<OverlayClickStop*>().isEmpty());
}

} // namespace
} // namespace roza
