/*
 * Looks things up in a live window for the window checks: the point of a sidebar board row and the
 * action of a menu row. Neither changes the window, and a missing piece gives none or null.
 */
#include "selftest/probes/WindowCheck.h"

#include "kit/dialogs/Dialogs.h"
#include "UI/Screens/ScreenSpots.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace roza::Checks {

std::optional<QPointF> boardRowPoint(const std::string& board, QWidget* window) {
    const auto& frames = ScreenSpots::reportedFrames();
    const auto frame = frames.find("board." + board);
    QWidget* content = Dialogs::contentView(window);
    if (frame == frames.end() || !content) return std::nullopt;
    return content->mapTo(window, frame->second.center());
}

QAction* menuRow(QMainWindow* window, const QString& menu, const QString& row) {
    if (!window || !window->menuBar()) return nullptr;
    for (QAction* top : window->menuBar()->actions()) {
        // Titles are compared exactly, so a mnemonic's "&" counts as part of the text.
        if (!top->menu() || top->text() != menu) continue;
        for (QAction* item : top->menu()->actions())
            if (item->text() == row) return item;
    }
    return nullptr;
}

} // namespace roza::Checks
