/*
 * Turns what the notch centre publishes into moving pictures, and hands pointer and drag events
 * back to it. Each published change runs `follow`, which copies the message into the panel's own
 * state and sets the targets of its motion values. `tick` then keeps a timer running while
 * something moves, drops what has finished leaving, and asks for a repaint, in which `paintEvent`
 * reads the motion values at the current time. The drawn message is a copy separate from the
 * centre's, so a notice the centre has already dropped can still be drawn on its way out. Hit
 * testing and the screen reader's parts work from the same drawn copy.
 */
#include "UI/Notch/NotchPanel.h"

#include "desktop/Pasteboard.h"
#include "kit/design/Illustration.h"
#include "kit/Kit.h"
#include "kit/MainWindowSlot.h"
#include "kit/PaintedParts.h"
#include "UI/Notch/DropBoxView.h"
#include "UI/Notch/NotchPill.h"
#include "UI/Notch/NotchWindow.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace roza {

NotchPanel::NotchPanel(NotchCenter& center, std::function<void(const QMimeData&)> onDrop)
    : OverlayPanel(QSize(int(NotchRules::panelWidth), int(NotchRules::panelHeight))), center_(center),
      onDrop_(std::move(onDrop)) {
    setObjectName("notch-panel");
    setMouseTracking(true);
    setAcceptDrops(true);
    // 16 ms between ticks gives about 60 repaints a second. The timer runs just while something
    // moves; `tick` starts and stops it.
    frames_.setInterval(16);
    connect(&frames_, &QTimer::timeout, this, [this] { tick(); });
    // A panel inside the main window goes with it; the centre outlives it.
    center_.observe([self = QPointer<NotchPanel>(this)](NotchCenter::Motion motion) {
        if (self) self->follow(motion);
    });
    PaintedParts::expose(this, QAccessible::Window, QString(), [this] { return accessibleParts(); });
    place();
}

// A notice on its way out has no parts, so its Undo can't be pressed through a screen reader once
// the centre has let the message go.
std::vector<PaintedPart> NotchPanel::accessibleParts() {
    if (!drawn_ || leaving_) return {};
    // The width's target is used instead of its value now, so the reported frames are where the
    // pill will rest and don't shift during the spring. `overUndo` measures the same way.
    std::vector<PaintedPart> parts = partsOf(*drawn_, drawnShape_, pillTop(), width_.target());
    for (PaintedPart& part : parts)
        if (part.id == "undo") part.press = [this] { center_.undo(); };
    return parts;
}

std::vector<PaintedPart> NotchPanel::partsOf(const NotchMessage& message, NotchShape shape, QPointF topCentre,
                                             double width) {
    PaintedPart notice;
    notice.id = "notice";
    notice.name = QString::fromStdString(message.spokenText());
    notice.role = QAccessible::Notification;
    const bool box = shape == NotchShape::box;
    notice.frame = box ? DropBoxView::boxRect(topCentre) : NotchPill::pillFrame(topCentre, shape, width);
    std::vector<PaintedPart> parts{notice};
    // The box has no Undo. An empty rectangle stands for "no button" here, whether it comes from
    // the box or from a pill that shows none.
    const QRectF undo = box ? QRectF() : NotchPill::undoRect(topCentre, message, shape, width);
    if (!undo.isEmpty()) {
        PaintedPart button;
        button.id = "undo";
        button.name = QStringLiteral("Undo");
        button.frame = undo;
        parts.push_back(button);
    }
    return parts;
}

void NotchPanel::place() {
    // Inside a parent the position is in the parent's coordinates, so the area starts at 0, 0. A
    // window of its own needs the screen's origin as well, which isn't 0, 0 on every monitor of a
    // wider desktop.
    if (!isWindow()) {
        const QRect g = parentWidget()->rect();
        const auto frame = NotchRules::notchFrame({0, 0, double(g.width()), double(g.height())});
        move(int(std::lround(frame.x)), int(std::lround(frame.y)));
        return;
    }
    QScreen* screen = nullptr;
    if (QWidget* main = MainWindowSlot::window(); main && main->screen()) screen = main->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return; // no screen at all: the window keeps its frame
    const QRect g = screen->geometry();
    const auto frame = NotchRules::notchFrame({double(g.x()), double(g.y()), double(g.width()), double(g.height())},
                                              NotchWindow::menuBarHeight(*screen));
    move(int(std::lround(frame.x)), int(std::lround(frame.y)));
}

void NotchPanel::place(const std::optional<NotchCenter::Placement>& placement) {
    if (!placement) return;
    const auto& frame = placement->frame;
    // Both the size and the position come from the centre here, while the other `place` moves the
    // panel and leaves its size as it is.
    setFixedSize(int(std::lround(frame.width)), int(std::lround(frame.height)));
    move(int(std::lround(frame.x)), int(std::lround(frame.y)));
}

void NotchPanel::takeMouse(bool take) {
    OverlayPanel::takeMouse(take);
    // Forgetting the press matters: a release arriving after the pointer was let through would
    // otherwise still count as the end of a click on Undo.
    if (!take) undoHover_ = undoPressed_ = false;
}

void NotchPanel::showPicture(const QImage& picture) {
    thumb_ = picture;
    update();
}

void NotchPanel::loadPicture(const std::optional<std::filesystem::path>& file) {
    // The earlier request is cancelled and the old picture cleared first, so a slow picture of the
    // last message isn't left to show beside the new one.
    if (thumbTicket_) thumbTicket_->cancel();
    thumbTicket_.reset();
    thumb_ = QImage();
    if (!file) return;
    // A notice's picture is drawn 24 points square: a small copy is all it needs.
    Thumbnails::Request request;
    request.sources = {file->string()};
    // 96 pixels for 24 points keeps the picture sharp up to a display scale of 4.
    request.pixelWidth = request.pixelHeight = 96;
    QPointer<NotchPanel> self(this);
    thumbTicket_ = Thumbnails::shared().request(request, [self](std::optional<QImage> picture) {
        if (self && picture) self->showPicture(*picture);
    });
}

// Sorts a published change into three cases: a notice coming in fresh, a shown one changing in
// place, or the shown one starting to leave. With `still`, values are set at once instead of
// sprung, so the new state is reached within this call.
void NotchPanel::follow(NotchCenter::Motion motion) {
    const double now = FrameClock::now();
    const bool still = motion == NotchCenter::Motion::none || Kit::drawsStill();
    const auto& message = center_.message();
    if (message) {
        const double width = center_.pillWidth();
        const NotchShape shape = center_.shape();
        // True when exactly one of the two shapes is the box: tab to box and box to glass count,
        // tab to glass does not.
        const bool boxSwap =
            drawn_ && !leaving_ && shape != drawnShape_ && (shape == NotchShape::box || drawnShape_ == NotchShape::box);
        if (boxSwap && !still) {
            // The pill and the box are bodies of their own: the one showing leaves by its own
            // transition, drawn under the one coming in by its.
            MotionValue going = progress_;
            // Works on a copy of the arrival's progress, so a notice caught halfway in, at 0.5
            // say, turns back from there. The copy has to be made before `drawn_`, `thumb_` and
            // `progress_` are given over to the new notice below.
            going.springTo(0, arrivalSpring(), now);
            departing_ = Departing{*drawn_, drawnShape_, width_.value(now), thumb_, going};
        }
        // A notice that arrives while the last one is still leaving takes its place at once and
        // starts its own arrival from 0.
        if (!drawn_ || leaving_ || boxSwap) {
            drawn_ = message;
            previous_.reset();
            leaving_ = false;
            drawnShape_ = shape;
            loadPicture(message->thumb);
            // The width is set, not sprung, so a fresh pill comes in at its own width instead of
            // stretching from the last one's.
            width_.set(width);
            fade_.set(1);
            glass_.set(shape == NotchShape::glass ? 1 : 0);
            if (still)
                progress_.set(1);
            else {
                progress_.set(0);
                progress_.springTo(1, arrivalSpring(), now);
            }
        } else {
            if (shape != drawnShape_) {
                // Between the tab and the glass the same pill stays: its top offset and paddings move
                // and the two bodies cross-fade on the spring (at once under Reduce Motion).
                const double glass = shape == NotchShape::glass ? 1 : 0;
                if (still || IllustrationView::reduceMotion())
                    glass_.set(glass);
                else
                    glass_.springTo(glass, arrivalSpring(), now);
            }
            // A message with the same identity replaces the drawn one without a cross-fade. The
            // old message must be saved in `previous_` before `drawn_` is overwritten further
            // down.
            if (drawn_->identity() != message->identity()) {
                previous_ = drawn_;
                fade_.set(0);
                if (still)
                    fade_.set(1);
                else
                    fade_.springTo(1, arrivalSpring(), now);
            }
            // Loading clears the picture first, so an unchanged file is left alone to keep the
            // picture from blinking.
            if (drawn_->thumb != message->thumb) loadPicture(message->thumb);
            drawn_ = message;
            drawnShape_ = shape;
            if (still)
                width_.set(width);
            else if (width != width_.target())
                width_.springTo(width, arrivalSpring(), now);
            if (progress_.target() != 1) progress_.springTo(1, arrivalSpring(), now);
        }
    } else if (drawn_ && !leaving_) {
        // `drawn_` stays filled, since the leaving notice still has to be painted; `tick` empties
        // it once the progress has come to rest.
        leaving_ = true;
        over_.set(over_.value(now));
        if (still)
            progress_.set(0);
        else
            progress_.springTo(0, leavingSpring(), now);
    }
    // The lift needs a message as well as a drag, so it goes back down when the notice goes away
    // under a drag.
    const double over = message && center_.dragOver() ? 1 : 0;
    if (still)
        over_.set(over);
    else if (over != over_.target())
        over_.tweenTo(over, DropBoxView::liftSeconds, TimingCurve::settle(), now);
    // Starts the frame timer if a value was set moving. Without motion it finishes a leave right
    // here, hiding the window in the same call.
    tick();
}

void NotchPanel::tick() {
    const double now = FrameClock::now();
    // Cleared before `moving` is worked out, since a departing notice that is still held counts as
    // motion and would keep the timer running.
    if (departing_ && !departing_->progress.isMoving(now)) departing_.reset();
    const bool moving = progress_.isMoving(now) || width_.isMoving(now) || fade_.isMoving(now) || over_.isMoving(now) ||
                        undoLit_.isMoving(now) || glass_.isMoving(now) || departing_;
    // Waits for the departing body too, because hiding the window would cut its removal short.
    if (leaving_ && !progress_.isMoving(now) && !departing_) {
        drawn_.reset();
        previous_.reset();
        leaving_ = false;
        loadPicture(std::nullopt);
        // Gone once it has left: on an X desktop without a compositor a see-through window that
        // stays up draws as a dark box at the top of the screen. The next notice shows it again.
        hide();
    }
    if (previous_ && !fade_.isMoving(now)) previous_.reset();
    // Calling `start` on a running timer would begin its interval again, so frequent calls from
    // `follow` or the hover could hold back the next frame.
    if (moving && !frames_.isActive())
        frames_.start();
    else if (!moving)
        frames_.stop();
    update();
}

std::optional<NotchShape> NotchPanel::departingShape() const {
    if (!departing_) return std::nullopt;
    return departing_->shape;
}

// While tab and glass change into each other the offset lies between theirs. Painting and hit
// testing both ask here, so Undo answers where it is drawn vertically.
QPointF NotchPanel::pillTop() const {
    if (drawnShape_ != NotchShape::box && glass_.isMoving(FrameClock::now()))
        return {width() / 2.0, NotchPill::topOffsetBetween(glass_.value(FrameClock::now()))};
    return {width() / 2.0, NotchPill::topOffset(drawnShape_)};
}

bool NotchPanel::overUndo(const QPointF& point) const {
    if (!drawn_ || leaving_ || drawnShape_ == NotchShape::box) return false;
    const QRectF circle = NotchPill::undoRect(pillTop(), *drawn_, drawnShape_, width_.target());
    if (circle.isEmpty()) return false;
    const QPointF d = point - circle.center();
    // Compares squared distances, so the corners of the rectangle don't count. For a circle 20
    // wide the radius is 10: a point 6 across and 8 down gives 36 + 64 = 100 and hits, one 9
    // across and 9 down gives 162 and misses.
    return d.x() * d.x() + d.y() * d.y() <= (circle.width() / 2) * (circle.width() / 2);
}

void NotchPanel::paintEvent(QPaintEvent*) {
    if (!drawn_ && !departing_) return;
    const double now = FrameClock::now();
    QPainter painter(this);
    if (departing_) {
        // Takes the offset of the departing shape itself, as `pillTop` answers for the notice now
        // coming in.
        const QPointF top(width() / 2.0, NotchPill::topOffset(departing_->shape));
        if (departing_->shape == NotchShape::box) {
            DropBoxView::Look box;
            box.progress = departing_->progress.value(now);
            box.reduceMotion = IllustrationView::reduceMotion();
            DropBoxView::paint(painter, top, departing_->message, box);
        } else {
            NotchPill::Look look;
            look.shape = departing_->shape;
            look.width = departing_->width;
            look.thumb = departing_->thumb;
            look.progress = departing_->progress.value(now);
            look.leaving = true;
            look.reduceMotion = IllustrationView::reduceMotion();
            NotchPill::paint(painter, top, departing_->message, look);
        }
    }
    if (!drawn_) return;
    if (drawnShape_ == NotchShape::box) {
        DropBoxView::Look box;
        box.progress = progress_.value(now);
        box.over = over_.value(now);
        box.reduceMotion = IllustrationView::reduceMotion();
        // Clamped because a spring's value may run past its target, and a fade must stay within 0
        // and 1. With no message fading out the content is fully shown.
        box.contentFade = previous_ ? std::clamp(fade_.value(now), 0.0, 1.0) : 1.0;
        box.previous = previous_ ? &*previous_ : nullptr;
        DropBoxView::paint(painter, pillTop(), *drawn_, box);
        return;
    }
    NotchPill::Look look;
    look.shape = drawnShape_;
    look.width = width_.value(now);
    look.thumb = thumb_;
    look.progress = progress_.value(now);
    look.leaving = leaving_;
    look.reduceMotion = IllustrationView::reduceMotion();
    look.undoHover = undoLit_.value(now);
    look.undoPressed = undoPressed_;
    look.contentFade = previous_ ? std::clamp(fade_.value(now), 0.0, 1.0) : 1.0;
    look.previous = previous_ ? &*previous_ : nullptr;
    // Left unset at rest, so the shape alone decides the body then.
    if (glass_.isMoving(now)) look.between = glass_.value(now);
    NotchPill::paint(painter, pillTop(), *drawn_, look);
}

void NotchPanel::mouseMoveEvent(QMouseEvent* event) {
    const bool over = overUndo(event->position());
    // Acts just on crossing the edge of Undo, so moves within it don't touch the tooltip or the
    // glide.
    if (over != undoHover_) {
        undoHover_ = over;
        setToolTip(over ? QStringLiteral("Undo") : QString());
        lightUndo();
    }
}

void NotchPanel::lightUndo() {
    // The fill glides over 0.08 s; at once with Reduce Motion.
    const double target = undoHover_ ? 1 : 0;
    if (IllustrationView::reduceMotion())
        undoLit_.set(target);
    else if (target != undoLit_.target())
        undoLit_.tweenTo(target, 0.08, TimingCurve::settle(), FrameClock::now());
    tick();
}

void NotchPanel::mousePressEvent(QMouseEvent* event) {
    undoPressed_ = event->button() == Qt::LeftButton && overUndo(event->position());
    update();
}

// Undo needs both the press and the release on it: pressing, sliding off and letting go does
// nothing. The flag is cleared before `undo` runs, so a change published from inside that call
// already finds the button up.
void NotchPanel::mouseReleaseEvent(QMouseEvent* event) {
    const bool pressed = undoPressed_;
    undoPressed_ = false;
    if (pressed && overUndo(event->position())) center_.undo();
    update();
}

void NotchPanel::leaveEvent(QEvent*) {
    undoHover_ = false;
    lightUndo();
}

const std::vector<std::string_view>& NotchPanel::dragTypes() {
    // A file list arrives as file addresses: this desktop has no separate type of file names.
    static const std::vector<std::string_view> types = {Pasteboard::fileURLType, Pasteboard::urlType,
                                                        Pasteboard::htmlType,    Pasteboard::stringType,
                                                        Pasteboard::tiffType,    Pasteboard::pngType};
    return types;
}

// One known type is enough: a drag offering HTML and some format of its own is taken, one offering
// just the latter is not.
bool NotchPanel::takesDrag(const QMimeData* data) {
    if (!data) return false;
    const Pasteboard pasteboard(data);
    const auto& taken = dragTypes();
    return std::any_of(pasteboard.types().begin(), pasteboard.types().end(), [&](const std::string& type) {
        return std::find(taken.begin(), taken.end(), type) != taken.end();
    });
}

void NotchPanel::dragEnterEvent(QDragEnterEvent* event) {
    // A drag of none of its types is offered no drop at all, not answered as an empty one.
    if (!center_.isShowing() || !takesDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    center_.dragEntered();
    // Sets a copy whatever action was proposed, since after a move the source may remove its
    // original.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void NotchPanel::dragMoveEvent(QDragMoveEvent* event) {
    // The notice can go away in the middle of a drag, so this is asked again on each move. The
    // types were already checked on entry.
    if (center_.isShowing()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void NotchPanel::dragLeaveEvent(QDragLeaveEvent*) { center_.dragExited(); }

void NotchPanel::dropEvent(QDropEvent* event) {
    if (!center_.isShowing() || !takesDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The data belongs to the drag, so the callback has to read what it needs before it returns.
    if (onDrop_) onDrop_(*event->mimeData());
}

} // namespace roza
