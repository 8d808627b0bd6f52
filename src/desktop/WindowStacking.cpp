/*
 * Orders the program's windows by matching their X ids against the server's stacking list. When
 * that list cannot be had, or holds none of the given windows, the order comes from a static list
 * that the two public functions share: noteRaised moves a window to its front and frontToBack
 * reads it. The static list has no lock, so both must be called on one thread.
 */
#include "desktop/WindowStacking.h"

#include "desktop/XcbConnection.h"

#include <QGuiApplication>
#include <QPointer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace roza::WindowStacking {

namespace {

std::vector<QPointer<QWindow>>& ownOrder() {
    static std::vector<QPointer<QWindow>> order; // front first
    return order;
}

// The X windows bottom to top: the window manager's stacking list, else the root's children.
std::optional<std::vector<xcb_window_t>> xStacking() {
    xcb_connection_t* connection = Xcb::programConnection();
    if (!connection) return std::nullopt;
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (!screens.rem) return std::nullopt;
    const xcb_window_t root = screens.data->root;
    static const char name[] = "_NET_CLIENT_LIST_STACKING";
    xcb_atom_t atom = XCB_NONE;
    // The 1 asks only for an atom that already exists; otherwise the atom stays none and the
    // property is not read.
    if (auto* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, std::strlen(name), name), nullptr)) {
        atom = reply->atom;
        std::free(reply);
    }
    if (atom != XCB_NONE) {
        // The length counts 32-bit units, so up to 65536 window ids are read.
        auto cookie = xcb_get_property(connection, 0, root, atom, XCB_ATOM_WINDOW, 0, 65536);
        if (auto* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
            const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_window_t));
            const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            std::vector<xcb_window_t> list;
            for (int i = 0; i < count; ++i) list.push_back(ids[i]);
            std::free(reply);
            if (!list.empty()) return list;
        }
    }
    if (auto* reply = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(reply);
        const int count = xcb_query_tree_children_length(reply);
        std::vector<xcb_window_t> list;
        for (int i = 0; i < count; ++i) list.push_back(children[i]);
        std::free(reply);
        return list;
    }
    return std::nullopt;
}

} // namespace

void noteRaised(QWindow* window) {
    if (!window) return;
    auto& order = ownOrder();
    // Taking out the old entry keeps each window in the list once, and destroyed windows go with
    // it: raising C in A, B, C gives C, A, B.
    order.erase(std::remove_if(order.begin(), order.end(),
                               [window](const QPointer<QWindow>& held) { return !held || held == window; }),
                order.end());
    order.insert(order.begin(), window);
}

std::vector<QWindow*> frontToBack(const std::vector<QWindow*>& windows) {
    std::vector<QWindow*> ordered;
    if (const auto stacking = xStacking()) {
        // The list is bottom to top, so it is walked from its end. handle() is tested before
        // winId(), which would create a native window for one that has none yet.
        for (auto id = stacking->rbegin(); id != stacking->rend(); ++id)
            for (QWindow* window : windows)
                if (window && window->handle() && xcb_window_t(window->winId()) == *id) ordered.push_back(window);
        if (!ordered.empty()) return ordered;
    }
    // Windows that were never noted are left out here.
    for (const QPointer<QWindow>& held : ownOrder())
        if (held && std::find(windows.begin(), windows.end(), held.data()) != windows.end())
            ordered.push_back(held.data());
    return ordered;
}

} // namespace roza::WindowStacking
