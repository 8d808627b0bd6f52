#include "shell/InspectorSlot.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Illustration.h"
#include "kit/Fade.h"
#include "model/AppModel.h"
#include "shell/ResizeHandle.h"
#include "shell/ShellLayout.h"
#include "UI/Inspector/CommentsSection.h"
#include "UI/Inspector/InspectorView.h"
#include "UI/Inspector/PanelSections.h"
#include "UI/Sidebar/SidebarView.h"
#include "UI/Tags/TagPicker.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace roza {

PanelAfter& InspectorSlot::after() {
    static PanelAfter later = [](double seconds, std::function<void()> work) {
        QTimer::singleShot(int(std::lround(seconds * 1000)), qApp, std::move(work));
    };
    return later;
}

InspectorSlot::InspectorSlot(AppModel& model, QWidget* handleParent, QWidget* parent)
    : QWidget(parent), model_(model), shown_(model.inspectorOpen()) {
    setObjectName("inspectorSlot");
    // A closed panel is not there for assistive technologies, though its content stays laid out
    // while it settles.
    AccessibleRole::presentWhile(this, QAccessible::Pane, [this] { return shown(); });
    // Named as View › Inspector names it, so a screen reader tells where the item's fields are.
    setAccessibleName(QStringLiteral("Inspector"));
    view_ = new InspectorView(model_, model_.inspectorOpen(), this);
    edge_ = new SidebarEdgeLine(this);
    QPointer<InspectorSlot> self(this);
    settling_ = std::make_unique<PanelSettling>(
        model_.inspectorOpen(),
        [self](double seconds, std::function<void()> work) {
            after()(seconds, [self, work = std::move(work)] {
                if (self) work();
            });
        },
        [self] { return self && self->shown(); });
    settling_->changed = [this](bool awake) { awakeChanged(awake); };
    view_->setAwake(settling_->itemPanelShown());

    handle_ = new ResizeHandle(
        {[this] { return model_.inspectorWidth(); }, [this](double width) { model_.setInspectorWidth(width); }},
        {PanelWidth::lower, PanelWidth::lower}, PanelWidth::defaultWidth, "Resize inspector", ResizeHandle::Grows::left,
        [this] { model_.saveInspectorWidth(); }, handleParent);
    handle_->setObjectName("inspectorHandle");

    // The sections of the column: name, colours, facts, board and tags.
    sections_ = fillPanelSections(*view_, model_, TagPicker::shared());

    // The comments of the shown item and the field that sends to every shown item, at the column's end.
    auto* comments = new CommentsSection(model_);
    QPointer<CommentsSection> commentsView(comments);
    view_->fillSlot(PanelSlot::comments, {comments,
                                          [commentsView](const PanelItems& items, const LibraryReading&) {
                                              if (commentsView) commentsView->setItems(itemsOf(items));
                                          },
                                          [commentsView](bool shown) {
                                              if (commentsView) commentsView->setPanelShown(shown);
                                          }});
}

InspectorSlot::~InspectorSlot() = default;

void InspectorSlot::setShown(bool shown, bool fadesOut) {
    shown_ = shown;
    showNow(fadesOut);
}

void InspectorSlot::setHeld(bool held) {
    if (held_ == held) return;
    held_ = held;
    showNow(true); // the shell fades or collapses it, then it settles
}

void InspectorSlot::showNow(bool fadesOut) {
    const bool there = shown();
    view_->setShown(there);
    settling_->setShown(there);
    // Without motion the panel simply goes (after its fade): nothing stays to settle, and it starts
    // afresh next time.
    if (!there && !fadesOut && IllustrationView::reduceMotion()) settling_->quietNow();
    setAttribute(Qt::WA_TransparentForMouseEvents, !there);
    setAccessibleName(there ? QStringLiteral("Inspector") : QString());
}

void InspectorSlot::awakeChanged(bool awake) { view_->setAwake(awake); }

void InspectorSlot::fadedOut() { settling_->quietNow(); }

void InspectorSlot::setFade(double opacity) {
    fadeShare_ = std::clamp(opacity, 0.0, 1.0);
    drawAtOpacity(view_, progress_ * fadeShare_);
}

void InspectorSlot::place(double bodyWidth, double shownWidth, double currentWidth, double edgeX, double top,
                          double height) {
    const bool shown = this->shown();
    // The reveal: the panel keeps its shown width, slides in from 6 points right and fades in as the
    // region opens, and the other way as it closes.
    const double progress = shownWidth > 0 ? std::clamp(currentWidth / shownWidth, 0.0, 1.0) : 0;
    const double offset = revealOffset * (1 - progress);
    view_->setGeometry(QRectF(offset, 0, shownWidth, height).toAlignedRect());
    edge_->setGeometry(0, 0, 1, int(std::lround(height)));
    edge_->raise();
    // Closed, the panel has no width to draw in: it keeps no fade of its own then.
    progress_ = progress > 0 ? progress : 1;
    setFade(fadeShare_);
    // The handle: only while open, over the panel's leading edge, 240 up to the upper limit.
    const double upper = std::max(PanelWidth::lower, ShellLayout::inspectorShownWidth(bodyWidth, PanelWidth::upper));
    handle_->setRange({PanelWidth::lower, upper});
    handle_->setVisible(shown && currentWidth > 0);
    handle_->setGeometry(QRectF(edgeX - 4, top, ResizeHandle::stripWidth, height).toAlignedRect());
    handle_->raise();
}

} // namespace roza
