/*
 * Follows a widget's place by filtering the events of a chain of widgets, from the widget up
 * through its parents, and calling `changed_` on each event that can shift it. `watch` sets the
 * ends and `follow` rebuilds the chain.
 */
#include "kit/PlaceWatch.h"

#include <QEvent>

namespace roza {

PlaceWatch::PlaceWatch(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {}

PlaceWatch::~PlaceWatch() { unfollow(); }

void PlaceWatch::watch(QWidget* widget, QWidget* top) {
    if (widget == widget_ && top == top_) return;
    widget_ = widget;
    top_ = top;
    follow();
}

void PlaceWatch::unfollow() {
    for (const QPointer<QWidget>& link : chain_)
        if (link) link->removeEventFilter(this);
    chain_.clear();
}

void PlaceWatch::follow() {
    unfollow();
    for (QWidget* link = widget_; link; link = link->parentWidget()) {
        // The widget itself always: a widget made without a parent is a window until it has one.
        if (link != widget_ && !top_ && link->isWindow()) break;
        link->installEventFilter(this);
        chain_.emplace_back(link);
        // With a field in a column in a window and no `top`, the chain is field and column; with
        // the window as `top`, it is included and ends the chain.
        if (link == top_) break;
    }
}

bool PlaceWatch::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        follow();
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (changed_) changed_();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace roza
