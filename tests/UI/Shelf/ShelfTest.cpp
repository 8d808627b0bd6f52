#include "UI/Shelf/Shelf.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "desktop/DragWatch.h"
#include "desktop/OverlayPanel.h"
#include "intake/Importer.h"
#include "kit/KitTimers.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuLevel.h"
#include "kit/menu/MenuPanel.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "platform/ChildTool.h"
#include "platform/Picture.h"
#include "UI/Notch/plain/NotchCenter.h"
#include "UI/Shelf/ShelfPanel.h"
#include "UI/Shelf/ShelfWatch.h"

#include "support/FakeDragSource.h"
#include "support/QtApp.h"
#include "xvfb/XDesktop.h"

#include <QApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QtGui/qguiapplication_platform.h>
#include <QUrl>
#include <QWindow>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

namespace roza {
namespace {

namespace fs = std::filesystem;

// A throw-away home with a library that ROZA_LIBRARY names, so a send may write it.
class ShelfTest : public ::testing::Test {
protected:
    fs::path home = fs::temp_directory_path() / ("roza-shelf-" + uuidString());
    fs::path library = home / "lib";
    Environment::Override homeVar{"HOME", home.string()};
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::Override libraryVar{"ROZA_LIBRARY", library.string()};

    void SetUp() override {
        qtApp();
        QApplication::setQuitOnLastWindowClosed(false);
        fs::create_directories(library);
        LibraryStore(library).ensureLibrary();
        Shelf::shared().hideNow();
        Shelf::shared().model().reset();
    }
    void TearDown() override {
        Shelf::shared().hideNow();
        Shelf::shared().model().reset();
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    fs::path picture(const std::string& name, unsigned char grey = 120) {
        Picture::Pixels pixels;
        pixels.width = 40;
        pixels.height = 30;
        pixels.data.assign(std::size_t(40) * 30 * 3, grey);
        const fs::path path = home / "in" / name;
        fs::create_directories(path.parent_path());
        writeReplacing(path, *Picture::encodePNG(pixels));
        return path;
    }

    // Files dropped on the panel the way the desktop delivers them, from another program.
    void dropFiles(const std::vector<fs::path>& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const fs::path& path : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        mime.setUrls(urls);
        ShelfPanel& panel = Shelf::shared().panel();
        const QPointF at = ShelfPanel::cardRect().center();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&panel, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&panel, &drop);
    }

    std::size_t librarySize() const { return LibraryReading(library).manifest().items.size(); }
};

// The first check of the shared shelf: its panel is made here, as the launch's warm-up makes it.
// The shelf opens on the screen whose pixel holds the pointer: a point half a pixel left of the screen
// is on none, not on the screen it would round toward.
TEST(ShelfScreen, APointIsOnTheScreenWhosePixelItFallsIn) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect room = screen->geometry();
    EXPECT_EQ(Shelf::screenForPoint(room.left() + 0.5, room.top() + 10), screen);
    EXPECT_EQ(Shelf::screenForPoint(room.right() + 0.9, room.top() + 10), screen);
    EXPECT_EQ(Shelf::screenForPoint(room.left() - 0.5, room.top() + 10), nullptr);
    EXPECT_EQ(Shelf::screenForPoint(room.left() + 10, room.top() - 0.5), nullptr);
}

TEST_F(ShelfTest, TheWarmUpMakesAndDrawsThePanelWithoutEverShowingIt) {
    Shelf& shelf = Shelf::shared();
    ASSERT_FALSE(shelf.hasPanel()) << "another check made the shared shelf's panel before this one";
    int shown = 0;
    struct ShowCounter : QObject {
        int* count;
        explicit ShowCounter(int* count) : count(count) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Show) ++*count;
            return false;
        }
    };
    shelf.prewarm();
    ShelfPanel& panel = shelf.panel();
    ShowCounter counter(&shown);
    panel.installEventFilter(&counter);
    // Made and drawn: its window exists, so the first shake maps a window already made.
    EXPECT_TRUE(panel.testAttribute(Qt::WA_WState_Created));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_WState_Polished));
    // Never shown, not even see-through: a desktop without a compositor shows an unseen window whole.
    EXPECT_FALSE(panel.isVisible());
    // Placed as a show at the corner places it: the card 8 inside the visible frame's bottom left.
    const QRectF visible(QGuiApplication::primaryScreen()->availableGeometry());
    const QRectF card = ShelfPanel::cardRect().translated(panel.pos());
    EXPECT_NEAR(card.left(), visible.left() + 8, 1);
    EXPECT_NEAR(card.top() + card.height(), visible.top() + visible.height() - 8, 1);
    EXPECT_EQ(shelf.generation(), 0);
    spinFor(800); // past the half second an unseen panel was once left up for
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(shown, 0);
    panel.removeEventFilter(&counter);
}

TEST_F(ShelfTest, ShownAtThePointerItTakesADropAndSendsItIntoTheLibrary) {
    Shelf& shelf = Shelf::shared();
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint pointer = visible.center();
    shelf.show(pointer.x(), pointer.y());
    ShelfPanel& panel = shelf.panel();
    ASSERT_TRUE(panel.isVisible());
    // The card is centred on the pointer with its top 24 above it.
    const QRectF card = ShelfPanel::cardRect().translated(panel.pos());
    EXPECT_NEAR(card.center().x(), pointer.x(), 1);
    EXPECT_NEAR(card.top(), pointer.y() - 24, 1);

    dropFiles({picture("a.png", 60), picture("b.png", 180)}); // two different pictures
    ASSERT_EQ(shelf.model().staged().size(), 2u);
    EXPECT_EQ(shelf.model().phase(), ShelfModel::Phase::staged);
    EXPECT_TRUE(shelf.holding());

    shelf.model().send(std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return shelf.model().phase() == ShelfModel::Phase::done; }, 60000));
    EXPECT_EQ(librarySize(), 2u);
    // "Sent", then the shelf lets go, hides and empties.
    ASSERT_TRUE(spinUntil([&] { return shelf.model().staged().empty() && !panel.isVisible(); }, 60000));
}

// A repeat sent from the shelf is let go there and never reaches the window's repeat-save question,
// whose "Replace" would find nothing left to save.
TEST_F(ShelfTest, ARepeatSentIsLetGoWithoutAskingTheWindow) {
    const std::string a = picture("a.png", 70).string();
    const ShelfModel::Services services = Shelf::services();
    ShelfDrop drop;
    drop.paths = {a};
    const auto send = [&] {
        std::optional<ShelfSend::Tally> told;
        services.importRun(
            {drop}, {ShelfSend::Range{0, 1}}, library, std::nullopt, [](std::size_t, std::size_t, bool) {},
            [&](ShelfSend::Tally tally) { told = std::move(tally); });
        EXPECT_TRUE(spinUntil([&] { return told.has_value(); }, 60000));
        return told.value_or(ShelfSend::Tally{});
    };
    ASSERT_EQ(send().saved().size(), 1u);
    std::atomic<int> asked{0};
    const Importer::NoticeSink previous = Importer::setOnNotice([&](const Importer::Notice& notice) {
        if (notice.kind != Importer::Notice::Kind::liveItems) ++asked;
    });
    const ShelfSend::Tally again = send();
    Importer::setOnNotice(previous);
    EXPECT_EQ(again.already(), 1);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(!fs::exists(library / "pending") || fs::is_empty(library / "pending"));
    EXPECT_EQ(librarySize(), 1u);
}

TEST_F(ShelfTest, AnEmptyShelfGoesAfterTheDragEndsAndOneThatHoldsSomethingStays) {
    Shelf& shelf = Shelf::shared();
    shelf.show(300, 300);
    shelf.dragEnded();
    ASSERT_TRUE(spinUntil([&] { return !shelf.panel().isVisible(); }, 60000));

    shelf.show(300, 300);
    dropFiles({picture("c.png")});
    shelf.dragEnded();
    spinFor(1200);
    EXPECT_TRUE(shelf.panel().isVisible());
}

TEST_F(ShelfTest, ItFadesInAndAShelfMovedByHandStaysWhereItWasPutUntilItHides) {
    Shelf& shelf = Shelf::shared();
    shelf.show(300, 300);
    ShelfPanel& panel = shelf.panel();
    EXPECT_LT(panel.windowOpacity(), 1);
    ASSERT_TRUE(spinUntil([&] { return panel.windowOpacity() == 1; }, 60000));

    const QPoint placed = panel.pos();
    shelf.setMovedByHand(true);
    shelf.show(500, 400);
    EXPECT_EQ(panel.pos(), placed);
    // Once hidden it is placed at the pointer again.
    shelf.hide();
    ASSERT_TRUE(spinUntil([&] { return !panel.isVisible(); }, 60000));
    EXPECT_FALSE(shelf.movedByHand());
    shelf.show(500, 400);
    EXPECT_NE(panel.pos(), placed);
}

TEST_F(ShelfTest, OnlyTheLatestHidesFollowUpRunsAndAShowDuringTheFadeRunsItAtOnce) {
    Shelf& shelf = Shelf::shared();
    shelf.show(300, 300);
    ShelfPanel& panel = shelf.panel();
    ASSERT_TRUE(spinUntil([&] { return panel.windowOpacity() == 1; }, 60000));
    int first = 0, second = 0;
    shelf.hide([&] { ++first; });
    shelf.hide([&] { ++second; });
    ASSERT_TRUE(spinUntil([&] { return !panel.isVisible(); }, 60000));
    spinFor(300);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    shelf.show(300, 300);
    ASSERT_TRUE(spinUntil([&] { return panel.windowOpacity() == 1; }, 60000));
    int pending = 0;
    shelf.hide([&] { ++pending; });
    EXPECT_EQ(pending, 0);
    shelf.show(300, 300); // while it fades out
    EXPECT_EQ(pending, 1);
    ASSERT_TRUE(spinUntil([&] { return panel.windowOpacity() == 1; }, 60000));
    spinFor(300);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(pending, 1);
}

// On an X server with no compositor (the row xvfb.shelf's), the shelf's window is opaque and shaped
// to the card it draws: no shadow, which there could only be a band of the window's own dark ground
// under the card's edge, and the desktop of one known colour shows right up to the card all round.
// The screen as it shows the shelf is kept as a picture under ROZA_SNAPSHOT_KEEP, when it is set.
TEST_F(ShelfTest, WithoutACompositorTheCardIsAllItsWindowShows) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    if (OverlayPanel::desktopComposites()) GTEST_SKIP() << "a compositor runs here";
    constexpr QRgb desktop = 0xff3a6ea5;
    xvfb::fillDesktop(desktop);

    Shelf& shelf = Shelf::shared();
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    shelf.show(visible.center().x(), visible.center().y());
    ShelfPanel& panel = shelf.panel();
    dropFiles({picture("a.png", 60)});
    ASSERT_TRUE(panel.shaped());
    ASSERT_TRUE(spinUntil([&] { return panel.isVisible() && panel.windowOpacity() == 1; }, 60000));
    // In the desktop's dark look too, whose shadow is the deeper one.
    for (const Appearance look : {Appearance::light, Appearance::dark}) {
        const char* word = look == Appearance::dark ? "dark" : "light";
        SCOPED_TRACE(word);
        panel.setAppearance(look);
        spinFor(300); // the card's own motion has settled and the server has drawn it
        const QRectF card = ShelfPanel::cardRect();
        const QRect outline = panel.outline().boundingRect();
        EXPECT_FALSE(outline.isEmpty());
        EXPECT_TRUE(card.adjusted(-1, -1, 1, 1).contains(QRectF(outline))) << "the window shows more than the card";

        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        if (const auto keep = Environment::value("ROZA_SNAPSHOT_KEEP")) {
            fs::create_directories(*keep);
            shot.save(QString::fromStdString(*keep + "/no-compositor-shelf-" + word + ".png"));
        }
        // Under the card's bottom edge, where the shadow's darkest part lay, across its straight middle.
        const QRectF onScreen = card.translated(panel.pos());
        int other = 0, read = 0;
        for (int y = int(onScreen.bottom()) + 2; y < int(onScreen.bottom()) + 40; ++y)
            for (int x = int(onScreen.left()) + 50; x < int(onScreen.right()) - 50; ++x, ++read)
                if ((shot.pixel(x, y) | 0xff000000) != desktop) ++other;
        EXPECT_GT(read, 0);
        EXPECT_EQ(other, 0) << "pixels under the card's edge that are not the desktop (a band of the window's own)";
    }
}

// Under a compositor that draws a soft shadow under every window (xcompmgr -c, under openbox: the
// row "xvfb.compositor"), over another program's window: the shelf holding a picture changes
// nothing of the screen outside what it draws; nor do its actions card, opening upwards beyond the
// shelf's window, and the card's "Send to a board" flyout, each shown whole; each card's window is
// unmapped as its menu closes, and the shelf's as Send to Roza empties it, the screen then as it was.
// The screens are kept as pictures under ROZA_SNAPSHOT_KEEP, when it is set.
class ShelfUnderCompositorTest : public ShelfTest {
protected:
    void SetUp() override {
        ShelfTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
        ASSERT_TRUE(spinUntil([] { return OverlayPanel::desktopComposites(); })) << "no compositor runs here";
    }
    void TearDown() override {
        MenuController::shared().closeAll(false);
        ShelfTest::TearDown();
    }
    static void keep(const xvfb::Desktop& desktop, const QRect& area, const std::string& name) {
        if (const auto kept = Environment::value("ROZA_SNAPSHOT_KEEP")) {
            fs::create_directories(*kept);
            desktop.pixels(area).save(QString::fromStdString(*kept + "/" + name + ".png"));
        }
    }
};

TEST_F(ShelfUnderCompositorTest, TheShelfAndItsMenusDarkenNothingAroundThemAndLeaveNothingBehind) {
    xvfb::Desktop desktop;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect room(160, 160, screen.width() - 320, screen.height() - 160);
    xvfb::OtherWindow behind(desktop, room, true);
    ASSERT_TRUE(spinUntil([&] { return desktop.magentaIn(behind.place()) == room.width() * room.height(); }))
        << "the other program's window never showed";
    const xvfb::ScreenAround around(desktop, room);

    // Near the screen's foot, so that the actions card opens upwards.
    Shelf& shelf = Shelf::shared();
    shelf.show(screen.center().x(), screen.height() - 330);
    ShelfPanel& panel = shelf.panel();
    dropFiles({picture("a.png", 60)});
    // Read as it fades in beyond its window, where it never draws (inside, the screen may show a frame
    // of its arrival older than the drawing read beside it); once it shows, all round what it draws, in
    // a reading that shows its latest drawing.
    int darkened = 0;
    xvfb::ScreenAround::Reading shownWhole;
    ASSERT_TRUE(spinUntil([&] {
        if (around.mapped(panel)) darkened = std::max(darkened, around.changedBeyond({&panel}));
        if (panel.windowOpacity() < 1) return false;
        shownWhole = around.read({&panel});
        return shownWhole.shown;
    })) << "the shelf never showed as it draws itself";
    keep(desktop, room, "compositor-shelf");
    EXPECT_EQ(darkened, 0) << "pixels around the shelf the compositor darkened as it faded in";
    EXPECT_EQ(shownWhole.changedOutside, 0) << "pixels around the shelf the compositor darkened";

    panel.openActions();
    MenuController& menus = MenuController::shared();
    ASSERT_TRUE(menus.isOpen());
    const auto root = menus.levels().front();
    ASSERT_EQ(root->item(1)->title, "Send to a board");
    menus.openChild(*root, 1, false);
    ASSERT_EQ(menus.levels().size(), 2u);
    std::vector<QWidget*> shown{&panel};
    std::vector<xcb_window_t> cards;
    for (const auto& level : menus.levels()) {
        ASSERT_TRUE(level->panel);
        QWidget* card = level->panel->window();
        ASSERT_NE(card, &panel) << "a card drawn inside the shelf's window, cut off at its edge";
        shown.push_back(card);
        cards.push_back(xcb_window_t(card->winId()));
    }
    EXPECT_LT(root->cardFrame.top(), panel.geometry().top()) << "the actions card opens upwards, beyond the shelf";
    // The flyout stands over the actions card, its shadow on the card's edge; both over the shelf.
    xvfb::ScreenAround::Reading menusShown;
    ASSERT_TRUE(spinUntil([&] {
        menusShown = around.read(shown);
        return menusShown.shown;
    })) << "the cards never showed whole as they draw themselves";
    keep(desktop, room, "compositor-shelf-menus");
    EXPECT_EQ(menusShown.changedOutside, 0) << "pixels around the shelf's cards the compositor darkened";
    menus.closeAll(false);
    xvfb::roundTrip(xvfb::toolkitConnection()); // what the program asked of the server has been done
    for (const xcb_window_t card : cards) EXPECT_FALSE(around.mapped(card)) << "a closed card's window is still mapped";
    EXPECT_TRUE(spinUntil([&] { return around.changedOutside(panel) == 0; })) << "the closed cards left something";

    shelf.model().send(std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return shelf.model().staged().empty() && !panel.isVisible(); }))
        << "Send to Roza did not empty and hide the shelf";
    xvfb::roundTrip(xvfb::toolkitConnection());
    EXPECT_FALSE(around.mapped(panel)) << "hidden, the shelf's window is still mapped";
    EXPECT_TRUE(spinUntil([&] { return around.changed() == 0; }))
        << around.changed() << " pixels where the shelf was do not show what they showed before it";
    EXPECT_EQ(librarySize(), 1u);
}

// On a real X server under a window manager, among another program's windows: the shelf and its
// menus stand above a window brought forward after them, and a click in another program closes the
// shelf's menus as a click anywhere outside them does, though the program never had the keyboard.
class ShelfAmongWindowsTest : public ShelfTest {
protected:
    void SetUp() override {
        ShelfTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
        ASSERT_TRUE(DragWatch::install(ShelfWatch::handle)) << "no XInput 2.2 here";
    }
    void TearDown() override {
        MenuController::shared().closeAll(false);
        ShelfTest::TearDown();
    }
    // The shelf holding a picture, on the screen's left half, the other program's window on its right.
    ShelfPanel& shelfWithAPicture() {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        Shelf::shared().show(screen.width() / 4.0, screen.height() / 2.0);
        ShelfPanel& panel = Shelf::shared().panel();
        dropFiles({picture("a.png", 60)});
        EXPECT_TRUE(spinUntil([&] { return panel.windowOpacity() == 1; })) << "the shelf never showed";
        return panel;
    }
    // Waits until the window manager has made `window` the active one.
    static bool activated(const xvfb::Desktop& desktop, xcb_window_t window) {
        return spinUntil([&] {
            const std::vector<std::uint32_t> active = desktop.cardinals(desktop.root(), "_NET_ACTIVE_WINDOW");
            return !active.empty() && active.front() == window;
        });
    }
};

TEST_F(ShelfAmongWindowsTest, TheShelfAndItsMenuStandAboveAWindowBroughtForwardAfterThem) {
    xvfb::Desktop desktop;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    xvfb::OtherWindow other(desktop, QRect(0, 0, screen.width(), screen.height()));
    ShelfPanel& panel = shelfWithAPicture();
    panel.openActions();
    MenuController& menus = MenuController::shared();
    ASSERT_TRUE(menus.isOpen());
    QWidget* card = menus.levels().front()->panel->window();
    ASSERT_NE(card, &panel);
    desktop.activate(other.id());
    ASSERT_TRUE(activated(desktop, other.id())) << "the window manager never brought the other window forward";
    xvfb::roundTrip(desktop.connection());
    EXPECT_TRUE(desktop.above(xcb_window_t(panel.winId()), other.id())) << "the shelf went under the other window";
    EXPECT_TRUE(desktop.above(xcb_window_t(card->winId()), xcb_window_t(panel.winId())))
        << "the shelf's menu went under the shelf";
}

TEST_F(ShelfAmongWindowsTest, AClickInAnotherProgramsWindowClosesTheShelfsMenu) {
    xvfb::Desktop desktop;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect right(screen.width() / 2 + 40, 40, screen.width() / 2 - 80, screen.height() - 80);
    xvfb::OtherWindow other(desktop, right);
    desktop.activate(other.id());
    ASSERT_TRUE(activated(desktop, other.id()));
    ShelfPanel& panel = shelfWithAPicture();
    MenuController& menus = MenuController::shared();
    // A click on the shelf's own card outside the menu closes it, as ever.
    panel.openActions();
    ASSERT_TRUE(menus.isOpen());
    // In the other program's window, which keeps the keyboard all along.
    desktop.pointerTo(right.center());
    desktop.button(true, 200);
    desktop.button(false, 60);
    EXPECT_TRUE(spinUntil([&] { return !menus.isOpen(); })) << "the shelf's menu stayed open over the other program";
    // The program's own clicks are the menu's: a row chosen on the card is chosen, not dropped.
    panel.openActions();
    ASSERT_TRUE(menus.isOpen());
    const std::shared_ptr<MenuLevel> level = menus.levels().front();
    ASSERT_EQ(level->item(0)->title, "Send to Roza");
    const QPoint row = level->rowFrame(0).center().toPoint();
    desktop.pointerTo(row);
    spinFor(100);
    desktop.button(true, 200);
    desktop.button(false, 60);
    EXPECT_TRUE(spinUntil([&] { return Shelf::shared().model().staged().empty() || librarySize() == 1; }, 60000))
        << "the click on the menu's row sent nothing";
}

// The shelf never takes the keyboard. With the keyboard in one of the program's windows, its menu
// hears the arrows and Escape there; with it in another program, the keys are that program's.
TEST_F(ShelfAmongWindowsTest, TheShelfsMenuTakesTheArrowsAndEscapeWhileTheProgramHasTheKeyboard) {
    xvfb::Desktop desktop;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Roza"));
    window.setGeometry(QGuiApplication::primaryScreen()->geometry().width() / 2 + 40, 40, 400, 300);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    desktop.activate(xcb_window_t(window.winId()));
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &window; }))
        << "the window never had the keyboard";
    ShelfPanel& panel = shelfWithAPicture();
    MenuController& menus = MenuController::shared();
    panel.openActions();
    ASSERT_TRUE(menus.isOpen());
    const std::shared_ptr<MenuLevel> level = menus.levels().front();
    EXPECT_FALSE(level->lit());
    desktop.key(XK_Down);
    EXPECT_TRUE(spinUntil([&] { return level->lit() == 0; })) << "Down lit no row";
    desktop.key(XK_Down);
    EXPECT_TRUE(spinUntil([&] { return level->lit() == 1; })) << "a second Down did not go on";
    desktop.key(XK_Escape);
    EXPECT_TRUE(spinUntil([&] { return !menus.isOpen(); })) << "Escape left the menu open";
    EXPECT_EQ(QApplication::activeWindow(), &window) << "the shelf's menu took the keyboard from the window";
}

// On a real X server: another client's drag of a file, shaken, brings the shelf up at its pointer;
// a drag of plain words, shaken as hard, does not.
class ShelfShakeTest : public ShelfTest {
protected:
    void SetUp() override {
        ShelfTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
        ShelfWatch::install();
        Shelf::install();
        ASSERT_TRUE(DragWatch::install(ShelfWatch::handle));
        ShelfWatch::setBaseline(DragWatch::installed()->changeCount());
        other = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(other));
        root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    }
    void TearDown() override {
        // A check that failed with the button held lets go of it, so the next one's press is a press.
        if (other && held) button(false);
        if (other) xcb_disconnect(other);
        ShelfTest::TearDown();
    }
    void settle() { std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr)); }
    void move(int x, int y) {
        xcb_test_fake_input(other, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, std::int16_t(x), std::int16_t(y), 0);
        settle();
        spinFor(40); // a few of the watch's samples see it there
    }
    void button(bool down) {
        xcb_test_fake_input(other, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
        settle();
        held = down;
    }
    // A move of the pointer that the drag watch's own thread has followed before it returns, while
    // the main loop does not run (as when it is busy): no tick of the shelf's watch samples it.
    void jump(int x, int y) {
        const long before = DragWatch::installed()->followed();
        xcb_test_fake_input(other, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, std::int16_t(x), std::int16_t(y), 0);
        settle();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (DragWatch::installed()->followed() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A press at (400, 400), the source's drag beginning, then six swings of 120 points.
    void shakeDragOf(FakeDragSource& source) {
        move(400, 400);
        button(true);
        spinFor(60);
        source.takeSelection();
        for (int turn = 0; turn < 6; ++turn) move(turn % 2 ? 340 : 460, 400);
    }
    static bool shown() { return Shelf::shared().hasPanel() && Shelf::shared().panel().isVisible(); }

    xcb_connection_t* other = nullptr;
    xcb_window_t root = 0;
    bool held = false;
};

TEST_F(ShelfShakeTest, AShakenDragOfAFileFromAnotherProgramBringsTheShelfUpAtItsPointer) {
    FakeDragSource source("", {{"text/uri-list", "file:///desk/a.png\r\n"}});
    shakeDragOf(source);
    for (int turn = 0; turn < 40 && !shown(); ++turn) move(turn % 2 ? 340 : 460, 400);
    ASSERT_TRUE(spinUntil(shown, 60000));
    EXPECT_GE(source.asked(), 2); // its types, then its file list
    const QRectF card = ShelfPanel::cardRect().translated(Shelf::shared().panel().pos());
    EXPECT_NEAR(card.top(), 400 - 24, 2);
    EXPECT_TRUE(card.contains(QPointF(card.center().x(), 400)));
    button(false);
    // An empty shelf goes after the drag ends.
    EXPECT_TRUE(spinUntil([] { return !Shelf::shared().panel().isVisible(); }, 60000));
}

// A shake quicker than the main loop's ticks (a pointer moved by XTest, a busy main thread): every
// swing falls between two ticks, and the shelf still comes.
TEST_F(ShelfShakeTest, AShakeWhoseSwingsAllFallBetweenTwoTicksBringsTheShelfUp) {
    FakeDragSource source("", {{"text/uri-list", "file:///desk/a.png\r\n"}});
    jump(400, 400);
    button(true);
    source.takeSelection();
    // Forty swings, so that a loaded machine, which may stretch some past the time a shake must fit
    // in, still makes five of them in time; the loop runs only once they are all done.
    for (int turn = 0; turn < 40; ++turn) jump(turn % 2 ? 340 : 460, 400);
    ASSERT_TRUE(spinUntil(shown, 60000)) << "the quick shake brought no shelf";
    button(false);
    EXPECT_TRUE(spinUntil([] { return !Shelf::shared().panel().isVisible(); }, 60000));
}

TEST_F(ShelfShakeTest, AShakenDragOfPlainWordsOrOfASourceThatNeverAnswersBringsNothingUp) {
    for (const bool silent : {false, true}) {
        FakeDragSource source("", {{"text/plain", "a few words"}}, silent);
        const long asked = ShelfWatch::askingsStarted();
        shakeDragOf(source);
        // Shaken until the shake is seen and the source asked what it drags (a loaded machine may
        // stretch a swing past the time a shake must fit in).
        for (int turn = 0; turn < 40 && source.asked() == 0; ++turn) move(turn % 2 ? 340 : 460, 400);
        EXPECT_TRUE(spinUntil([&] { return source.asked() >= 1; }, 60000)) << (silent ? "silent" : "words");
        // Every asking of the source has its answer (a silent source's is none, once the time it
        // has is up) and the watch has acted on it: a shelf it summoned would be showing now.
        EXPECT_TRUE(spinUntil(
            [&] {
                return ShelfWatch::askingsStarted() > asked &&
                       ShelfWatch::askingsSettled() == ShelfWatch::askingsStarted();
            },
            60000))
            << (silent ? "silent" : "words");
        EXPECT_FALSE(shown()) << (silent ? "silent" : "words");
        button(false);
        spinFor(60);
    }
}

// "Drop here" under the tray icon, in the style that offers it at once for a real drag: a drag out of
// this program's own grid never opens it, another program's drag of a file does.
TEST_F(ShelfShakeTest, ThisProgramsOwnItemDragNeverOffersDropHereAndAnotherProgramsFileDoes) {
    NotchCenter::dropStyleOverride() = "box";
    {
        FakeDragSource own(
            "", {{"application/x-roza-native-ids", "[\"a1\"]"}, {"text/uri-list", "file:///lib/files/a.png\r\n"}});
        move(400, 400);
        button(true);
        spinFor(60);
        own.takeSelection();
        // Each read asks the source for its types and then for both of them; a second read starts only
        // once the first was answered and judged, so by then the watch has decided.
        for (int turn = 0; turn < 400 && own.asked() < 6; ++turn) move(turn % 2 ? 380 : 420, 400);
        EXPECT_GE(own.asked(), 6);
        move(420, 400);
        EXPECT_FALSE(NotchCenter::shared().offeringDrop());
        button(false);
        spinFor(60);
    }
    FakeDragSource file("", {{"text/uri-list", "file:///desk/a.png\r\n"}});
    move(400, 400);
    button(true);
    spinFor(60);
    file.takeSelection();
    for (int turn = 0; turn < 400 && !NotchCenter::shared().offeringDrop(); ++turn) move(turn % 2 ? 380 : 420, 400);
    EXPECT_TRUE(NotchCenter::shared().offeringDrop());
    button(false);
    EXPECT_TRUE(spinUntil([] { return !NotchCenter::shared().offeringDrop(); }, 60000));
    NotchCenter::dropStyleOverride().reset();
}

// A window that takes drops, as this program's own window and a file manager's do: a drag that
// passes over one gives its data only to requests of its own times from then on (Qt's do).
class DropTaker : public QWidget {
public:
    DropTaker() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
        setAcceptDrops(true);
        setGeometry(200, 280, 400, 240);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override { event->acceptProposedAction(); }
};

// The live check with other programs: a real drag of a file from a program of each toolkit the file
// managers are written with (Qt's, as Dolphin's, which names no types when asked for them; GTK's, as
// Files' and Thunar's), pressed on its window and shaken over a window that takes drops with the
// pointer moved as XTest moves it (steps one way, a jump back), brings the shelf up at the pointer;
// let go over the shelf, the file lands on it and sending it keeps it in the library.
class ShelfToolkitDragTest : public ShelfShakeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ShelfToolkitDragTest, AnotherProgramsDragShakenOverADropTargetBringsTheShelfAndItsDropIsKept) {
    const auto program = Environment::value(GetParam());
    if (!program) GTEST_SKIP() << "needs the drag source program " << GetParam();
    DropTaker taker;
    taker.show();
    const fs::path file = picture("shaken.png", 90);
    RunningChild source(*program, {file.string()}, ChildStreams{.output = true});
    std::string said;
    ASSERT_TRUE(spinUntil(
        [&] {
            said += source.readOutput();
            return said.find('\n') != std::string::npos;
        },
        60000))
        << "the source never showed";
    EXPECT_EQ(said.substr(0, said.find('\n')), "ready");

    move(80, 60); // over the source's window, once it is there
    ASSERT_TRUE(spinUntil(
        [&] {
            auto* under = xcb_query_pointer_reply(other, xcb_query_pointer(other, root), nullptr);
            const bool there = under && under->child != XCB_NONE;
            std::free(under);
            return there;
        },
        60000));
    const long before = DragWatch::installed()->changeCount();
    button(true);
    move(90, 66); // past the toolkit's drag threshold
    move(110, 80);
    ASSERT_TRUE(spinUntil([&] { return DragWatch::installed()->changeCount() != before; }, 60000))
        << "the press began no drag";
    // Over the window that takes drops, in steps one way and a jump back, until the shelf comes (a
    // loaded machine may stretch a swing past the time a shake must fit in).
    move(300, 400);
    for (int turn = 0; turn < 40 && !shown(); ++turn) {
        for (int x = 324; x <= 444 && !shown(); x += 24) {
            xcb_test_fake_input(other, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, std::int16_t(x), 400, 0);
            settle();
            spinFor(4);
        }
        move(300, 400);
    }
    ASSERT_TRUE(spinUntil(shown, 60000)) << "the shaken drag brought no shelf; the watch followed "
                                         << DragWatch::installed()->followed() << " places of the pointer";
    // The window manager leaves the shelf's window alone: it stands bare on the screen where the
    // program put it, with no frame of the manager's around it, and the shelf knows it is there (the
    // drop on it is mapped through that place).
    ShelfPanel& panel = Shelf::shared().panel();
    const auto placeOnServer = [&]() -> std::optional<QPoint> {
        const auto window = xcb_window_t(panel.winId());
        auto* tree = xcb_query_tree_reply(other, xcb_query_tree(other, window), nullptr);
        const bool bare = tree && tree->parent == root;
        std::free(tree);
        auto* attributes = xcb_get_window_attributes_reply(other, xcb_get_window_attributes(other, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!bare || !viewable) return std::nullopt;
        auto* reply =
            xcb_translate_coordinates_reply(other, xcb_translate_coordinates(other, window, root, 0, 0), nullptr);
        if (!reply) return std::nullopt;
        const QPoint place(reply->dst_x, reply->dst_y);
        std::free(reply);
        return place;
    };
    std::optional<QPoint> place;
    ASSERT_TRUE(spinUntil(
        [&] {
            place = placeOnServer();
            return place == panel.geometry().topLeft();
        },
        60000))
        << "the shelf's window is not where the program has it";

    // Onto the card, the pointer moving on a point or two as a hand's does until the card has the
    // drag: a source asks the window under the pointer again at each move, so a first asking that
    // came while the shelf was still being put in place is asked again. The source has heard the
    // shelf take the drag before the button is let go of: the answer was sent as the card took the
    // drag over it, and the server hands it over before the release.
    const QPointF over = ShelfPanel::cardRect().translated(*place).center();
    move(int(over.x()) - 4, int(over.y()));
    const auto onCardBy = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (int step = 0; !panel.dragInside() && std::chrono::steady_clock::now() < onCardBy; ++step)
        move(int(over.x()) + step % 3 - 1, int(over.y()));
    ASSERT_TRUE(panel.dragInside()) << "the drag never came onto the card";
    QCoreApplication::processEvents();
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
    button(false);
    ASSERT_TRUE(spinUntil([] { return Shelf::shared().model().staged().size() == 1; }, 60000))
        << "the drop did not land on the shelf (" << Shelf::shared().model().staged().size() << " staged)";
    EXPECT_EQ(Shelf::shared().model().staged().front().name, "shaken.png");
    EXPECT_TRUE(spinUntil([&] { return source.ended().has_value(); }, 60000));

    Shelf::shared().model().send(std::nullopt);
    ASSERT_TRUE(spinUntil([] { return Shelf::shared().model().phase() == ShelfModel::Phase::done; }, 60000));
    ASSERT_EQ(librarySize(), 1u);
    EXPECT_EQ(LibraryReading(library).manifest().items.front().title, "shaken");
}

std::string toolkitName(const ::testing::TestParamInfo<const char*>& info) {
    return std::string(info.param) == "ROZA_DRAG_SOURCE" ? "Qt" : "GTK";
}

INSTANTIATE_TEST_SUITE_P(Toolkits, ShelfToolkitDragTest, ::testing::Values("ROZA_DRAG_SOURCE", "ROZA_GTK_DRAG_SOURCE"),
                         toolkitName);

} // namespace
} // namespace roza
