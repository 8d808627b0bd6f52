/*
 * Follows the window manager's active window over a separate X connection and uses what it learned
 * to give the focus back. watchOthers has to run first: it makes the single Watch, whose look
 * records the active window unless this process owns it. Events are drained by read, both from the
 * socket notifier and before lastOther answers. handBack sends its request over the watching
 * connection, while letGo acts through the program's own.
 */
#include "desktop/DesktopFocus.h"

#include "desktop/XcbConnection.h"
#include "desktop/XcbReply.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace roza::DesktopFocus {

namespace {

using Xcb::atomNamed;
using Xcb::reply;

// The window manager's active window and the other programs' windows it made active, on a
// connection of our own whose events a socket notifier reads.
struct Watch {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t active = 0, pid = 0, name = 0, utf8 = 0;
    // Stays as it is while one of this program's windows is active, which is what lets handBack
    // find the window to return to.
    std::optional<Other> last;
    QSocketNotifier* notifier = nullptr;

    std::optional<std::string> text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
        return Xcb::textOf(connection, window, property, type);
    }
    std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t property) const {
        return Xcb::cardinalOf(connection, window, property);
    }
    // The server answers with an error for a destroyed window, which leaves the reply null.
    bool exists(xcb_window_t window) const {
        return reply(xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window),
                                                     nullptr)) != nullptr;
    }
    // Notes the active window when it is another program's.
    void look() {
        const auto window = cardinal(root, active);
        if (!window || *window == 0) return;
        // A window that states no process id is taken for another program's.
        if (const auto owner = cardinal(*window, pid); owner && *owner == std::uint32_t(::getpid())) return;
        std::optional<std::string> title = text(*window, name, utf8);
        // Older programs may set only WM_NAME, in an encoding of their choice, hence any type is
        // accepted.
        if (!title || title->empty()) title = text(*window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
        last = Other{*window, title.value_or("")};
    }
    void read() {
        while (auto* event = xcb_poll_for_event(connection)) {
            // The top bit marks an event sent by another client; masking it off lets 156 (128 +
            // 28) match the property event 28.
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == active)
                look();
            std::free(event);
        }
    }
};

Watch* watch = nullptr;

} // namespace

bool letGo() {
    xcb_connection_t* connection = Xcb::programConnection();
    if (!connection) return false;
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
    xcb_flush(connection);
    return true;
}

bool watchOthers() {
    if (watch) return true;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect reports failure through a connection in an error state, which still has to be
    // released.
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return false;
    }
    watch = new Watch; // kept for the life of the process
    watch->connection = c;
    watch->root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    watch->active = atomNamed(c, "_NET_ACTIVE_WINDOW");
    watch->pid = atomNamed(c, "_NET_WM_PID");
    watch->name = atomNamed(c, "_NET_WM_NAME");
    watch->utf8 = atomNamed(c, "UTF8_STRING");
    const std::uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    // Selected before the first look, so a change of window in between arrives as an event instead
    // of being missed. The mask belongs to this connection alone and leaves other clients' choices
    // on the root untouched.
    xcb_change_window_attributes(c, watch->root, XCB_CW_EVENT_MASK, mask);
    watch->look();
    watch->notifier =
        new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(watch->notifier, &QSocketNotifier::activated, [] { watch->read(); });
    xcb_flush(c);
    return true;
}

std::optional<Other> lastOther() {
    // Events may already wait in the queue without the notifier having fired, so they are read
    // first.
    if (watch) watch->read();
    return watch ? watch->last : std::nullopt;
}

std::optional<Other> handBack() {
    const std::optional<Other> other = lastOther();
    // A value in other implies that watch exists, so the second test can use it.
    if (!other || !watch->exists(other->window)) {
        letGo();
        return std::nullopt;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = other->window;
    message.type = watch->active;
    message.data.data32[0] = 2; // from a pager: the window manager honours it whatever the stealing rules
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Goes to the root window, where the window manager listens under these masks; the window
    // field names the one to activate.
    xcb_send_event(watch->connection, 0, watch->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(watch->connection);
    return other;
}

} // namespace roza::DesktopFocus
