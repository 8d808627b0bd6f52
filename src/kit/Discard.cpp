#include "kit/Discard.h"

#include <QApplication>
#include <QLayout>
#include <QObject>
#include <QWidget>

namespace roza {

void discardWidget(QLayout* layout, QWidget* widget, QObject* keeper) {
    if (!widget) return;
    if (!keeper) keeper = widget->parentWidget();
    if (layout) layout->removeWidget(widget);
    // The keyboard goes nowhere, as it would with the widget deleted, rather than on to the next
    // control as it does from one hidden.
    if (QWidget* focus = QApplication::focusWidget(); focus && (focus == widget || widget->isAncestorOf(focus)))
        focus->clearFocus();
    widget->hide();
    widget->setParent(nullptr);
    // What it shows may read what its old parent reads: it never outlives that parent.
    if (keeper) QObject::connect(keeper, &QObject::destroyed, widget, [widget] { delete widget; });
    widget->deleteLater();
}

void discardLayoutWidgets(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) discardWidget(nullptr, widget);
        delete item;
    }
}

} // namespace roza
