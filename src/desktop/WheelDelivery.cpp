/*
 * Sends wheel events past widgets that want only other mouse input. passThrough marks a view and
 * puts a shared event filter on it; for a scroll there, the filter looks up the unmarked view
 * under the pointer and has deliver replay the event to it. scrollTarget makes the same lookup
 * without sending anything.
 */
#include "desktop/WheelDelivery.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace roza::WheelDelivery {

namespace {

constexpr const char* kPassesThrough = "rozaPassesScrollsThrough";

// A view that hands scrolls on: the view under a point of it, past every view that hands them on too.
QWidget* underneath(QWidget* view, const QPoint& inView) {
    QWidget* at = view;
    QPoint point = inView;
    while (at && passesThrough(at)) {
        QWidget* parent = at->parentWidget();
        if (!parent) return nullptr;
        const QPoint inParent = at->mapToParent(point);
        // The answer may be the parent, a sibling or something deep inside a sibling, so the point
        // is mapped down again from the parent, the one widget they all share.
        QWidget* next = beneath(parent, at, inParent);
        point = next->mapFrom(parent, inParent);
        at = next;
    }
    return at;
}

class PassThrough : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
        auto* view = static_cast<QWidget*>(watched);
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (QWidget* target = underneath(view, wheel->position().toPoint()); target && target != view)
            deliver(target, *wheel, wheel->globalPosition());
        // Taken here either way, so the parents never see it twice.
        wheel->accept();
        return true;
    }
};

} // namespace

bool deliver(QWidget* view, const QWheelEvent& like, const QPointF& global) {
    for (QWidget* at = view; at; at = at->parentWidget()) {
        // Built anew for each receiver, since the local position differs while the global one
        // stays. It starts out accepted, so a widget passes it on only by ignoring it, as
        // QWidget's default handler does.
        QWheelEvent event(at->mapFromGlobal(global), global, like.pixelDelta(), like.angleDelta(), like.buttons(),
                          like.modifiers(), like.phase(), like.inverted(), like.source());
        event.setTimestamp(like.timestamp());
        QCoreApplication::sendEvent(at, &event);
        if (event.isAccepted()) return true;
        // A window ends the climb even if it has a parent, so a scroll ignored in a dialog does
        // not move the window behind it.
        if (at->isWindow() || at->testAttribute(Qt::WA_NoMousePropagation)) break;
    }
    return false;
}

void passThrough(QWidget* view) {
    static auto* filter = new PassThrough; // one for every such view, for the life of the process
    view->setProperty(kPassesThrough, true);
    view->installEventFilter(filter);
}

bool passesThrough(const QWidget* view) { return view && view->property(kPassesThrough).toBool(); }

QWidget* beneath(QWidget* parent, const QWidget* skip, const QPoint& point) {
    const QObjectList& children = parent->children();
    // Qt keeps children in stacking order with the topmost last, hence the walk from the back.
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if (!(*child)->isWidgetType()) continue;
        auto* widget = static_cast<QWidget*>(*child);
        // isHidden is true only for a widget hidden itself, so children of a parent not yet shown
        // still count.
        if (widget == skip || widget->isWindow() || widget->isHidden() ||
            widget->testAttribute(Qt::WA_TransparentForMouseEvents) || !widget->geometry().contains(point))
            continue;
        QWidget* deepest = widget->childAt(widget->mapFromParent(point));
        return deepest ? deepest : widget;
    }
    return parent;
}

QWidget* scrollTarget(QWidget* window, const QPoint& point) {
    if (!window || !window->rect().contains(point)) return nullptr;
    QWidget* hit = window->childAt(point);
    if (!hit) return window;
    return underneath(hit, hit->mapFrom(window, point));
}

} // namespace roza::WheelDelivery
