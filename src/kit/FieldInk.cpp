/*
 * Resolves colour tokens into a widget's palette or style sheet, once or again before each paint.
 * The following variants apply the ink straight away, then leave an event filter on the widget
 * that repeats the same step. Setting a palette or sheet can itself cause a repaint, so each step
 * compares first; without that, paints could keep setting off further paints.
 */
#include "kit/FieldInk.h"

#include "kit/design/Colours.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QObject>
#include <QPalette>
#include <QWidget>

#include <functional>
#include <utility>

namespace roza::FieldInk {

namespace {

// Sits on its widget and applies the ink as each paint of the widget, or of its viewport, begins.
class Follower : public QObject {
public:
    // Being the widget's child, the filter is deleted with it, which is why callers drop the
    // pointer from `new` and the reference may be kept.
    Follower(QWidget& widget, std::function<void(QWidget&)> ink)
        : QObject(&widget), widget_(widget), ink_(std::move(ink)) {
        widget.installEventFilter(this);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(&widget)) area->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ink_(widget_);
        // False lets the paint go on to the widget, now with its new colours.
        return false;
    }

private:
    QWidget& widget_;
    std::function<void(QWidget&)> ink_;
};

} // namespace

void apply(QWidget& field, const ColourToken& text, const ColourToken* placeholder) {
    QPalette colours = field.palette();
    // With no colour group named, this covers active, inactive and disabled alike.
    colours.setColor(QPalette::Text, text.color());
    if (placeholder) colours.setColor(QPalette::PlaceholderText, placeholder->color());
    if (colours != field.palette()) field.setPalette(colours);
}

void follow(QWidget& field, const ColourToken& text, const ColourToken* placeholder) {
    apply(field, text, placeholder);
    // The tokens are captured by address, not copied: they must outlive the field, so never pass a
    // temporary such as the result of `mixed`.
    new Follower(field, [&text, placeholder](QWidget& widget) { apply(widget, text, placeholder); });
}

void applyWords(QWidget& label, const ColourToken& words) {
    QPalette colours = label.palette();
    colours.setColor(QPalette::WindowText, words.color());
    if (colours != label.palette()) label.setPalette(colours);
}

void followWords(QWidget& label, const ColourToken& words) {
    applyWords(label, words);
    new Follower(label, [&words](QWidget& widget) { applyWords(widget, words); });
}

// `made` runs at every paint, so keep it quick; whatever it captures must live as long as the
// widget.
void followSheet(QWidget& widget, std::function<QString()> made) {
    auto apply = [made = std::move(made)](QWidget& styled) {
        const QString sheet = made();
        if (sheet != styled.styleSheet()) styled.setStyleSheet(sheet);
    };
    apply(widget);
    new Follower(widget, std::move(apply));
}

} // namespace roza::FieldInk
