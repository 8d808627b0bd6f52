/*
 * Clears only the minimised bit, so the maximised and full-screen bits pass through unchanged.
 */
#include "desktop/WindowRestore.h"

#include <QWidget>

namespace roza::WindowRestore {

void unminimise(QWidget& window) {
    if (window.windowState() & Qt::WindowMinimized) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
}

} // namespace roza::WindowRestore
