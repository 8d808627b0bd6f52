#include "kit/ChoiceChip.h"

#include "kit/design/Illustration.h"
#include "kit/design/Shapes.h"
#include "kit/design/Spring.h"
#include "kit/design/TextStyle.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

namespace roza {

namespace {

constexpr double kFadeSeconds = 0.08;
constexpr TimingCurve kFade{0.22, 1, 0.36, 1};

QColor mixed(const QColor& from, const QColor& to, double t) {
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                            float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
}

} // namespace

ChoiceChip::ChoiceChip(QString title, double sides, std::function<void()> toggle, QWidget* parent)
    : QAbstractButton(parent), sides_(sides) {
    setText(std::move(title));
    setFocusPolicy(Qt::NoFocus);
    setCheckable(true); // the selected state for assistive technologies
    setAttribute(Qt::WA_Hover);
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [toggle = std::move(toggle)] {
        if (toggle) toggle();
    });
}

void ChoiceChip::setOn(bool on) {
    if (on_ == on) return;
    on_ = on;
    setChecked(on);
    onSince_ = IllustrationView::reduceMotion() ? -1 : FrameClock::now();
    if (onSince_ >= 0) {
        // A few frames carry the fade; the last one paints the settled colours.
        for (int frame = 1; frame <= 6; ++frame)
            QTimer::singleShot(int(std::lround(kFadeSeconds * 1000 * frame / 6)), this, [this] { update(); });
    }
    update();
}

const ColourToken& ChoiceChip::fill(bool on, bool pressed, bool hovered) {
    if (on) return pressed || hovered ? Colours::blue10 : Colours::blue9;
    return pressed ? Colours::fillPressed : hovered ? Colours::fillHover : Colours::fillRest;
}

const ColourToken& ChoiceChip::ink(bool on) { return on ? Colours::onFill : Colours::gray12; }

QSize ChoiceChip::sizeHint() const {
    const double title = QFontMetricsF(TextStyle::bodyEmphasis.font()).horizontalAdvance(text());
    return {int(std::ceil(title + 2 * sides_)), int(height)};
}

bool ChoiceChip::hitButton(const QPoint& pos) const {
    return Shapes::continuousRect(QRectF(rect()), height / 2).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void ChoiceChip::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ChoiceChip::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ChoiceChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool pressed = isDown();
    QColor face = fill(on_, pressed, hover_).color();
    QColor ink = ChoiceChip::ink(on_).color();
    if (onSince_ >= 0) {
        const double t = (FrameClock::now() - onSince_) / kFadeSeconds;
        if (t < 1) {
            const double eased = kFade.at(t);
            face = mixed(fill(!on_, pressed, hover_).color(), face, eased);
            ink = mixed(ChoiceChip::ink(!on_).color(), ink, eased);
        }
    }
    const QRectF shape(rect());
    painter.fillPath(Shapes::continuousRect(shape, shape.height() / 2), face);
    painter.setFont(TextStyle::bodyEmphasis.font());
    painter.setPen(ink);
    painter.drawText(shape.adjusted(sides_, 0, -sides_, 0), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace roza
