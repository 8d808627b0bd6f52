/*
 * Gives Qt's accessibility layer elements for the dialog kit's widgets. `install` registers one
 * factory, which picks an element type by class name and confirms it with a cast. The check box
 * and side card elements keep no copy of the control's state: they ask for it at every query and
 * act through the control or its pick. The side cards are not widgets, so the body's element makes
 * theirs on demand, registers them with Qt and deletes them when it goes.
 */
#include "kit/dialogs/DialogAccessibility.h"

#include "desktop/AccessibleFactories.h"
#include "kit/dialogs/DialogText.h"
#include "kit/dialogs/RepeatSaveBody.h"
#include "kit/dialogs/RozaDialog.h"
#include "kit/dialogs/RozaSwitch.h"
#include "kit/dialogs/RozaTickBox.h"

#include <QAccessibleWidget>
#include <QPointer>

namespace roza::DialogAccessibility {

namespace {

// One check box whose children are hidden: a label, whether it is on (its checked state, and its
// value in words) and the press that flips it, offered as its toggle too.
class ControlAccessible : public QAccessibleWidget {
public:
    ControlAccessible(QWidget* widget, std::function<bool()> on, std::function<QString(bool)> value,
                      std::function<void()> press)
        : QAccessibleWidget(widget, QAccessible::CheckBox), on_(std::move(on)), value_(std::move(value)),
          press_(std::move(press)) {}

    QString text(QAccessible::Text kind) const override {
        // Only the value is worded here. Other kinds, the name among them, come from the base
        // class, which reads them from the widget.
        if (kind == QAccessible::Value) return value_(on_());
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        // Starts from the widget's own state so that flags such as focused, disabled and invisible
        // are kept.
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = on_();
        return state;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QStringList actionNames() const override { return {toggleAction(), pressAction()}; }
    void doAction(const QString& name) override {
        // Both names lead to the same press. The base class's own actions, such as setting the
        // focus, are neither listed nor carried out.
        if (name == toggleAction() || name == pressAction()) press_();
    }

private:
    std::function<bool()> on_;
    std::function<QString(bool)> value_;
    std::function<void()> press_;
};

// A side card of the repeat-save body: drawn by the body, an element of its own for assistive tools.
class SideCardAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SideCardAccessible(RepeatSaveBody* body, std::size_t row, RepeatSaveChoice side)
        : body_(body), row_(row), side_(side) {}

    // `body_` turns null when the body is destroyed, and the row may no longer exist if the body
    // has fewer rows. The methods that read a card's label, value or place, or pick its side, test
    // this first.
    bool isValid() const override { return body_ && row_ < body_->rows(); }
    // No QObject stands behind a card, so Qt can't find or remove its element by object;
    // `RepeatSaveAccessible` does both by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return body_ ? body_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(body_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return {};
        if (kind == QAccessible::Name) return body_->cardLabel(row_, side_);
        // The pick holds one choice for the whole body, so with three rows the three cards of the
        // picked side all read as picked.
        if (kind == QAccessible::Value)
            return body_->pick()->choice() == side_ ? QStringLiteral("Picked") : QStringLiteral("Not picked");
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        // Rounds outwards to whole pixels so that the card is fully covered: an edge at 10.4
        // becomes 10 and one at 50.2 becomes 51.
        const QRect local = body_->sideCard(row_, side_).toAlignedRect();
        return {body_->mapToGlobal(local.topLeft()), local.size()};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override { return {}; }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Qt reaches the actions through this call. The cast is needed because the action
        // interface is the second base class, whose address inside the object differs from that of
        // the first, and the result leaves as a bare `void*`.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // The assistive action picks without the click's sound or its already-picked test.
        if (name == pressAction() && isValid()) body_->pick()->setChoice(side_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<RepeatSaveBody> body_;
    std::size_t row_;
    RepeatSaveChoice side_;
};

// The body: a group of its side cards.
class RepeatSaveAccessible : public QAccessibleWidget {
public:
    explicit RepeatSaveAccessible(RepeatSaveBody* body) : QAccessibleWidget(body, QAccessible::Grouping) {}
    ~RepeatSaveAccessible() override {
        // The cards have no object whose end would clear them from Qt's registry, so the ids
        // registered in `child` are released here.
        for (auto id : cards_) QAccessible::deleteAccessibleInterface(id);
    }
    // Two cards to a row: three rows give 6 children.
    int childCount() const override { return static_cast<int>(body()->rows() * 2); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // Cards are made in order up to the one asked for, so that a card's place in `cards_` is
        // its child index. Asking first for index 5 makes 0 to 5; card 5 is row 5 / 2 = 2 and,
        // being odd, the replace side.
        while (cards_.size() <= static_cast<std::size_t>(index)) {
            const std::size_t n = cards_.size();
            auto* card =
                new SideCardAccessible(body(), n / 2, n % 2 == 0 ? RepeatSaveChoice::keep : RepeatSaveChoice::replace);
            cards_.push_back(QAccessible::registerAccessibleInterface(card));
        }
        return QAccessible::accessibleInterface(cards_[static_cast<std::size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Looks among the cards made so far. One that hasn't been asked for has no element yet, so
        // it can't be the one passed in.
        for (std::size_t i = 0; i < cards_.size(); ++i)
            if (QAccessible::accessibleInterface(cards_[i]) == child) return static_cast<int>(i);
        return -1;
    }

private:
    RepeatSaveBody* body() const { return static_cast<RepeatSaveBody*>(widget()); }
    // Mutable because the const `child` fills it. It holds ids, not pointers, as Qt's registry
    // owns the registered elements.
    mutable std::vector<QAccessible::Id> cards_;
};

// The card: one modal container of everything in it, named by its title.
class CardAccessible : public QAccessibleWidget {
public:
    explicit CardAccessible(RozaDialog* card) : QAccessibleWidget(card, QAccessible::Dialog, card->title()) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.modal = true;
        return state;
    }
};

// A text of the card; its title reads as a heading.
class TextAccessible : public QAccessibleWidget {
public:
    explicit TextAccessible(DialogText* text) : QAccessibleWidget(text, QAccessible::StaticText) {}
    // Asked at every query instead of being fixed in the constructor: `DialogText` names itself
    // while it is being built, which can create this element before `setHeading` is called.
    QAccessible::Role role() const override {
        return static_cast<DialogText*>(widget())->isHeading() ? QAccessible::Heading : QAccessible::StaticText;
    }
};

// Qt calls a factory with the name of the object's class and then those of its base classes. The
// names must carry the namespace, as the meta-object does. Null leaves the object to other
// factories or to a base class's name.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("roza::RozaDialog"))
        if (auto* card = qobject_cast<RozaDialog*>(object)) return new CardAccessible(card);
    if (className == QLatin1String("roza::DialogText"))
        if (auto* text = qobject_cast<DialogText*>(object)) return new TextAccessible(text);
    if (className == QLatin1String("roza::RozaTickBox"))
        if (auto* box = qobject_cast<RozaTickBox*>(object))
            return new ControlAccessible(
                box, [box] { return box->isOn(); },
                [](bool on) { return on ? QStringLiteral("Ticked") : QStringLiteral("Not ticked"); },
                [box] { box->toggle(); });
    if (className == QLatin1String("roza::RozaSwitch"))
        if (auto* control = qobject_cast<RozaSwitch*>(object))
            return new ControlAccessible(
                control, [control] { return control->isOn(); },
                [](bool on) { return on ? QStringLiteral("On") : QStringLiteral("Off"); },
                [control] { control->press(); });
    if (className == QLatin1String("roza::RepeatSaveBody"))
        if (auto* body = qobject_cast<RepeatSaveBody*>(object)) return new RepeatSaveAccessible(body);
    return nullptr;
}

} // namespace

void install() { installAccessibleFactory(factory); }

} // namespace roza::DialogAccessibility
