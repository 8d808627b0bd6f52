#pragma once

// Pictures of this program's own windows, and of nothing else on the screen.
//
// Under X11 a ScreenCapture holds an X connection of its own, so it can be used from any one thread
// (a recorder's queue) without touching the main thread: it lists our top-level windows in the X
// server's stacking order and composites their off-screen pixmaps (XComposite) over a rectangle.
// Without an X server (the offscreen platform) `grabWidgets` draws the visible top-level widgets
// instead, on the main thread.

#include <QImage>
#include <QRect>

#include <cstdint>
#include <set>
#include <vector>

class QWidget;
struct xcb_connection_t;

namespace roza {

class ScreenCapture {
public:
    // Connects to the display Qt uses ($DISPLAY); `connected` tells whether that worked and the server
    // composites.
    ScreenCapture();
    ~ScreenCapture();
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    bool connected() const { return connection_ != nullptr; }

    // Whether windows drawn at opacity 0 count: they show nothing, yet they still take the pointer.
    enum class Transparent { leftOut, kept };
    // This process's mapped top-level windows, bottom to top, leaving out those in `skip` and, unless
    // kept, those whose opacity is 0. Menus and tooltips (override-redirect windows) are among them.
    std::vector<std::uint32_t> ownWindows(const std::set<std::uint32_t>& skip,
                                          Transparent transparent = Transparent::leftOut);

    // The windows, bottom to top, composited over `rect` (root pixels) on black; a null picture when
    // no window could be read.
    QImage grab(const std::vector<std::uint32_t>& windows, const QRect& rect);

    // The X window of a top-level widget (0 when it has none, or off X11). Main thread.
    static std::uint32_t windowOf(const QWidget* widget);

    // Main thread, any platform: the visible top-level widgets but `skip`, each drawn by itself and
    // placed over `rect` (the desktop's logical coordinates) on black, at one pixel per point.
    static QImage grabWidgets(const QRect& rect, const std::set<const QWidget*>& skip);

private:
    void redirect(std::uint32_t window);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t pidAtom_ = 0;
    std::uint32_t opacityAtom_ = 0;
    std::uint32_t pid_ = 0;
    std::set<std::uint32_t> redirected_;
};

} // namespace roza
