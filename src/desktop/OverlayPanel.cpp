#include "desktop/OverlayPanel.h"

#include "base/Environment.h"
#include "desktop/XcbConnection.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QTransform>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>

namespace roza {

namespace {

// The default screen's number, from the display's name (":0.1" is screen 1).
int defaultScreen() {
    const auto display = Environment::value("DISPLAY");
    if (!display) return 0;
    const std::string& name = *display;
    const auto colon = name.rfind(':');
    const auto dot = name.find('.', colon == std::string::npos ? 0 : colon);
    if (dot == std::string::npos) return 0;
    // A number past an int's range is no screen number: the default screen, as for none.
    int screen = 0;
    const char* digits = name.c_str() + dot + 1;
    const auto [end, error] = std::from_chars(digits, name.c_str() + name.size(), screen);
    return error == std::errc() && end != digits ? screen : 0;
}

} // namespace

OverlayPanel::OverlayPanel(const QSize& size)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput),
      shaped_(!desktopComposites()) {
    if (Xcb::programConnection()) setWindowFlag(Qt::BypassWindowManagerHint); // override-redirect: no manager's frame
    if (!shaped_) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(size);
}

void OverlayPanel::takeMouse(bool take) {
    takesMouse_ = take;
    setAttribute(Qt::WA_TransparentForMouseEvents, !take);
    // A panel inside a window has no window flags to change (changing them would hide it).
    if (!isWindow()) return;
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowTransparentForInput, !take);
    else
        setWindowFlag(Qt::WindowTransparentForInput, !take);
}

void OverlayPanel::takeMouseOnly(const QRect& area) {
    takeMouse(true);
    xcb_connection_t* connection = Xcb::programConnection();
    if (!connection || !isWindow() || !testAttribute(Qt::WA_WState_Created)) return;
    // The window's input shape: the server hands the pointer elsewhere to the windows under it.
    const QRect device = QTransform::fromScale(devicePixelRatioF(), devicePixelRatioF()).mapRect(area);
    const xcb_rectangle_t rectangle{std::int16_t(device.x()), std::int16_t(device.y()), std::uint16_t(device.width()),
                                    std::uint16_t(device.height())};
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         xcb_window_t(winId()), 0, 0, 1, &rectangle);
    xcb_flush(connection);
}

bool OverlayPanel::desktopPlacesWindows() { return QGuiApplication::platformName() == QLatin1String("wayland"); }

void OverlayPanel::hostIn(QWidget* window) {
    const bool shown = isVisible();
    setParent(window, Qt::Widget);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents, !takesMouse_);
    if (shown) show();
}

bool OverlayPanel::desktopComposites() {
    xcb_connection_t* connection = Xcb::programConnection();
    if (!connection) return true;
    const std::string name = "_NET_WM_CM_S" + std::to_string(defaultScreen());
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.c_str()), nullptr);
    if (!atom) return true;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    std::free(atom);
    if (!owner) return true;
    const bool owned = owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

QRegion OverlayPanel::outlineOf(const QImage& drawing, double pixelRatio) {
    const QImage image = drawing.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QRegion pixels;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width();) {
            while (x < image.width() && qAlpha(row[x]) < kOutlineAlpha) ++x;
            const int start = x;
            while (x < image.width() && qAlpha(row[x]) >= kOutlineAlpha) ++x;
            if (x > start) pixels += QRect(start, y, x - start, 1);
        }
    }
    if (pixelRatio == 1) return pixels;
    QRegion points;
    for (const QRect& rect : pixels) {
        const int left = int(rect.left() / pixelRatio), top = int(rect.top() / pixelRatio);
        const int right = int((rect.right() + 1 + pixelRatio - 1) / pixelRatio);
        const int bottom = int((rect.bottom() + 1 + pixelRatio - 1) / pixelRatio);
        points += QRect(left, top, right - left, bottom - top);
    }
    return points;
}

void OverlayPanel::setVisible(bool visible) {
    QWidget::setVisible(visible);
    if (!visible || shownOnce_ || !isWindow() || !Xcb::programConnection()) return;
    shownOnce_ = true;
    if (shaped_) return; // opaque and shaped: no compositor to tell
    // Asked right behind the mapping, so the compositor hears of both before it first draws the window.
    const QSize size = this->size();
    setFixedSize(size + QSize(0, 1));
    setFixedSize(size);
}

void OverlayPanel::drawUnseen() {
    ensurePolished();
    if (isWindow()) (void)winId(); // made, never mapped
    if (shaped_) {
        reshape(); // draws aside and gives the unmapped window the outline its first showing needs
        return;
    }
    const double ratio = devicePixelRatioF();
    QImage drawing(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    drawing.setDevicePixelRatio(ratio);
    drawing.fill(Qt::transparent);
    render(&drawing, QPoint(), QRegion(), QWidget::DrawChildren);
}

bool OverlayPanel::event(QEvent* event) {
    // The outline is set before the window is mapped and before each repaint reaches the screen.
    if (event->type() == QEvent::WinIdChange) outlineApplied_ = shownOnce_ = false; // a new window is neither
    if (shaped_ && !shaping_ && (event->type() == QEvent::Show || event->type() == QEvent::UpdateRequest)) reshape();
    return QWidget::event(event);
}

void OverlayPanel::reshape() {
    const double ratio = devicePixelRatioF();
    QImage drawing(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    drawing.setDevicePixelRatio(ratio);
    drawing.fill(Qt::transparent);
    shaping_ = true;
    render(&drawing, QPoint(), QRegion(), QWidget::DrawChildren);
    shaping_ = false;
    const QRegion outline = outlineOf(drawing, ratio);
    if (outlineApplied_ && outline == outline_) return;
    outline_ = outline;
    applyOutline();
}

void OverlayPanel::applyOutline() {
    xcb_connection_t* connection = Xcb::programConnection();
    if (!connection) return;
    const double ratio = devicePixelRatioF();
    // The window's own shape, set through the server's shape extension: an empty outline is a window
    // of no pixels at all, which Qt's mask (where empty means none) cannot say.
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& rect : outline_) {
        const QRect device = QTransform::fromScale(ratio, ratio).mapRect(rect);
        rectangles.push_back({std::int16_t(device.x()), std::int16_t(device.y()), std::uint16_t(device.width()),
                              std::uint16_t(device.height())});
    }
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                         xcb_window_t(winId()), 0, 0, std::uint32_t(rectangles.size()), rectangles.data());
    xcb_flush(connection);
    outlineApplied_ = true;
}

} // namespace roza
