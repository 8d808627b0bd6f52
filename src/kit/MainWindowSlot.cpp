#include "kit/MainWindowSlot.h"

#include <QMainWindow>
#include <QPointer>

namespace roza::MainWindowSlot {

namespace {
QPointer<QWidget> currentWindow;
QPointer<QWidget> currentContent;
} // namespace

void set(QWidget* window, QWidget* content) {
    if (!content)
        if (auto* main = qobject_cast<QMainWindow*>(window)) content = main->centralWidget();
    currentWindow = window;
    currentContent = content;
}

QWidget* window() { return currentWindow.data(); }

QWidget* content() {
    if (!currentWindow) return nullptr;
    return currentContent ? currentContent.data() : currentWindow.data();
}

} // namespace roza::MainWindowSlot
