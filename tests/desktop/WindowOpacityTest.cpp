#include "desktop/WindowOpacity.h"

#include "desktop/XcbReply.h"

#include "support/QtApp.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

using namespace roza;

namespace {

// The window's _NET_WM_WINDOW_OPACITY as another client of the server reads it, none when unset.
std::optional<std::uint32_t> opacitySeenFromOutside(xcb_connection_t* outside, xcb_window_t window) {
    const xcb_atom_t atom = Xcb::atomNamed(outside, "_NET_WM_WINDOW_OPACITY");
    auto property = Xcb::reply(
        xcb_get_property_reply(outside, xcb_get_property(outside, 0, window, atom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!property || xcb_get_property_value_length(property.get()) != 4) return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
}

// Asks the server again until `wanted` holds, without running Qt's loop (which would send what Qt
// left in its connection): only what the opacity's own setting sent can be seen.
bool seenWithoutTheLoop(xcb_connection_t* outside, xcb_window_t window, std::optional<std::uint32_t> wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline)
        if (opacitySeenFromOutside(outside, window) == wanted) return true;
    return false;
}

} // namespace

// A window's opacity reaches the server when it is set, on a desktop that sends the program no event
// afterwards: the launch's reveal of the main window and the shelf's fade both set it this way.
TEST(WindowOpacityOnXTest, AnOpacityReachesTheServerWhenItIsSet) {
    qtApp();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server (xvfb row)";
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> outside(xcb_connect(nullptr, nullptr),
                                                                               &xcb_disconnect);
    ASSERT_FALSE(xcb_connection_has_error(outside.get()));
    QWidget window;
    window.resize(120, 80);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    const auto id = xcb_window_t(window.winId());
    ASSERT_EQ(opacitySeenFromOutside(outside.get(), id), std::nullopt);

    WindowOpacity::set(window, 0);
    EXPECT_TRUE(seenWithoutTheLoop(outside.get(), id, 0u)) << "the see-through window never reached the server";
    WindowOpacity::set(window, 1);
    EXPECT_TRUE(seenWithoutTheLoop(outside.get(), id, 0xffffffffu)) << "the reveal never reached the server";
}
