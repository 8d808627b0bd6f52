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

#include <vector>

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

// The element of a widget whose children are listed afresh each time they are asked for (the
// elements of its painted parts, and any others): a subclass says which, in reading order.
class PaintedContainer : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    int childCount() const override { return int(elements().size()); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<QAccessibleInterface*> all = elements();
        return index >= 0 && index < int(all.size()) ? all[std::size_t(index)] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<QAccessibleInterface*> all = elements();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == child) return int(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QAccessibleInterface* part : elements())
            if (part->rect().contains(x, y)) return part;
        return nullptr;
    }

protected:
    virtual std::vector<QAccessibleInterface*> elements() const = 0;
};

} // namespace roza
