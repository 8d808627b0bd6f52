// What the full-screen check reads of the desktop on a real X server, with and without a window
// manager's frames: where a click lands is the topmost window there whoever's it is (another
// program's, by its title or its class; this program's other windows as its own), a window gone
// reads "(gone)", and the screen's pictures hold every window that shows there. Another program's
// window is filled by the server with magenta, a colour nothing of ours draws.

#include "selftest/probes/FullScreenCheck.h"

#include "base/Digest.h"
#include "support/QtApp.h"
#include "xvfb/XDesktop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <xcb/xcb.h>

#include <filesystem>
#include <optional>
#include <string>

using namespace roza;
using namespace roza::xvfb;
namespace fs = std::filesystem;

namespace {

constexpr QRgb ourGreen = 0x208040;

class DesktopWindowsTest : public ::testing::Test {
protected:
    Desktop desktop;
    QWidget ours;
    QRect place; // where our window stands on the server
    fs::path folder = fs::temp_directory_path() / ("roza-desktop-windows-" + uuidString());

    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
        ours.setWindowTitle("ours");
        ours.setAutoFillBackground(true);
        QPalette palette = ours.palette();
        palette.setColor(QPalette::Window, QColor(ourGreen));
        ours.setPalette(palette);
        ours.setGeometry(100, 100, 400, 300);
        ours.show();
        const xcb_window_t id = xcb_window_t(ours.winId());
        // Mapped and drawn where it stands, as the server shows it.
        ASSERT_TRUE(repaintPumpUntil([&] {
            place = desktop.placeOf(id);
            return place.width() == 400 &&
                   (desktop.pixels(QRect(place.center(), QSize(1, 1))).pixel(0, 0) & 0xffffff) == ourGreen;
        }));
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Another program's window over a part of ours, once the server has it above ours.
    OtherWindow& cover(std::optional<OtherWindow>& other, const QRect& at) {
        other.emplace(desktop, at, true);
        desktop.activate(other->id());
        EXPECT_TRUE(repaintPumpUntil([&] {
            return other->place() == at && desktop.above(other->id(), xcb_window_t(ours.winId())) &&
                   desktop.magentaIn(at) == at.width() * at.height();
        }));
        return *other;
    }
};

TEST_F(DesktopWindowsTest, AClickLandsInTheTopmostWindowThereWhoeverItIs) {
    const QRect over(place.x() + 200, place.y() + 100, 100, 80);
    std::optional<OtherWindow> other;
    const xcb_window_t otherId = cover(other, over).id();
    const std::string number = std::to_string(otherId);

    EXPECT_EQ(FullScreenCheck::clickTarget(ours, place.topLeft() + QPoint(20, 20)), "Roza's window");
    EXPECT_EQ(FullScreenCheck::clickTarget(ours, over.center()),
              "another window: " + number + " another program layer ?");
    EXPECT_EQ(FullScreenCheck::describeWindow(otherId), number + " another program layer ?");

    // Another window of ours over ours, one no window manager frames (as the floating panels are).
    QWidget tip(nullptr, Qt::Window | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint);
    tip.setGeometry(place.x() + 20, place.y() + 200, 60, 40);
    tip.show();
    QRect tipPlace;
    ASSERT_TRUE(repaintPumpUntil([&] {
        tipPlace = desktop.placeOf(xcb_window_t(tip.winId()));
        return !tipPlace.isEmpty() && desktop.above(xcb_window_t(tip.winId()), xcb_window_t(ours.winId()));
    }));
    EXPECT_EQ(FullScreenCheck::clickTarget(ours, tipPlace.center()),
              "another window: " + std::to_string(tip.winId()) + " Roza's own layer ?");

    // Gone between finding it and naming it; then the click reaches ours again.
    other.reset();
    EXPECT_EQ(FullScreenCheck::describeWindow(otherId), number + " (gone)");
    EXPECT_TRUE(repaintPumpUntil(
        [&] { return FullScreenCheck::clickTarget(ours, over.center()) == std::string("Roza's window"); }));
    // No window there but the root, which names none.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(desktop.connection())).data;
    EXPECT_EQ(FullScreenCheck::clickTarget(ours, QPoint(screen->width_in_pixels - 1, screen->height_in_pixels - 1)),
              "another window: 0 (gone)");
}

TEST_F(DesktopWindowsTest, AWindowWithoutATitleIsNamedByItsClassElseByAQuestionMark) {
    xcb_connection_t* c = desktop.connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    for (const std::string& names : {std::string("cover\0Cover\0", 12), std::string()}) {
        const xcb_window_t window = xcb_generate_id(c);
        const std::uint32_t values[] = {magenta, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t(place.x() + 10),
                          std::int16_t(place.y() + 10), 30, 30, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        if (!names.empty())
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                std::uint32_t(names.size()), names.data());
        xcb_map_window(c, window);
        roundTrip(c);
        EXPECT_EQ(FullScreenCheck::clickTarget(ours, place.topLeft() + QPoint(25, 25)),
                  "another window: " + std::to_string(window) + (names.empty() ? " ? layer ?" : " Cover layer ?"));
        xcb_destroy_window(c, window);
        roundTrip(c);
    }
}

TEST_F(DesktopWindowsTest, TheScreensPictureHoldsEveryWindowThatShowsThere) {
    const QRect over(place.x() + 200, place.y() + 100, 100, 80);
    std::optional<OtherWindow> other;
    cover(other, over);

    const QRect area(over.x() - 50, over.y() - 40, 200, 160);
    const QString path = QString::fromStdString((folder / "screen.png").string());
    FullScreenCheck::saveScreenPicture(area, path);
    const QImage picture(path);
    ASSERT_EQ(picture.size(), area.size());
    int magentas = 0, greens = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y) & 0xffffff;
            magentas += pixel == magenta;
            greens += pixel == ourGreen;
        }
    EXPECT_EQ(magentas, over.width() * over.height());
    EXPECT_EQ(greens, area.width() * area.height() - over.width() * over.height());

    // An area that runs off the screen keeps its size; what lies beyond the screen reads black.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(desktop.connection())).data;
    const QRect edge(screen->width_in_pixels - 50, 0, 100, 40);
    FullScreenCheck::saveScreenPicture(edge, path);
    const QImage atEdge(path);
    ASSERT_EQ(atEdge.size(), edge.size());
    EXPECT_EQ(atEdge.pixel(99, 39) & 0xffffff, 0u);
}

} // namespace
