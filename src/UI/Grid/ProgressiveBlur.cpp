#include "UI/Grid/ProgressiveBlur.h"

#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "kit/Fade.h"
#include "UI/Grid/LayerKit.h"

#include <QEasingCurve>
#include <QLinearGradient>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace roza {

namespace {

std::atomic<bool> reduceTransparencyOn{false};

QEasingCurve fadeCurve() { return easingCurve(TimingCurve::settle()); }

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

// The box widths wider than one pixel that a blur of `sigma` passes over a picture, in order.
std::vector<int> passWidths(double sigma) {
    std::vector<int> widths;
    if (!(sigma > 0.3)) return widths;
    for (int width : boxWidths(sigma))
        if (width > 1) widths.push_back(width);
    return widths;
}

// The four 8-bit channels of a pixel spread into four 16-bit lanes, so that one 64-bit sum carries
// all four running sums of a box (a box of up to 257 pixels cannot overflow a lane, and a running sum
// only ever takes away what it added, so no lane borrows from the next).
inline std::uint64_t spread(QRgb p) { return (std::uint64_t(p & 0xFF00FF00u) << 24) | std::uint64_t(p & 0x00FF00FFu); }

// The average of a box: each lane's sum divided by the box width through a table.
inline QRgb averaged(std::uint64_t sum, const std::vector<std::uint8_t>& divided) {
    const auto lane = [&](int shift) { return QRgb(divided[std::size_t((sum >> shift) & 0xFFFF)]); };
    return (lane(48) << 24) | (lane(16) << 16) | (lane(32) << 8) | lane(0);
}

// The table of a box width, made again only when the width changes.
const std::vector<std::uint8_t>& divisionTable(ProgressiveBlur::BoxScratch& scratch, int width) {
    if (scratch.dividedWidth != width) {
        scratch.divided.resize(std::size_t(255 * width + 1));
        for (std::size_t sum = 0; sum < scratch.divided.size(); ++sum)
            scratch.divided[sum] = std::uint8_t((sum + std::size_t(width / 2)) / std::size_t(width));
        scratch.dividedWidth = width;
    }
    return scratch.divided;
}

// One horizontal box pass of radius `radius` over every row, edges extended.
void boxRows(QRgb* pixels, int w, int h, int stride, int radius, const std::vector<std::uint8_t>& divided,
             std::vector<std::uint64_t>& padded) {
    const int width = 2 * radius + 1;
    padded.resize(std::size_t(w + 2 * radius + 1));
    for (int y = 0; y < h; ++y) {
        QRgb* line = pixels + std::ptrdiff_t(y) * stride;
        const std::uint64_t first = spread(line[0]);
        const std::uint64_t last = spread(line[w - 1]);
        for (int i = 0; i < radius; ++i) padded[std::size_t(i)] = first;
        for (int x = 0; x < w; ++x) padded[std::size_t(radius + x)] = spread(line[x]);
        for (int i = 0; i <= radius; ++i) padded[std::size_t(radius + w + i)] = last;
        std::uint64_t sum = 0;
        for (int i = 0; i < width; ++i) sum += padded[std::size_t(i)];
        for (int x = 0; x < w; ++x) {
            line[x] = averaged(sum, divided);
            sum += padded[std::size_t(x + width)];
            sum -= padded[std::size_t(x)];
        }
    }
}

// One vertical box pass: running sums per column, row by row, edges extended. The rows a box spans
// are read from spread copies of the rows as they were before the pass, kept in a ring of 2 × radius
// + 2 rows: a row is copied before the pass writes over it and kept until the box has left it.
void boxColumns(QRgb* pixels, int w, int h, int stride, int radius, const std::vector<std::uint8_t>& divided,
                std::vector<std::uint64_t>& ring, std::vector<std::uint64_t>& sums) {
    const int ringRows = 2 * radius + 2;
    ring.resize(std::size_t(w) * std::size_t(ringRows));
    const auto slot = [&](int y) { return ring.data() + std::ptrdiff_t(y % ringRows) * w; };
    const auto copyRow = [&](int y) {
        const QRgb* line = pixels + std::ptrdiff_t(y) * stride;
        std::uint64_t* into = slot(y);
        for (int x = 0; x < w; ++x) into[x] = spread(line[x]);
    };
    const auto row = [&](int y) { return slot(std::clamp(y, 0, h - 1)); };
    for (int y = 0; y <= std::min(radius, h - 1); ++y) copyRow(y);
    sums.assign(std::size_t(w), 0);
    std::uint64_t* s = sums.data();
    for (int k = -radius; k <= radius; ++k) {
        const std::uint64_t* line = row(k);
        for (int x = 0; x < w; ++x) s[x] += line[x];
    }
    for (int y = 0; y < h; ++y) {
        if (y + radius + 1 < h) copyRow(y + radius + 1);
        QRgb* out = pixels + std::ptrdiff_t(y) * stride;
        const std::uint64_t* in = row(y + radius + 1);
        const std::uint64_t* gone = row(y - radius);
        for (int x = 0; x < w; ++x) {
            out[x] = averaged(s[x], divided);
            s[x] += in[x];
            s[x] -= gone[x];
        }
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
    // The blur works in points: at a higher pixel scale the blurred picture is drawn enlarged,
    // which a blur cannot tell from one made at full resolution, for a quarter of the work.
    const double scale = devicePixelRatioF();
    const double sigma = scale > 0 ? radius_ / scale : radius_;
    // While the size runs, the picture last blurred is spread over the new bounds: nothing beneath
    // is captured or blurred until the size holds.
    if (owner_->standingIn() && !blurred_.isNull() && blurredSigma_ == sigma) {
        drawBlurred();
        return;
    }
    const QImage beneath = owner_->backdropFor(level_, geometry(), 1.0);
    if (beneath.isNull()) return;
    // The mask hides the part of the band below this level's share, so only the rows above it
    // (and a margin the blur reaches across) are blurred and drawn.
    const double shown = 1 - level_ / 5.0;
    const int rows = std::min(beneath.height(), int(std::ceil(beneath.height() * shown + 3 * sigma + 2)));
    const double drawnHeight = height() * double(rows) / beneath.height();
    // A paint over the same picture beneath (the window painting again without a scroll step)
    // draws the level made last time instead of blurring it again.
    if (blurred_.isNull() || blurredFrom_ != beneath.cacheKey() || blurredSigma_ != sigma || blurredSize_ != size()) {
        // The level's last picture lends its room to the new one.
        QImage picture = std::move(blurred_);
        copyRows(picture, owner_->blurredBeneath(beneath, sigma, rows), rows);
        {
            // The mask: absent below its part of the band, full above it.
            QPainter mask(&picture);
            mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient ramp(QPointF(0, height()), QPointF(0, 0));
            for (const auto& [location, alpha] : maskStops(level_))
                ramp.setColorAt(location, withAlpha(Qt::black, alpha));
            mask.fillRect(QRectF(0, 0, width(), drawnHeight), ramp);
        }
        blurred_ = std::move(picture);
        blurredFrom_ = beneath.cacheKey();
        blurredSigma_ = sigma;
        blurredSize_ = size();
        blurredHeight_ = drawnHeight;
    }
    drawBlurred();
}

void ProgressiveBlur::PassThroughView::drawBlurred() {
    QPainter painter(this);
    painter.setOpacity(owner_->alphaValue() * fadeOpacity_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, width(), blurredHeight_), blurred_);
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
    // A first frame is no change of size.
    const bool sizeChanged = !frame_.isEmpty() && frame.size() != frame_.size();
    frame_ = frame;
    if (sizeChanged) sizeRun_.resized();
    const QRect placed = frame.toAlignedRect();
    for (PassThroughView* level : blurs_) level->setGeometry(placed);
    fade_->setGeometry(placed);
    fitMasks();
}

bool ProgressiveBlur::standingIn() const { return sizeRun_.running(); }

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
    if (level <= capturedBy_ || captured_.isNull() || captured_.size() != (QSizeF(rect.size()) * pixelScale).toSize()) {
        // The same picture as the last pass keeps the last one's key, so the levels reuse their blur.
        QImage fresh = backdrop_(rect, pixelScale);
        if (fresh != captured_) captured_ = std::move(fresh);
    }
    capturedBy_ = level;
    return captured_;
}

void ProgressiveBlur::blurImage(QImage& image, double sigma) {
    BoxScratch scratch;
    boxPasses(image, passWidths(sigma), 0, scratch);
}

void ProgressiveBlur::boxPasses(QImage& image, const std::vector<int>& widths, std::size_t from, BoxScratch& scratch) {
    if (image.isNull() || from >= widths.size()) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    const int stride = int(image.bytesPerLine() / 4);
    QRgb* pixels = reinterpret_cast<QRgb*>(image.bits());
    for (std::size_t pass = from; pass < widths.size(); ++pass) {
        const int radius = (widths[pass] - 1) / 2;
        if (radius <= 0) continue;
        const std::vector<std::uint8_t>& divided = divisionTable(scratch, 2 * radius + 1);
        boxRows(pixels, w, h, stride, radius, divided, scratch.rows);
        boxColumns(pixels, w, h, stride, radius, divided, scratch.rows, scratch.sums);
    }
}

void ProgressiveBlur::copyRows(QImage& into, const QImage& from, int rows) {
    rows = std::clamp(rows, 0, from.height());
    if (into.isNull() || !into.isDetached() || into.format() != from.format() || into.width() != from.width() ||
        into.height() != rows) {
        into = from.copy(0, 0, from.width(), rows);
        return;
    }
    const auto bytes = std::size_t(from.bytesPerLine());
    for (int y = 0; y < rows; ++y) std::memcpy(into.scanLine(y), from.constScanLine(y), bytes);
    into.setDevicePixelRatio(from.devicePixelRatio());
}

QImage ProgressiveBlur::blurredBeneath(const QImage& beneath, double sigma, int rows) {
    rows = std::clamp(rows, 0, beneath.height());
    const std::vector<int> widths = passWidths(sigma);
    const qint64 from = beneath.cacheKey();
    // The pictures made from the last picture beneath lend their room to this one's.
    if (std::any_of(unmasked_.begin(), unmasked_.end(), [&](const Unmasked& made) { return made.from != from; })) {
        spare_.clear();
        for (Unmasked& made : unmasked_)
            if (made.from != from && made.image.isDetached()) spare_.push_back(std::move(made.image));
    }
    std::erase_if(unmasked_, [&](const Unmasked& made) { return made.from != from; });
    // The level whose passes are the longest start of these passes and that has the rows asked for.
    const Unmasked* start = nullptr;
    for (const Unmasked& made : unmasked_)
        if (made.rows >= rows && made.widths.size() <= widths.size() &&
            std::equal(made.widths.begin(), made.widths.end(), widths.begin()) &&
            (!start || made.widths.size() > start->widths.size()))
            start = &made;
    if (start && start->widths.size() == widths.size())
        return start->rows == rows ? start->image : start->image.copy(0, 0, beneath.width(), rows);
    QImage picture;
    const auto room = std::find_if(spare_.begin(), spare_.end(), [&](const QImage& spare) {
        return spare.width() == beneath.width() && spare.height() == rows;
    });
    if (room != spare_.end()) {
        picture = std::move(*room);
        spare_.erase(room);
    }
    copyRows(picture, start ? start->image : beneath, rows);
    boxPasses(picture, widths, start ? start->widths.size() : 0, scratch_);
    unmasked_.push_back({from, rows, widths, picture});
    return picture;
}

} // namespace roza
