/*
 * Keeps a process-wide list of the windows a hide minimised, so that showing again restores those
 * and leaves alone windows the user had minimised before.
 */
#include "app/ApplicationHide.h"

#include "desktop/WindowRestore.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace roza::ApplicationHide {

namespace {

std::vector<QPointer<QWidget>>& hiddenByHide() {
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}

} // namespace

void hide() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isWindow() && widget->isVisible() && !widget->isMinimized() && widget->windowType() != Qt::Popup) {
            // A second hide skips windows already minimised, so the list keeps what the first one
            // took.
            hiddenByHide().push_back(widget);
            widget->showMinimized();
        }
}

void showWithoutActivating() {
    auto windows = std::move(hiddenByHide());
    hiddenByHide().clear();
    for (const QPointer<QWidget>& widget : windows) {
        // A window destroyed while hidden reads as null here.
        if (!widget) continue;
        const bool quiet = widget->testAttribute(Qt::WA_ShowWithoutActivating);
        widget->setAttribute(Qt::WA_ShowWithoutActivating);
        WindowRestore::unminimise(*widget);
        widget->show();
        // The attribute is only borrowed for this show; its earlier value goes back.
        widget->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
    }
}

} // namespace roza::ApplicationHide
