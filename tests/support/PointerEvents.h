#pragma once

// Pointer events a test sends straight to a widget.

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace roza::PointerEvents {

// The pointer leaves the widget.
inline void leave(QWidget& widget) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &event);
}

} // namespace roza::PointerEvents
