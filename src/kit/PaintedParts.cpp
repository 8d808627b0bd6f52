/*
 * Keeps, for each exposed widget, a reader that lists its painted parts, and builds the accessible
 * elements from that list on demand. `expose` stores the reader in a Source, found through one
 * table keyed by widget, and the factory `make` gives such a widget a ContainerElement. The
 * container runs the reader at each query for its children and keeps one PartElement per id; a
 * PartElement holds only its id and runs the reader again for whatever it is asked. No name, place
 * or state of a part is cached, so answers follow the widget as it is now.
 */
#include "kit/PaintedParts.h"

#include "desktop/AccessibleFactories.h"
#include "kit/PaintedElement.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace roza::PaintedParts {

namespace {

// What a widget said of itself, kept as a child object so it goes with the widget.
class Source;
// The keys serve only as addresses to compare and are never dereferenced, so an entry can still be
// looked up while its widget is being destroyed.
std::map<const QObject*, Source*>& sources() {
    static std::map<const QObject*, Source*> table;
    return table;
}

class Source : public QObject {
public:
    Source(QWidget* widget, QAccessible::Role role, QString name, Reader read, bool modal)
        : QObject(widget), role(role), name(std::move(name)), read(std::move(read)), modal(modal), widget_(widget) {
        sources()[widget] = this;
    }
    // When the widget dies, this runs inside its QObject destructor, with the QWidget side already
    // gone; hence the plain QObject pointer as key. The entry goes only while it is still this
    // source's own, since a later source for the same widget overwrites it.
    ~Source() override {
        const auto found = sources().find(widget_);
        if (found != sources().end() && found->second == this) sources().erase(found);
    }
    QAccessible::Role role;
    QString name;
    Reader read;
    bool modal;

private:
    const QObject* widget_;
};

Source* sourceOf(const QObject* object) {
    const auto found = sources().find(object);
    return found == sources().end() ? nullptr : found->second;
}

// Runs the widget's whole reader to find one part and takes the first with that id, so ids must be
// distinct: of two parts called "row", the second is never reached here.
std::optional<PaintedPart> partOf(QWidget* widget, const std::string& id) {
    Source* source = sourceOf(widget);
    if (!source || !source->read) return std::nullopt;
    for (PaintedPart& part : source->read())
        if (part.id == id) return std::move(part);
    return std::nullopt;
}

class PartElement : public PaintedElement, public QAccessibleActionInterface {
public:
    PartElement(QWidget* widget, std::string id) : PaintedElement(widget), id_(std::move(id)) {}

    bool isValid() const override { return PaintedElement::isValid() && now().has_value(); }
    QString text(QAccessible::Text kind) const override {
        const auto part = now();
        if (!part) return QString();
        if (kind == QAccessible::Name) return part->name;
        if (kind == QAccessible::Value) return part->value;
        return QString();
    }
    QRect rect() const override {
        const auto part = now();
        if (!part) return {};
        // Corner and size are rounded apart: a frame at (10.4, 20.6) of 99.6 x 30, on a widget
        // whose origin is at (100, 200) on the screen, gives (110, 221) and 100 x 30.
        return QRect(widget()->mapToGlobal(part->frame.topLeft().toPoint()), part->frame.size().toSize());
    }
    QAccessible::Role role() const override {
        const auto part = now();
        return part ? part->role : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        const auto part = now();
        if (!part) {
            state.invalid = true;
            return state;
        }
        state.disabled = !part->enabled;
        state.selected = part->selected;
        // A selected part counts as selectable even without a toggle, so the two states never
        // contradict each other.
        state.selectable = part->selected || bool(part->toggle);
        state.focused = part->focused;
        if (!widget()->isVisible()) state.invisible = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override {
        const auto part = now();
        QStringList names;
        if (!part || !part->enabled) return names;
        if (part->press) names << pressAction();
        if (part->toggle) names << toggleAction();
        return names;
    }
    void doAction(const QString& name) override {
        // This is a copy of the part, so the callback stays alive while it runs, even if it makes
        // the widget change its list. A part that has gone or been disabled since its actions were
        // listed does nothing.
        const auto part = now();
        if (!part || !part->enabled) return;
        if (name == pressAction() && part->press) part->press();
        if (name == toggleAction() && part->toggle) part->toggle();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    const std::string& id() const { return id_; }

private:
    std::optional<PaintedPart> now() const { return widget() ? partOf(widget(), id_) : std::nullopt; }

    std::string id_;
};

class ContainerElement : public PaintedContainer {
public:
    ContainerElement(QWidget* widget, Source* source)
        : PaintedContainer(widget, source->role, source->name), widget_(widget) {}
    // The part elements live in QAccessible's registry, not in this object, so they must be
    // deleted there by id.
    ~ContainerElement() override {
        for (const auto& [id, element] : elements_) QAccessible::deleteAccessibleInterface(element);
    }
    QAccessible::State state() const override {
        QAccessible::State state = PaintedContainer::state();
        // Looked up anew each time, since a second `expose` replaces the Source under a container
        // that stays; role and name were taken when the container was made.
        if (const Source* source = widget_ ? sourceOf(widget_.data()) : nullptr; source && source->modal)
            state.modal = true;
        return state;
    }
    // The element of the painted part `id`, as the widget lists its parts now.
    QAccessibleInterface* partElement(const std::string& id) const {
        for (QAccessibleInterface* element : elements())
            if (const auto* part = dynamic_cast<const PartElement*>(element); part && part->id() == id) return element;
        return nullptr;
    }

protected:
    // The parts as the widget lists them now; elements of parts it no longer lists are let go.
    std::vector<QAccessibleInterface*> elements() const override {
        std::vector<QAccessibleInterface*> out;
        Source* source = widget_ ? sourceOf(widget_.data()) : nullptr;
        if (!source || !source->read) return out;
        const std::vector<PaintedPart> parts = source->read();
        // Widgets that already have their place among the parts, so the pass over the children
        // below does not list them twice.
        std::set<const QWidget*> placed;
        for (const PaintedPart& part : parts) {
            if (part.widget) {
                placed.insert(part.widget);
                if (part.widget->isVisible())
                    if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(part.widget))
                        out.push_back(element);
                continue;
            }
            // An element is made the first time its id appears and reused from then on, which
            // keeps its identity while the part's name or place changes. The map holds the
            // registry's id, not a pointer.
            auto found = elements_.find(part.id);
            if (found == elements_.end())
                found = elements_
                            .emplace(part.id,
                                     QAccessible::registerAccessibleInterface(new PartElement(widget_.data(), part.id)))
                            .first;
            out.push_back(QAccessible::accessibleInterface(found->second));
        }
        // Then the widgets it holds that show, as any widget's element lists them.
        for (QObject* held : widget_->children()) {
            auto* child = qobject_cast<QWidget*>(held);
            if (!child || child->isWindow() || !child->isVisible() || placed.count(child)) continue;
            if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(child)) out.push_back(element);
        }
        // If the list was "a", "b" and is now "a" alone, the element of "b" is deleted here, so
        // pointers from an earlier call must not be kept across a new one. A part now read through
        // a child widget loses its painted element too.
        for (auto at = elements_.begin(); at != elements_.end();) {
            const bool listed = std::any_of(parts.begin(), parts.end(), [&](const PaintedPart& part) {
                return !part.widget && part.id == at->first;
            });
            if (listed) {
                ++at;
                continue;
            }
            QAccessible::deleteAccessibleInterface(at->second);
            at = elements_.erase(at);
        }
        return out;
    }

private:
    QPointer<QWidget> widget_;
    mutable std::map<std::string, QAccessible::Id> elements_;
};

QAccessibleInterface* make(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    Source* source = widget ? sourceOf(widget) : nullptr;
    return source ? new ContainerElement(widget, source) : nullptr;
}

} // namespace

void expose(QWidget* widget, QAccessible::Role role, QString name, Reader read, bool modal) {
    installAccessibleFactory(&make);
    if (Source* old = sourceOf(widget)) delete old;
    // The widget owns the source as its child. It must be in the table before the query below, or
    // `make` would find none and build no container.
    new Source(widget, role, std::move(name), std::move(read), modal);
    // Naming a widget makes its element, whether a screen reader runs or not: one made before the
    // widget told its parts gives way to the container that lists them.
    QAccessibleInterface* now = QAccessible::queryAccessibleInterface(widget);
    if (now && !dynamic_cast<ContainerElement*>(now))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(now));
}

void tellFocus(QWidget* widget, const std::string& id) {
    if (!widget || !QAccessible::isActive()) return;
    // The lookup lists the parts afresh, so a row that has just appeared gets its element before
    // the event names it.
    auto* container = dynamic_cast<ContainerElement*>(QAccessible::queryAccessibleInterface(widget));
    QAccessibleInterface* element = container ? container->partElement(id) : nullptr;
    if (!element) return;
    QAccessibleEvent event(element, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

} // namespace roza::PaintedParts
