/*
 * Asks the `pretended` hook before Qt, so a set hook that answers nothing still yields the real
 * active window.
 */
#include "desktop/KeyWindow.h"

#include <QApplication>
#include <QWidget>

namespace roza::KeyWindow {

QWidget* current() {
    if (pretended)
        if (auto window = pretended()) return *window;
    return QApplication::activeWindow();
}

bool isKey(const QWidget* window) { return window && current() == window->window(); }

} // namespace roza::KeyWindow
