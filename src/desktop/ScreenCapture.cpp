/*
 * Finds this process's windows on the X server and composites their contents into one picture. The
 * constructor opens a private connection and keeps it only if the server's Composite extension is
 * recent enough; the X methods return empty results without it. Window ids from the listing go to
 * the grab in the same bottom to top order, which makes later windows cover earlier ones. Requests
 * are sent in batches before their replies are read, to save round trips. The static widget
 * functions use Qt alone and share none of this state.
 */
#include "desktop/ScreenCapture.h"

#include "desktop/XcbReply.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace roza {

namespace {

using Xcb::Reply;
using Xcb::reply;

// The first 32-bit value of a CARDINAL property, when the window has it.
bool cardinal(xcb_connection_t* c, xcb_get_property_cookie_t cookie, std::uint32_t* value) {
    // A missing property still brings a reply, with format 0, so the format test covers it. On
    // failure the caller's value stays untouched.
    auto r = reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return false;
    *value = *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    return true;
}

} // namespace

// The member connection is set only after the last check, so a failure on the way leaves the
// object unconnected and the local connection closed.
ScreenCapture::ScreenCapture() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    // xcb_connect hands back an object even when connecting failed; the error test tells, and that
    // object still has to be disconnected to be freed.
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen the display name asks for: ":0.1" gives 1, so one step from the first.
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    const xcb_query_extension_reply_t* composite = xcb_get_extension_data(c, &xcb_composite_id);
    if (!screens.rem || !composite || !composite->present) {
        xcb_disconnect(c);
        return;
    }
    // Version 0.2 brought the request that names a window's pixmap, which the grab depends on.
    auto version = reply(xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 2), nullptr));
    if (!version || (version->major_version == 0 && version->minor_version < 2)) {
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    root_ = screens.data->root;
    pidAtom_ = Xcb::atomNamed(c, "_NET_WM_PID");
    opacityAtom_ = Xcb::atomNamed(c, "_NET_WM_WINDOW_OPACITY");
    pid_ = std::uint32_t(::getpid());
}

ScreenCapture::~ScreenCapture() {
    // Closing the connection ends its redirections too.
    if (connection_) xcb_disconnect(connection_);
}

// The server lists children bottom to top, and the result keeps that order. A failed query gives
// an empty list.
std::vector<std::uint32_t> ScreenCapture::ownWindows(const std::set<std::uint32_t>& skip, Transparent transparent) {
    const bool leavesClear = transparent == Transparent::leftOut;
    std::vector<std::uint32_t> out;
    if (!connection_) return out;
    xcb_connection_t* c = connection_;
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, root_), nullptr));
    if (!tree) return out;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());

    // The pending questions about one window; their replies are collected later through these
    // cookies.
    struct Asked {
        xcb_window_t window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t pid;
        xcb_get_property_cookie_t opacity;
    };
    const auto ask = [&](xcb_window_t w) {
        return Asked{w, xcb_get_window_attributes(c, w), xcb_get_property(c, 0, w, pidAtom_, XCB_ATOM_CARDINAL, 0, 1),
                     xcb_get_property(c, 0, w, opacityAtom_, XCB_ATOM_CARDINAL, 0, 1)};
    };
    // Every question goes out before the first answer is read: one round trip for all windows.
    std::vector<Asked> asked;
    asked.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) asked.push_back(ask(children[i]));

    // A window manager puts our window inside a frame of its own: look one level down there.
    std::vector<std::pair<std::size_t, Reply<xcb_query_tree_reply_t>>> frames;
    std::vector<bool> viewable(asked.size(), false);
    std::vector<int> verdict(asked.size(), 0); // 1 ours, -1 not ours or hidden
    // The replies are read for hidden windows too, so that none stays queued on the connection.
    for (std::size_t i = 0; i < asked.size(); ++i) {
        auto attributes = reply(xcb_get_window_attributes_reply(c, asked[i].attributes, nullptr));
        viewable[i] = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::uint32_t pid = 0;
        std::uint32_t opacity = 1;
        const bool hasPid = cardinal(c, asked[i].pid, &pid);
        const bool hasOpacity = cardinal(c, asked[i].opacity, &opacity);
        if (!viewable[i]) {
            verdict[i] = -1;
        } else if (hasPid) {
            // A window that states its process is settled here, ours or not, and is not searched
            // for inner windows.
            verdict[i] =
                pid == pid_ && !(leavesClear && hasOpacity && opacity == 0) && !skip.count(asked[i].window) ? 1 : -1;
        }
    }
    // A second pass in root order, so that a window found inside a frame takes the frame's place
    // in the stacking.
    for (std::size_t i = 0; i < asked.size(); ++i) {
        if (verdict[i] == 1) {
            out.push_back(asked[i].window);
        } else if (verdict[i] == 0) {
            // Visible but without a process id, so possibly a window manager's frame. A window
            // closed since the listing gives no reply and is passed over.
            auto inner = reply(xcb_query_tree_reply(c, xcb_query_tree(c, asked[i].window), nullptr));
            if (!inner) continue;
            const xcb_window_t* kids = xcb_query_tree_children(inner.get());
            for (int k = 0; k < xcb_query_tree_children_length(inner.get()); ++k) {
                Asked kid = ask(kids[k]);
                auto attributes = reply(xcb_get_window_attributes_reply(c, kid.attributes, nullptr));
                std::uint32_t pid = 0;
                std::uint32_t opacity = 1;
                const bool hasPid = cardinal(c, kid.pid, &pid);
                const bool hasOpacity = cardinal(c, kid.opacity, &opacity);
                if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !hasPid || pid != pid_) continue;
                // The skip set is matched against the inner window, the one whose id is returned,
                // and not against the frame around it.
                if ((leavesClear && hasOpacity && opacity == 0) || skip.count(kid.window)) continue;
                out.push_back(kid.window);
            }
        }
    }
    return out;
}

// Asks once per window and remembers it, since grabs may come many times for the same window. The
// caller must have checked the connection.
void ScreenCapture::redirect(std::uint32_t window) {
    if (redirected_.count(window)) return;
    // Automatic: the server keeps showing the window as before, and keeps its contents off screen
    // for us, whatever covers it.
    xcb_composite_redirect_window(connection_, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    redirected_.insert(window);
}

// Works in three rounds: geometry is asked for all windows, then images for the parts that meet
// the rectangle, then the images are painted in the order given.
QImage ScreenCapture::grab(const std::vector<std::uint32_t>& windows, const QRect& rect) {
    if (!connection_ || windows.empty() || rect.isEmpty()) return {};
    xcb_connection_t* c = connection_;
    struct Placed {
        xcb_window_t window;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
    };
    std::vector<Placed> placed;
    for (std::uint32_t w : windows) {
        // Must come before the pixmap is named, which the server refuses for a window that is not
        // redirected.
        redirect(w);
        placed.push_back({w, xcb_get_geometry(c, w), xcb_translate_coordinates(c, w, root_, 0, 0)});
    }
    struct Piece {
        QRect onRoot;
        std::uint8_t depth;
        xcb_pixmap_t pixmap;
        xcb_get_image_cookie_t image;
    };
    std::vector<Piece> pieces;
    for (const Placed& p : placed) {
        auto geometry = reply(xcb_get_geometry_reply(c, p.geometry, nullptr));
        auto origin = reply(xcb_translate_coordinates_reply(c, p.origin, nullptr));
        // A window closed since it was listed drops out here without spoiling the rest.
        if (!geometry || !origin) continue;
        // The pixmap holds the border too; the window's origin lies inside it.
        const int border = geometry->border_width;
        // With the origin at (100, 50), a border of 2 and a size of 300 by 200, the frame is 304
        // by 204 at (98, 48). A rectangle of 200 by 200 at (150, 100) then meets it in 200 by 152
        // pixels, read from (52, 52) in the pixmap.
        const QRect frame(origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
                          geometry->height + 2 * border);
        const QRect part = frame.intersected(rect);
        if (part.isEmpty()) continue;
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_composite_name_window_pixmap(c, p.window, pixmap);
        const QRect inPixmap = part.translated(-frame.topLeft());
        pieces.push_back(
            {part, geometry->depth, pixmap,
             xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, std::int16_t(inPixmap.x()), std::int16_t(inPixmap.y()),
                           std::uint16_t(inPixmap.width()), std::uint16_t(inPixmap.height()), ~0u)});
    }
    QImage out(rect.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    bool any = false;
    {
        QPainter painter(&out);
        for (Piece& piece : pieces) {
            auto image = reply(xcb_get_image_reply(c, piece.image, nullptr));
            // Freed before the tests below, so that a piece passed over does not leave its pixmap
            // on the server.
            xcb_free_pixmap(c, piece.pixmap);
            // The two depths are read as four bytes a pixel; windows of other depths are left out.
            if (!image || (piece.depth != 24 && piece.depth != 32)) continue;
            const int length = xcb_get_image_data_length(image.get());
            const int w = piece.onRoot.width();
            const int h = piece.onRoot.height();
            // A piece of 100 by 50 needs 20000 bytes; with fewer, the image below would read past
            // the reply.
            if (length < w * h * 4) continue;
            // Borrows the reply's bytes without copying, so the reply must live until the piece is
            // drawn. Depth 32 carries alpha and blends over what lies beneath, while depth 24
            // covers it.
            const QImage part(xcb_get_image_data(image.get()), w, h, w * 4,
                              piece.depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
            painter.drawImage(piece.onRoot.topLeft() - rect.topLeft(), part);
            any = true;
        }
    }
    // No reply is awaited after the last pixmaps are freed, so those requests could otherwise sit
    // in the buffer.
    xcb_flush(c);
    return any ? out : QImage();
}

std::uint32_t ScreenCapture::windowOf(const QWidget* widget) {
    if (!widget || QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
    const QWidget* top = widget->window();
    // internalWinId only reports an existing window, where winId would create one.
    return top->internalWinId() ? std::uint32_t(top->internalWinId()) : 0;
}

QImage ScreenCapture::grabWidgets(const QRect& rect, const std::set<const QWidget*>& skip) {
    QImage out(rect.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter painter(&out);
    bool any = false;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || skip.count(widget) || widget->windowOpacity() <= 0) continue;
        const QRect frame = widget->geometry();
        if (!frame.intersects(rect)) continue;
        const QPixmap drawn = widget->grab();
        if (drawn.isNull()) continue;
        // Drawn into a rectangle of logical size: on a screen of ratio 2, a 300 by 200 widget is
        // grabbed as 600 by 400 pixels and scaled back down.
        painter.drawPixmap(QRect(frame.topLeft() - rect.topLeft(), frame.size()), drawn);
        any = true;
    }
    // The painter must let go of the picture before it is returned.
    painter.end();
    return any ? out : QImage();
}

} // namespace roza
