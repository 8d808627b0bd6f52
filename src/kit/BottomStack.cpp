/*
 * Keeps a weak list of the widgets standing at a window's bottom and works out from it how low
 * something floating there may reach. stand() adds a widget and watches it; its events come back
 * as changed(), the cue to ask floor() again, since floor() stores no answer.
 */
#include "kit/BottomStack.h"

#include <QEvent>

#include <algorithm>

namespace roza {

BottomStack& BottomStack::shared() {
    static auto* stack = new BottomStack;
    return *stack;
}

// Neither a notice nor quick look's caption lies over what stands at the bottom.
bool BottomStack::keepsClear(Floating, Standing) { return true; }

void BottomStack::stand(QWidget* widget, Standing kind) {
    // Entries of deleted widgets go here, at the next addition; until then floor() skips them.
    std::erase_if(standing_, [](const Entry& entry) { return entry.widget.isNull(); });
    standing_.push_back({widget, kind});
    widget->installEventFilter(this);
    emit changed();
}

double BottomStack::floor(const QWidget* over, Floating what, double fallback, double gap) const {
    if (!over) return fallback;
    const QWidget* window = over->window();
    double lowest = fallback;
    for (const Entry& entry : standing_) {
        const QWidget* widget = entry.widget.data();
        if (!widget || !keepsClear(what, entry.kind) || widget->window() != window || !widget->isVisible()) continue;
        // Mapping through the shared window gives the top in `over`'s coordinates, however deep
        // either is nested. With fallback 700 and gap 8, a top at 660 answers 652, while one at
        // 720 leaves 700.
        const QPoint top = over->mapFrom(window, widget->mapTo(window, QPoint(0, 0)));
        lowest = std::min(lowest, double(top.y()) - gap);
    }
    return lowest;
}

bool BottomStack::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        emit changed();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace roza
