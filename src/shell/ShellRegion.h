#pragma once

// A region of the shell: an empty area of the right size until its view fills it, laying its
// children out to its whole size.

#include <QVBoxLayout>
#include <QWidget>

namespace roza {

template <class View = QWidget> View* shellRegion(QWidget* parent, const char* name) {
    auto* widget = new View(parent);
    widget->setObjectName(name);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return widget;
}

} // namespace roza
