#include "base/Environment.h"
#include "desktop/OverlayPanel.h"
#include "support/NotchShown.h"
#include "support/QtApp.h"
#include "UI/Drag/WindowDrop.h"
#include "UI/Notch/NotchPanel.h"
#include "UI/Notch/NotchWindow.h"
#include "UI/Notch/plain/NotchCenter.h"
#include "xvfb/XDesktop.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <filesystem>

namespace roza {
namespace {

// The notch window on a real X server, its notices shown whatever the preferences say.
class NotchOnXTest : public ::testing::Test {
protected:
    void TearDown() override { test::endNotch(); }
};

// On an X server with no compositor (the private Xvfb of the row "snapshot.no-compositor"): the
// save notice and the "Drop here" tab show what is under them around their shapes (a desktop of one
// known colour), never a black box, and leave the desktop as it was when they go. The screen as it
// shows each is kept as a picture under ROZA_SNAPSHOT_KEEP, when it is set.
class NotchOutlineTest : public NotchOnXTest {
protected:
    static constexpr QRgb kDesktop = 0xff3a6ea5;

    void SetUp() override {
        qtApp();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
        ASSERT_FALSE(OverlayPanel::desktopComposites()) << "this row runs where no compositor does";
        xvfb::fillDesktop(kDesktop);
        test::showNotch();
    }

    static NotchPanel* panel() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = dynamic_cast<NotchPanel*>(widget)) return found;
        return nullptr;
    }
    static QImage screen(const std::string& keptAs) {
        spinFor(100); // the server has drawn what it was told
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        if (const auto keep = Environment::value("ROZA_SNAPSHOT_KEEP")) {
            std::filesystem::create_directories(*keep);
            shot.save(QString::fromStdString(*keep + "/" + keptAs + ".png"));
        }
        return shot;
    }
    // Inside the window's frame: every pixel its outline leaves out shows the desktop, and the
    // outline covers some of it.
    static void expectOutlined(const NotchPanel& shown, const QImage& shot, const char* what) {
        const QRegion outline = shown.outline().translated(shown.pos());
        ASSERT_FALSE(outline.isEmpty()) << what;
        int outside = 0, wrong = 0, inside = 0;
        const QRect frame = shown.geometry().intersected(shot.rect());
        for (int y = frame.top(); y <= frame.bottom(); ++y)
            for (int x = frame.left(); x <= frame.right(); ++x) {
                if (outline.contains(QPoint(x, y))) {
                    ++inside;
                    continue;
                }
                ++outside;
                if ((shot.pixel(x, y) | 0xff000000) != kDesktop) ++wrong;
            }
        // Whatever the outline, the window's lower corners are clear of the shape: the desktop shows there.
        for (const QPoint corner : {frame.bottomLeft(), frame.bottomRight()})
            EXPECT_EQ(shot.pixel(corner) | 0xff000000, kDesktop) << what << ": a corner of its window";
        EXPECT_GT(inside, 200) << what;
        EXPECT_GT(outside, 0) << what;
        EXPECT_EQ(wrong, 0) << what << ": pixels around the shape that are not the desktop";
    }
    static void expectDesktop(const QRect& frame, const QImage& shot, const char* what) {
        int wrong = 0;
        const QRect inside = frame.intersected(shot.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if ((shot.pixel(x, y) | 0xff000000) != kDesktop) ++wrong;
        EXPECT_EQ(wrong, 0) << what;
    }
    // On the real clock: a notice goes after its 4.2 seconds, a withdrawn tab at once, then leaves.
    static void waitGone(NotchPanel& shown) {
        ASSERT_TRUE(spinUntil([&] { return !shown.isVisible(); }, 60000));
    }
};

TEST_F(NotchOutlineTest, TheSaveNoticeHasNoBlackBoxAndLeavesNothingBehind) {
    LibraryItem item;
    item.id = "p1";
    item.kind = "image";
    item.title = "Poster";
    ASSERT_TRUE(WindowDrop::hooks().showSaved);
    WindowDrop::hooks().showSaved(item, "/nowhere");
    NotchPanel* shown = panel();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(spinUntil([&] { return shown->isVisible(); }, 60000));
    spinFor(900); // the pill has arrived
    EXPECT_TRUE(shown->shaped());
    const QRect frame = shown->geometry();
    expectOutlined(*shown, screen("no-compositor-notice"), "the save notice");
    waitGone(*shown);
    expectDesktop(frame, screen("no-compositor-notice-gone"), "where the notice was");
}

TEST_F(NotchOutlineTest, TheDropHereTabHasNoBlackBoxAndLeavesNothingBehind) {
    const QRect screenFrame = QGuiApplication::primaryScreen()->geometry();
    const NotchRules::Frame screenRect{double(screenFrame.x()), double(screenFrame.y()), double(screenFrame.width()),
                                       double(screenFrame.height())};
    NotchCenter::shared().offerDrop(screenRect, {double(screenFrame.center().x() - 12), 0, 24, 24});
    ASSERT_TRUE(NotchCenter::shared().offeringDrop());
    NotchPanel* shown = panel();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(spinUntil([&] { return shown->isVisible(); }, 60000));
    spinFor(900);
    const QRect frame = shown->geometry();
    expectOutlined(*shown, screen("no-compositor-drop-tab"), "the Drop here tab");
    NotchCenter::shared().withdrawDropOffer();
    waitGone(*shown);
    expectDesktop(frame, screen("no-compositor-drop-tab-gone"), "where the tab was");
}

// Under a compositor that draws a soft shadow under every window (xcompmgr -c, under openbox: the
// row "xvfb.compositor"), the "Drop here" tab's see-through window, over another program's window,
// changes nothing of the screen outside the tab it draws, each time it comes, and leaves all of it
// as it was once it goes: no shadow of its frame darkens the window behind. The screen as it shows
// the tab is kept as a picture under ROZA_SNAPSHOT_KEEP, when it is set.
class NotchUnderCompositorTest : public NotchOnXTest {
protected:
    void SetUp() override {
        qtApp();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
        ASSERT_TRUE(spinUntil([] { return OverlayPanel::desktopComposites(); })) << "no compositor runs here";
        test::showNotch();
    }
};

TEST_F(NotchUnderCompositorTest, TheDropHereTabDarkensNothingAroundItAndLeavesNothingBehind) {
    xvfb::Desktop desktop;
    const QRect screenFrame = QGuiApplication::primaryScreen()->geometry();
    xvfb::OtherWindow behind(desktop, QRect(screenFrame.center().x() - 480, 0, 960, 420), true);
    ASSERT_TRUE(spinUntil([&] { return desktop.magentaIn(behind.place()) == 960 * 420; }))
        << "the other program's window never showed";
    const NotchRules::Frame screenRect{double(screenFrame.x()), double(screenFrame.y()), double(screenFrame.width()),
                                       double(screenFrame.height())};
    // Twice: the window shown again is as clean as the first time.
    for (const char* showing : {"first", "second"}) {
        SCOPED_TRACE(showing);
        const xvfb::ScreenAround around(desktop, QRect(0, 0, screenFrame.width(), 340));
        NotchCenter::shared().offerDrop(screenRect, {double(screenFrame.center().x() - 12), 0, 24, 24});
        ASSERT_TRUE(NotchCenter::shared().offeringDrop());
        NotchPanel* shown = &NotchWindow::panel();
        ASSERT_TRUE(spinUntil([&] { return shown->isVisible() && shown->settled() && around.showsDrawing(*shown); }))
            << "the tab never showed as it draws itself";
        if (const auto keep = Environment::value("ROZA_SNAPSHOT_KEEP")) {
            std::filesystem::create_directories(*keep);
            desktop.pixels(around.area()).save(QString::fromStdString(*keep + "/compositor-drop-tab.png"));
        }
        EXPECT_EQ(around.changedOutside(*shown), 0) << "pixels around the tab the compositor darkened";
        NotchCenter::shared().withdrawDropOffer();
        ASSERT_TRUE(spinUntil([&] { return !shown->isVisible(); }));
        xvfb::roundTrip(xvfb::toolkitConnection()); // what the program asked of the server has been done
        EXPECT_FALSE(around.mapped(*shown)) << "hidden, the tab's window is still mapped";
        EXPECT_TRUE(spinUntil([&] { return around.changed() == 0; }))
            << around.changed() << " pixels where the tab was do not show what they showed before it";
    }
}

} // namespace
} // namespace roza
