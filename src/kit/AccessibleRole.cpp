#include "kit/AccessibleRole.h"

#include "desktop/AccessibleFactories.h"
#include "desktop/AccessibleUpdates.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <map>
#include <typeinfo>
#include <utility>
#include <vector>

namespace roza::AccessibleRole {

namespace {

// What a view was given, kept as a child object so it goes with the view.
class Given : public QObject {
public:
    Given(QWidget* view, QAccessible::Role role, Press press, bool hidden, bool modal, bool merged)
        : QObject(view), role(role), press(std::move(press)), hidden(hidden), modal(modal), merged(merged) {}
    QAccessible::Role role;
    Press press;
    bool hidden;
    bool modal;
    bool merged;
};

// A control kept out of what a reader reads, and what does its work in ways a reader reaches.
class HiddenControl : public QObject {
public:
    HiddenControl(QWidget* control, QStringList otherWays) : QObject(control), otherWays(std::move(otherWays)) {}
    QStringList otherWays;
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

bool isHiddenControl(const QObject* view) { return view && keptBy<HiddenControl>(view); }

// An element made before (setting a name makes one) gives way to the one of kind `Element` that
// the view's factory makes now.
template <class Element> void dropElementUnless(QWidget* view) {
    if (QAccessibleInterface* now = QAccessible::queryAccessibleInterface(view); now && !dynamic_cast<Element*>(now))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(now));
}

// Gives `view` a `Kept` made of `made` in the place of the one before, read by the elements of kind
// `Element` that `factory` makes.
template <class Element, class Kept, class View, class... Made>
void replaceKept(View* view, QAccessible::InterfaceFactory factory, Made&&... made) {
    installAccessibleFactory(factory);
    delete keptBy<Kept>(view);
    new Kept(view, std::forward<Made>(made)...);
    dropElementUnless<Element>(view);
}

// A view inside `outer` that reads as taking part in it: shown within it.
bool shownInside(const QWidget* inner, const QWidget* outer) { return inner->isVisibleTo(outer); }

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
        if (merged() && holdsFocus()) {
            state.focusable = true;
            state.focused = true;
        }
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
        for (const Inside& inside : pressesInside()) names.append(inside.name);
        return names;
    }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            if (pressable() && enabled()) press().action();
            return;
        }
        for (const Inside& inside : pressesInside())
            if (inside.name == name) return inside.element->actionInterface()->doAction(pressAction());
        QAccessibleWidget::doAction(name);
    }

    // A control hidden from readers is no child; a merged view has none.
    int childCount() const override { return int(readChildren().size()); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<QAccessibleInterface*> children = readChildren();
        return index >= 0 && index < int(children.size()) ? children[std::size_t(index)] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<QAccessibleInterface*> children = readChildren();
        const auto found = std::ranges::find(children, child);
        return found == children.end() ? -1 : int(found - children.begin());
    }
    QAccessibleInterface* focusChild() const override {
        if (!merged()) return QAccessibleWidget::focusChild();
        return holdsFocus() ? QAccessible::queryAccessibleInterface(widget()) : nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface && merged())
            if (QAccessibleInterface* source = textSource()) return source->textInterface();
        return QAccessibleWidget::interface_cast(type);
    }

private:
    // What a view inside a merged one is pressed for, under the name the merged element offers it by.
    struct Inside {
        QString name;
        QAccessibleInterface* element;
    };

    bool merged() const {
        Given* made = givenTo(widget());
        return made && made->merged;
    }
    bool holdsFocus() const {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == widget() || widget()->isAncestorOf(focus));
    }
    std::vector<QAccessibleInterface*> readChildren() const {
        std::vector<QAccessibleInterface*> children;
        if (merged()) return children;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i)
            if (QAccessibleInterface* child = QAccessibleWidget::child(i); child && !isHiddenControl(child->object()))
                children.push_back(child);
        return children;
    }
    QAccessibleInterface* textSource() const {
        for (QWidget* inner : widget()->findChildren<QWidget*>()) {
            if (!shownInside(inner, widget())) continue;
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(inner);
            if (element && element->textInterface()) return element;
        }
        return nullptr;
    }
    std::vector<Inside> pressesInside() const {
        std::vector<Inside> presses;
        if (!merged()) return presses;
        std::map<QString, int> named;
        for (QWidget* inner : widget()->findChildren<QWidget*>()) {
            if (!shownInside(inner, widget()) || !inner->isEnabled()) continue;
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(inner);
            QAccessibleActionInterface* actions = element ? element->actionInterface() : nullptr;
            if (!actions || !actions->actionNames().contains(pressAction())) continue;
            QString name = element->text(QAccessible::Name);
            if (name.isEmpty()) continue;
            // Two of one name are told apart by their order.
            if (const int seen = ++named[name]; seen > 1) name += QStringLiteral(" (%1)").arg(seen);
            presses.push_back({name, element});
        }
        return presses;
    }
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

void give(QWidget* view, QAccessible::Role role, Press press, bool hidden, bool modal = false, bool merged = false) {
    installAccessibleFactory(&make);
    if (Given* old = givenTo(view)) delete old;
    new Given(view, role, std::move(press), hidden, modal, merged);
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
    dropElementUnless<ValuedButtonElement>(button);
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
    replaceKept<SelectableElement, Selection>(button, &makeSelectable, std::move(selected));
}

void selectionChanged(QAbstractButton* button) {
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(button, changed);
    QAccessible::updateAccessibility(&event);
}

namespace {

// What a slider was given, kept as a child object so it goes with the view.
class GivenSlider : public QObject {
public:
    GivenSlider(QWidget* view, Slider slider) : QObject(view), slider(std::move(slider)) {}
    Slider slider;
};

class SliderElement : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderElement(QWidget* view) : QAccessibleWidget(view, QAccessible::Slider) {}

    QString text(QAccessible::Text kind) const override {
        const Slider* slider = given();
        if (kind == QAccessible::Name) return widget()->accessibleName();
        if (kind == QAccessible::Value && slider && slider->words) return slider->words();
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled()) names = QStringList{increaseAction(), decreaseAction()} + names;
        return names;
    }
    void doAction(const QString& name) override {
        if (name == increaseAction()) return step(+1);
        if (name == decreaseAction()) return step(-1);
        QAccessibleWidget::doAction(name);
    }
    QVariant currentValue() const override { return number(&Slider::value); }
    void setCurrentValue(const QVariant& value) override {
        const Slider* slider = given();
        if (slider && slider->set && widget()->isEnabled()) slider->set(value.toDouble());
    }
    QVariant maximumValue() const override { return number(&Slider::maximum); }
    QVariant minimumValue() const override { return number(&Slider::minimum); }
    QVariant minimumStepSize() const override {
        const Slider* slider = given();
        return slider ? slider->step : 0.0;
    }

private:
    const Slider* given() const {
        const auto* kept = keptBy<GivenSlider>(widget());
        return kept ? &kept->slider : nullptr;
    }
    double number(std::function<double()> Slider::*which) const {
        const Slider* slider = given();
        return slider && slider->*which ? (slider->*which)() : 0.0;
    }
    void step(int direction) {
        const Slider* slider = given();
        if (!slider || !widget()->isEnabled()) return;
        if (slider->stepBy) return slider->stepBy(direction);
        if (!slider->set) return;
        slider->set(std::clamp(number(&Slider::value) + direction * slider->step, number(&Slider::minimum),
                               number(&Slider::maximum)));
    }
};

// Whatever the view's class: the slider's element stands for what it draws.
QAccessibleInterface* makeSlider(const QString&, QObject* object) {
    auto* view = qobject_cast<QWidget*>(object);
    return view && keptBy<GivenSlider>(view) ? new SliderElement(view) : nullptr;
}

} // namespace

void slider(QWidget* view, Slider slider) {
    replaceKept<SliderElement, GivenSlider>(view, &makeSlider, std::move(slider));
}

void hide(QWidget* view) { give(view, QAccessible::Client, {}, true); }

void modal(QWidget* view) { give(view, QAccessible::Dialog, {}, false, true); }

namespace {

// A view that is there for a reader only while `present` answers true.
class Presence : public QObject {
public:
    Presence(QWidget* view, QAccessible::Role role, std::function<bool()> present)
        : QObject(view), role(role), present(std::move(present)) {}
    QAccessible::Role role;
    std::function<bool()> present;
};

class PresenceElement : public QAccessibleWidget {
public:
    explicit PresenceElement(QWidget* view, QAccessible::Role role) : QAccessibleWidget(view, role) {}

    int childCount() const override { return there() ? QAccessibleWidget::childCount() : 0; }
    QAccessibleInterface* child(int index) const override {
        return there() ? QAccessibleWidget::child(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return there() ? QAccessibleWidget::indexOfChild(child) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return there() ? QAccessibleWidget::childAt(x, y) : nullptr;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (!there()) state.invisible = true;
        return state;
    }

private:
    bool there() const {
        const Presence* presence = keptBy<Presence>(widget());
        return !presence || !presence->present || presence->present();
    }
};

QAccessibleInterface* makePresence(const QString&, QObject* object) {
    auto* view = qobject_cast<QWidget*>(object);
    const Presence* presence = view ? keptBy<Presence>(view) : nullptr;
    return presence ? new PresenceElement(view, presence->role) : nullptr;
}

} // namespace

void presentWhile(QWidget* view, QAccessible::Role role, std::function<bool()> present) {
    replaceKept<PresenceElement, Presence>(view, &makePresence, role, std::move(present));
}

namespace {

// A hidden control's element: it says nothing, offers nothing and is not shown to a reader.
class HiddenElement : public QAccessibleWidget {
public:
    explicit HiddenElement(QWidget* control) : QAccessibleWidget(control, QAccessible::Client) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        state.focusable = false;
        return state;
    }
    QString text(QAccessible::Text) const override { return {}; }
    QStringList actionNames() const override { return {}; }
    void doAction(const QString&) override {}
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
};

// Whatever the control's class: a button's own element would name it.
QAccessibleInterface* makeHidden(const QString&, QObject* object) {
    auto* control = qobject_cast<QWidget*>(object);
    return control && isHiddenControl(control) ? new HiddenElement(control) : nullptr;
}

} // namespace

void hideControl(QWidget* control, QStringList otherWays) {
    replaceKept<HiddenElement, HiddenControl>(control, &makeHidden, std::move(otherWays));
}

QStringList otherWaysOf(const QWidget* view) {
    const HiddenControl* hidden = view ? keptBy<HiddenControl>(view) : nullptr;
    return hidden ? hidden->otherWays : QStringList{};
}

namespace {

// The merged view an object lies inside, if any.
QWidget* mergedAround(const QObject* object) {
    for (QObject* up = object ? object->parent() : nullptr; up; up = up->parent())
        if (up->isWidgetType() && merges(static_cast<QWidget*>(up))) return static_cast<QWidget*>(up);
    return nullptr;
}

// Qt tells of the keyboard and the text inside a merged view (a bubble's text taking the keyboard
// for a selection, its caret moving, an answer growing) by naming the view inside, which is no
// element of the tree: a reader would read a stray text, or nothing. The merged view's own focus
// update, sent as the keyboard arrives inside, stands for the focus; the text's updates are told
// again naming the merged element, whose text they are.
bool outsideMergedViews(QAccessibleEvent* event) {
    QWidget* merged = mergedAround(event->object());
    if (!merged) return true;
    switch (event->type()) {
    case QAccessible::Focus:
        return false;
    case QAccessible::TextCaretMoved: {
        QAccessibleTextCursorEvent moved(merged, static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
        QAccessible::updateAccessibility(&moved);
        return false;
    }
    case QAccessible::TextSelectionChanged: {
        const auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
        QAccessibleTextSelectionEvent selected(merged, selection->selectionStart(), selection->selectionEnd());
        QAccessible::updateAccessibility(&selected);
        return false;
    }
    case QAccessible::TextInserted: {
        const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent told(merged, inserted->changePosition(), inserted->textInserted());
        QAccessible::updateAccessibility(&told);
        return false;
    }
    case QAccessible::TextRemoved: {
        const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent told(merged, removed->changePosition(), removed->textRemoved());
        QAccessible::updateAccessibility(&told);
        return false;
    }
    case QAccessible::TextUpdated: {
        const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent told(merged, updated->changePosition(), updated->textRemoved(),
                                        updated->textInserted());
        QAccessible::updateAccessibility(&told);
        return false;
    }
    default:
        return true;
    }
}

} // namespace

void merge(QWidget* view, QAccessible::Role role) {
    give(view, role, {}, false, false, true);
    AccessibleUpdates::addFilter(&outsideMergedViews);
    // The keyboard arriving inside reaches a reader as arriving at the one element.
    QObject::connect(qApp, &QApplication::focusChanged, view, [view](QWidget*, QWidget* now) {
        if (!now || now == view || !view->isAncestorOf(now) || !QAccessible::isActive()) return;
        QAccessibleEvent event(view, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    });
}

bool merges(const QWidget* view) {
    const Given* made = view ? givenTo(view) : nullptr;
    return made && made->merged;
}

void announce(QWidget* view, const QString& words) {
    if (!view) return;
    view->setAccessibleDescription(words);
    QAccessibleEvent alert(view, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

} // namespace roza::AccessibleRole
