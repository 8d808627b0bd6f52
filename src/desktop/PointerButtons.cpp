/*
 * Asks the X server for the pointer's button mask when the program has an X connection, and uses
 * Qt's own button state when there is no connection, screen or reply.
 */
#include "desktop/PointerButtons.h"

#include "desktop/XcbConnection.h"

#include <QGuiApplication>

#include <cstdlib>

namespace roza::PointerButtons {

bool anyHeld() {
    if (xcb_connection_t* connection = Xcb::programConnection()) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        if (screen) {
            xcb_query_pointer_reply_t* reply =
                xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr);
            if (reply) {
                // Buttons 1 to 3 count; wheel steps arrive as 4 and 5.
                const bool held = (reply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3)) != 0;
                std::free(reply);
                return held;
            }
        }
    }
    return QGuiApplication::mouseButtons() != Qt::NoButton;
}

} // namespace roza::PointerButtons
