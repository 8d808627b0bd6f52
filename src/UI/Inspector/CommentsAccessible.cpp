/*
 * Gives assistive technologies a tree of elements for a thread that is painted, not built from
 * widgets. The factory answers for a comments section with a group element, which makes a line
 * element for each thread entry when its children are listed and keeps their ids by position. A
 * line element stores no words of its own: it asks the section's current thread each time, so its
 * position has to be checked before use. Its actions call the section's openLink and
 * deleteComment, the same methods the mouse ends in.
 */
#include "UI/Inspector/CommentsAccessible.h"

#include "desktop/AccessibleFactories.h"
#include "kit/PaintedElement.h"
#include "UI/Inspector/CommentsSection.h"

#include <QAccessibleWidget>
#include <QPointer>

#include <map>
#include <vector>

namespace roza::CommentsAccessible {

namespace {

using Entry = CommentThreadLayout::Entry;

// One line of the thread, found again by its place in the thread each time it is asked about.
class LineElement : public PaintedElement, public QAccessibleActionInterface {
public:
    LineElement(CommentsSection* section, std::size_t position)
        : PaintedElement(section), section_(section), position_(position) {}

    // The pointer goes null when the section is destroyed, and a thread that has shrunk leaves old
    // positions past its end. entry() indexes without a check, so callers test this first.
    bool isValid() const override { return section_ && position_ < section_->thread().size(); }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return {};
        const Entry& line = entry();
        if (line.kind == Entry::Kind::when)
            return kind == QAccessible::Name ? QString::fromStdString(line.day + " " + line.time) : QString();
        // linkCard wants the comment's index among the notes, not position_, because date lines
        // take up positions too.
        if (const CommentsSection::LinkCardFace* card = section_->linkCard(line.index)) {
            if (kind == QAccessible::Name) return card->label();
            if (kind == QAccessible::Description) return CommentsSection::LinkCardFace::hint();
            return {};
        }
        if (kind == QAccessible::Name && line.index < section_->notes().size())
            return QString::fromStdString(section_->notes()[line.index].text);
        return {};
    }

    QRect rect() const override {
        if (!isValid()) return {};
        const Entry& line = entry();
        // A comment is reported by its bubble alone, since its row spans the section's full width.
        const std::optional<QRectF> place =
            line.kind == Entry::Kind::row ? section_->bubbleRect(line.index) : section_->entryRect(position_);
        if (!place) return {};
        return QRect(section_->mapToGlobal(place->topLeft().toPoint()), place->size().toSize());
    }

    QAccessible::Role role() const override {
        if (isValid() && isCard()) return QAccessible::Link;
        return QAccessible::StaticText;
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid())
            state.invalid = true;
        else if (isCard())
            state.linked = true;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The class has two bases, so the cast is needed to put the action base's own address into
        // the void pointer.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override {
        if (!isValid() || entry().kind != Entry::Kind::row) return {};
        if (isCard()) return {pressAction(), deleteAction()};
        return {deleteAction()};
    }
    QString localizedActionDescription(const QString& name) const override {
        if (name == pressAction()) return CommentsSection::LinkCardFace::hint();
        return name == deleteAction() ? deleteAction() : QString();
    }
    void doAction(const QString& name) override {
        if (!isValid() || entry().kind != Entry::Kind::row) return;
        const std::size_t index = entry().index;
        if (name == pressAction()) section_->openLink(index);
        // The note is passed as a copy, so deleteComment's argument does not hang on the section's
        // notes, which an edit may replace.
        if (name == deleteAction() && index < section_->notes().size())
            section_->deleteComment(index, PanelNote(section_->notes()[index]));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    const Entry& entry() const { return section_->thread()[position_]; }
    bool isCard() const { return entry().kind == Entry::Kind::row && section_->linkCard(entry().index); }

    QPointer<CommentsSection> section_;
    std::size_t position_;
};

class SectionElement : public PaintedContainer {
public:
    explicit SectionElement(CommentsSection* section)
        : PaintedContainer(section, QAccessible::Grouping), section_(section) {}
    ~SectionElement() override {
        // The interfaces were registered by elements(), so this element has to take them out of
        // Qt's cache again.
        for (const auto& [position, id] : ids_) QAccessible::deleteAccessibleInterface(id);
    }

protected:
    // The thread's lines, then the widgets (the comment field).
    std::vector<QAccessibleInterface*> elements() const override {
        // An element is made the first time its position is listed and reused afterwards, so a
        // position keeps one id from call to call.
        std::vector<QAccessibleInterface*> out;
        if (!section_) return out;
        const std::size_t lines = section_->thread().size();
        for (std::size_t position = 0; position < lines; ++position) {
            auto found = ids_.find(position);
            if (found == ids_.end())
                found =
                    ids_.emplace(position,
                                 QAccessible::registerAccessibleInterface(new LineElement(section_.data(), position)))
                        .first;
            out.push_back(QAccessible::accessibleInterface(found->second));
        }
        // When a thread goes from 5 lines to 3, this starts at position 3 and deletes the elements
        // of 3 and 4. Without it their ids would stay registered until the section's element goes.
        for (auto at = ids_.lower_bound(lines); at != ids_.end(); at = ids_.erase(at))
            QAccessible::deleteAccessibleInterface(at->second);
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i)
            if (QAccessibleInterface* widget = QAccessibleWidget::child(i)) out.push_back(widget);
        return out;
    }

private:
    QPointer<CommentsSection> section_;
    // Sorted by position so that the stale end can be cut off in one run, and mutable because the
    // const elements() fills it.
    mutable std::map<std::size_t, QAccessible::Id> ids_;
};

} // namespace

const QString& deleteAction() {
    static const QString name = QStringLiteral("Delete note");
    return name;
}

QAccessibleInterface* make(const QString&, QObject* object) {
    // A null object fails the cast too and gets no element.
    if (auto* section = dynamic_cast<CommentsSection*>(object)) return new SectionElement(section);
    return nullptr;
}

void install() { installAccessibleFactory(&make); }

} // namespace roza::CommentsAccessible
