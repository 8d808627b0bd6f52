/*
 * Keeps weak pointers to the main window and its content view, and uses them to place and size
 * windows. Either pointer turns null when its widget is destroyed, so callers must check what they
 * get.
 */
#include "kit/MainWindowSlot.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace roza::MainWindowSlot {

namespace {
QPointer<QWidget> currentWindow;
QPointer<QWidget> currentContent;
} // namespace

// The central widget is read at the time of this call, so it should already be installed.
void set(QWidget* window, QWidget* content) {
    if (!content)
        if (auto* main = qobject_cast<QMainWindow*>(window)) content = main->centralWidget();
    currentWindow = window;
    currentContent = content;
}

QWidget* window() { return currentWindow.data(); }

QWidget* content() {
    if (!currentWindow) return nullptr;
    // The window itself stands in when no content was found or the content has been destroyed.
    return currentContent ? currentContent.data() : currentWindow.data();
}

QRect centredFrame(QSize size) {
    QScreen* screen = nullptr;
    if (QWidget* main = window(); main && main->isVisible()) screen = main->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    QRect frame(QPoint(), size);
    if (screen) frame.moveCenter(screen->availableGeometry().center());
    return frame;
}

void sizeContent(QWidget& target, QSizeF size) {
    QWidget* shown = content();
    // With an 800x630 window around 800x600 content, extra is 0x30, so asking for 640x480 resizes
    // the window to 640x510.
    const QSize extra = shown && shown->window() == &target ? target.size() - shown->size() : QSize(0, 0);
    // Held to what a widget may be, so that no size read from outside overflows.
    const auto side = [](double points, int around) {
        if (!std::isfinite(points)) points = 0;
        return int(std::lround(std::clamp(points, 0.0, double(QWIDGETSIZE_MAX - around))));
    };
    target.resize(side(size.width(), extra.width()) + extra.width(),
                  side(size.height(), extra.height()) + extra.height());
}

} // namespace roza::MainWindowSlot
