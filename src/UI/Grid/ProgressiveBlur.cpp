#include "UI/Grid/ProgressiveBlur.h"

#include "UI/Grid/LayerKit.h"
#include "design/Colours.h"
#include "design/Illustration.h"

#include <QEasingCurve>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace roza {

namespace {

std::atomic<bool> reduceTransparencyOn{false};

QEasingCurve fadeCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.22, 1), QPointF(0.36, 1), QPointF(1, 1));
    return curve;
}

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

// Box widths of three passes whose sum approximates a Gaussian of `sigma`.
std::array<int, 3> boxWidths(double sigma) {
    constexpr int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4));
    std::array<int, 3> widths{};
    for (int i = 0; i < n; ++i) widths[std::size_t(i)] = i < m ? lower : upper;
    return widths;
}

// One box pass over `count` pixels `step` apart, edges extended; `scratch` holds `count` pixels.
void boxLine(QRgb* line, int count, int step, int radius, std::vector<QRgb>& scratch) {
    if (radius <= 0 || count <= 1) return;
    for (int i = 0; i < count; ++i) scratch[std::size_t(i)] = line[std::ptrdiff_t(i) * step];
    auto at = [&](int i) { return scratch[std::size_t(std::clamp(i, 0, count - 1))]; };
    int a = 0, r = 0, g = 0, b = 0;
    for (int i = -radius; i <= radius; ++i) {
        const QRgb p = at(i);
        a += qAlpha(p), r += qRed(p), g += qGreen(p), b += qBlue(p);
    }
    const int width = 2 * radius + 1;
    for (int i = 0; i < count; ++i) {
        line[std::ptrdiff_t(i) * step] = qRgba(r / width, g / width, b / width, a / width);
        const QRgb in = at(i + radius + 1);
        const QRgb out = at(i - radius);
        a += qAlpha(in) - qAlpha(out);
        r += qRed(in) - qRed(out);
        g += qGreen(in) - qGreen(out);
        b += qBlue(in) - qBlue(out);
    }
}

} // namespace

// --- the blur levels -----------------------------------------------------------------------------

ProgressiveBlur::PassThroughView::PassThroughView(ProgressiveBlur* owner, int level)
    : QWidget(nullptr), owner_(owner), level_(level) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    fadeIn_.setStartValue(0.0);
    fadeIn_.setEndValue(1.0);
    fadeIn_.setDuration(kFadeInMs);
    fadeIn_.setEasingCurve(fadeCurve());
    QObject::connect(&fadeIn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        fadeOpacity_ = value.toDouble();
        update();
    });
}

void ProgressiveBlur::PassThroughView::setRadius(double radius) {
    radius_ = radius > 0 && std::isfinite(radius) ? radius : 0;
    update();
}

void ProgressiveBlur::PassThroughView::fadeIn() {
    fadeIn_.stop();
    fadeOpacity_ = 0;
    fadeIn_.start();
}

void ProgressiveBlur::PassThroughView::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) return;
    const double scale = devicePixelRatioF();
    QImage picture = owner_->backdropFor(level_, geometry(), scale);
    if (picture.isNull()) return;
    if (radius_ > 0) blurImage(picture, radius_);
    {
        // The mask: absent below its part of the band, full above it.
        QPainter mask(&picture);
        mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient ramp(QPointF(0, height()), QPointF(0, 0));
        for (const auto& [location, alpha] : maskStops(level_)) ramp.setColorAt(location, withAlpha(Qt::black, alpha));
        mask.fillRect(QRectF(0, 0, width(), height()), ramp);
    }
    QPainter painter(this);
    painter.setOpacity(owner_->alphaValue() * fadeOpacity_);
    painter.drawImage(QRectF(0, 0, width(), height()), picture);
}

// --- the tint ------------------------------------------------------------------------------------

ProgressiveBlur::FadeView::FadeView(ProgressiveBlur* owner) : QWidget(nullptr), owner_(owner) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void ProgressiveBlur::FadeView::paint(const QColor& top, const QColor& clear, double end) {
    top_ = top;
    clear_ = clear;
    end_ = end;
    update();
}

void ProgressiveBlur::FadeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(owner_->alphaValue());
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, height()));
    gradient.setColorAt(0, top_);
    gradient.setColorAt(std::clamp(end_, 0.0, 1.0), clear_);
    painter.fillRect(rect(), gradient);
}

// --- the band ------------------------------------------------------------------------------------

ProgressiveBlur::ProgressiveBlur() {
    for (int i = 0; i < int(kBaseRadii.size()); ++i) {
        auto* level = new PassThroughView(this, i);
        level->setRadius(kStartScale * kBaseRadii[std::size_t(i)]);
        level->hide();
        blurs_.push_back(level);
    }
    fade_ = new FadeView(this);
    fade_->hide();
}

ProgressiveBlur::~ProgressiveBlur() {
    // Installed views belong to their container; the others go with the band.
    if (container_) return;
    for (PassThroughView* level : blurs_)
        if (!level->parentWidget()) delete level;
    if (!fade_->parentWidget()) delete fade_;
}

void ProgressiveBlur::install(QWidget* container, Backdrop backdrop) {
    container_ = container;
    backdrop_ = std::move(backdrop);
    for (PassThroughView* level : blurs_) {
        level->setParent(container);
        level->setGeometry(frame_.toAlignedRect());
        level->raise();
    }
    fade_->setParent(container);
    fade_->setGeometry(frame_.toAlignedRect());
    fade_->raise();
    fade_->setVisible(!isHidden_);
    apply(std::nullopt);
}

void ProgressiveBlur::setStrength(Appearance appearance, double scale) {
    for (PassThroughView* level : blurs_) level->setRadius(scale * kBaseRadii[std::size_t(level->level())]);
    apply(appearance);
}

void ProgressiveBlur::applyHidden() {
    const bool reduce = reduceTransparency();
    for (PassThroughView* level : blurs_)
        level->setVisible(container_ && levelShown(level->level(), isHidden_, reduce, resting_, lightly_));
}

void ProgressiveBlur::apply(std::optional<Appearance> appearance) {
    applyHidden();
    const Appearance in = appearance ? *appearance : Appearances::effective();
    const QColor card = resolvedCGColor(Colours::card, in);
    const bool reduce = reduceTransparency();
    fade_->paint(withAlpha(card, reduce ? 1 : kTintAlpha), withAlpha(card, 0), reduce ? 1 : kTintEnd);
}

void ProgressiveBlur::fitMasks() {
    // The masks are drawn over each level's bounds as it paints.
    for (PassThroughView* level : blurs_) level->update();
}

void ProgressiveBlur::backdropChanged() {
    for (PassThroughView* level : blurs_)
        if (level->isVisible()) level->update();
}

void ProgressiveBlur::setFrame(const QRectF& frame) {
    if (frame == frame_) return;
    frame_ = frame;
    const QRect placed = frame.toAlignedRect();
    for (PassThroughView* level : blurs_) level->setGeometry(placed);
    fade_->setGeometry(placed);
    fitMasks();
}

void ProgressiveBlur::setHidden(bool hidden) {
    if (hidden == isHidden_) return;
    isHidden_ = hidden;
    applyHidden();
    fade_->setVisible(container_ && !hidden);
}

void ProgressiveBlur::setResting(bool resting) {
    if (resting == resting_) return;
    resting_ = resting;
    applyHidden();
    if (resting && !isHidden_ && !reduceTransparency() && !IllustrationView::reduceMotion())
        for (PassThroughView* level : blurs_) level->fadeIn();
}

void ProgressiveBlur::setLightly(bool lightly) {
    if (lightly == lightly_) return;
    lightly_ = lightly;
    applyHidden();
    if (!lightly && !isHidden_ && resting_ && !reduceTransparency() && !IllustrationView::reduceMotion())
        for (PassThroughView* level : blurs_)
            if (!isLightLevel(level->level())) level->fadeIn();
}

void ProgressiveBlur::setAlphaValue(double alpha) {
    if (alpha == alphaValue_) return;
    alphaValue_ = alpha;
    for (PassThroughView* level : blurs_) level->update();
    fade_->update();
}

bool ProgressiveBlur::levelShown(int level, bool hidden, bool reduce, bool resting, bool lightly) {
    if (hidden || reduce || !resting) return false;
    if (lightly) return isLightLevel(level);
    return true;
}

std::vector<std::pair<double, double>> ProgressiveBlur::maskStops(int level) {
    std::vector<std::pair<double, double>> stops;
    stops.reserve(kMaskSamples + 2);
    stops.emplace_back(0.0, 0.0);
    const double from = level / 5.0;
    const double to = (level + 1) / 5.0;
    for (int k = 0; k < kMaskSamples; ++k) {
        const double t = double(k) / (kMaskSamples - 1);
        stops.emplace_back(from + (to - from) * t, t * t * (3 - 2 * t));
    }
    stops.emplace_back(1.0, 1.0);
    return stops;
}

void ProgressiveBlur::setReduceTransparency(bool on) { reduceTransparencyOn = on; }
bool ProgressiveBlur::reduceTransparency() { return reduceTransparencyOn; }

QImage ProgressiveBlur::backdropFor(int level, const QRect& rect, double pixelScale) {
    if (!backdrop_) return {};
    // A level no higher than the last one to ask starts a new paint pass.
    if (level <= capturedBy_ || captured_.isNull() || captured_.size() != (QSizeF(rect.size()) * pixelScale).toSize())
        captured_ = backdrop_(rect, pixelScale);
    capturedBy_ = level;
    return captured_;
}

void ProgressiveBlur::blurImage(QImage& image, double sigma) {
    if (image.isNull() || !(sigma > 0.3)) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    const int stride = int(image.bytesPerLine() / 4);
    QRgb* pixels = reinterpret_cast<QRgb*>(image.bits());
    std::vector<QRgb> scratch(std::size_t(std::max(w, h)));
    for (int width : boxWidths(sigma)) {
        const int radius = (width - 1) / 2;
        for (int y = 0; y < h; ++y) boxLine(pixels + std::ptrdiff_t(y) * stride, w, 1, radius, scratch);
        for (int x = 0; x < w; ++x) boxLine(pixels + x, h, stride, radius, scratch);
    }
}

} // namespace roza
