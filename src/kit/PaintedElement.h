#pragma once

// The accessible element of one part of a widget that the widget paints itself (a row, a line), for
// assistive technologies: it has no object and no children of its own, its parent is the widget's
// element and it lives in the widget's window. A subclass says what the part is (name, role,
// state, place); `widget()` is none once the widget is gone, and the element is then invalid. The
// widget's own element, holding such parts, can be a PaintedPartsElement.

#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace roza {

class PaintedElement : public QAccessibleInterface {
public:
    explicit PaintedElement(QWidget* widget) : widget_(widget) {}

    bool isValid() const override { return widget_ != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return widget_ ? widget_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return widget_ ? QAccessible::queryAccessibleInterface(widget_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    QWidget* widget() const { return widget_.data(); }

private:
    QPointer<QWidget> widget_;
};

// The element of a widget that paints its parts: a subclass gives the parts' elements (childCount and
// child); a part is found by its index and at a point by its place.
class PaintedPartsElement : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child) return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* part = child(i); part && part->rect().contains(x, y)) return part;
        return nullptr;
    }
};

} // namespace roza
