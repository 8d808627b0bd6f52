#include "desktop/DesktopWindows.h"

#include "desktop/XcbConnection.h"
#include "desktop/XcbReply.h"

#include <QPainter>

#include <xcb/xcb.h>

#include <algorithm>
#include <deque>
#include <unistd.h>
#include <vector>

namespace roza::DesktopWindows {

namespace {

using Xcb::reply;

xcb_window_t rootOf(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

bool hasProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    auto r = reply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_ANY, 0, 0), nullptr));
    return r && r->type != XCB_ATOM_NONE;
}

// The program's window within a child of the root: the child itself when the window manager marks
// it as one it manages (WM_STATE), else the first such window below it, nearest first (a frame holds
// it a level or two down); a child with none below it (a menu, a tooltip, a desktop without a window
// manager) is its own.
xcb_window_t clientOf(xcb_connection_t* c, xcb_window_t top) {
    const xcb_atom_t wmState = Xcb::atomNamed(c, "WM_STATE");
    if (wmState == XCB_ATOM_NONE) return top;
    std::deque<xcb_window_t> next{top};
    for (int looked = 0; !next.empty() && looked < 256; ++looked) {
        const xcb_window_t window = next.front();
        next.pop_front();
        if (hasProperty(c, window, wmState)) return window;
        auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree) continue;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
    }
    return top;
}

} // namespace

bool onX11() { return Xcb::programConnection() != nullptr; }

std::uint32_t topWindowAt(QPoint point) {
    xcb_connection_t* c = Xcb::programConnection();
    if (!c) return 0;
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, rootOf(c)), nullptr));
    if (!tree) return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    struct Asked {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
    };
    // Every question goes out before the first answer is read: one round trip for all the windows.
    std::vector<Asked> asked;
    asked.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        asked.push_back({xcb_get_window_attributes(c, children[i]), xcb_get_geometry(c, children[i])});
    // The root's children bottom to top, as the server stacks them: the first from the top that shows
    // at the point is the one there. Each answer is read, so none is left waiting on the connection.
    xcb_window_t found = XCB_WINDOW_NONE;
    for (int i = count - 1; i >= 0; --i) {
        auto attributes = reply(xcb_get_window_attributes_reply(c, asked[std::size_t(i)].attributes, nullptr));
        auto geometry = reply(xcb_get_geometry_reply(c, asked[std::size_t(i)].geometry, nullptr));
        if (found != XCB_WINDOW_NONE || !attributes || !geometry) continue;
        if (attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        const int border = geometry->border_width;
        const QRect place(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
        if (place.contains(point)) found = children[i];
    }
    return found == XCB_WINDOW_NONE ? 0 : clientOf(c, found);
}

std::optional<Window> describe(std::uint32_t window) {
    xcb_connection_t* c = Xcb::programConnection();
    if (!c || window == 0) return std::nullopt;
    if (!reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr))) return std::nullopt;
    Window facts;
    facts.thisProcess =
        Xcb::cardinalOf(c, window, Xcb::atomNamed(c, "_NET_WM_PID")) == std::optional(std::uint32_t(::getpid()));
    facts.name =
        Xcb::textOf(c, window, Xcb::atomNamed(c, "_NET_WM_NAME"), Xcb::atomNamed(c, "UTF8_STRING")).value_or("");
    if (facts.name.empty()) facts.name = Xcb::textOf(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY).value_or("");
    if (facts.name.empty()) {
        // WM_CLASS: the instance's name, then the class's, each ended by a zero byte.
        const std::string names = Xcb::textOf(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).value_or("");
        const auto instanceEnd = std::find(names.begin(), names.end(), '\0');
        if (instanceEnd != names.end())
            facts.name.assign(instanceEnd + 1, std::find(instanceEnd + 1, names.end(), '\0'));
    }
    return facts;
}

QImage screenPixels(const QRect& area) {
    xcb_connection_t* c = Xcb::programConnection();
    if (!c || area.isEmpty()) return {};
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const QRect part = area.intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    if (part.isEmpty()) return {};
    auto image = reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, std::int16_t(part.x()), std::int16_t(part.y()),
                      std::uint16_t(part.width()), std::uint16_t(part.height()), ~0u),
        nullptr));
    // Four bytes a pixel, as a root of 24 or 32 bits holds them; a screen of fewer bits gives none.
    if (!image || (image->depth != 24 && image->depth != 32) ||
        xcb_get_image_data_length(image.get()) < part.width() * part.height() * 4)
        return {};
    const QImage read(xcb_get_image_data(image.get()), part.width(), part.height(), part.width() * 4,
                      QImage::Format_RGB32);
    QImage out(area.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter(&out).drawImage(part.topLeft() - area.topLeft(), read);
    return out;
}

} // namespace roza::DesktopWindows
