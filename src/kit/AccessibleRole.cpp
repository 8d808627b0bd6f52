#include "kit/AccessibleRole.h"

#include "desktop/AccessibleFactories.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QWidget>

#include <typeinfo>
#include <utility>

namespace roza::AccessibleRole {

namespace {

// What a view was given, kept as a child object so it goes with the view.
class Given : public QObject {
public:
    Given(QWidget* view, QAccessible::Role role, Press press, bool hidden, bool modal)
        : QObject(view), role(role), press(std::move(press)), hidden(hidden), modal(modal) {}
    QAccessible::Role role;
    Press press;
    bool hidden;
    bool modal;
};

// A view's value, kept apart from its role so that a role given again keeps it.
class GivenValue : public QObject {
public:
    GivenValue(QWidget* view, std::function<QString()> value) : QObject(view), value(std::move(value)) {}
    std::function<QString()> value;
};

// The child object of kind `Kept` that a view was given, if any. These kinds declare no meta-object
// of their own, so they are found by their C++ type.
template <class Kept> Kept* keptBy(const QObject* view) {
    for (QObject* child : view->children())
        if (auto* made = dynamic_cast<Kept*>(child)) return made;
    return nullptr;
}

GivenValue* valueOf(const QObject* view) { return keptBy<GivenValue>(view); }

Given* givenTo(const QObject* view) { return keptBy<Given>(view); }

class RoleElement : public QAccessibleWidget {
public:
    RoleElement(QWidget* view, QAccessible::Role role) : QAccessibleWidget(view, role) {}

    QAccessible::Role role() const override {
        Given* made = givenTo(widget());
        return made ? made->role : QAccessibleWidget::role();
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (!enabled()) state.disabled = true;
        if (Given* made = givenTo(widget()); made && made->hidden) {
            state.invisible = true;
            state.focusable = false;
        }
        if (Given* made = givenTo(widget()); made && made->modal) state.modal = true;
        return state;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            if (GivenValue* given = valueOf(widget()); given && given->value) return given->value();
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (pressable() && enabled()) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            if (pressable() && enabled()) press().action();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    Press press() const {
        Given* made = givenTo(widget());
        return made ? made->press : Press{};
    }
    bool pressable() const { return bool(press().action); }
    bool enabled() const {
        const Press now = press();
        return widget()->isEnabled() && (!now.enabled || now.enabled());
    }
};

// Only where the lookup has come down to the plain widget: every class with an element of its own
// has had its say by then.
QAccessibleInterface* make(const QString& className, QObject* object) {
    if (className != QLatin1String("QWidget")) return nullptr;
    auto* view = qobject_cast<QWidget*>(object);
    Given* made = view ? givenTo(view) : nullptr;
    return made ? new RoleElement(view, made->role) : nullptr;
}

} // namespace

namespace {

void give(QWidget* view, QAccessible::Role role, Press press, bool hidden, bool modal = false) {
    installAccessibleFactory(&make);
    if (Given* old = givenTo(view)) delete old;
    new Given(view, role, std::move(press), hidden, modal);
    // Setting a view's name makes its element, whether a screen reader runs or not: a plain one made
    // before the view was given its role gives way to the one that says what the view is.
    QAccessibleInterface* now = QAccessible::queryAccessibleInterface(view);
    if (now && typeid(*now) == typeid(QAccessibleWidget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(now));
}

} // namespace

void set(QWidget* view, QAccessible::Role role, Press press) { give(view, role, std::move(press), false); }

namespace {

// A button given a value (a fold row's "Open" or "Closed"): Qt's own button element reads none.
class ValuedButtonElement : public QAccessibleWidget {
public:
    explicit ValuedButtonElement(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}
    QString text(QAccessible::Text kind) const override {
        const auto* button = static_cast<const QAbstractButton*>(widget());
        if (kind == QAccessible::Name)
            return button->accessibleName().isEmpty() ? button->text() : button->accessibleName();
        if (kind == QAccessible::Value)
            if (GivenValue* given = valueOf(button); given && given->value) return given->value();
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled()) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            if (widget()->isEnabled()) static_cast<QAbstractButton*>(widget())->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* makeValuedButton(const QString&, QObject* object) {
    auto* button = qobject_cast<QAbstractButton*>(object);
    return button && valueOf(button) ? new ValuedButtonElement(button) : nullptr;
}

} // namespace

void setValue(QWidget* view, std::function<QString()> value) {
    delete valueOf(view);
    new GivenValue(view, std::move(value));
    auto* button = qobject_cast<QAbstractButton*>(view);
    if (!button) return;
    installAccessibleFactory(&makeValuedButton);
    // An element made before the button had a value gives way to the one that reads it.
    if (QAccessibleInterface* now = QAccessible::queryAccessibleInterface(button);
        now && !dynamic_cast<ValuedButtonElement*>(now))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(now));
}

namespace {

// What a selectable button was given, kept as a child object so it goes with the button.
class Selection : public QObject {
public:
    Selection(QAbstractButton* button, std::function<bool()> selected)
        : QObject(button), selected(std::move(selected)) {}
    std::function<bool()> selected;
};

Selection* selectionOf(const QObject* button) { return keptBy<Selection>(button); }

class SelectableElement : public QAccessibleWidget {
public:
    explicit SelectableElement(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            const auto* button = static_cast<const QAbstractButton*>(widget());
            return button->accessibleName().isEmpty() ? button->text() : button->accessibleName();
        }
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        const Selection* made = selectionOf(widget());
        state.selected = made && made->selected && made->selected();
        return state;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override {
        if (name == pressAction()) return static_cast<QAbstractButton*>(widget())->click();
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* makeSelectable(const QString&, QObject* object) {
    auto* button = qobject_cast<QAbstractButton*>(object);
    return button && selectionOf(button) ? new SelectableElement(button) : nullptr;
}

} // namespace

void selectable(QAbstractButton* button, std::function<bool()> selected) {
    installAccessibleFactory(&makeSelectable);
    if (Selection* old = selectionOf(button)) delete old;
    new Selection(button, std::move(selected));
    // An element made before the button became selectable gives way to the one that says so.
    if (QAccessibleInterface* now = QAccessible::queryAccessibleInterface(button);
        now && !dynamic_cast<SelectableElement*>(now))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(now));
}

void selectionChanged(QAbstractButton* button) {
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(button, changed);
    QAccessible::updateAccessibility(&event);
}

void hide(QWidget* view) { give(view, QAccessible::Client, {}, true); }

void modal(QWidget* view) { give(view, QAccessible::Dialog, {}, false, true); }

} // namespace roza::AccessibleRole
