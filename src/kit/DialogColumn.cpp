/*
 * Stacks up to three widgets and works out the column's height from its width and the room in the
 * window. ownHeights() measures the parts and layoutNow() gives the rules; heightForWidth() turns
 * them into the wanted total, and resizeEvent() applies them to the real size. The middle lives in
 * a scroll area, so its place can be shorter than its content.
 */
#include "kit/DialogColumn.h"

#include "kit/WindowRoomReader.h"

#include <QFrame>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace roza {

namespace {

// Less than the 16 between parts, so the enlarged scroll area stops 4 short of a neighbour at that
// distance.
constexpr int middlePad = 12;

// A missing widget counts as 0, and so does a negative answer, such as the -1 of Qt's invalid size
// hint.
int ownHeight(const QWidget* widget, int width) {
    if (!widget) return 0;
    if (widget->hasHeightForWidth()) return std::max(0, widget->heightForWidth(width));
    return std::max(0, widget->sizeHint().height());
}

// A middle may draw its first points above its place, over the gap under the head (a negative top
// padding); it names how far and counts that much less in the column.
int pullUpOf(const QWidget* widget) {
    return widget ? std::max(0, widget->property(DialogColumn::pullUpProperty).toInt()) : 0;
}

} // namespace

DialogColumn::DialogColumn(QWidget* head, QWidget* middle, QWidget* foot, double inset, bool pinsFoot, QWidget* parent)
    : QWidget(parent), head_(head), middle_(middle), foot_(foot), inset_(inset), pinsFoot_(pinsFoot) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (head_) head_->setParent(this);
    if (foot_) foot_->setParent(this);
    if (middle_) {
        scroller_ = new QScrollArea(this);
        scroller_->setFrameShape(QFrame::NoFrame);
        scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The padded widget fills the viewport but never goes below the minimum height
        // resizeEvent() gives it; what exceeds the viewport is what scrolls.
        scroller_->setWidgetResizable(true);
        scroller_->setStyleSheet("QScrollArea { background: transparent; }");
        scroller_->viewport()->setAutoFillBackground(false);
        auto* padded = new QWidget;
        padded->setAutoFillBackground(false);
        middle_->setParent(padded);
        padded->setContentsMargins(middlePad, middlePad, middlePad, middlePad);
        scroller_->setWidget(padded);
        // The scroll area makes its widget paint the window colour; the middle shows the card through.
        padded->setAutoFillBackground(false);
    }
}

std::vector<QWidget*> DialogColumn::parts() const {
    std::vector<QWidget*> out;
    if (head_) out.push_back(head_);
    if (middle_) out.push_back(middle_);
    if (foot_) out.push_back(foot_);
    return out;
}

// In the order of parts(), so an index names the same part in both. A middle 200 high that pulls
// up 10 counts as 190.
std::vector<double> DialogColumn::ownHeights(int width) const {
    std::vector<double> out;
    for (auto* part : parts())
        out.push_back(part == middle_ ? std::max(0, ownHeight(part, width) - pullUpOf(part)) : ownHeight(part, width));
    return out;
}

DialogColumnLayout DialogColumn::layoutNow() const {
    const WindowRoom room = windowRoom(this);
    return {16, DialogColumnLayout::mostFor(room.height, inset_), pinsFoot_};
}

int DialogColumn::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(layoutNow().sizeFor(ownHeights(width), width, std::nullopt).height));
}

QSize DialogColumn::sizeHint() const {
    // A width of 0 is raised to 1, so the parts are never measured at no width.
    const int w = std::max(1, width());
    return {w, heightForWidth(w)};
}

QSize DialogColumn::minimumSizeHint() const { return {0, heightForWidth(std::max(1, width()))}; }

void DialogColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width();
    const auto own = ownHeights(w);
    const auto layout = layoutNow();
    const auto heights = layout.heights(own);
    const auto tops = layout.tops(own, 0, height());
    const auto all = parts();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const QRect frame(0, static_cast<int>(std::lround(tops[i])), w, static_cast<int>(std::lround(heights[i])));
        if (all[i] == middle_) {
            // The area grows by the pad and the middle is inset by it, so the two cancel out: a
            // frame at y 60 puts the area at 48 and the middle's normal top back at 60.
            scroller_->setGeometry(frame.adjusted(-middlePad, -middlePad, middlePad, middlePad));
            const int pull = pullUpOf(middle_);
            // The pull is added back here: own 190 and pull 10 give a top of 2 and a height of
            // 200, ending at 202 as without the pull. The minimum of 214 below then leaves 12
            // under it.
            middle_->setGeometry(middlePad, middlePad - pull, w, static_cast<int>(own[i]) + pull);
            scroller_->widget()->setMinimumHeight(static_cast<int>(own[i]) + 2 * middlePad);
        } else {
            all[i]->setGeometry(frame);
        }
    }
}

} // namespace roza
