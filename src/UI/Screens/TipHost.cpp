/*
 * Lays a tip card over a window's content and keeps track, through one process-wide host, of which
 * tip is current. The card derives its rectangles from the tip's text on each call, and painting,
 * hit testing, the accessible parts and the snapshot spots all read those same rectangles, so a
 * layout change reaches them together. Its motion lives in time-based values; a 16 ms timer merely
 * repaints until they rest. A click runs a callback that the host has wrapped, which retires the
 * tip before the caller's action. The host forgets a tip the moment it starts to leave, so a
 * fading card and a new one can coexist.
 */
#include "UI/Screens/TipHost.h"

#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/Illustration.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/Discard.h"
#include "kit/Kit.h"
#include "kit/KitTimers.h"
#include "kit/OverlayStack.h"
#include "kit/PaintedParts.h"
#include "UI/Screens/Screens.h"
#include "UI/Screens/ScreenSpots.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

// The picture's width is the card's less both paddings, 340 − 2 × 16 = 308, so a change to one of
// the three needs the others changed too.
constexpr double kPadding = 16, kPictureWidth = 308, kPictureHeight = 176;

const TextStyle& titleStyle() {
    static const TextStyle style{15, 20, TextStyle::Weight::semibold, 0};
    return style;
}
const TextStyle& lineStyle() {
    static const TextStyle style{13, 19, TextStyle::Weight::regular, 0};
    return style;
}
double lineWidth() { return kPictureWidth - 20; }

} // namespace

// --- the frame ---------------------------------------------------------------------------------------

TipFrame::TipFrame(QWidget* contentView) : OverlayClickStop(contentView) {
    // The frame is a child of the content and gets no event of its own when the content resizes,
    // so it listens to its parent's.
    if (contentView) contentView->installEventFilter(this);
}

// Uses the frame's current size, so the frame must be resized before this is called.
void TipFrame::followCorner() {
    if (QWidget* content = parentWidget()) move(content->width() - width(), content->height() - height());
}

bool TipFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) followCorner();
    return QWidget::eventFilter(watched, event);
}

// --- the card ----------------------------------------------------------------------------------------

TipOverlay::TipOverlay(Tip tip, std::function<void()> show, std::function<void()> dismiss, bool shownAtOnce,
                       QWidget* parent)
    : QWidget(parent), tip_(std::move(tip)), show_(std::move(show)), dismiss_(std::move(dismiss)),
      shown_(shownAtOnce ? 1 : 0) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, Qt sends moves only while a button is held, and the hover looks would not
    // start.
    setMouseTracking(true);
    // The list is built when it is asked for, so the rectangles fit the text as laid out then. The
    // two button actions call the same callbacks as a mouse click.
    PaintedParts::expose(this, QAccessible::Grouping, QString::fromStdString(tip_.title), [this] {
        return std::vector<PaintedPart>{
            {"title", QString::fromStdString(tip_.title), QAccessible::Heading, titleRect(), true, false, {}},
            {"line", QString::fromStdString(tip_.line), QAccessible::StaticText, lineRect(), true, false, {}},
            {"show", "Show me", QAccessible::Button, showRect(), true, false,
             [this] {
                 if (show_) show_();
             }},
            {"later", "Not now", QAccessible::Button, laterRect(), true, false, [this] {
                 if (dismiss_) dismiss_();
             }}};
    });
    tick_.setInterval(16);
    connect(&tick_, &QTimer::timeout, this, [this] {
        // The repaint is requested before the check, so the tick that finds everything at rest
        // still draws the final state. Whatever sets a value moving has to start the timer again,
        // as showEvent and setHover do.
        update();
        const double now = FrameClock::now();
        if (!shown_.isMoving(now) && !showHover_.isMoving(now) && !laterHover_.isMoving(now)) tick_.stop();
    });
}

QImage TipOverlay::pictureFor(const std::string& name, bool dark) {
    // The candidates are tried in order and the first that decodes wins; a missing or unreadable
    // file just passes the turn to the next.
    for (const auto& path : tipPictureCandidates(Kit::resourceFolder(), name, dark)) {
        QImage image(QString::fromStdString(path.string()));
        if (!image.isNull()) return image;
    }
    return {};
}

double TipOverlay::contentHeight() const {
    const double title =
        titleStyle().lineCount(QString::fromStdString(tip_.title), kPictureWidth) * titleStyle().lineHeight;
    const double line = lineStyle().lineCount(QString::fromStdString(tip_.line), lineWidth()) * lineStyle().lineHeight;
    // From the top: picture, gap, title, gap, line, gap, buttons. With one line of each text that
    // is 176 + 14 + 20 + 4 + 19 + 14 + 28 = 275. titleRect and lineRect repeat these gaps going
    // down while showRect measures up from the card's bottom, so they meet only as long as the
    // numbers agree.
    return kPictureHeight + 14 + title + 4 + line + 14 + 28;
}

QSize TipOverlay::sizeHint() const {
    return {int(kCardWidth + 2 * kMargin), int(std::ceil(contentHeight() + 2 * kPadding + 2 * kMargin))};
}

QRectF TipOverlay::cardRect() const { return QRectF(kMargin, kMargin, kCardWidth, contentHeight() + 2 * kPadding); }

QRectF TipOverlay::titleRect() const {
    const QRectF card = cardRect();
    // With the margin this is 24 + 16 + 176 + 14 = 230. A one-line title then ends at 250 and a
    // one-line text runs from 254 to 273, which leaves 14 above the buttons at 287.
    const double top = card.top() + kPadding + kPictureHeight + 14;
    const double lines = titleStyle().lineCount(QString::fromStdString(tip_.title), kPictureWidth);
    return QRectF(card.left() + kPadding, top, kPictureWidth, lines * titleStyle().lineHeight);
}

QRectF TipOverlay::lineRect() const {
    const QRectF title = titleRect();
    const double lines = lineStyle().lineCount(QString::fromStdString(tip_.line), lineWidth());
    return QRectF(title.left(), title.bottom() + 4, lineWidth(), lines * lineStyle().lineHeight);
}

QRectF TipOverlay::showRect() const {
    const QRectF card = cardRect();
    const double w = std::ceil(TextStyle::body.withWeight(TextStyle::Weight::semibold).width("Show me")) + 24;
    return QRectF(card.left() + kPadding, card.bottom() - kPadding - 28, w, 28);
}

QRectF TipOverlay::laterRect() const {
    const QRectF show = showRect();
    const double w = std::ceil(TextStyle::body.withWeight(TextStyle::Weight::medium).width("Not now")) + 20;
    return QRectF(show.right() + 6, show.top(), w, 28);
}

double TipOverlay::entrance() const { return shown_.value(FrameClock::now()); }

void TipOverlay::setFade(double opacity) {
    fade_ = opacity;
    update();
}

void TipOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The target stays at 1 once the entrance has begun, so showing the widget again does not
    // replay it, and a card created as shown at once skips it.
    if (shown_.target() < 1) {
        shown_.tweenTo(1, 0.2, {0.34, 1.36, 0.64, 1}, FrameClock::now());
        tick_.start();
    }
    if (ScreenSpots::isSnapshotRun()) {
        QWidget* content = Dialogs::contentView(window());
        const auto report = [&](const char* name, const QRectF& rect) {
            // Spots are recorded in the content's coordinates, not the card's; without a content
            // nothing is recorded.
            if (content) ScreenSpots::record(name, QRectF(mapTo(content, rect.topLeft().toPoint()), rect.size()));
        };
        const QRectF card = cardRect();
        report("tip", card);
        report("tip-picture", QRectF(card.left() + kPadding, card.top() + kPadding, kPictureWidth, kPictureHeight));
        report("tip-show", showRect());
        report("tip-later", laterRect());
    }
}

TipOverlay::Spot TipOverlay::spotAt(const QPointF& point) const {
    const auto on = [&point](const QRectF& button) {
        return Shapes::continuousRect(button, button.height() / 2).contains(point);
    };
    if (on(showRect())) return Spot::show;
    if (on(laterRect())) return Spot::later;
    return Spot::none;
}

void TipOverlay::setHover(Spot spot) {
    // Mouse moves arrive in a stream, and only a change of button may set the fades going.
    if (spot == hover_) return;
    hover_ = spot;
    // Both hover looks ease over 0.08 s, Reduce Motion or not: they move nothing.
    const double now = FrameClock::now();
    showHover_.to(spot == Spot::show ? 1 : 0, now, Kit::drawsStill());
    laterHover_.to(spot == Spot::later ? 1 : 0, now, Kit::drawsStill());
    tick_.start();
    update();
}

void TipOverlay::mouseMoveEvent(QMouseEvent* event) {
    setHover(spotAt(event->position()));
    event->accept();
}

void TipOverlay::leaveEvent(QEvent*) { setHover(Spot::none); }

void TipOverlay::mousePressEvent(QMouseEvent* event) {
    // Pressing another button while the left one is held clears the pressed spot, so the release
    // that follows triggers nothing.
    pressed_ = event->button() == Qt::LeftButton ? spotAt(event->position()) : Spot::none;
    update();
    event->accept();
}

void TipOverlay::mouseReleaseEvent(QMouseEvent* event) {
    const Spot spot = event->button() == Qt::LeftButton ? spotAt(event->position()) : Spot::none;
    // The pressed spot is cleared before a callback runs, and the callbacks come last, since they
    // start the tip's removal.
    const Spot pressed = pressed_;
    pressed_ = Spot::none;
    event->accept();
    update();
    // A click counts only when press and release fall on the same button; sliding off before
    // letting go cancels it. Two misses are equal as well, but match neither case below.
    if (spot != pressed) return;
    if (spot == Spot::show && show_) show_();
    if (spot == Spot::later && dismiss_) dismiss_();
}

void TipOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double phase = entrance();
    // Entrance and fade-out multiply, so a tip dismissed halfway in fades from the opacity it had
    // reached. The clamp is for an entrance curve that runs past 1; the shift below is left
    // unclamped and then lifts the card slightly above its resting place.
    painter.setOpacity(std::clamp(phase, 0.0, 1.0) * fade_);
    // Only the drawing moves: hit testing uses the resting rectangles from the start.
    if (!IllustrationView::reduceMotion()) painter.translate(0, 8 * (1 - phase));
    const QRectF card = cardRect();
    DesignSystem::surface(painter, card, Colours::frostInk, &ShadowStyle::menu(), 16);

    const QRectF picture(card.left() + kPadding, card.top() + kPadding, kPictureWidth, kPictureHeight);
    painter.save();
    painter.setClipPath(Shapes::continuousRect(picture, 8));
    painter.fillRect(picture, Colours::hudKey.color());
    // The picture is looked up at each paint, so a changed appearance shows with the next one.
    // When none loads, the plain fill above remains.
    const QImage image = pictureFor(tip_.picture, Appearances::current() == Appearance::dark);
    if (!image.isNull()) {
        // The larger ratio makes the picture cover its frame, and the clip cuts the excess evenly.
        // A 400 × 400 image scales by 0.77 to 308 × 308 and loses 66 at the top and at the bottom.
        const double scale = std::max(picture.width() / image.width(), picture.height() / image.height());
        const QSizeF size(image.width() * scale, image.height() * scale);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(picture.center().x() - size.width() / 2, picture.center().y() - size.height() / 2,
                                 size.width(), size.height()),
                          image);
    }
    painter.restore();

    const QRectF title = titleRect();
    titleStyle().draw(painter, QRectF(title.left(), title.top(), title.width(), 1000),
                      QString::fromStdString(tip_.title), Colours::onDarkText.color(), true);
    const QRectF line = lineRect();
    lineStyle().draw(painter, QRectF(line.left(), line.top(), line.width(), 1000), QString::fromStdString(tip_.line),
                     Colours::hudMuted.color(), true);

    // "Show me": 1 at rest, easing to 0.9 under the pointer, 0.8 at once while pressed.
    const QRectF show = showRect();
    // The pressed look needs the pointer still on the button, matching the release rule: it goes
    // once letting go would no longer count.
    const bool showPressed = pressed_ == Spot::show && hover_ == Spot::show;
    painter.save();
    // Multiplied into the current opacity so that the card's own fade still applies; the restore
    // keeps the dimming off the label.
    painter.setOpacity(painter.opacity() * (showPressed ? 0.8 : 1 - 0.1 * showHover_.value()));
    painter.fillPath(Shapes::continuousRect(show, 14), Colours::onDarkText.color());
    painter.restore();
    painter.setFont(TextStyle::body.withWeight(TextStyle::Weight::semibold).font());
    painter.setPen(Colours::frostInk.color());
    painter.drawText(show, Qt::AlignCenter, QStringLiteral("Show me"));
    // "Not now": its capsule and its lighter ink ease in under the pointer.
    const QRectF later = laterRect();
    const double lit = laterHover_.value();
    if (lit > 0) {
        painter.save();
        painter.setOpacity(painter.opacity() * lit);
        painter.fillPath(Shapes::continuousRect(later, 14), Colours::hudKey.color());
        painter.restore();
    }
    painter.setFont(TextStyle::body.withWeight(TextStyle::Weight::medium).font());
    painter.setPen(mixed(Colours::hudMuted, Colours::onDarkText, lit).color());
    painter.drawText(later, Qt::AlignCenter, QStringLiteral("Not now"));
}

// --- the host ----------------------------------------------------------------------------------------

TipHost& TipHost::shared() {
    static auto* host = new TipHost; // lives for the process
    return *host;
}

void TipHost::show(const Tip& tip, QWidget* window, std::function<void()> showMe, std::function<void()> notNow) {
    // A tip belongs to the window it was asked for: without one it shows nowhere.
    QWidget* content = window ? Dialogs::contentView(window) : nullptr;
    // This comes before the replacement, so a call without a usable content leaves the tip that is
    // showing alone.
    if (!content) return;
    if (host_) {
        QWidget* old = host_;
        host_ = nullptr;
        showing_.reset();
        discardWidget(nullptr, old);
    }
    const auto wrap = [](std::function<void()> action) {
        return [action = std::move(action)] {
            // Hiding first clears the host, so an action that shows another tip does not discard
            // the card whose click is still being handled. The action runs as the fade starts, not
            // after it.
            TipHost::shared().hide(true);
            if (action) action();
        };
    };
    auto* frame = new TipFrame(content);
    auto* overlay = new TipOverlay(tip, wrap(std::move(showMe)), wrap(std::move(notNow)), Screens::isQuietRun(), frame);
    const QSize size = overlay->sizeHint();
    // The size has to be set before followCorner, which places the frame by it.
    frame->resize(size);
    overlay->setGeometry(0, 0, size.width(), size.height());
    OverlayStack::place(frame, content, OverlayStack::Level::tips);
    frame->followCorner();
    OverlayStack::show(frame);
    host_ = frame;
    showing_ = tip;
}

void TipHost::hide(bool animated) {
    if (!host_) return;
    // A guarded pointer, because the window may destroy the frame before the fade's last timer
    // fires.
    QPointer<QWidget> frame = host_;
    host_ = nullptr;
    showing_.reset();
    if (!animated) {
        discardWidget(nullptr, frame);
        return;
    }
    // The fade runs on the frame clock; the frame leaves when it is over.
    auto* overlay = frame->findChild<TipOverlay*>();
    const double start = FrameClock::now();
    // Owned by the frame, so the ticks end with it and cannot reach a deleted overlay.
    auto* timer = new QTimer(frame);
    timer->setInterval(16);
    QObject::connect(timer, &QTimer::timeout, frame, [overlay, start] {
        // Opacity falls linearly with elapsed time rather than per tick: 0.04 s in, it is 0.5,
        // however many ticks were late.
        if (overlay) overlay->setFade(std::clamp(1 - (FrameClock::now() - start) / 0.08, 0.0, 1.0));
    });
    timer->start();
    KitTimers::after(0.08, [frame] {
        if (frame) discardWidget(nullptr, frame);
    });
}

} // namespace roza
