/*
 * Turns drags over a window's content into saves and shows an overlay while one hovers. The event
 * filter reads each drag's data, puts it to the judge, and reports accepted enters, leaves and
 * drops to a state object. That state counts the drags inside and signals when visibility changes,
 * which the overlay answers by fading in or out. An accepted drop goes to WindowDrop::importDrop
 * as a snapshot. Targets that share one state show and hide their overlays together.
 */
#include "UI/Drag/WindowDropTarget.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/FrostBackdrop.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Illustration.h"
#include "kit/design/Spring.h"
#include "kit/design/TextStyle.h"
#include "kit/Fade.h"
#include "kit/KitTimers.h"
#include "kit/OverlayStack.h"
#include "model/AppModel.h"
#include "UI/Drag/DragOut.h"
#include "UI/Drag/WindowDrop.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

constexpr double kHideDelay = 0.08;
constexpr int kFadeMilliseconds = 80;
constexpr TimingCurve kOverlayCurve = TimingCurve::settle();

DropRead readOf(const QMimeData* data) { return DropRead::fromPasteboard(Pasteboard(data)); }

} // namespace

// --- the state ---------------------------------------------------------------------------------------------

std::function<bool()> WindowDropState::draggingOut = [] { return DragOut::dragging; };

WindowDropState& WindowDropState::shared() {
    static auto* state = new WindowDropState; // lives as long as the process
    return *state;
}

void WindowDropState::setVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    emit visibleChanged(visible);
}

// Moving the generation on cancels a hide that is still waiting. Say a drag leaves at generation 5
// and comes back within 0.08 s: the generation is now 6, the waiting call still holds 5 and
// returns, and the overlay stays up.
void WindowDropState::enter() {
    ++inside_;
    ++generation_;
    setVisible(true);
}

void WindowDropState::leave() {
    // The floor of 0 matters when a leave comes without a counted enter: at -1 the next enter and
    // leave would end at -1 again, and the hide below, which wants exactly 0, would not run.
    inside_ = std::max(0, inside_ - 1);
    const long long seen = generation_;
    QPointer<WindowDropState> weak(this);
    KitTimers::after(kHideDelay, [weak, seen] {
        if (!weak || weak->generation_ != seen || weak->inside_ != 0) return;
        weak->setVisible(false);
    });
}

void WindowDropState::dropped() {
    // Cleared outright rather than lowered by one. The generation moves on too, so a hide still
    // waiting from an earlier leave finds itself out of date.
    inside_ = 0;
    ++generation_;
    setVisible(false);
}

bool WindowDropJudge::acceptable(const DropRead& read) {
    // The hook may be empty, so it is tested before the call. While items are being dragged out of
    // the grid, a drag is refused whatever its data holds.
    if (WindowDropState::draggingOut && WindowDropState::draggingOut()) return false;
    const DropRead::Origin origin = read.origin();
    if (std::holds_alternative<DropRead::Items>(origin) || std::holds_alternative<DropRead::Board>(origin))
        return false;
    return read.hasContent();
}

// --- the overlay -------------------------------------------------------------------------------------------

DropOverlayView::DropOverlayView(AppModel& model, QWidget* content)
    : QWidget(content), model_(&model), content_(content) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // A screen reader passes over it: the drag itself is what the person is doing.
    AccessibleRole::hide(this);
    hide();
    // Over the cards, quick look and the palette; under the import cards, the notices and the welcome.
    OverlayStack::place(this, content, OverlayStack::Level::dropOverlay);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(kFadeMilliseconds);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        update();
    });
    // The end of a fade in arrives here too, with the opacity at 1; only a fade that ended at 0
    // hides the widget.
    connect(fade_, &QVariantAnimation::finished, this, [this] {
        if (opacity_ <= 0) hide();
    });
    connect(&model, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::sidebarCollapsed || field == AppModel::Field::sidebarWidth) place();
    });
}

void DropOverlayView::place() {
    if (!content_) return;
    // With the sidebar open at 240 in a content 1000 wide, the overlay starts at 240 and is 760
    // wide; collapsed, it covers all 1000. A content narrower than the sidebar gives a width of 0,
    // not a negative one.
    const int leading = model_ && !model_->sidebarCollapsed() ? int(std::lround(model_->sidebarWidth())) : 0;
    const QRect area(leading, 0, std::max(0, content_->width() - leading), content_->height());
    // Compared before setGeometry, which would make the two equal. A moved or resized overlay lies
    // over other content, so the next paint samples it again.
    if (area != geometry()) frostStale_ = true;
    setGeometry(area);
}

void DropOverlayView::showAnimated(bool shown) {
    place();
    fade_->stop();
    const double target = shown ? 1 : 0;
    if (shown) {
        // The content under it may have changed since it last came up.
        if (!isVisible()) frostStale_ = true;
        OverlayStack::show(this);
    }
    // Under Reduce Motion the overlay shows and goes at once, as every small change of the drops and
    // the sidebar does (hover highlights, title colours, drop overlays).
    if (IllustrationView::reduceMotion()) {
        opacity_ = target;
        if (!shown) hide();
        update();
        return;
    }
    // Starting from the present opacity keeps a reversal smooth: a fade in stopped at 0.4 goes
    // from 0.4 down to 0, over the full 80 ms.
    fade_->setStartValue(opacity_);
    fade_->setEndValue(target);
    fade_->setEasingCurve(easingCurve(kOverlayCurve));
    fade_->start();
}

void DropOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    const QRectF area = rect();
    // The frost blurs the window's content under the overlay (everything the content shows below it),
    // sampled a pixel a point: under a blur that wide finer pixels show nothing more, and the whole
    // page is sampled as a drag comes in.
    if (frostStale_ && content_) {
        frosted_ = FrostBackdrop::blurredContent(content_, FrostBackdrop::rectInSource(*this, content_, area), 1);
        frostStale_ = false;
    }
    FrostBackdrop frost;
    frost.corner = 0;
    frost.paint(painter, area, frosted_);
    painter.fillRect(area, Colours::dropOverlayFill.color());

    const QString title = QStringLiteral("Drop here");
    const QString detail = QStringLiteral("Saves to Roza at once");
    const TextStyle& titleStyle = TextStyle::bodyEmphasis;
    const TextStyle& detailStyle = TextStyle::callout;
    constexpr double icon = 32;
    constexpr double spacing = 6;
    const double height = icon + spacing + titleStyle.lineHeight + spacing + detailStyle.lineHeight;
    // The icon and both texts are centred as one block. With line heights of 20 and 16, say, it is
    // 32 + 6 + 20 + 6 + 16 = 80 high and starts 40 above the middle.
    double y = area.center().y() - height / 2;
    const QColor foreground = Colours::gray11.color();
    IconDrawing::circlePlus().draw(painter, QRectF(area.center().x() - icon / 2, y, icon, icon), foreground, true);
    y += icon + spacing;
    const double titleWidth = std::ceil(titleStyle.width(title));
    titleStyle.draw(painter, QRectF(area.center().x() - titleWidth / 2, y, titleWidth, titleStyle.lineHeight), title,
                    foreground);
    y += titleStyle.lineHeight + spacing;
    const double detailWidth = std::ceil(detailStyle.width(detail));
    detailStyle.draw(painter, QRectF(area.center().x() - detailWidth / 2, y, detailWidth, detailStyle.lineHeight),
                     detail, Colours::gray10.color());
}

// --- the target --------------------------------------------------------------------------------------------

WindowDropTarget::WindowDropTarget(QWidget* content, AppModel& model, WindowDropState& state)
    : QObject(content), content_(content), model_(&model), state_(&state) {
    overlay_ = new DropOverlayView(model, content);
    connect(&state, &WindowDropState::visibleChanged, overlay_, &DropOverlayView::showAnimated);
}

WindowDropTarget* WindowDropTarget::install(QWidget* content, AppModel& model, WindowDropState* state) {
    auto* target = new WindowDropTarget(content, model, state ? *state : WindowDropState::shared());
    content->setAcceptDrops(true);
    content->installEventFilter(target);
    WindowDrop::installNoticeHandler(model);
    return target;
}

bool WindowDropTarget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != content_ || !state_ || !model_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        if (WindowDropJudge::acceptable(readOf(enter->mimeData()))) {
            state_->enter();
            // accept() keeps the copy action set here, where acceptProposedAction() would put the
            // source's proposal in its place; a source told of a move may delete its data.
            enter->setDropAction(Qt::CopyAction);
            enter->accept();
        } else {
            enter->ignore();
        }
        return true;
    }
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        if (WindowDropJudge::acceptable(readOf(move->mimeData()))) {
            move->setDropAction(Qt::CopyAction);
            move->accept();
        } else {
            move->setDropAction(Qt::IgnoreAction);
            move->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        state_->leave();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Qt sends no DragLeave after a drop, so the state is cleared here, and before the judge
        // is asked: the overlay goes even when the drop is refused.
        state_->dropped();
        const Pasteboard pasteboard(drop->mimeData());
        if (!WindowDropJudge::acceptable(DropRead::fromPasteboard(pasteboard))) {
            drop->ignore();
            return true;
        }
        // The MIME data belongs to the drag and may be gone once this event returns, so the
        // snapshot is taken now; importDrop returns at once and the save works from it.
        WindowDrop::importDrop(DropSnapshot::fromPasteboard(pasteboard), *model_);
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
    }
    case QEvent::Resize:
        // A hidden overlay can wait, as showAnimated places it again before it comes up.
        if (overlay_->isVisible()) overlay_->place();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace roza
