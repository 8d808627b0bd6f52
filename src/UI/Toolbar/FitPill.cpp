/*
 * Builds, drives and paints a floating pill of two or three segments, one of them lit. The model's
 * view and the optional canvas decide which key is lit; each change ends in refresh(), which
 * starts the highlight's slide when that key differs from the stored one. The child buttons draw
 * nothing themselves: they take clicks, hover and focus, and paintEvent draws the track, the
 * highlight and the glyphs for them. One 16 ms timer serves the slide, the pill's reveal and the
 * glyph colours, and stops once none of the three is running.
 */
#include "UI/Toolbar/FitPill.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/FrostBackdrop.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Illustration.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/Shapes.h"
#include "kit/design/Spring.h"
#include "kit/FocusStop.h"
#include "kit/Kit.h"
#include "kit/KitTimers.h"
#include "kit/TooltipAnchor.h"
#include "model/AppModel.h"
#include "UI/Toolbar/plain/FitPillRules.h"

#include <QPainter>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

constexpr TimingCurve kCurve = TimingCurve::settle();
constexpr double kSlideSeconds = 0.3;
constexpr double kRevealSeconds = 0.08;

// The buttons, the highlight and the glyphs all take their x from here, which keeps a click's
// target under what is drawn.
double segmentLeft(std::size_t index) { return FitPillRules::inset + double(index) * FitPillRules::segmentWidth; }

} // namespace

// --- a segment -----------------------------------------------------------------------------------------

FitSegment::FitSegment(const char* key, const QString& label, std::function<void()> action, FitPill& pill)
    : QAbstractButton(&pill), key_(key) {
    setFocusPolicy(Qt::NoFocus);
    // A screen reader reads each segment as a button, selected while it is lit; its press chooses it
    // as a click does.
    AccessibleRole::selectable(this, [this] { return lit_; });
    setAttribute(Qt::WA_Hover);
    setAccessibleName(label);
    setObjectName(QStringLiteral("toolbar.view.") + QString::fromUtf8(key));
    resize(int(FitPillRules::segmentWidth), int(FitPillRules::segmentHeight));
    // A click (the pointer's, a reader's press) runs the action; the keyboard's stop runs it itself.
    connect(this, &QAbstractButton::clicked, this, action);
    // The segment paints nothing, so a press or release has to repaint the pill, whose glyph
    // colour depends on isDown(). The empty overload picks the update() without arguments.
    connect(this, &QAbstractButton::pressed, &pill, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, &pill, qOverload<>(&QWidget::update));
    FocusStop::attach(this, {"toolbar.view." + std::string(key), KeyFocus::Area::toolbar, KeyFocus::Kind::press(action),
                             FocusRingShape::capsule(), true, false});
    if (!Kit::drawsStill()) new TooltipAnchor(this, label, std::nullopt);
}

// refresh() calls this on each segment every time, so an unchanged state returns early and
// accessibility hears only of real changes. The flag is stored before the notice because the
// selectable's callback reads it.
void FitSegment::follow(bool on) {
    if (on == lit_) return;
    lit_ = on;
    AccessibleRole::selectionChanged(this);
}

// Tests the middle of the pixel against the rounded shape: pixel 0, 0 is tested at 0.5, 0.5 and
// falls outside the curve, so the corners of the rectangle take no clicks.
bool FitSegment::hitButton(const QPoint& pos) const {
    return Shapes::continuousRect(QRectF(rect()), 999).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void FitSegment::enterEvent(QEnterEvent* event) {
    hover_ = true;
    if (auto* pill = qobject_cast<FitPill*>(parentWidget())) pill->update();
    QAbstractButton::enterEvent(event);
}

void FitSegment::leaveEvent(QEvent* event) {
    hover_ = false;
    if (parentWidget()) parentWidget()->update();
    QAbstractButton::leaveEvent(event);
}

// --- the pill ------------------------------------------------------------------------------------------

FitPill::FitPill(AppModel& model, QWidget* parent) : QWidget(parent), model_(&model) {
    setObjectName(QStringLiteral("fit-pill"));
    setAccessibleName(QStringLiteral("View"));
    AccessibleRole::set(this, QAccessible::Grouping);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&model, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::view) refresh();
    });
    rebuild();
}

FitPill::~FitPill() = default;

// Only a canvas coming or going changes the number of segments, so only then are they rebuilt. A
// new canvas in another mode keeps them and lets refresh() slide the highlight. The mode is a
// value kept in canvas_, so a switch made elsewhere shows once this is called again.
void FitPill::setCanvas(std::optional<Canvas> canvas) {
    const bool had = canvas_.has_value();
    canvas_ = std::move(canvas);
    if (had != canvas_.has_value()) rebuild();
    refresh();
}

// A model already destroyed reads as masonry. refresh() stores the returned view in lit_ without
// copying its characters, so they must outlive that use, as a literal's do.
std::string_view FitPill::selected() const {
    const auto fit = model_ ? model_->view().layout : LibraryViewState::Fit::masonry;
    return FitPillRules::selected(fit, canvas_ ? std::optional<BoardCanvas::Mode>(canvas_->mode) : std::nullopt);
}

void FitPill::pickLayout(LibraryViewState::Fit layout) {
    if (canvas_ && canvas_->setMode) canvas_->setMode(BoardCanvas::Mode::grid);
    // The view saves itself when its saved form changed.
    if (model_) model_->setView(FitPillRules::withLayout(model_->view(), layout));
}

void FitPill::pickCanvas() {
    if (canvas_ && canvas_->setMode) canvas_->setMode(BoardCanvas::Mode::canvas);
    refresh(); // a canvas that refuses leaves its grid's segment lit
}

// The order in which segments are added is the order of the glyphs in paintEvent, which pairs the
// two by index.
void FitPill::rebuild() {
    for (auto* segment : segments_) delete segment;
    segments_.clear();
    // The actions are handed on to the click connection and the focus stop, so they reach the pill
    // through a guarded pointer and do nothing once it is gone.
    QPointer<FitPill> self(this);
    segments_.push_back(new FitSegment(
        "responsive", QStringLiteral("Responsive"),
        [self] {
            if (self) self->pickLayout(LibraryViewState::Fit::masonry);
        },
        *this));
    segments_.push_back(new FitSegment(
        "fixed", QStringLiteral("Fixed"),
        [self] {
            if (self) self->pickLayout(LibraryViewState::Fit::uniform);
        },
        *this));
    if (canvas_)
        segments_.push_back(new FitSegment(
            "canvas", QStringLiteral("Canvas"),
            [self] {
                if (self) self->pickCanvas();
            },
            *this));
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        segments_[i]->move(int(segmentLeft(i)), int(FitPillRules::inset));
        // A child added to a parent already on screen stays hidden until it is shown, as happens
        // when a canvas arrives later.
        segments_[i]->show();
    }
    resize(int(FitPillRules::width(canvas_.has_value())), int(FitPillRules::height));
    // An empty lit_ makes the refresh below see a change and place the highlight without a slide.
    // The inks are kept by index and would otherwise carry over from the deleted segments.
    lit_ = {};
    inks_.clear();
    slideStart_ = -1;
    refresh();
}

void FitPill::refresh() {
    const std::string_view now = selected();
    std::size_t index = 0;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const bool on = segments_[i]->key() == now;
        segments_[i]->follow(on);
        if (on) index = i;
    }
    if (now == lit_) return;
    const double to = segmentLeft(index);
    const double clock = FrameClock::now();
    if (lit_.empty() || IllustrationView::reduceMotion() || Kit::drawsStill()) {
        slideStart_ = -1;
    } else {
        // The slide starts from where the highlight is at this moment, so a second choice made
        // midway turns it without a jump. This must be read before slideStart_ and slideTo_ are
        // overwritten, since highlightX works from both.
        slideFrom_ = highlightX(clock);
        slideStart_ = clock;
        if (!timer_) timer_ = startTimer(16);
    }
    slideTo_ = to;
    lit_ = now;
    update();
}

// Returns the glyph's colour now, and starts a new blend when the target differs from the last
// one. Targets are compared by address, so the tokens have to be long-lived objects; their colours
// are read anew at each call.
QColor FitPill::inkAt(std::size_t index, const ColourToken& target, bool litChange, double now) {
    if (inks_.size() <= index) inks_.resize(index + 1);
    Ink& ink = inks_[index];
    auto blended = [&](const Ink& i) {
        if (!i.target) return target.color();
        const QColor to = i.target->color();
        // A start of -1 or a zero length counts as finished. Otherwise 0.04 s into a blend of 0.08
        // s gives t = 0.5, which the curve then eases.
        const double t = i.start < 0 || i.seconds <= 0 ? 1 : std::clamp((now - i.start) / i.seconds, 0.0, 1.0);
        const double e = kCurve.at(t);
        auto mix = [e](double a, double b) { return a + (b - a) * e; };
        return QColor::fromRgbF(float(mix(i.from.redF(), to.redF())), float(mix(i.from.greenF(), to.greenF())),
                                float(mix(i.from.blueF(), to.blueF())), float(mix(i.from.alphaF(), to.alphaF())));
    };
    if (ink.target != &target) {
        const bool still = IllustrationView::reduceMotion() || Kit::drawsStill() || !ink.target;
        // Taken while the ink still describes the old blend, so a pointer leaving halfway fades
        // back from the colour on screen. A first target has nothing to blend from and is taken at
        // once.
        ink.from = blended(ink);
        ink.target = &target;
        ink.start = still ? -1 : now;
        ink.seconds = litChange ? kSlideSeconds : 0.08;
        if (!still && !timer_) timer_ = startTimer(16);
    }
    return blended(ink);
}

double FitPill::highlightX(double now) const {
    if (slideStart_ < 0) return slideTo_;
    const double t = (now - slideStart_) / kSlideSeconds;
    if (t >= 1) return slideTo_;
    return slideFrom_ + (slideTo_ - slideFrom_) * kCurve.at(t);
}

void FitPill::setShown(bool shown) {
    if (shown_ == shown) return;
    shown_ = shown;
    if (IllustrationView::reduceMotion() || Kit::drawsStill()) {
        revealStart_ = -1;
        setVisible(shown);
        return;
    }
    revealStart_ = FrameClock::now();
    // Showing happens at once so that the fade can be seen; hiding is left to tick(), which hides
    // the widget when the fade has run out.
    if (shown) show();
    if (!timer_) timer_ = startTimer(16);
    update();
}

void FitPill::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_) return;
    tick();
}

void FitPill::tick() {
    const double now = FrameClock::now();
    const bool sliding = slideStart_ >= 0 && now - slideStart_ < kSlideSeconds;
    const bool revealing = revealStart_ >= 0 && now - revealStart_ < kRevealSeconds;
    const bool inking = std::any_of(inks_.begin(), inks_.end(),
                                    [now](const Ink& ink) { return ink.start >= 0 && now - ink.start < ink.seconds; });
    // Clearing the start makes paintEvent drop the opacity and scale, and the hide waits for this
    // point.
    if (!revealing && revealStart_ >= 0) {
        revealStart_ = -1;
        if (!shown_) hide();
    }
    if (!sliding) slideStart_ = -1;
    if (!sliding && !revealing && !inking) {
        killTimer(timer_);
        // Zero is what the other methods test before starting the timer, so the next animation can
        // start it again.
        timer_ = 0;
    }
    // The last tick repaints too, which draws the end positions after the timer has stopped.
    update();
}

QImage FitPill::frostOver(QWidget* source, const QRectF& under, double scale) {
    if (!source) return {};
    const double now = FrameClock::now();
    if (source->size() != frostSourceSize_) {
        // A new size within kRunSeconds of the last one continues a run (an edge dragged, the
        // window resized); a lone change samples at once.
        if (!frostSourceSize_.isEmpty() && now - frostResizedAt_ < kRunSeconds && !Kit::drawsStill()) {
            // Say a lone change at 10.0 s is sampled at once and another follows at 10.1 s: the
            // run starts, the kept blur is returned until 10.3 s, and the delayed update then
            // takes a fresh one. Each further change sets its own delayed update and moves that
            // end on.
            frostRunning_ = true;
            QPointer<FitPill> self(this);
            KitTimers::after(kSettleSeconds, [self] {
                if (self) self->update();
            });
        }
        frostSourceSize_ = source->size();
        frostResizedAt_ = now;
    }
    // Rounded up to whole pixels: 120.25 points at scale 2 make 240.5, so 241. A kept blur of any
    // other pixel size is not reused, even during a run.
    const QSize sampled(int(std::ceil(under.width() * scale)), int(std::ceil(under.height() * scale)));
    if (frostRunning_ && now - frostResizedAt_ < kSettleSeconds && frost_.size() == sampled) return frost_;
    frostRunning_ = false;
    frost_ = FrostBackdrop::blurredContent(source, under, scale);
    return frost_;
}

void FitPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double now = FrameClock::now();
    if (revealStart_ >= 0) {
        const double t = std::clamp((now - revealStart_) / kRevealSeconds, 0.0, 1.0);
        const double shownShare = shown_ ? kCurve.at(t) : 1 - kCurve.at(t);
        painter.setOpacity(shownShare);
        const QPointF centre = QRectF(rect()).center();
        // Moving to the centre, scaling and moving back keeps the middle of the pill in place. A
        // share of 0.5 gives half opacity and a scale of 0.95.
        painter.translate(centre);
        painter.scale(0.9 + 0.1 * shownShare, 0.9 + 0.1 * shownShare);
        painter.translate(-centre);
    }
    const QRectF bounds(rect());
    if (lit_ == "canvas") {
        DesignSystem::cardSurface(painter, bounds, 999);
    } else {
        FrostBackdrop frost;
        QWidget* source = backdrop_.data();
        const QRectF under = FrostBackdrop::rectInSource(*this, source, bounds);
        frost.paint(painter, bounds, frostOver(source, under, std::max(1.0, DesignSystem::pixelScale(painter))));
        const QPainterPath track = Shapes::continuousRect(bounds, 999);
        DesignSystem::paintInBands(painter, bounds,
                                   [&](QPainter& into) { into.fillPath(track, Colours::fitPillTrack.color()); });
    }
    // The highlight behind the lit segment.
    const QRectF highlight(highlightX(now), FitPillRules::inset, FitPillRules::segmentWidth,
                           FitPillRules::segmentHeight);
    DesignSystem::glassSurfaceForPill(painter, highlight, Colours::blue9, &ShadowStyle::card(), 999);
    static const IconDrawing glyphs[] = {IconDrawing::fitResponsive(), IconDrawing::fitFixed(), IconDrawing::layout()};
    for (std::size_t i = 0; i < segments_.size() && i < 3; ++i) {
        const FitSegment* segment = segments_[i];
        const bool on = segment->key() == lit_;
        const ColourToken& target = on                                        ? Colours::white
                                    : segment->hovered() || segment->isDown() ? Colours::primaryInk
                                                                              : Colours::gray11;
        // White as the ink's last target means the segment was lit when last painted, so a
        // mismatch with its state now is a change of selection and takes the slide's 0.3 s. It has
        // to be worked out before inkAt replaces that target.
        const bool litChange = on != (i < inks_.size() && inks_[i].target == &Colours::white);
        const QColor ink = inkAt(i, target, litChange, now);
        const QRectF frame(segmentLeft(i), FitPillRules::inset, FitPillRules::segmentWidth,
                           FitPillRules::segmentHeight);
        Icon{glyphs[i], 16, true}.paint(painter, frame, ink);
    }
}

} // namespace roza
