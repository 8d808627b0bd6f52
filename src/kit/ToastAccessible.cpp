/*
 * Gives toast cards and the column that holds them their screen reader elements. Once install has
 * registered the factory, make picks an element by the widget's actual type, and a card's element
 * reads its name and action from the card's current toast at each query.
 */
#include "kit/ToastAccessible.h"

#include "desktop/AccessibleFactories.h"
#include "kit/ToastView.h"

#include <QAccessibleWidget>

namespace roza::ToastAccessible {

namespace {

// Qt's accessibility (and AT-SPI under it) has no "updates frequently" state: the cards are
// notifications instead, which screen readers announce as they appear.
class ColumnElement : public QAccessibleWidget {
public:
    explicit ColumnElement(QWidget* column) : QAccessibleWidget(column, QAccessible::Grouping) {}
};

class CardElement : public QAccessibleWidget {
public:
    explicit CardElement(ToastCard* card) : QAccessibleWidget(card, QAccessible::Notification), card_(card) {}

    QString text(QAccessible::Text kind) const override {
        // Only the name is replaced; the other kinds of text keep the widget's own answer.
        if (kind == QAccessible::Name) return spokenText(*card_);
        return QAccessibleWidget::text(kind);
    }

    // The card's one button, when it has one, is its action.
    QStringList actionNames() const override {
        if (!hasButton()) return {};
        return {pressAction()};
    }
    QString localizedActionName(const QString& name) const override {
        // The button test also guards the dereference, since `actionTitle` may be empty.
        if (name == pressAction() && hasButton()) return QString::fromStdString(*card_->toast().actionTitle);
        return QAccessibleWidget::localizedActionName(name);
    }
    QString localizedActionDescription(const QString& name) const override { return localizedActionName(name); }
    void doAction(const QString& name) override {
        if (name == pressAction()) card_->pressButton();
    }

private:
    // A notice has no button even when its toast carries an action title.
    bool hasButton() const { return !card_->toast().notice && card_->toast().actionTitle.has_value(); }

    ToastCard* card_;
};

} // namespace

// Joins text and detail with a comma, so "Saved" with the detail "3 files" is read as "Saved, 3
// files". An absent or empty detail adds no trailing comma.
QString spokenText(const ToastCard& card) {
    const Toasts::Toast& toast = card.toast();
    QString text = QString::fromStdString(toast.text);
    if (toast.detail && !toast.detail->empty()) text += ", " + QString::fromStdString(*toast.detail);
    return text;
}

QAccessibleInterface* make(const QString&, QObject* object) {
    if (auto* card = dynamic_cast<ToastCard*>(object)) return new CardElement(card);
    if (auto* column = dynamic_cast<ToastView*>(object)) return new ColumnElement(column);
    // Null tells Qt that this factory does not handle the object.
    return nullptr;
}

void install() { installAccessibleFactory(&make); }

} // namespace roza::ToastAccessible
