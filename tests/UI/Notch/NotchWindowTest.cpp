#include "UI/Notch/NotchWindow.h"

#include "base/Environment.h"
#include "base/MainActor.h"
#include "bridge/CaptureCommands.h"
#include "kit/design/Shapes.h"
#include "kit/design/Spring.h"
#include "kit/KitTimers.h"
#include "kit/Toasts.h"
#include "support/NotchShown.h"
#include "support/QtApp.h"
#include "support/StandInNotifications.h"
#include "UI/Drag/WindowDrop.h"
#include "UI/Notch/DropBoxView.h"
#include "UI/Notch/NotchPanel.h"
#include "UI/Notch/NotchPill.h"
#include "UI/Notch/plain/NotchCenter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace roza {
namespace {

NotchPanel* notchPanel() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* panel = dynamic_cast<NotchPanel*>(widget)) return panel;
    return nullptr;
}

struct NotchWindowTest : ::testing::Test {
    void SetUp() override {
        qtApp();
        FrameClock::useVirtual(100);
        test::showNotch();
    }
    void TearDown() override {
        test::endNotch();
        FrameClock::useReal();
    }
    static LibraryItem item() {
        LibraryItem made;
        made.id = "p1";
        made.kind = "image";
        made.title = "Poster";
        return made;
    }
};

TEST_F(NotchWindowTest, ADropsSavedNoticeShowsAtTheTopCentreOfTheScreenFor4point2Seconds) {
    ASSERT_TRUE(WindowDrop::hooks().showSaved);
    WindowDrop::hooks().showSaved(item(), "/nowhere");
    NotchPanel* panel = notchPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->takesMouse()); // Undo and drops reach it while it shows
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(panel->geometry(), QRect(screen.x() + (screen.width() - 380) / 2, screen.y(), 380, 140));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    ASSERT_TRUE(NotchCenter::shared().message());
    EXPECT_EQ(NotchCenter::shared().message()->subtitle, "Added to Roza");
    EXPECT_GT(NotchCenter::shared().contentWidth(), 0); // measured from the drawn content
    KitTimers::advance(4.19);
    EXPECT_TRUE(NotchCenter::shared().isShowing());
    KitTimers::advance(0.02);
    EXPECT_FALSE(NotchCenter::shared().isShowing());
    EXPECT_FALSE(panel->takesMouse()); // the empty window lets clicks through
    // Once the pill has left, the window goes too, and the next notice brings it back.
    FrameClock::advance(2.0);
    QElapsedTimer waited;
    waited.start();
    while (panel->isVisible() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(panel->isVisible());
    WindowDrop::hooks().showSaved(item(), "/nowhere");
    EXPECT_TRUE(panel->isVisible());
}

// While a notice shows, the window is offered only drags of the types it saves from: one of a
// program's private type alone gets no copy cursor and, dropped, is read as nothing.
TEST_F(NotchWindowTest, OnlyDragsOfItsTypesAreOfferedTheDrop) {
    WindowDrop::hooks().showSaved(item(), "/nowhere");
    NotchPanel* panel = notchPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(NotchCenter::shared().isShowing());
    const auto offered = [&](const QMimeData& data) {
        QDragEnterEvent enter(QPoint(190, 30), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.ignore();
        QApplication::sendEvent(panel, &enter);
        const bool accepted = enter.isAccepted();
        QDragLeaveEvent leave;
        if (accepted) QApplication::sendEvent(panel, &leave);
        return accepted;
    };
    struct Case {
        const char* mime;
        QByteArray bytes;
        bool taken;
    };
    const Case cases[] = {
        {"text/uri-list", "file:///tmp/a.png\r\n", true},
        {"text/uri-list", "https://a.example/b\r\n", true},
        {"text/html", "<img src=\"https://a.example/c.png\">", true},
        {"text/plain", "words", true},
        {"image/png", "\x89PNG", true},
        {"image/tiff", "II*", true},
        {"application/x-sketch-layer", "{}", false},
        {"application/x-roza-native-ids", "[\"p1\"]", false},
    };
    for (const Case& c : cases) {
        QMimeData data;
        data.setData(c.mime, c.bytes);
        EXPECT_EQ(offered(data), c.taken) << c.mime;
    }
    QMimeData foreign;
    foreign.setData("application/x-sketch-layer", "{}");
    const auto before = NotchCenter::shared().message();
    QDropEvent drop(QPointF(190, 30), Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QApplication::sendEvent(panel, &drop);
    EXPECT_FALSE(drop.isAccepted());
    ASSERT_TRUE(NotchCenter::shared().message());
    // Still the saved notice, no "Nothing to save in that drag".
    EXPECT_EQ(NotchCenter::shared().message()->title, before->title);
    EXPECT_EQ(NotchCenter::shared().message()->subtitle, before->subtitle);
}

TEST_F(NotchWindowTest, TheCaptureNoticeEndsAtTheNotchOnceTheWatchersStart) {
    NotchWindow::startNotchWatchers();
    captureNotice(std::string(CaptureCommands::kCannotCapture), std::string(Capture::kDesktopRefused));
    ASSERT_TRUE(NotchCenter::shared().message());
    EXPECT_EQ(NotchCenter::shared().message()->title, "Couldn't capture");
    EXPECT_EQ(NotchCenter::shared().message()->subtitle, "The screenshot wasn't allowed");
    NotchCenter::shared().endDropOffer();

    // The read-only refusal stays a toast.
    const std::size_t toasts = Toasts::shared().stack().size();
    captureNotice(std::string(CaptureCommands::kReadOnly));
    EXPECT_FALSE(NotchCenter::shared().isShowing());
    ASSERT_EQ(Toasts::shared().stack().size(), toasts + 1);
    EXPECT_EQ(Toasts::shared().stack().back().text, "Read-only in Roza. Your library is safe.");
    EXPECT_EQ(Toasts::shared().stack().back().actionTitle, "Got it");
}

TEST(NotchDragWatchTest, OnlyAWritableLibraryOrROZA_SHELFOnStartsTheWatch) {
    const std::filesystem::path root = "/libraries/Roza";
    struct Case {
        std::optional<std::filesystem::path> root;
        std::optional<std::string> shelf;
        bool watches;
    };
    const Case cases[] = {
        {root, std::nullopt, true},  {root, "off", true},       {std::nullopt, "on", true},
        {std::nullopt, "ON", false}, {std::nullopt, "", false}, {std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NotchWindow::watchesDrags(c.root, c.shelf), c.watches) << c.shelf.value_or("(unset)");
}

TEST(NotchDragWatchTest, TheWatchIsInstalledOnceAndFeedsTheShelf) {
    qtApp();
    NotchWindow::ShelfWatchHooks& hooks = NotchWindow::shelfWatchHooks();
    const NotchWindow::ShelfWatchHooks saved = hooks;
    int installs = 0;
    int warmUps = 0;
    std::optional<long> starting;
    std::vector<DragWatch::Event> heard;
    DragWatch::Handler watchHandler;
    hooks.installWatch = [&](DragWatch::Handler handler) {
        ++installs;
        watchHandler = std::move(handler);
        return true;
    };
    hooks.changeCount = [] { return 7L; };
    hooks.startingCount = [&](long count) { starting = count; };
    hooks.warmUp = [&] { ++warmUps; };
    hooks.dragMonitorHandler = [&](DragWatch::Event event) { heard.push_back(event); };
    {
        const Environment::Override library("ROZA_LIBRARY", "/tmp/roza-notch-watch-library");
        NotchWindow::startNotchWatchers();
        NotchWindow::startNotchWatchers();
    }
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(starting, 7L);
    ASSERT_TRUE(spinUntil([&] { return warmUps == 1; }, 60000)); // queued, not run inside the step
    ASSERT_TRUE(watchHandler);
    watchHandler(DragWatch::Event::leftDown);
    EXPECT_EQ(heard, std::vector<DragWatch::Event>{DragWatch::Event::leftDown});
    hooks = saved;
}

// Halfway through its bloom the mask is the whole mask scaled about its top centre: its bottom corners
// are squeezed as it is, not redrawn round at a radius of their own.
TEST(NotchBloomTest, TheMaskIsTheWholeMaskScaledAboutItsTopCentre) {
    const QRectF body(100, 0, 200, 36);
    const QPointF top(200, 0);
    NotchRules::Bloom bloom;
    bloom.maskX = 0.775;
    bloom.maskY = 0.5;
    QImage canvas(400, 60, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    NotchPill::clipToBloom(painter, top, body, 18, bloom);
    const QPainterPath clip = painter.clipPath();
    painter.end();
    const QPainterPath whole = Shapes::unevenContinuousRect(body.adjusted(-12, 0, 12, 0), 0, 18);
    for (double x = 100; x <= 300; x += 1.5)
        for (double y = 0.25; y < 20; y += 1.5) {
            // The point the scaling brought here from the whole mask.
            const QPointF from(top.x() + (x - top.x()) / bloom.maskX, y / bloom.maskY);
            if (whole.contains(from) != clip.contains(QPointF(x, y))) {
                ADD_FAILURE() << "the mask differs from the scaled whole at " << x << ", " << y;
                return;
            }
        }
}

// The drop box blooms as the tab does: halfway into its bloom its icon is drawn at 92 % about the
// box's top edge and blurred by 4 points (so it sits higher and its edges are soft), not just faded;
// with Reduce Motion it only fades, sharp and in place. Read on the icon, above the part of the box
// the bloom's mask still hides.
TEST(DropBoxBloomTest, TheBoxGrowsFromItsTopEdgeAndSharpensAsItBloomsAndUnderReduceMotionOnlyFades) {
    qtApp();
    const NotchMessage offer = NotchMessage::of(NotchMessage::Kind::catchDrop, "Drop here", "Saves at once");
    const QPointF top(150, 0);
    struct Reading {
        double centreY = 0;   // of the icon's light, below the box's top edge
        double sharpness = 0; // the light's change from pixel to pixel, for each unit of light
    };
    const auto read = [&](double progress, bool reduceMotion) {
        QImage canvas(600, 220, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(2);
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            DropBoxView::Look look;
            look.progress = progress;
            look.reduceMotion = reduceMotion;
            DropBoxView::paint(painter, top, offer, look);
        }
        double light = 0, weightedY = 0, change = 0;
        for (int y = 0; y < 100; ++y) // the icon's rows: the box's top 50 points
            for (int x = 1; x < canvas.width(); ++x) {
                const double here = qRed(canvas.pixel(x, y)), before = qRed(canvas.pixel(x - 1, y));
                light += here;
                weightedY += here * (y / 2.0);
                change += std::abs(here - before);
            }
        return Reading{weightedY / light, change / light};
    };
    const Reading whole = read(1, false);
    struct Case {
        bool reduceMotion;
        double scale; // of the icon's distance below the top edge
        bool soft;    // blurred
    };
    for (const Case c : {Case{false, 0.92, true}, Case{true, 1.0, false}}) {
        SCOPED_TRACE(c.reduceMotion ? "reduce motion" : "motion");
        const Reading halfway = read(0.35 + 0.65 * 0.5, c.reduceMotion);
        EXPECT_NEAR(halfway.centreY / whole.centreY, c.scale, 0.015);
        if (c.soft)
            EXPECT_LT(halfway.sharpness, whole.sharpness * 0.75);
        else
            EXPECT_NEAR(halfway.sharpness, whole.sharpness, whole.sharpness * 0.05);
    }
}

// Where the notice hangs inside the main window, a saved item or a notice presented while that
// window is hidden or minimised reaches the desktop's notifications; while it shows, or for the
// drop offer, nothing goes there.
TEST(NotchDesktopNotices, ANoticeTheHiddenWindowHoldsGoesToTheDesktop) {
    qtApp();
    StandInNotifications desktop;
    if (desktop.busAddress().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    QWidget window;
    window.resize(400, 300);
    const auto message = [](NotchMessage::Kind kind, std::string title, std::string subtitle) {
        NotchMessage made;
        made.kind = kind;
        made.title = std::move(title);
        made.subtitle = std::move(subtitle);
        return made;
    };
    const NotchMessage saved = message(NotchMessage::Kind::saved, "Poster", "Added to Roza");
    NotchWindow::tellDesktopWhileUnseen(saved, &window, desktop.busAddress());
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    NotchWindow::tellDesktopWhileUnseen(message(NotchMessage::Kind::notice, "Shown", ""), &window,
                                        desktop.busAddress());
    window.showMinimized();
    NotchWindow::tellDesktopWhileUnseen(message(NotchMessage::Kind::catchDrop, "Drop here", ""), &window,
                                        desktop.busAddress());
    NotchWindow::tellDesktopWhileUnseen(
        message(NotchMessage::Kind::notice, "Couldn't capture", "The screenshot was cancelled"), &window,
        desktop.busAddress());
    // One connection keeps its calls in order: once the last is heard, any before it would have been.
    ASSERT_TRUE(spinUntil([&] {
        const auto heard = desktop.heard();
        return !heard.empty() && heard.back().summary == "Couldn't capture";
    }));
    const auto heard = desktop.heard();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].summary, "Saved to Roza");
    EXPECT_EQ(heard[0].body, "Poster");
    EXPECT_EQ(heard[1].summary, "Couldn't capture");
    EXPECT_EQ(heard[1].body, "The screenshot was cancelled");
}

} // namespace
} // namespace roza
