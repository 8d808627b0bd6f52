#include "UI/FullView/FullCanvasView.h"

#include "desktop/MacKeyCodes.h"
#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "prefs/Command.h"
#include "UI/FullView/FullCanvasModel.h"
#include "UI/FullView/plain/ZoomMath.h"
#include "UI/FullView/VideoBar.h"
#include "UI/FullView/Viewer.h"

#include <QGuiApplication>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

// The points of the view wholly inside `shown`, one point in from each edge.
QRect wholePointsInside(const QRectF& shown) {
    if (shown.isEmpty()) return {};
    return QRect(QPoint(int(std::ceil(shown.left())) + 1, int(std::ceil(shown.top())) + 1),
                 QPoint(int(std::floor(shown.right())) - 2, int(std::floor(shown.bottom())) - 2));
}
double roundHalfAway(double value) { return std::round(value); }
double held(double value, double most) { return std::clamp(value, 0.0, std::max(most, 0.0)); }
constexpr int spaceKey = 49;
constexpr int escapeKey = 53;
constexpr int deleteKey = 51;
constexpr int forwardDeleteKey = 117;
QPainterPath continuousRectPath(const QRectF& rect) { return Shapes::continuousRect(rect, 999); }
} // namespace

// The media alone, full screen, painting what the canvas shows fitted on black (a video goes on
// playing in it). A video keeps its bar there, over the foot of the screen as over the foot of its
// box on the canvas: each movement of the pointer brings it up, it goes after its delay while the
// video plays, and its full-screen button brings the canvas back.
class FullScreenMedia : public QWidget {
public:
    explicit FullScreenMedia(FullCanvasView& canvas) : canvas_(&canvas) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_DeleteOnClose);
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        if (VideoState* video = canvas.video()) {
            QPointer<FullCanvasView> back(&canvas);
            bar_ = new VideoBar(
                *video,
                [back] {
                    if (back) back->toggleFullScreen();
                },
                this);
            connect(bar_, &VideoBar::shownMoved, this, [this] { placeBar(); });
            placeBar();
        }
    }
    VideoBar* bar() const { return bar_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!canvas_) return;
        const QImage& picture = canvas_->shownImage();
        if (picture.isNull()) return;
        QSizeF shown = QSizeF(picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown),
                          picture);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        placeBar();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (canvas_ && canvas_->video()) canvas_->video()->revealBar();
        QWidget::mouseMoveEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && canvas_) {
            canvas_->toggleFullScreen();
            return;
        }
        if (event->key() == Qt::Key_Space && canvas_ && canvas_->video()) {
            canvas_->video()->togglePlay();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    // The media box is the whole screen here.
    void placeBar() {
        if (bar_) bar_->setGeometry(bar_->frameOver(QRectF(rect())));
    }

    QPointer<FullCanvasView> canvas_;
    QPointer<VideoBar> bar_;
};

FullCanvasView::FullCanvasView(LibraryItem item, LibraryReading reading, FullCanvasModel& model, QWidget* parent)
    : QWidget(parent), model_(model), item_(std::move(item)), reading_(std::move(reading)),
      flash_(std::make_shared<ScrollThumbFlash>()) {
    setFocusPolicy(Qt::StrongFocus);
    // The canvas takes the keyboard as the open item: a screen reader hears a picture by the item's
    // title ("Picture" without one), not a bare surface.
    AccessibleRole::set(this, QAccessible::Graphic);
    setAccessibleName(item_.title.empty() ? QStringLiteral("Picture") : QString::fromStdString(item_.title));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(true);
    grabGesture(Qt::PinchGesture);
    model_.setCanvas(this);
    QPointer<FullCanvasView> self(this);
    flash_->observe([self](bool) {
        if (self) self->update();
    });
    connect(&model_, &FullCanvasModel::changed, this, [this] { update(); });
    // The first load comes after the current pass, not inside the constructor.
    QTimer::singleShot(0, this, [self] {
        if (self) self->load();
    });
}

FullCanvasView::~FullCanvasView() {
    if (fullScreen_) fullScreen_->close();
    clear();
}

QSizeF FullCanvasView::mediaSize() const {
    const auto& natural = model_.natural();
    if (!natural) return overlaySize();
    return {roundHalfAway(natural->width() * model_.zoom()), roundHalfAway(natural->height() * model_.zoom())};
}

bool FullCanvasView::scrollable() const { return width() + 1 < document_.width() || height() + 1 < document_.height(); }

void FullCanvasView::zoomChanged(std::optional<QPointF> at) {
    const QRectF visible(offset_, visibleSize());
    const QPointF p = at ? offset_ + *at : visible.center();
    Anchor anchor;
    anchor.unitX = box_.width() > 0 ? (p.x() - box_.left()) / box_.width() : 0.5;
    anchor.unitY = box_.height() > 0 ? (p.y() - box_.top()) / box_.height() : 0.5;
    anchor.viewX = p.x() - visible.left();
    anchor.viewY = p.y() - visible.top();
    place(anchor);
}

void FullCanvasView::relayout(bool refit) {
    if (refit && model_.natural()) model_.setFit(model_.fitZoom());
    place(std::nullopt);
}

void FullCanvasView::place(std::optional<Anchor> anchor) {
    const QSizeF media = mediaSize();
    const double w = media.width();
    const double h = media.height();
    const double vw = width();
    const double vh = height();
    double margin = std::min(vw, vh) * 0.25;
    margin = std::isnan(margin) ? 80 : std::clamp(margin, 0.0, 80.0);
    // The margin is added only along an axis on which the media is larger than the view.
    document_ = QSizeF(vw < w ? w + 2 * margin : vw, vh < h ? h + 2 * margin : vh);
    box_ = QRectF(roundHalfAway((document_.width() - w) / 2), roundHalfAway((document_.height() - h) / 2), w, h);
    placeChildren();
    if (anchor) {
        const double x = box_.left() + anchor->unitX * box_.width() - anchor->viewX;
        const double y = box_.top() + anchor->unitY * box_.height() - anchor->viewY;
        scrollTo({x, y});
    } else if (model_.fitted()) {
        scrollTo({0, 0});
    } else {
        scrollTo(offset_);
    }
    updateCursor();
    update();
}

void FullCanvasView::scrollTo(QPointF offset) {
    const QPointF held_(held(offset.x(), document_.width() - width()), held(offset.y(), document_.height() - height()));
    if (held_ == offset_) return;
    offset_ = held_;
    placeChildren();
    flash_->flash();
    update();
}

void FullCanvasView::updateCursor() {
    if (!scrollable())
        unsetCursor();
    else
        setCursor(dragging() ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

void FullCanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A fitted picture stays fitted; a zoomed one keeps its zoom and scroll position.
    relayout(model_.fitted());
}

void FullCanvasView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

void FullCanvasView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance appearance = Appearances::current();
    // Where an opaque picture covers the view the ground would only be painted over: it is left out
    // there, a whole point inside the picture's edge, whose pixels the picture may share with it.
    const QRect inside = picture_.isNull() || picture_.hasAlphaChannel() || box_.isEmpty()
                             ? QRect()
                             : wholePointsInside(box_.translated(-offset_).intersected(QRectF(rect())));
    if (inside.isValid()) painter.setClipRegion(QRegion(rect()).subtracted(inside));
    ground_.paint(painter, rect(), appearance, devicePixelRatioF());
    if (inside.isValid()) painter.setClipping(false);
    painter.translate(-offset_);
    if (!box_.isEmpty()) {
        paintMedia(painter, picture_, false);
        if (video_) paintMedia(painter, video_->frame(), true);
        paintMedia(painter, movingFrame_, false);
        if (!icon_.isNull()) {
            const QRectF square(box_.center().x() - iconSide / 2, box_.center().y() - iconSide / 2, iconSide, iconSide);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(square, icon_);
        }
        if (note_) {
            const TextStyle::Block lines = noteLines(*note_);
            const QPointF topLeft(box_.center().x() - std::ceil(lines.widest()) / 2,
                                  box_.center().y() - lines.height() / 2);
            lines.draw(painter, topLeft, Colours::textSecondary.color(appearance));
        }
        // The faint line goes round whatever the box shows, a converting video's note and an icon
        // too; only a missing or not-here file's note stands without it.
        if (!model_.missing()) {
            painter.setPen(QPen(Colours::mediaFrameLine.color(appearance), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(box_.adjusted(-0.5, -0.5, 0.5, 0.5));
        }
    }
    painter.resetTransform();
    paintThumbs(painter);
    if (focusMark_) {
        // The keyboard's mark: the focus ring's colour round the visible canvas, just inside its edge.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Colours::focusRing.color(appearance), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(Shapes::continuousRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6));
    }
}

void FullCanvasView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    const bool byKeys = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (focusMark_ != byKeys) {
        focusMark_ = byKeys;
        update();
    }
}

void FullCanvasView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (!focusMark_) return;
    focusMark_ = false;
    update();
}

void FullCanvasView::paintThumbs(QPainter& painter) {
    if (!flash_->shown() && !ScrollThumbFlash::stillThumb()) return;
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = Colours::scrollThumb.color();
    const ScrollThumbBar vertical{double(height()), document_.height(), offset_.y(), true};
    if (const auto thumb = vertical.thumb())
        painter.fillPath(continuousRectPath(QRectF(width() - ScrollThumbBar::rightClear - ScrollThumbBar::width,
                                                   thumb->top, ScrollThumbBar::width, thumb->length)),
                         colour);
    const ScrollThumbBar horizontal{double(width()), document_.width(), offset_.x(), true};
    if (const auto thumb = horizontal.thumb())
        painter.fillPath(
            continuousRectPath(QRectF(thumb->top, height() - ScrollThumbBar::rightClear - ScrollThumbBar::width,
                                      thumb->length, ScrollThumbBar::width)),
            colour);
}

void FullCanvasView::wheelEvent(QWheelEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & (Qt::ControlModifier | Qt::MetaModifier)) {
        const bool precise = !event->pixelDelta().isNull();
        const bool momentum = event->phase() == Qt::ScrollMomentum;
        const double deltaY = precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0;
        model_.zoomBy(ZoomMath::wheelFactor(precise, momentum, deltaY), event->position());
        event->accept();
        return;
    }
    const QPointF delta =
        !event->pixelDelta().isNull() ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0 * 48;
    scrollTo(offset_ - delta);
    event->accept();
}

bool FullCanvasView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            model_.pinch(-200 * gesture->value(), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

void FullCanvasView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    if (focusMark_) {
        focusMark_ = false; // a click takes the mark away, as it takes the rings
        update();
    }
    press_ = Press{event->globalPosition(), offset_, false};
}

void FullCanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    press_.reset();
    model_.toggleActualSize(event->position());
    updateCursor();
}

void FullCanvasView::mouseMoveEvent(QMouseEvent* event) {
    if (video_) video_->revealBar();
    if (!press_ || !scrollable()) return;
    const QPointF d = event->globalPosition() - press_->start;
    if (!press_->moved) {
        if (!ZoomMath::dragPans(d.x(), d.y())) return;
        press_->moved = true;
        updateCursor();
    }
    scrollTo(press_->origin - d); // the media follows the pointer
}

void FullCanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (!press_ || event->button() != Qt::LeftButton) return;
    const bool moved = press_->moved;
    press_.reset();
    updateCursor();
    if (!moved) click(offset_ + event->position());
}

void FullCanvasView::keyPressEvent(QKeyEvent* event) {
    // Only without any modifier, the keypad's included.
    const auto key = MacKeyCodes::fromEvent(*event);
    if (key && event->modifiers() == Qt::NoModifier) {
        if (key->code == spaceKey) {
            if (video_) video_->togglePlay();
            event->accept(); // the video's; taken with no video too
            return;
        }
        if (key->code == escapeKey) {
            event->accept();
            Viewer::shared().closeFull(true); // at once, the keyboard's mark shown or not
            return;
        }
        // Edit's Move to Trash, whose key this is: the open item goes, as it does from the grid.
        if (key->code == deleteKey || key->code == forwardDeleteKey) {
            event->accept();
            Command::perform(Command::moveToTrash);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void FullCanvasView::toggleFullScreen() {
    if (fullScreen_) {
        fullScreen_->close();
        fullScreen_ = nullptr;
        activateWindow();
        setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget* top = window();
    if (!top || !top->screen()) return;
    auto* media = new FullScreenMedia(*this);
    media->setScreen(top->screen());
    media->setGeometry(top->screen()->geometry());
    media->showFullScreen();
    media->setFocus(Qt::OtherFocusReason);
    fullScreen_ = media;
    if (video_) video_->revealBar(); // the bar comes up with the new screen, then goes after its delay
}

QWidget* FullCanvasView::fullScreenWindow() const { return fullScreen_; }

VideoBar* FullCanvasView::fullScreenBar() const {
    auto* media = static_cast<FullScreenMedia*>(fullScreen_.data());
    return media ? media->bar() : nullptr;
}

} // namespace roza
