/*
 * Builds a fixed catalogue of pictures on a 160-unit square grid, works out the pose of their
 * motions at a given time, and shows one in a widget. IllustrationView picks the time (a frozen
 * one, the wall clock, or none) and hands it to Illustration::draw, which turns each motion into a
 * transform and paints the layers in order under the motions they name. A timer asks for repaints
 * only while the view animates. Reduced motion is one flag for the whole program; a change goes
 * out through a shared notices object, on which each view starts or stops its timer.
 */
#include "kit/design/Illustration.h"

#include "kit/AccessibleRole.h"
#include "kit/design/GlyphArt.h"
#include "kit/Kit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>
#include <QTimerEvent>

#include <atomic>
#include <cmath>
#include <numbers>

namespace roza {

// Gives a value from 0 up to but not including 1, for negative input too: -0.25 leaves a remainder
// of -0.25 and becomes 0.75. A tiny negative remainder can round up to exactly 1 when 1 is added,
// and the last test turns that into 0.
double IllustrationMotion::fraction(double x) {
    double r = std::fmod(x, 1.0); // the remainder after truncation toward zero
    if (r < 0) r += 1;
    if (r >= 1) r = 0;
    return r;
}

// With a delay of 1 and a duration of 4, time 3 is phase 0.5. Before the delay has passed the
// cycle is already running: time 0 gives -0.25, so 0.75. The duration is a divisor and must not be
// zero.
double IllustrationMotion::phase(double t) const { return fraction((t - delay) / duration); }

// The curve is a cubic Bézier with control points (0.42, 0) and (0.58, 1), given as x and y over a
// parameter s. Since x only rises with s, halving the interval 24 times finds the s whose x is f,
// and y there is the result. An f of about 0.274 leads to s = 0.25 and returns about 0.156, a slow
// start.
double IllustrationMotion::eased(double f) {
    auto x = [](double s) { return 3 * (1 - s) * (1 - s) * s * 0.42 + 3 * (1 - s) * s * s * 0.58 + s * s * s; };
    auto y = [](double s) { return 3 * (1 - s) * s * s + s * s * s; };
    double low = 0, high = 1, m = 0.5;
    for (int i = 0; i < 24; ++i) {
        m = (low + high) / 2;
        if (x(m) < f)
            low = m;
        else
            high = m;
    }
    return y(m);
}

namespace {

IllustrationMotion::Step mix(const IllustrationMotion::Step& a, const IllustrationMotion::Step& b, double f) {
    using M = IllustrationMotion;
    auto lerp = [f](double p, double q) { return p + (q - p) * f; };
    // Steps of different kinds have nothing to blend, so the earlier one holds until the next key.
    // This test must come first: the std::get calls below throw if b holds another kind than a.
    if (a.index() != b.index()) return a;
    if (auto t = std::get_if<M::Translate>(&a)) {
        const auto& u = std::get<M::Translate>(b);
        return M::Translate{lerp(t->dx, u.dx), lerp(t->dy, u.dy)};
    }
    if (auto r = std::get_if<M::Rotate>(&a)) return M::Rotate{lerp(r->degrees, std::get<M::Rotate>(b).degrees)};
    const auto& s = std::get<M::Scale>(a);
    const auto& u = std::get<M::Scale>(b);
    return M::Scale{lerp(s.sx, u.sx), lerp(s.sy, u.sy)};
}

} // namespace

// Finds the first key at or after p and blends from the key before it. With keys at 0, 0.5 and 1,
// a p of 0.6 lies between the last two and f is 0.1 / 0.5 = 0.2. A p at or before the first key,
// or past the last one, gives the first key's steps.
std::vector<IllustrationMotion::Step> IllustrationMotion::pose(double p) const {
    if (keys.empty()) return {};
    size_t found = keys.size();
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i].at >= p) {
            found = i;
            break;
        }
    if (found == 0 || found == keys.size()) return keys.front().steps;
    const Key& a = keys[found - 1];
    const Key& b = keys[found];
    // The divisor is above zero even if two keys share a position: a was passed over, so a.at is
    // below p, while b.at is at least p.
    double f = (p - a.at) / (b.at - a.at);
    // Easing applies to each stretch between two keys, not to the cycle as a whole, so a motion
    // slows down at every key.
    if (curve == Curve::cssEaseInOut) f = eased(f);
    std::vector<Step> steps;
    // Steps are paired by position and the longer list is cut, so neighbouring keys should list
    // the same kinds in the same order.
    for (size_t i = 0; i < std::min(a.steps.size(), b.steps.size()); ++i)
        steps.push_back(mix(a.steps[i], b.steps[i], f));
    return steps;
}

QTransform IllustrationMotion::transform(double t) const {
    // M = T(O) · S1 · … · Sn · T(−O) for column vectors. QTransform composes row-vector style
    // (a * b applies a first), so the product is written in the opposite order.
    QTransform m = QTransform::fromTranslate(-origin.x(), -origin.y());
    const auto steps = pose(phase(t));
    // Walked backwards so that the last step acts on the points first, between the shift of the
    // origin to zero and the shift back.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        QTransform step;
        if (auto tr = std::get_if<Translate>(&*it))
            step.translate(tr->dx, tr->dy);
        else if (auto r = std::get_if<Rotate>(&*it))
            step.rotate(r->degrees);
        else if (auto s = std::get_if<Scale>(&*it))
            step.scale(s->sx, s->sy);
        m = m * step;
    }
    m = m * QTransform::fromTranslate(origin.x(), origin.y());
    // F · M · F⁻¹: map by the inverse of the frame first, then M, then the frame.
    return frame.inverted() * m * frame;
}

// The path is built from this->data, as the parameter has been moved from by then. A fill rule
// matters only for fills, so strokes keep the default.
IllustrationLayer::IllustrationLayer(IconLayer::Paint paint, Ink ink, double opacity, std::vector<int> motions,
                                     std::optional<std::vector<double>> clipData, std::vector<double> data)
    : paint(paint), ink(std::move(ink)), opacity(opacity), motions(std::move(motions)), clipData(std::move(clipData)),
      data(std::move(data)), path(IconLayer::makePath(this->data)) {
    if (paint.kind == IconLayer::Paint::Kind::fill) path.setFillRule(paint.evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    if (this->clipData) {
        // A clip covers with non-zero winding, as the layer's own fills do: subpaths that overlap leave no hole.
        clip = IconLayer::makePath(*this->clipData);
        clip->setFillRule(Qt::WindingFill);
    }
}

namespace {

using namespace GlyphArt;

// The ink is a pointer to a colour token, not a colour. The colour is asked for at each draw, so
// these pictures can be built once and still follow a change of the token's colour.
IllustrationLayer still(const IconLayer::Paint& paint, const Path& path) {
    return IllustrationLayer(paint, &Colours::gray7, 1, {}, std::nullopt, path.data());
}

// Fills with non-zero winding, so a hole must be a subpath of the same path that runs against its
// outline. The pictures below depend on this.
IllustrationLayer fill(const Path& path) { return still(IconLayer::Paint::fill(false), path); }

// Holes work only within one path, so an outline and its cut-outs are joined here before they are
// filled.
Path joined(std::initializer_list<Path> paths) {
    Path p;
    for (const Path& part : paths) p.add(part);
    return p;
}

// Scales a glyph-grid path to the illustration grid.
Path fromGlyph(const std::vector<double>& data) {
    // The factor is 160 / 18, about 8.89, so the glyph centre (9, 9) lands on (80, 80). Codes mean
    // the same as in PathData::decode, but the list has to hold whole operations, as the operands
    // are read straight from it.
    Path p;
    size_t i = 0;
    const double k = 160.0 / 18.0;
    while (i < data.size()) {
        const double code = data[i++];
        if (code == 0)
            p.move(data[i] * k, data[i + 1] * k), i += 2;
        else if (code == 1)
            p.line(data[i] * k, data[i + 1] * k), i += 2;
        else if (code == 2)
            p.curve(data[i] * k, data[i + 1] * k, data[i + 2] * k, data[i + 3] * k, data[i + 4] * k, data[i + 5] * k),
                i += 6;
        else
            p.close();
    }
    return p;
}

// The motions are left empty, so animates() is false for a picture made here and its view starts
// no timer.
Illustration make(std::string name, std::vector<IllustrationLayer> layers) {
    return {std::move(name), {}, std::move(layers)};
}

} // namespace

const Illustration& Illustration::chat() {
    static const Illustration picture =
        make("chat", {fill(joined({Path()
                                       .move(36, 24)
                                       .line(124, 24)
                                       .curve(137.255, 24, 148, 34.745, 148, 48)
                                       .line(148, 100)
                                       .curve(148, 113.255, 137.255, 124, 124, 124)
                                       .line(64, 124)
                                       .line(26, 148)
                                       .line(30, 122)
                                       .curve(19.5, 118.5, 12, 108.6, 12, 97)
                                       .line(12, 48)
                                       .curve(12, 34.745, 22.745, 24, 36, 24)
                                       .close(),
                                   roundRect(40, 56, 120, 68, 6, true), roundRect(40, 82, 100, 94, 6, true)}))});
    return picture;
}

const Illustration& Illustration::chatSetup() {
    static const Illustration picture = [] {
        // A cog of ten teeth with a round hole (the hole runs the other way, so it stays empty).
        Path cog;
        const int teeth = 10;
        for (int i = 0; i < teeth; ++i) {
            // One tooth takes 36 degrees, and the quarter turn taken off points the first one
            // straight up. Its tip spans 0.17 of a step, about 6 degrees, to either side at radius
            // 66; the gap floor runs from 0.32 to 0.68 of a step at radius 52, and the next tip
            // begins at 0.83.
            const double step = 2 * std::numbers::pi / teeth, a = i * step - std::numbers::pi / 2;
            auto at = [](double angle, double radius) {
                return std::pair(80 + radius * std::cos(angle), 80 + radius * std::sin(angle));
            };
            const auto p1 = at(a - step * 0.17, 66), p2 = at(a + step * 0.17, 66), p3 = at(a + step * 0.32, 52),
                       p4 = at(a + step * 0.68, 52);
            i == 0 ? cog.move(p1.first, p1.second) : cog.line(p1.first, p1.second);
            cog.line(p2.first, p2.second).line(p3.first, p3.second).line(p4.first, p4.second);
        }
        cog.close();
        return make("chat-setup", {fill(joined({cog, circle(80, 80, 22)}))});
    }();
    return picture;
}

const Illustration& Illustration::folder() {
    // Only the outline of the glyph's first layer is taken; its own ink and opacity are not, so
    // the picture is grey like the others. The navigation folder must have at least one layer.
    static const Illustration picture = make("folder", {fill(fromGlyph(IconDrawing::navFolder().layerList()[0].data))});
    return picture;
}

const Illustration& Illustration::home() {
    // The second path needs no hole: it follows the outer edge from (40, 20) round to (148, 86),
    // steps in to (134, 86) and returns along the inner edge, which leaves a band open at the
    // bottom.
    static const Illustration picture = make("home", {fill(Path()
                                                               .move(16, 96)
                                                               .line(56, 96)
                                                               .line(64, 112)
                                                               .line(96, 112)
                                                               .line(104, 96)
                                                               .line(144, 96)
                                                               .line(144, 128)
                                                               .curve(144, 136.837, 136.837, 144, 128, 144)
                                                               .line(32, 144)
                                                               .curve(23.163, 144, 16, 136.837, 16, 128)
                                                               .close()),
                                                      fill(Path()
                                                               .move(40, 20)
                                                               .line(120, 20)
                                                               .curve(128, 20, 133, 24, 135, 31)
                                                               .line(148, 86)
                                                               .line(134, 86)
                                                               .line(122, 36)
                                                               .curve(121.4, 34, 120, 33, 118, 33)
                                                               .line(42, 33)
                                                               .curve(40, 33, 38.6, 34, 38, 36)
                                                               .line(26, 86)
                                                               .line(12, 86)
                                                               .line(25, 31)
                                                               .curve(27, 24, 32, 20, 40, 20)
                                                               .close())});
    return picture;
}

const Illustration& Illustration::inspect() {
    static const Illustration picture = [] {
        const Path arrow =
            polygon({37.36, 25.4, 37.36, 119, 66.48, 89.88, 87.28, 134.6, 102.88, 127.32, 82.08, 83.64, 122.64, 83.64});
        // The stroke follows the same outline with round joins, so it thickens the arrow by 10.4
        // units all round and rounds its outer corners.
        return make("inspect", {fill(arrow), still(IconLayer::Paint::stroke(20.8, 0, 1, 4), arrow)});
    }();
    return picture;
}

const Illustration& Illustration::missing() {
    static const Illustration picture =
        make("missing", {fill(joined({polygon({32, 12, 100, 12, 132, 44, 132, 148, 32, 148}),
                                      polygon({96, 20, 96, 48, 124, 48}) /* the fold, the other way round */}))});
    return picture;
}

const Illustration& Illustration::recent() {
    static const Illustration picture =
        make("recent",
             {fill(joined({circle(80, 80, 68, true), polygon({72, 36, 72, 84, 106, 104, 113, 92, 88, 77, 88, 36})}))});
    return picture;
}

const Illustration& Illustration::saved() {
    // The points of the tick are listed the other way round from those of the bookmark, so the two
    // windings cancel to 0 inside it and the tick stays empty. Reversing either list would fill it
    // in.
    static const Illustration picture =
        make("saved", {fill(joined({polygon({36, 12, 124, 12, 124, 148, 80, 116, 36, 148}),
                                    polygon({81, 83, 114, 50, 103, 39, 81, 61, 71, 51, 60, 62})}))});
    return picture;
}

const Illustration& Illustration::search() {
    static const Illustration picture = [] {
        const auto& glyph = IconDrawing::search().layerList();
        // Even-odd filling leaves a subpath nested in another one empty whichever way it runs, so
        // the first layer does not depend on direction. Both layers are indexed directly, so the
        // glyph must have two.
        return make("search",
                    {still(IconLayer::Paint::fill(true), fromGlyph(glyph[0].data)), fill(fromGlyph(glyph[1].data))});
    }();
    return picture;
}

const Illustration& Illustration::trash() {
    static const Illustration picture =
        make("trash", {fill(joined({polygon({28, 48, 132, 48, 122, 148, 38, 148}), roundRect(60, 66, 70, 130, 5, true),
                                    roundRect(90, 66, 100, 130, 5, true)})),
                       fill(joined({polygon({14, 24, 56, 24, 56, 12, 104, 12, 104, 24, 146, 24, 146, 38, 14, 38}),
                                    polygon({92, 24, 92, 20, 68, 20, 68, 24}) /* the handle opening */}))});
    return picture;
}

// The pointers stay valid because each picture is a function's static. The first call builds all
// the pictures, and named() finds only those listed here.
const std::vector<const Illustration*>& Illustration::catalogue() {
    static const std::vector<const Illustration*> list{&chat(),    &chatSetup(), &folder(), &home(),   &inspect(),
                                                       &missing(), &recent(),    &saved(),  &search(), &trash()};
    return list;
}

const Illustration* Illustration::named(std::string_view name) {
    for (const Illustration* picture : catalogue())
        if (picture->name == name) return picture;
    return nullptr;
}

void Illustration::draw(QPainter& painter, const QRectF& rect, std::optional<double> time) const {
    // Each motion is worked out once and shared by the layers that use it. Without a time the
    // motions become identity transforms, which is the picture at rest rather than its first key.
    std::vector<QTransform> transforms;
    for (const IllustrationMotion& motion : motions)
        transforms.push_back(time ? motion.transform(*time) : QTransform());
    for (const IllustrationLayer& layer : layers) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(rect.topLeft());
        painter.scale(rect.width() / 160, rect.height() / 160);
        // The first motion listed is the outermost: the last acts on the points first.
        QTransform local;
        // An index that names no motion is skipped.
        for (auto it = layer.motions.rbegin(); it != layer.motions.rend(); ++it)
            if (*it >= 0 && size_t(*it) < transforms.size()) local = local * transforms[size_t(*it)];
        // Combined with the scaling already set, so motions are measured in grid units: a shift of
        // 16 moves a layer by a tenth of the picture at any size. The clip is set after this and
        // so moves with its layer.
        painter.setTransform(local, true);
        if (layer.clip) painter.setClipPath(*layer.clip, Qt::IntersectClip);
        // Replaces the painter's opacity instead of multiplying it, so one set by the caller has
        // no effect here; restore brings it back.
        painter.setOpacity(layer.opacity);
        QBrush brush;
        if (auto token = std::get_if<const ColourToken*>(&layer.ink)) {
            brush = (*token)->color();
        } else {
            const auto& g = std::get<IllustrationLayer::Gradient>(layer.ink);
            // The end points are grid coordinates, as the brush is used under the layer's
            // transform, so the gradient travels with the shape.
            QLinearGradient gradient(g.from, g.to);
            for (const auto& [at, stop] : g.stops) gradient.setColorAt(at, stop->color());
            brush = QBrush(gradient);
        }
        if (layer.paint.kind == IconLayer::Paint::Kind::fill) {
            painter.fillPath(layer.path, brush);
        } else {
            painter.setBrush(Qt::NoBrush);
            // Black only fills the argument; setBrush replaces it, which lets a stroke carry a
            // gradient.
            QPen pen = IconLayer::pen(layer.paint, Qt::black);
            pen.setBrush(brush);
            painter.setPen(pen);
            painter.drawPath(layer.path);
        }
        painter.restore();
    }
}

namespace {

std::atomic<bool> reduceMotionOn{false};

} // namespace

// Keeps a pointer to the picture, which must outlive the view. The widget is rounded up to whole
// points, while size_ keeps the exact value for painting.
IllustrationView::IllustrationView(const Illustration& illustration, double size, QWidget* parent)
    : QWidget(parent), illustration_(&illustration), size_(size) {
    setAttribute(Qt::WA_TransparentForMouseEvents); // clicks reach what lies beneath
    AccessibleRole::hide(this);                     // a decoration: the view it stands in says what it means
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    updateTimer();
    connect(&reduceMotionNotices(), &ReduceMotionNotices::changed, this, [this] {
        updateTimer();
        update();
    });
}

void IllustrationView::setIllustration(const Illustration& illustration) {
    // Pictures are told apart by name alone: another picture of the same name is ignored and the
    // old pointer stays.
    if (illustration.name == illustration_->name) return;
    illustration_ = &illustration;
    updateTimer();
    update();
}

// A frozen time is drawn even with reduced motion on, as paintEvent looks at it first. Passing no
// time lets the view follow the clock again.
void IllustrationView::freezeAt(std::optional<double> time) {
    frozenAt_ = time;
    updateTimer();
    update();
}

bool IllustrationView::animates() const {
    return !frozenAt_ && !reduceMotion() && !Kit::drawsStill() && !illustration_->motions.empty();
}

void IllustrationView::setReduceMotion(bool on) {
    // The flag is swapped before the notice goes out, so a view that calls animates() in its
    // handler reads the new value. Setting the same value again sends nothing.
    if (reduceMotionOn.exchange(on) == on) return;
    // Heard on the main thread, whichever thread sets it.
    QMetaObject::invokeMethod(&reduceMotionNotices(), [on] { emit reduceMotionNotices().changed(on); });
}

ReduceMotionNotices& IllustrationView::reduceMotionNotices() {
    static ReduceMotionNotices* notices = [] { // lives as long as the program, on the main thread
        auto* made = new ReduceMotionNotices;
        // The first call may come from another thread, and an object can be moved only from the
        // thread it lives in, so the move happens right where it is made. Without an application
        // it stays on the calling thread.
        if (QCoreApplication* app = QCoreApplication::instance()) made->moveToThread(app->thread());
        return made;
    }();
    return *notices;
}

bool IllustrationView::reduceMotion() { return reduceMotionOn; }

// Can be called at any time: it acts only when the timer and animates() disagree, with 0 in timer_
// meaning that none runs. Call it after a change to the picture, the frozen time or the
// reduced-motion flag.
void IllustrationView::updateTimer() {
    if (animates() && !timer_) timer_ = startTimer(16, Qt::PreciseTimer);
    if (!animates() && timer_) {
        killTimer(timer_);
        timer_ = 0;
    }
}

// A tick only asks for a repaint. The pose comes from the clock, so late or dropped ticks make the
// motion coarser but not slower.
void IllustrationView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer_) update();
}

double IllustrationView::motionClock(qint64 millisecondsSince1970) {
    constexpr qint64 referenceDate = 978307200000; // 1 January 2001, 00:00 UTC, in milliseconds since 1970
    // Subtracting as whole numbers first keeps the milliseconds exact: 978307201500 gives 1.5
    // seconds.
    return double(millisecondsSince1970 - referenceDate) / 1000.0;
}

void IllustrationView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A size of 47.5 sits in a 48-point widget, so the square starts at 0.25 and stays centred.
    const QRectF square((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    // Motions follow the wall clock, so every copy on screen shows the same pose at the same moment.
    const std::optional<double> time = frozenAt_ ? frozenAt_
                                       : animates()
                                           ? std::optional<double>(motionClock(QDateTime::currentMSecsSinceEpoch()))
                                           : std::nullopt;
    illustration_->draw(painter, square, time);
}

} // namespace roza
