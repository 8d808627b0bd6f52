/*
 * Describes the painted sidebar to assistive tools, which would otherwise find one widget without
 * its rows and buttons. `install` registers `make`, which answers with a `ColumnElement` for the
 * sidebar view and a `FootElement` for the library pill and backup button. The column works out
 * its children afresh for each question, in reading order, mixing painted parts with the elements
 * of real widgets. A `PartElement` stores only which part it stands for and reads the rest from
 * the view, so its answers follow the view's present state. Elements of painted parts are kept by
 * part in `ids_`, which gives a part the same element from one question to the next.
 */
#include "UI/Sidebar/SidebarAccessible.h"

#include "desktop/AccessibleFactories.h"
#include "kit/KeyFocus.h"
#include "kit/PaintedElement.h"
#include "model/AppModel.h"
#include "UI/Sidebar/BackupButton.h"
#include "UI/Sidebar/LibraryPill.h"
#include "UI/Sidebar/NameField.h"
#include "UI/Sidebar/SidebarView.h"
#include "UI/Sidebar/UpdateCard.h"

#include <QAccessibleWidget>
#include <QPointer>

#include <map>
#include <variant>
#include <vector>

namespace roza::SidebarAccessible {

namespace {

// One child of the column: the collapse button, the "Boards" heading or a row.
struct Collapse {
    // Two values of this type are never ordered, so the map of elements holds at most one collapse
    // button. The variant compares by alternative first, which keeps the different kinds of part
    // apart; the other empty structs work the same way.
    bool operator<(const Collapse&) const { return false; }
    bool operator==(const Collapse&) const = default;
};
struct Heading {
    bool operator<(const Heading&) const { return false; }
    bool operator==(const Heading&) const = default;
};
// The update card, a child of the column only while the view has one to show.
struct Card {
    bool operator<(const Card&) const { return false; }
    bool operator==(const Card&) const = default;
};
// The colour dot beside an open board name field: each press steps to the next board colour.
struct Dot {
    bool operator<(const Dot&) const { return false; }
    bool operator==(const Dot&) const = default;
};
using Part = std::variant<Collapse, Heading, Card, Dot, SidebarRowID>;

// "Blue" for "blue": the board colour's name as a screen reader says it.
QString colourName(const std::string& colour) {
    QString name = QString::fromStdString(colour);
    // An empty name has no first letter to change.
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    return name;
}

// Turns a frame in the view's coordinates into the screen coordinates that accessibility
// rectangles use.
QRect onScreen(const SidebarView& view, const QRectF& frame) {
    return QRect(view.mapToGlobal(frame.topLeft().toPoint()), frame.size().toSize());
}

// A painted part of the column: its place and looks are read from the view each time asked.
class PartElement : public PaintedElement, public QAccessibleActionInterface {
public:
    PartElement(SidebarView* view, Part part) : PaintedElement(view), view_(view), part_(std::move(part)) {}

    const Part& part() const { return part_; }

    // The other methods ask this before they look into the view: a true answer means the row's
    // placement, the card's content or the name field they then dereference is there. The collapse
    // button and the heading need only the view itself.
    bool isValid() const override {
        if (!view_) return false;
        if (const auto* id = std::get_if<SidebarRowID>(&part_)) return view_->placed(*id) != nullptr;
        if (std::holds_alternative<Card>(part_)) return view_->updateCard().shown().has_value();
        if (std::holds_alternative<Dot>(part_)) return view_->nameField() && view_->nameField()->hasDot();
        return true;
    }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return {};
        if (std::holds_alternative<Collapse>(part_)) {
            if (kind != QAccessible::Name) return {};
            return view_->model().sidebarCollapsed() ? "Expand sidebar" : "Collapse sidebar";
        }
        if (std::holds_alternative<Heading>(part_)) return kind == QAccessible::Name ? "Boards" : QString();
        if (std::holds_alternative<Card>(part_))
            return kind == QAccessible::Name ? QString::fromStdString(UpdateCard::line(*view_->updateCard().shown()))
                                             : QString();
        if (std::holds_alternative<Dot>(part_)) {
            if (kind == QAccessible::Name) return "Board colour";
            if (kind == QAccessible::Value) return colourName(view_->nameField()->colour());
            return {};
        }
        // The remaining alternative is a row, and `isValid` has found its placement.
        const SidebarRow& row = view_->placed(std::get<SidebarRowID>(part_))->row;
        if (kind == QAccessible::Name) return rowName(row);
        if (kind == QAccessible::Value) return rowValue(row);
        return {};
    }

    QRect rect() const override {
        if (!isValid()) return {};
        if (std::holds_alternative<Collapse>(part_)) return onScreen(*view_, view_->collapseButtonFrame());
        if (std::holds_alternative<Heading>(part_)) return onScreen(*view_, view_->boardsHeaderFrame());
        if (std::holds_alternative<Card>(part_)) return onScreen(*view_, view_->updateCardFrame());
        if (std::holds_alternative<Dot>(part_))
            return onScreen(*view_, view_->nameField()->dotRect(view_->fieldFrame()));
        return onScreen(*view_, view_->placed(std::get<SidebarRowID>(part_))->frame);
    }

    QAccessible::Role role() const override {
        return std::holds_alternative<Heading>(part_) ? QAccessible::Heading : QAccessible::Button;
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        // A heading can't be focused or pressed, so it keeps the plain state.
        if (std::holds_alternative<Heading>(part_)) return state;
        state.focusable = true;
        if (std::holds_alternative<Collapse>(part_)) {
            // Painted parts are not widgets and have no Qt focus of their own; the focused one is
            // known by the name of its keyboard stop.
            state.focused = KeyFocus::shared().current() == std::optional<std::string>("sidebar.collapse");
            return state;
        }
        if (std::holds_alternative<Card>(part_)) {
            state.focused = KeyFocus::shared().current() == std::optional<std::string>("sidebar.update");
            // `doAction` makes the same test, so a press on a busy card does nothing even from a
            // tool that ignores the disabled state.
            state.disabled = view_->updateCard().busy();
            return state;
        }
        if (std::holds_alternative<Dot>(part_)) {
            state.focusable = false; // the keyboard stays in the name field beside it
            return state;
        }
        const SidebarView::Placed& placed = *view_->placed(std::get<SidebarRowID>(part_));
        const SidebarRowID& id = placed.row.id;
        // Tag rows, the new tag row and the field's row are not keyboard stops, so they must not
        // claim to take the focus; they can still be pressed.
        const bool reachable = id.kind != SidebarRowID::Case::tag && id.kind != SidebarRowID::Case::newTag &&
                               id.kind != SidebarRowID::Case::field;
        state.focusable = reachable;
        state.focused = reachable && KeyFocus::shared().current() == "sidebar." + id.text();
        state.selected = placed.row.selected;
        // A board row scrolled out of the list keeps a frame that may lie over other parts of the
        // column. With a viewport from 100 to 400, a row at 410 to 442 is marked invisible and
        // `childAt` passes over it, while one at 390 to 422 still shows in part and counts.
        if (placed.inBoards && !view_->boardsViewport().intersects(placed.frame)) {
            state.offscreen = true;
            state.invisible = true;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: the action interface is a second base class at its own address, and
        // the caller gets a bare `void*` that can no longer be adjusted.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override {
        if (!isValid() || std::holds_alternative<Heading>(part_)) return {};
        return {pressAction()};
    }
    // Tools may hold an element for a while, so the part is checked again at the press. The
    // heading matches none of the branches and does nothing.
    void doAction(const QString& name) override {
        if (name != pressAction() || !isValid()) return;
        if (std::holds_alternative<Collapse>(part_)) {
            view_->collapse();
            return;
        }
        if (std::holds_alternative<Card>(part_)) {
            if (!view_->updateCard().busy()) view_->updateCard().press();
            return;
        }
        if (std::holds_alternative<Dot>(part_)) {
            view_->nameField()->stepColour();
            // `stepColour` only changes the stored colour; the dot is seen to change through this
            // redraw.
            view_->update();
            return;
        }
        if (const auto* id = std::get_if<SidebarRowID>(&part_)) {
            // The action can rebuild the rows; it runs from a copy.
            const auto action = view_->placed(*id)->row.action;
            if (action) action();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Becomes null when the view is destroyed, so an element that outlives it reports itself
    // invalid.
    QPointer<SidebarView> view_;
    Part part_;
};

// The sidebar as a pane whose children are mostly painted. Child count, index and hit test each
// build the list again, and they agree because `element` returns the same pointer for the same
// part.
class ColumnElement : public QAccessibleWidget {
public:
    explicit ColumnElement(SidebarView* view) : QAccessibleWidget(view, QAccessible::Pane), view_(view) {}
    ~ColumnElement() override {
        // Only the painted parts are registered by this class; the elements of the name field and
        // foot buttons belong to their own widgets and are left alone.
        for (const auto& [part, id] : ids_) QAccessible::deleteAccessibleInterface(id);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return "Sidebar";
        return QAccessibleWidget::text(kind);
    }

    int childCount() const override { return static_cast<int>(children().size()); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<QAccessibleInterface*> all = children();
        // A tool may ask with an index from an earlier, longer list.
        if (index < 0 || index >= static_cast<int>(all.size())) return nullptr;
        return all[static_cast<std::size_t>(index)];
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<QAccessibleInterface*> all = children();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == child) return static_cast<int>(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QAccessibleInterface* part : children()) {
            if (part->state().invisible) continue;
            if (part->rect().contains(x, y)) return part;
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        // Looks for the painted part or listed widget that reports the focus, and leaves it to
        // Qt's own search when none does.
        for (QAccessibleInterface* part : children())
            if (part->state().focused) return part;
        return QAccessibleWidget::focusChild();
    }

    // The element of a part, made when first asked for; rows that went are let go here.
    QAccessibleInterface* element(const Part& part) const {
        auto found = ids_.find(part);
        // Registering hands the element to Qt, which keeps it until it is deleted by its id; that
        // is why the map stores ids and not pointers.
        if (found == ids_.end())
            found = ids_.emplace(part, QAccessible::registerAccessibleInterface(new PartElement(view_, part))).first;
        return QAccessible::accessibleInterface(found->second);
    }

private:
    // In reading order: the button, the navigation, the heading, the boards list with the open name
    // field in its line's place.
    std::vector<QAccessibleInterface*> children() const {
        std::vector<QAccessibleInterface*> out;
        if (!view_) return out;
        out.push_back(element(Collapse{}));
        NameFieldRow* field = view_->nameField();
        // The open name field is a real widget, so its own element is used. It is null when no
        // field is open, and set to null below once it has been listed, so it appears once.
        QAccessibleInterface* fieldElement =
            field && field->field() ? QAccessible::queryAccessibleInterface(field->field()) : nullptr;
        bool headed = false;
        for (const SidebarView::Placed& placed : view_->rows()) {
            // The heading goes before the first row of the boards list; without such a row it is
            // left out.
            if (placed.inBoards && !headed) {
                out.push_back(element(Heading{}));
                headed = true;
            }
            // The field goes before the first board row that starts lower. With rows at 100 and
            // 164 and the field at 132, it comes between them, its colour dot just ahead of it.
            if (placed.inBoards && fieldElement && view_->fieldFrame().top() < placed.frame.top()) {
                if (field->hasDot()) out.push_back(element(Dot{}));
                out.push_back(fieldElement);
                fieldElement = nullptr;
            }
            out.push_back(element(placed.row.id));
        }
        // No board row starts below the field, so it comes after the last row.
        if (fieldElement) {
            if (field->hasDot()) out.push_back(element(Dot{}));
            out.push_back(fieldElement);
        }
        if (view_->updateCard().shown()) out.push_back(element(Card{}));
        // The foot row's buttons, left to right.
        for (QWidget* foot :
             {static_cast<QWidget*>(view_->libraryPill()), static_cast<QWidget*>(view_->backupButton())})
            if (foot && foot->isVisible())
                if (QAccessibleInterface* button = QAccessible::queryAccessibleInterface(foot)) out.push_back(button);
        // Elements of rows that have gone are deleted here, so a pointer from an earlier list must
        // not be kept across another call.
        forgetGone();
        return out;
    }

    // Needs a living view, which `children` has checked. Only rows are dropped: the few single
    // parts stay registered while the column lives, and `isValid` tells whether they are on show.
    void forgetGone() const {
        for (auto at = ids_.begin(); at != ids_.end();) {
            const auto* row = std::get_if<SidebarRowID>(&at->first);
            if (row && !view_->placed(*row)) {
                // Deleted before the entry is erased, since the entry holds the only copy of the
                // id kept here.
                QAccessible::deleteAccessibleInterface(at->second);
                at = ids_.erase(at);
            } else {
                ++at;
            }
        }
    }

    QPointer<SidebarView> view_;
    mutable std::map<Part, QAccessible::Id> ids_;
};

// A button of the foot row (the library pill, the backup button): it opens its menu, it is named by
// its widget (the library, the backup's state), and pressing it does what the keyboard's press does.
class FootElement : public QAccessibleWidget {
public:
    FootElement(QWidget* button, std::string stop)
        : QAccessibleWidget(button, QAccessible::ButtonMenu), stop_(std::move(stop)) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name != pressAction()) return;
        // `press` takes no stop and acts on the current one, so the focus has to move to this
        // button first.
        KeyFocus::shared().focus(stop_);
        KeyFocus::shared().press();
    }

private:
    std::string stop_;
};

QAccessibleInterface* make(const QString&, QObject* object) {
    if (auto* view = qobject_cast<SidebarView*>(object)) return new ColumnElement(view);
    if (auto* pill = qobject_cast<LibraryPill*>(object)) return new FootElement(pill, "sidebar.library");
    // Only the backup button with this object name stands for the sidebar's stop; another button
    // of the class gets no element here.
    if (auto* backup = dynamic_cast<BackupButton*>(object); backup && backup->objectName() == "backupButton")
        return new FootElement(backup, "sidebar.backup");
    return nullptr;
}

} // namespace

// The count is read only when the row shows it: a row "Ideas" with 3 is named "Ideas, 3", without
// a shown count just "Ideas".
QString rowName(const SidebarRow& row) {
    QString name = row.label;
    if (row.showsCount()) name += ", " + QString::number(*row.count);
    return name;
}

// Tells whether a folding row is open, for the tags row and for groups; other rows have no value
// even with a chevron.
QString rowValue(const SidebarRow& row) {
    if (!row.chevron) return {};
    if (row.id.kind == SidebarRowID::Case::tags) return row.chevron->open ? "Open" : "Closed";
    if (row.id.kind == SidebarRowID::Case::group) return row.chevron->open ? "Open" : "Shut";
    return {};
}

// Qt keeps the element it first made for an object, so this has to run before anything asks about
// the sidebar.
void install() { installAccessibleFactory(&make); }

} // namespace roza::SidebarAccessible
