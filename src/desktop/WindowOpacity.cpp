/*
 * Sets the opacity through Qt, then flushes the X connection, provided there is one and the widget
 * is a window.
 */
#include "desktop/WindowOpacity.h"

#include "desktop/XcbConnection.h"

#include <QWidget>

namespace roza::WindowOpacity {

void set(QWidget& window, double opacity) {
    window.setWindowOpacity(opacity);
    if (xcb_connection_t* connection = Xcb::programConnection(); connection && window.isWindow()) xcb_flush(connection);
}

} // namespace roza::WindowOpacity
