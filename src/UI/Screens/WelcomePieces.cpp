#include "UI/Screens/WelcomePieces.h"

#include "kit/AccessibleRole.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/Illustration.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/Shapes.h"
#include "kit/Fade.h"
#include "kit/Kit.h"
#include "kit/KitOverlay.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace roza {

IconView::IconView(const IconDrawing& drawing, double size, const ColourToken& ink, QWidget* parent)
    : QWidget(parent), drawing_(drawing), size_(size), frameWidth_(size), ink_(ink) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    AccessibleRole::hide(this); // a mark: the words beside it say what it means
}

QSize IconView::sizeHint() const { return {int(std::ceil(frameWidth_)), int(std::ceil(size_))}; }

void IconView::setFrameWidth(double width) {
    frameWidth_ = width;
    setFixedSize(sizeHint());
}

void IconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawing_.draw(painter, QRectF((width() - size_) / 2, 0, size_, size_), ink_.color(), true);
}

namespace {

class Hairline : public QWidget {
public:
    explicit Hairline(QWidget* parent) : QWidget(parent) { setFixedHeight(17); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 8, width(), 1), Colours::divider.color());
    }
};

} // namespace

QWidget* rowSeparator(QWidget* parent) { return new Hairline(parent); }

// --- the card ----------------------------------------------------------------------------------------

WelcomeCard::WelcomeCard(bool centred, double gap, QWidget* parent) : QWidget(parent), centred_(centred) {
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->viewport()->setAutoFillBackground(false);
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(32, 40, 32, 60);
    column_->setSpacing(int(gap));
    column_->setAlignment(centred ? Qt::AlignHCenter : Qt::AlignLeft);
    scroll_->setWidget(content_);
    // The card's own surface shows through the scroll area.
    content_->setAutoFillBackground(false);
    scroll_->setStyleSheet("QScrollArea { background: transparent; }");
}

QWidget* WelcomeCard::face() const { return scroll_; }

QSize WelcomeCard::cardSize(const QSize& room, double contentHeight) {
    const double width = std::min(room.width() - 64.0, 624.0);
    const double limit = std::max(room.height() - 64.0, 160.0);
    return {int(std::max(0.0, width)), int(std::ceil(std::min(contentHeight, limit)))};
}

void WelcomeCard::placeIn(const QSize& room) {
    const int width = int(std::max(0.0, std::min(room.width() - 64.0, 624.0)));
    column_->activate();
    const int natural =
        column_->hasHeightForWidth() ? column_->totalHeightForWidth(width) : column_->totalSizeHint().height();
    const QSize size = cardSize(room, natural);
    // The widget reaches past the card by the room its shadow needs.
    const int r = kShadowRoom;
    setGeometry((room.width() - size.width()) / 2 - r, (room.height() - size.height()) / 2 - r, size.width() + 2 * r,
                size.height() + 2 * r);
    scroll_->setGeometry(rect().adjusted(r, r, -r, -r));
}

bool WelcomeCard::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && parentWidget()) placeIn(parentWidget()->size());
    return QWidget::event(event);
}

void WelcomeCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    DesignSystem::surface(painter, QRectF(scroll_->geometry()), Colours::paperWhite, &ShadowStyle::modal(), 24);
}

// --- the head ----------------------------------------------------------------------------------------

CardHead::CardHead(Mark mark, const QString& title, const QString& subtitle, bool centred, bool big, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const Qt::Alignment align = centred ? Qt::AlignHCenter : Qt::AlignLeft;
    IconView* glyph = mark.icon ? new IconView(*mark.icon, 36, Colours::welcomeGlyph, this)
                                : new IconView(IconDrawing::navRoza(), 36, Colours::welcomeTitle, this);
    if (!mark.icon) glyph->setFrameWidth(38);
    column->addWidget(glyph, 0, align);
    if (mark.below > 0) column->addSpacing(int(mark.below));
    auto* head = new ScreenText(title, big ? TextStyle::title1 : TextStyle::title2, Colours::textPrimary, this);
    head->setCentred(centred);
    AccessibleRole::set(head, QAccessible::Heading);
    column->addWidget(head);
    auto* sub = new ScreenText(subtitle, TextStyle::bodyLarge, Colours::textTertiary, this);
    sub->setCentred(centred);
    column->addWidget(sub);
}

// --- the answer pill ---------------------------------------------------------------------------------

namespace {
TextStyle chipText() { return TextStyle::body.withWeight(TextStyle::Weight::semibold); }
} // namespace

AnswerChip::AnswerChip(const QString& title, std::function<void()> pick, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(title);
    setAttribute(Qt::WA_Hover);
    // The chosen answer is selected to a screen reader.
    AccessibleRole::selectable(this, [this] { return on_; });
    connect(this, &QAbstractButton::clicked, this, [pick = std::move(pick)] { pick(); });
    connect(this, &QAbstractButton::pressed, this, [this] { moveLooks(); });
    connect(this, &QAbstractButton::released, this, [this] { moveLooks(); });
    frame_.setInterval(16);
    connect(&frame_, &QTimer::timeout, this, [this] {
        update();
        const double now = FrameClock::now();
        if (!onLook_.isMoving(now) && !hoverLook_.isMoving(now) && !pressLook_.isMoving(now)) frame_.stop();
    });
    setFixedSize(sizeHint());
    // The capsule fills the frame; its growth under the pointer (1.04 and a point up) is drawn past
    // the frame by an effect, in room the layout does not give.
    auto* effect = new CardEffect(CardEffect::Surface::cardsOwn, this);
    effect->setReach(std::ceil(0.02 * std::max(width(), height())) + 2);
    effect->follow([this] {
        CardEffect::Look look;
        std::tie(look.scale, look.shiftY) = lift();
        return look;
    });
    setGraphicsEffect(effect);
}

void AnswerChip::setOn(bool on) {
    if (on_ == on) return;
    on_ = on;
    AccessibleRole::selectionChanged(this);
    moveLooks();
}

void AnswerChip::moveLooks() {
    const double now = FrameClock::now();
    const auto toward = [now](MotionValue& value, double target, bool spring) {
        if (value.target() == target) return;
        if (Kit::drawsStill())
            value.set(target);
        else if (spring)
            value.springTo(target, SpringCurve{0.14, 1}, now);
        else
            value.tweenTo(target, Fade::kSeconds, Fade::curve(), now);
    };
    toward(onLook_, on_ ? 1 : 0, false);
    toward(hoverLook_, hover_ ? 1 : 0, true);
    toward(pressLook_, isDown() ? 1 : 0, false);
    frame_.start();
    update();
}

bool AnswerChip::hitButton(const QPoint& pos) const {
    const QRectF bounds(rect());
    return Shapes::continuousRect(bounds, bounds.height() / 2).contains(QPointF(pos));
}

std::pair<double, double> AnswerChip::lift() const {
    if (IllustrationView::reduceMotion()) return {1, 0};
    const double now = FrameClock::now();
    const double hover = hoverLook_.value(now), press = std::clamp(pressLook_.value(now), 0.0, 1.0);
    // 1.04 and a point up under the pointer, 0.95 while pressed.
    return {(1 - press) * (1 + 0.04 * hover) + press * 0.95, -1 * hover * (1 - press)};
}

QSize AnswerChip::sizeHint() const {
    const double width = QFontMetricsF(chipText().font()).horizontalAdvance(text());
    return {int(std::ceil(width + 16 + 18)), 36};
}

ColourToken AnswerChip::fill() const {
    const double now = FrameClock::now();
    const double on = std::clamp(onLook_.value(now), 0.0, 1.0);
    const double hover = std::clamp(hoverLook_.value(now), 0.0, 1.0);
    const double press = std::clamp(pressLook_.value(now), 0.0, 1.0);
    const ColourToken off = mixed(mixed(Colours::fillRest, Colours::fillHover, hover), Colours::fillPressed, press);
    const ColourToken chosen = mixed(Colours::blue9, Colours::blue10, std::max(hover, press));
    return mixed(off, chosen, on);
}

ColourToken AnswerChip::ink() const {
    return mixed(Colours::welcomeSecondary, Colours::onFill, std::clamp(onLook_.value(FrameClock::now()), 0.0, 1.0));
}

void AnswerChip::enterEvent(QEnterEvent* event) {
    hover_ = true;
    moveLooks();
    QAbstractButton::enterEvent(event);
}

void AnswerChip::leaveEvent(QEvent* event) {
    hover_ = false;
    moveLooks();
    QAbstractButton::leaveEvent(event);
}

void AnswerChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.fillPath(Shapes::continuousRect(bounds, bounds.height() / 2), fill().color());
    painter.setFont(chipText().font());
    painter.setPen(ink().color());
    painter.drawText(bounds.adjusted(16, 0, -18, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// --- the rolling column --------------------------------------------------------------------------------

const std::vector<QString>& HeroCycle::lines() {
    static const std::vector<QString> all = {
        "A cool design",   "A font",         "A cool poster",      "Somehow you lost them.", "Now you won't.",
        "Keep them safe.", "In your space.", "Keep them private.", "Keep them to you.",      "Local, Safe, Private."};
    return all;
}

HeroCycle::HeroCycle(bool still, QWidget* parent) : QWidget(parent), still_(still) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QStringList all;
    for (const QString& line : lines()) all << line;
    setAccessibleName(all.join(' '));
    timer_.setInterval(1080);
    connect(&timer_, &QTimer::timeout, this, &HeroCycle::tick);
    frame_.setInterval(16);
    connect(&frame_, &QTimer::timeout, this, [this] {
        const double now = FrameClock::now();
        if (!position_.isMoving(now) && !rowLight_.isMoving(now)) frame_.stop();
        update();
    });
}

void HeroCycle::tick() {
    if (index_ >= 20) {
        index_ -= 10; // the same line, one copy higher: no visible change
        position_.set(index_);
    }
    // The middle row's ink passes from the row before to the next over 0.2 s, Reduce Motion or not:
    // only the roll itself is movement.
    previous_ = index_;
    ++index_;
    rowLight_.set(0);
    rowLight_.to(1, FrameClock::now(), Kit::drawsStill(), 0.2);
    if (IllustrationView::reduceMotion()) {
        position_.set(index_);
    } else {
        position_.tweenTo(index_, 0.38, TimingCurve::settle(), FrameClock::now());
        frame_.start();
    }
    update();
}

void HeroCycle::showEvent(QShowEvent*) {
    if (!still_) timer_.start();
}

void HeroCycle::hideEvent(QHideEvent*) { timer_.stop(); }

// How far the lines' ink reaches left and right of the middle of the row they are centred in, in
// points, measured once per font.
std::pair<double, double> HeroCycle::inkReach(const QFont& font) {
    static QString measuredFor;
    static std::pair<double, double> reach;
    if (font.key() == measuredFor) return reach;
    const QFontMetricsF metrics(font);
    reach = {0, 0};
    for (const QString& line : lines()) {
        const double half = metrics.horizontalAdvance(line) / 2;
        const QRectF ink = metrics.boundingRect(line);
        reach.first = std::max(reach.first, half - ink.left());
        reach.second = std::max(reach.second, ink.right() - half);
    }
    measuredFor = font.key();
    return reach;
}

void HeroCycle::paintEvent(QPaintEvent*) {
    constexpr double row = 56;
    constexpr double window = 168; // three rows show
    const double top = std::round((height() - window) / 2);
    const double ratio = devicePixelRatioF();
    const QFont font = TextStyle::title1.font();
    // The rows are drawn into the window's band alone, then faded towards its edges. The band spans
    // only the lines' ink (with a margin for its smoothing), from a whole device pixel: the rest of
    // the row would stay clear, and laying it on the window would change nothing there.
    const auto [leftReach, rightReach] = inkReach(font);
    constexpr double margin = 8;
    const double middle = width() / 2.0;
    const double left = std::max(0.0, std::floor((middle - leftReach - margin) * ratio) / ratio);
    const double right = std::min(double(width()), std::ceil((middle + rightReach + margin) * ratio) / ratio);
    if (right <= left) return;
    QImage band(QSize(int(std::ceil((right - left) * ratio)), int(std::lround(window * ratio))),
                QImage::Format_ARGB32_Premultiplied);
    band.setDevicePixelRatio(ratio);
    band.fill(Qt::transparent);
    {
        QPainter painter(&band);
        painter.translate(-left, 0);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        const double position = position_.value(FrameClock::now());
        const double light = previous_ == index_ ? 1 : rowLight_.value();
        // Row `position` sits in the middle of the band.
        const double offset = window / 2 - (position + 0.5) * row;
        for (int r = 0; r < 30; ++r) {
            const double y = offset + r * row;
            if (y + row < 0 || y > window) continue;
            // How much of the middle row's look this row has: the new middle row takes it over from
            // the one before as the column rolls.
            const double current = r == index_ ? light : r == previous_ ? 1 - light : 0;
            // The fade of the other rows is in the pen's colour rather than the painter's opacity:
            // glyphs under an opacity are blended span by span on Qt's shared thread pool, which
            // the window's thread would wait for, while a translucent pen blends them here.
            QColor other = Colours::welcomeSecondary.color();
            other.setAlphaF(other.alphaF() * 0.45f);
            const QColor middle = Colours::fieldText.color();
            const auto mix = [current](double a, double b) { return float(a + (b - a) * current); };
            painter.setPen(QColor::fromRgbF(mix(other.redF(), middle.redF()), mix(other.greenF(), middle.greenF()),
                                            mix(other.blueF(), middle.blueF()), mix(other.alphaF(), middle.alphaF())));
            painter.drawText(QRectF(0, y, width(), row), Qt::AlignCenter, lines()[std::size_t(r % 10)]);
        }
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient fade(0, 0, 0, window);
        fade.setColorAt(0, Qt::transparent);
        fade.setColorAt(0.28, Qt::black);
        fade.setColorAt(0.72, Qt::black);
        fade.setColorAt(1, Qt::transparent);
        painter.fillRect(QRectF(left, 0, right - left, window), fade);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(left, top), band);
}

} // namespace roza
