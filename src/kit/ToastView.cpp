/*
 * Draws a Toasts stack as a column of cards and plays their coming, going and gliding. ToastView
 * observes the stack: a change runs rebuild, which matches cards to toasts by id, makes the new
 * ones, sends off those gone and sets the rest gliding; place then gives geometry and mask. place
 * also runs alone on a host resize, a glide tick or a move of the selection bar. A card measures
 * itself in sizeFor and paints with the same sums, so the two must change together. A click goes
 * the other way, from the card through run_ to Toasts::perform, and returns as a new change.
 */
#include "kit/ToastView.h"

#include "kit/BottomStack.h"
#include "kit/Discard.h"

#include "kit/design/Colours.h"
#include "kit/design/FrostBackdrop.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Illustration.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/HugWidth.h"
#include "kit/Kit.h"
#include "kit/OverlayStack.h"
#include "kit/ToastAccessible.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace roza {

double ToastCardLayout::width(double offered, double ideal) {
    return HugWidth{minWidth, maxWidth}.width(offered, ideal);
}

namespace {

QFont semibold(const TextStyle& style) { return style.withWeight(TextStyle::Weight::semibold).font(); }

// A card's text: body emphasis made semibold, on its 18-point line.
const TextStyle& cardTextStyle() {
    static const TextStyle style = TextStyle::bodyEmphasis.withWeight(TextStyle::Weight::semibold);
    return style;
}

// The default tone never gets here, since paintEvent asks only when badge() holds; a quiet toast
// falls to the trash at the end.
const IconDrawing& badgeGlyph(Toasts::Tone tone) {
    switch (tone) {
    case Toasts::Tone::success:
        return IconDrawing::circleCheck();
    case Toasts::Tone::info:
        return IconDrawing::update();
    case Toasts::Tone::error:
        return IconDrawing::circleXmark();
    default:
        return IconDrawing::trash();
    }
}

QColor badgeColour(Toasts::Tone tone) {
    return tone == Toasts::Tone::error || tone == Toasts::Tone::quiet ? Colours::alertRed.color()
                                                                      : Colours::hudForeground.color();
}

} // namespace

ToastCard::ToastCard(Toasts::Toast toast, std::function<void()> run, QWidget* parent)
    : QWidget(parent), toast_(std::move(toast)), run_(std::move(run)) {
    // Without tracking, moves arrive only while a mouse button is held, and the button would not
    // light under a resting pointer.
    setMouseTracking(true);
    tick_.setInterval(16);
    QObject::connect(&tick_, &QTimer::timeout, this, [this] {
        // The repaint is asked for before the check, so the tick that finds all three motions over
        // still brings a frame at their end values.
        update();
        const double now = FrameClock::now();
        if (!phase_.isMoving(now) && !leaving_.isMoving(now) && !bob_.isMoving(now)) tick_.stop();
    });
    // A notice pill's frame, where the click checks find it.
    if (toast_.notice && Dialogs::spotMarker) Dialogs::spotMarker(this, "notice");
}

void ToastCard::enter(bool animated) {
    if (!animated || Kit::drawsStill() || IllustrationView::reduceMotion()) {
        // Set straight to its end, with no tick: bob_ already starts at 1, so the badge stands at
        // full size too.
        phase_.set(1);
        return;
    }
    const double now = FrameClock::now();
    phase_.tweenTo(1, Toasts::showMotion().seconds, Toasts::showMotion().curve, now);
    // A success badge pops in with an overshoot.
    if (toast_.tone == Toasts::Tone::success) {
        // Only here does bob_ leave its starting 1: the 18-point badge begins at 18 * 0.6 = 10.8
        // points.
        bob_.set(0.6);
        bob_.tweenTo(1, Toasts::showMotion().seconds, Toasts::showMotion().curve, now);
    }
    tick_.start();
}

void ToastCard::leave(bool animated) {
    if (!animated || Kit::drawsStill() || IllustrationView::reduceMotion()) {
        discardWidget(nullptr, this);
        return;
    }
    // A fading card takes no more clicks, so its button cannot be pressed again on the way out.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    leaving_.tweenTo(1, Toasts::dismissMotion().seconds, Toasts::dismissMotion().curve, FrameClock::now());
    tick_.start();
    // For the 0.08 s dismiss this is 80 + 16 = 96 ms, one tick past the end of the fade. The card
    // is the timer's context, so if its parent deletes it sooner the call is dropped.
    QTimer::singleShot(static_cast<int>(Toasts::dismissMotion().seconds * 1000) + 16, this,
                       [this] { discardWidget(nullptr, this); });
}

bool ToastCard::badge() const { return !toast_.notice && toast_.tone != Toasts::Tone::defaultTone; }
bool ToastCard::button() const { return !toast_.notice && toast_.actionTitle.has_value(); }

void ToastCard::pressButton() const {
    if (button() && run_) run_();
}

// The caption rounded up to a whole point, with 10 points of room at each side: 40.3 wide gives a
// button of 61 by 28. Empty when the card has no button.
QSizeF ToastCard::buttonSize() const {
    if (!button()) return {};
    QFontMetricsF metrics(TextStyle::bodyEmphasis.font());
    return {std::ceil(metrics.horizontalAdvance(QString::fromStdString(*toast_.actionTitle))) + 20, 28};
}

QSize ToastCard::sizeFor(double offered) const {
    if (toast_.notice) {
        // 12 to the icon, 16 of icon and 8 of gap put the text at 36, where paintEvent draws it;
        // 16 more close the right end. Text 100 wide with a detail of 60 makes 36 + 100 + 8 + 60 +
        // 16 = 220. A pill ignores the offered width and never wraps.
        double w = 12 + 16 + 8 + QFontMetricsF(semibold(TextStyle::body)).horizontalAdvance(text());
        if (toast_.detail)
            w += 8 + QFontMetricsF(TextStyle::body.font()).horizontalAdvance(QString::fromStdString(*toast_.detail));
        return {static_cast<int>(std::ceil(w + 16)), static_cast<int>(ToastCardLayout::pillHeight)};
    }
    // All the width that is not text, the same sum as left plus right in textRect. With a badge
    // and a button 60 wide it is 12 + 10 + 26 + 72 = 120, so text 200 wide asks for 320 and
    // textRect gives it back exactly 200. Were the two to differ, text would wrap in a card meant
    // to fit it.
    const double chrome = ToastCardLayout::leading(badge()) + ToastCardLayout::trailing(button()) +
                          (badge() ? 18 + 8 : 0) + (button() ? buttonSize().width() + 12 : 0);
    const double ideal = chrome + std::ceil(cardTextStyle().width(text()));
    const double w = ToastCardLayout::width(offered, ideal);
    const double textHeight = textRect(w).height();
    // 6 points stand above and below the text. Two lines of 18 need 36 + 12 = 48, still the
    // minimum; a third makes the card 66 high.
    return {static_cast<int>(std::ceil(w)),
            static_cast<int>(std::ceil(std::max(ToastCardLayout::minHeight, textHeight + 12)))};
}

void ToastCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double now = FrameClock::now();
    const double progress = phase_.value(now);
    const double gone = leaving_.value(now);
    // Only the opacity is clamped: the show curve may carry progress past 1, which scale and
    // offset are free to follow.
    painter.setOpacity(std::clamp(progress, 0.0, 1.0) * (1 - gone));
    const double scale = (0.96 + 0.04 * progress) * (1 - 0.02 * gone);
    // Moved to the centre, scaled, moved back: the card grows about its middle. It starts 8 points
    // low at 0.96 of its size and leaves 4 points low at 0.98.
    painter.translate(width() / 2.0, height() / 2.0 + 8 * (1 - progress) + 4 * gone);
    painter.scale(scale, scale);
    painter.translate(-width() / 2.0, -height() / 2.0);
    const QRectF bounds = rect();
    const bool still = Kit::drawsStill();
    // The frost blurs the window's content under the card.
    QWidget* under = window();
    // The card's own rectangle in window coordinates, which tells the frost what lies under it;
    // the painter's scale and offset are not part of it.
    const QRectF inWindow(mapTo(under, QPoint(0, 0)), QSizeF(size()));
    if (toast_.notice) {
        // A radius far beyond half the 40-point height, for fully round ends.
        DarkFrost::paint(painter, bounds, 999, false, still, under, inWindow);
        const QRectF icon(12, (height() - 16) / 2.0, 16, 16);
        IconDrawing::circleCheck().draw(painter, icon, Colours::hudForeground.color(), true);
        painter.setFont(semibold(TextStyle::body));
        painter.setPen(Colours::hudForeground.color());
        const double textWidth = QFontMetricsF(painter.font()).horizontalAdvance(text());
        painter.drawText(QRectF(36, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (toast_.detail) {
            painter.setFont(TextStyle::body.font());
            painter.setPen(Colours::hudMuted.color());
            painter.drawText(QRectF(36 + textWidth + 8, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                             QString::fromStdString(*toast_.detail));
        }
        return;
    }
    DarkFrost::paint(painter, bounds, ToastCardLayout::frostCorner, false, still, under, inWindow);
    if (badge()) {
        // The box grows about its centre, 9 points each way at rest, so the badge pops in place
        // and does not push the text.
        const double bob = bob_.value(FrameClock::now());
        const QPointF centre(ToastCardLayout::leading(true) + 9, height() / 2.0);
        const QRectF icon(centre.x() - 9 * bob, centre.y() - 9 * bob, 18 * bob, 18 * bob);
        badgeGlyph(toast_.tone).draw(painter, icon, badgeColour(toast_.tone), true);
    }
    // Only left, width and height are used. The text is centred afresh, so one line of 18 in a
    // card 48 high starts at 15, not at the rectangle's top of 6.
    const QRectF textBox = textRect(width());
    textBlock(textBox.width())
        .draw(painter, QPointF(textBox.left(), (height() - textBox.height()) / 2.0), Colours::hudForeground.color());
    if (button()) {
        const QRectF frame = buttonFrame();
        const bool error = toast_.tone == Toasts::Tone::error;
        // A press keeps the button lit even when the pointer slides off it before the release.
        const bool lit = hover_ || pressed_;
        const QPainterPath shape = Shapes::continuousRect(frame, 6);
        if (error) {
            painter.fillPath(shape, (lit ? Colours::red10 : Colours::red9).color());
        } else {
            painter.fillPath(shape, Colours::hudKey.color());
            // A second coat of the same colour, which shows as far as that colour is translucent.
            if (lit) painter.fillPath(shape, Colours::hudKey.color());
        }
        painter.setFont(TextStyle::bodyEmphasis.font());
        painter.setPen((error ? Colours::onFill : Colours::hudForeground).color());
        painter.drawText(frame, Qt::AlignCenter, QString::fromStdString(*toast_.actionTitle));
    }
}

void ToastCard::mouseMoveEvent(QMouseEvent* event) {
    const bool over = button() && buttonFrame().contains(event->position());
    if (over != hover_) {
        hover_ = over;
        update();
    }
}
void ToastCard::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}
void ToastCard::mousePressEvent(QMouseEvent* event) {
    pressed_ = button() && buttonFrame().contains(event->position());
    update();
}
// Counts as a click only when press and release both fall on the button; sliding off before
// letting go cancels it. run_ comes last because it may take this very card down through the
// stack, and nothing here reads the card after it.
void ToastCard::mouseReleaseEvent(QMouseEvent* event) {
    const bool hit = pressed_ && buttonFrame().contains(event->position());
    pressed_ = false;
    update();
    if (hit && run_) run_();
}

QString ToastCard::text() const { return QString::fromStdString(toast_.text); }

// Measured from the card's present width, so it is right only once place has given the geometry.
// Without a button the size is empty; callers ask button() or pressed_ first.
QRectF ToastCard::buttonFrame() const {
    const QSizeF size = buttonSize();
    return {width() - ToastCardLayout::trailing(true) - size.width(), (height() - size.height()) / 2.0, size.width(),
            size.height()};
}

QRectF ToastCard::textRect(double cardWidth) const {
    const double left = ToastCardLayout::leading(badge()) + (badge() ? 18 + 8 : 0);
    const double right = ToastCardLayout::trailing(button()) + (button() ? buttonSize().width() + 12 : 0);
    // Kept at 1 point or more, so a very narrow host never asks for text wrapped at zero or a
    // negative width.
    const double w = std::max(1.0, cardWidth - left - right);
    return {left, 6, w, textBlock(w).height()};
}

// Remakes the block only when the width differs from the last one, as the text of a card stays the
// same. The returned reference holds until the next call with another width.
const TextStyle::Block& ToastCard::textBlock(double width) const {
    if (!block_ || blockWidth_ != width) {
        block_.emplace(cardTextStyle(), text(), width);
        blockWidth_ = width;
    }
    return *block_;
}

ToastView::ToastView(Toasts& toasts, QWidget* host) : QWidget(host), toasts_(toasts) {
    ToastAccessible::install();
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    if (host) {
        // The view covers its host but is in no layout, so it hears of a resize only through this
        // filter.
        host->installEventFilter(this);
        setGeometry(host->rect());
    }
    // The stack outlives its views: a view that has gone is simply not told any more.
    QPointer<ToastView> self(this);
    toasts_.observe([self](const std::optional<Toasts::Motion>& motion) {
        if (self) self->rebuild(motion);
    });
    glideTick_.setInterval(16);
    connect(&glideTick_, &QTimer::timeout, this, [this] { place(); });
    // Toasts already in the stack get their cards at once, without motion.
    rebuild(std::nullopt);
    // A notice stands above the selection bar: it moves up as the bar comes, down as it goes.
    connect(&BottomStack::shared(), &BottomStack::changed, this, [this] { place(); });
}

bool ToastView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void ToastView::rebuild(const std::optional<Toasts::Motion>& motion) {
    // Where the cards on screen are drawn before the change: their last places, less what is left of
    // a glide under way.
    const double now = FrameClock::now();
    std::map<std::string, QPointF> stood;
    for (const auto& [id, frame] : placed_) stood[id] = QPointF(0, drawnFrame(id, frame, now).top());
    // Cards whose toast is still in the stack move from cards_ to kept; whatever remains in cards_
    // after the loop has lost its toast.
    std::map<std::string, QWidget*> kept;
    for (const auto& toast : toasts_.stack()) {
        auto it = cards_.find(toast.id);
        if (it != cards_.end()) {
            kept[toast.id] = it->second;
            cards_.erase(it);
            continue;
        }
        // The button's closure outlives this loop, so it holds its own copy of the id.
        const std::string id = toast.id;
        auto* card = new ToastCard(
            toast, [this, id] { toasts_.perform(id); }, this);
        card->enter(motion.has_value());
        card->show();
        kept[id] = card;
    }
    // place waits for the next turn of the event loop, because destroyed is sent while the card is
    // still among this view's children, and its rectangle would be counted into the mask again.
    for (auto& [id, card] : cards_) {
        // A leaving card keeps its place in the mask until it has gone.
        QObject::connect(card, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { place(); }); });
        static_cast<ToastCard*>(card)->leave(motion.has_value());
        places_.forget(id);
    }
    cards_ = std::move(kept);
    // The cards that stay glide from where they stood to their new places, on the curve of the change
    // (the show curve as a card comes, the dismiss curve as one goes); at once under Reduce Motion. A
    // change without motion (the oldest trimmed) leaves a glide under way to go on.
    if (Kit::drawsStill() || IllustrationView::reduceMotion()) {
        // With no glides kept, place puts each card straight at its resting frame.
        places_.clear();
    } else if (motion) {
        std::vector<std::pair<std::string, QPointF>> resting;
        for (const auto& [id, frame] : restingFrames()) resting.emplace_back(id, QPointF(0, frame.top()));
        places_.glide(stood, resting, motion->curve, motion->seconds, now);
        if (places_.moving(now)) glideTick_.start();
    }
    place();
}

// Builds the column upwards from the newest toast, 8 points between cards, then turns the list
// round. With the floor at 576 and two cards 48 high, the newest has its top at 528 and the older
// at 472.
std::vector<std::pair<std::string, QRect>> ToastView::restingFrames() const {
    std::vector<std::pair<std::string, QRect>> frames;
    double bottom = BottomStack::shared().floor(this, BottomStack::Floating::notice, height() - 24);
    const double offered = std::max(0.0, width() - 32.0);
    const auto& stack = toasts_.stack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        const auto card = cards_.find(it->id);
        // A toast without a card takes no room, which is also why place can look up every id it
        // gets here.
        if (card == cards_.end()) continue;
        const QSize size = static_cast<ToastCard*>(card->second)->sizeFor(offered);
        frames.emplace_back(it->id,
                            QRect(static_cast<int>(std::lround((width() - size.width()) / 2.0)),
                                  static_cast<int>(std::lround(bottom - size.height())), size.width(), size.height()));
        bottom -= size.height() + 8;
    }
    std::reverse(frames.begin(), frames.end());
    return frames;
}

// Only the top glides. The left edge is that of the resting frame, so cards of different widths
// stay centred on the way.
QRect ToastView::drawnFrame(const std::string& id, const QRect& resting, double now) const {
    const int top = static_cast<int>(std::lround(places_.drawnAt(id, QPointF(0, resting.top()), now).y()));
    return resting.translated(0, top - resting.top());
}

void ToastView::place() {
    const double now = FrameClock::now();
    // Only the cards take clicks; the rest of the surface lets them through.
    QRegion cards;
    placed_.clear();
    for (const auto& [id, frame] : restingFrames()) {
        placed_.emplace(id, frame);
        const QRect drawn = drawnFrame(id, frame, now);
        cards_.at(id)->setGeometry(drawn);
        cards |= drawn;
    }
    // Leaving cards are no longer in cards_ but still children; without them the mask would cut
    // off their fade.
    for (auto* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) cards |= child->geometry();
    // Qt takes an empty region for no mask at all, so an empty column gets one pixel instead.
    setMask(cards.isEmpty() ? QRegion(0, 0, 1, 1) : cards);
    if (cards.isEmpty())
        hide();
    else
        OverlayStack::show(this);
    // The tick lasts only as long as settle reports something to do; rebuild starts it again for
    // the next glide.
    if (!places_.settle(now)) glideTick_.stop();
}

std::vector<QRect> ToastView::cardFrames() const {
    const double now = FrameClock::now();
    std::vector<QRect> frames;
    for (const auto& [id, frame] : restingFrames()) frames.push_back(drawnFrame(id, frame, now));
    return frames;
}

} // namespace roza
