#include "desktop/WindowMove.h"

#include "desktop/XcbConnection.h"
#include "desktop/XcbReply.h"

#include <QCursor>
#include <QGuiApplication>
#include <qpa/qwindowsysteminterface.h>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <QWindow>

#include <xcb/xcb.h>

namespace roza::WindowMove {

void fromPress(QWindow* window, QPoint pressed) {
    if (!window) return;
    xcb_connection_t* connection = Xcb::programConnection();
    const xcb_screen_iterator_t screens =
        connection ? xcb_setup_roots_iterator(xcb_get_setup(connection)) : xcb_screen_iterator_t{};
    const xcb_atom_t atom = connection ? Xcb::atomNamed(connection, "_NET_WM_MOVERESIZE") : XCB_NONE;
    if (!connection || !screens.rem || atom == XCB_NONE) {
        window->startSystemMove();
        return;
    }
    // In the server's pixels: each screen is scaled about its own corner, so a press on a second screen
    // of another scale is not the logical place times one ratio.
    const QPointF native = QHighDpi::toNativeGlobalPosition(QPointF(pressed), window);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = atom;
    message.data.data32[0] = std::uint32_t(qRound(native.x())); // the pointer's place at the press
    message.data.data32[1] = std::uint32_t(qRound(native.y()));
    message.data.data32[2] = 8; // _NET_WM_MOVERESIZE_MOVE
    message.data.data32[3] = XCB_BUTTON_INDEX_1;
    message.data.data32[4] = 1; // asked by an application
    // The window manager takes the pointer: the press's implicit grab is let go first.
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    xcb_send_event(connection, 0, screens.data->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    // The press's release now goes to the window manager: the program hears it here, so its widgets
    // let go of the pointer and follow it again once the move ends.
    const QPointF at = QCursor::pos();
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, window->mapFromGlobal(at), at, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

} // namespace roza::WindowMove
