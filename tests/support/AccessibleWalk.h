#pragma once

// The places of a window a person can click that a screen reader cannot reach, for the window side's
// tests. Every point of a grid over the window is tried as a click is: a press, and a release, go to
// the widget under the point and on up its parents until one takes them. Where one is taken, what the
// accessibility tree holds there must have a name and a role that says what it is (a button, a check
// box, a slider, a tab, a text field, a list item...), and it must be reachable from the window's
// element by walking its children. A widget whose element shows its parts as children answers for a
// point only where one of its parts lies; a point between them is its background.
//
// Pressing the strip that moves a window (a WindowDragArea) is the title bar's work, not a control's,
// and pressing the edges that resize it (WindowEdgeGrips) the frame's.
//
// Two kinds of view answer for what lies inside them as their window tells: a control the view keeps
// out of what a reader reads on purpose (`AccessibleRole::hideControl`, the close mark on a picture)
// passes where one of the other ways it was given, named, is in the tree; and a view made one element
// that merges what it holds (`AccessibleRole::merge`, a chat bubble) answers for every click inside it.
//
// The tries leave no click done: a press is let go far from where it was made, so a button is never
// clicked by one; a release alone clicks only what acts on a release without a press (a tile picked),
// and the menus a try opens are closed before the next.

#include "kit/AccessibleRole.h"
#include "kit/menu/MenuController.h"
#include "kit/WindowDragArea.h"
#include "kit/WindowEdgeGrips.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QMouseEvent>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace roza::AccessibleWalk {

struct Unreachable {
    QString widget; // the class of the widget that took the click
    QPoint at;      // in the window
    QString found;  // what the tree holds there
    std::string describe() const {
        return (widget + " at " + QString::number(at.x()) + "," + QString::number(at.y()) + ": " + found).toStdString();
    }
};

inline bool saysWhatItIs(QAccessible::Role role) {
    switch (role) {
    case QAccessible::NoRole:
    case QAccessible::Client:
    case QAccessible::Window:
    case QAccessible::Pane:
    case QAccessible::Grouping:
    case QAccessible::Border:
    case QAccessible::Separator:
    case QAccessible::Whitespace:
        return false;
    default:
        return true;
    }
}

// Every element under `root`, by walking its children.
inline void gather(QAccessibleInterface* root, std::set<QAccessibleInterface*>& all, int depth = 0) {
    if (!root || depth > 60 || !all.insert(root).second) return;
    for (int i = 0; i < root->childCount(); ++i) gather(root->child(i), all, depth + 1);
}

// Whether the tree under `view`'s element holds an element named `name`, shown or not: what a
// screen reader can walk to, hidden parts included.
inline bool holdsNamed(QWidget* view, const QString& name) {
    std::set<QAccessibleInterface*> all;
    gather(QAccessible::queryAccessibleInterface(view), all);
    for (QAccessibleInterface* element : all)
        if (element->isValid() && element->text(QAccessible::Name) == name) return true;
    return false;
}

// Whether the tree holds an element named `name` that says what it is.
inline bool treeNames(const std::set<QAccessibleInterface*>& tree, const QString& name) {
    for (QAccessibleInterface* element : tree)
        if (element->isValid() && element->text(QAccessible::Name) == name && saysWhatItIs(element->role()))
            return true;
    return false;
}

// The other ways given to `widget`, or to a control it lies in, kept out of the tree; empty for any other.
inline QStringList hiddenControlWays(QWidget* widget, QWidget* window) {
    for (QWidget* w = widget; w && w != window; w = w->parentWidget())
        if (QStringList ways = AccessibleRole::otherWaysOf(w); !ways.isEmpty()) return ways;
    return {};
}

// The view made one element that holds `widget`, itself included; none when there is none.
inline QWidget* mergingView(QWidget* widget, QWidget* window) {
    for (QWidget* w = widget; w && w != window; w = w->parentWidget())
        if (AccessibleRole::merges(w)) return w;
    return nullptr;
}

// The widget that takes a mouse event of `type` at `point` (the window's coordinates), as the
// application hands it on: the widget under the point, then its parents.
inline QWidget* taker(QWidget* window, QWidget* under, QPoint point, QEvent::Type type) {
    for (QWidget* widget = under; widget; widget = widget->parentWidget()) {
        const QPointF local = widget->mapFrom(window, point);
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        event.setAccepted(true);
        // As the application does: taken when the widget handled it and left it accepted.
        const bool handled = static_cast<QObject*>(widget)->event(&event);
        if (handled && event.isAccepted()) return widget;
        if (widget == window || widget->testAttribute(Qt::WA_NoMousePropagation)) break;
    }
    return nullptr;
}

// Lets go of a press far from where it was made.
inline void letGo(QWidget* widget) {
    const QPointF away(-100000, -100000);
    QMouseEvent event(QEvent::MouseButtonRelease, away, widget->mapToGlobal(away), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    static_cast<QObject*>(widget)->event(&event);
}

inline std::vector<Unreachable> unreachable(QWidget* window, int step = 8) {
    std::vector<Unreachable> out;
    std::set<QAccessibleInterface*> tree;
    gather(QAccessible::queryAccessibleInterface(window), tree);
    std::set<std::pair<const QWidget*, QString>> told; // one fault per widget and element
    for (int y = step / 2; y < window->height(); y += step)
        for (int x = step / 2; x < window->width(); x += step) {
            const QPoint point(x, y);
            QWidget* under = window->childAt(point);
            if (!under) under = window;
            QWidget* took = taker(window, under, point, QEvent::MouseButtonRelease);
            if (QWidget* pressed = taker(window, under, point, QEvent::MouseButtonPress)) {
                letGo(pressed);
                if (!took) took = pressed;
            }
            MenuController::shared().closeAll(false);
            // The strip that moves the window is the title bar's, not a control, and the edges that
            // resize it are the frame's.
            if (!took || took == window || dynamic_cast<WindowDragArea*>(took)) continue;
            if (const auto* grips = window->findChild<WindowEdgeGrips*>(); grips && grips->holds(took)) continue;
            if (const QStringList ways = hiddenControlWays(took, window); !ways.isEmpty()) {
                if (std::any_of(ways.begin(), ways.end(), [&](const QString& way) { return treeNames(tree, way); }))
                    continue;
                const QString found =
                    "kept from readers, and none of its other ways (" + ways.join(", ") + ") is there";
                if (told.insert({took, found}).second) out.push_back({took->metaObject()->className(), point, found});
                continue;
            }

            // From the taker's element down to the deepest one at the point; a view made one element
            // answers for all it holds.
            const QPoint global = window->mapToGlobal(point);
            QWidget* answering = mergingView(took, window);
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(answering ? answering : took);
            if (!element) continue;
            std::vector<QAccessibleInterface*> path{element};
            if (element->childCount() > 0) {
                while (QAccessibleInterface* deeper = path.back()->childAt(global.x(), global.y())) {
                    if (path.size() > 60) break;
                    path.push_back(deeper);
                }
                if (path.size() == 1) continue; // between its parts
            }
            bool named = false;
            QString found;
            for (QAccessibleInterface* part : path) {
                const QString name = part->text(QAccessible::Name);
                found += (found.isEmpty() ? "" : " > ") + QString::number(int(part->role()), 16) + " \"" + name + "\"";
                if (!tree.count(part)) { // made since the walk began (a pane laid out again): walk again
                    tree.clear();
                    gather(QAccessible::queryAccessibleInterface(window), tree);
                }
                if (part->isValid() && !name.isEmpty() && saysWhatItIs(part->role()) && tree.count(part)) named = true;
            }
            if (named || !told.insert({took, found}).second) continue;
            out.push_back({took->metaObject()->className() + QStringLiteral(" (") +
                               QString::fromStdString(typeid(*took).name()) + ")",
                           point, found});
        }
    return out;
}

} // namespace roza::AccessibleWalk
