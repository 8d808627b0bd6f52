#include "kit/FieldInk.h"

#include "kit/design/Colours.h"

#include <QEvent>
#include <QObject>
#include <QPalette>
#include <QWidget>

namespace roza::FieldInk {

namespace {

// Sits on its field and applies the ink as each paint begins.
class Follower : public QObject {
public:
    Follower(QWidget& field, const ColourToken& text, const ColourToken* placeholder)
        : QObject(&field), text_(text), placeholder_(placeholder) {
        field.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) apply(*static_cast<QWidget*>(watched), text_, placeholder_);
        return false;
    }

private:
    const ColourToken& text_;
    const ColourToken* placeholder_;
};

} // namespace

void apply(QWidget& field, const ColourToken& text, const ColourToken* placeholder) {
    QPalette colours = field.palette();
    colours.setColor(QPalette::Text, text.color());
    if (placeholder) colours.setColor(QPalette::PlaceholderText, placeholder->color());
    if (colours != field.palette()) field.setPalette(colours);
}

void follow(QWidget& field, const ColourToken& text, const ColourToken* placeholder) {
    apply(field, text, placeholder);
    new Follower(field, text, placeholder);
}

} // namespace roza::FieldInk
