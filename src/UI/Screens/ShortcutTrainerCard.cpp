/*
 * Draws and runs the shortcut trainer card: a picture of a keyboard with the current lesson's keys
 * drawn big over it, then a header and a row of buttons. The lesson, the lit keys and the progress
 * live in the shared TrainerState; the card and its stage painter hold only animation values and
 * the pointer's marks. A change in the state comes in through stateChanged, which starts the fades
 * and passes the change to the stage, and a timer then repaints until nothing moves. Painting, hit
 * testing and the screen reader's frames share parts() and cardTransform(), so a button answers
 * where it is drawn.
 */
#include "UI/Screens/ShortcutTrainerCard.h"

#include "desktop/MacKeyCodes.h"
#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Illustration.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Kit.h"
#include "kit/ScreenKit.h"
#include "UI/Screens/ScreenSpots.h"
#include "UI/Screens/ShortcutsCard.h"

#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <set>

namespace roza {

namespace {

const TextStyle& trainerTitle() {
    static const TextStyle style{24, 30, TextStyle::Weight::bold, -0.015};
    return style;
}

TextStyle trainerLine(TextStyle::Weight weight = TextStyle::Weight::regular) { return TextStyle{15, 22, weight, 0}; }

const TextStyle& glyphStyle() {
    static const TextStyle style{28, 32, TextStyle::Weight::medium, 0};
    return style;
}

const TextStyle& wordStyle() {
    static const TextStyle style{20, 24, TextStyle::Weight::medium, 0};
    return style;
}

const QString kCaption = QStringLiteral("Press the keys to try it. Each one lights up.");
const QString kDoneLine = QStringLiteral("That's it");

TimingCurve curveOf(const TrainerMotion& motion) { return {motion.x1, motion.y1, motion.x2, motion.y2}; }

// Moves a value to `target` in the motion, from where it is now; at once without one.
void moveTo(MotionValue& value, double target, const std::optional<TrainerMotion>& motion, double now) {
    // Still drawing takes the jump too, so a snapshot shows the end state whatever moment it is
    // taken at.
    if (!motion || Kit::drawsStill()) {
        value.set(target);
        return;
    }
    const double present = value.value(now);
    // Pins the value where it stands on screen, so a motion cut off halfway turns round from
    // there. The delay is added to the start time of the new tween.
    value.set(present);
    value.tweenTo(target, motion->seconds, curveOf(*motion), now + motion->delay);
}

// Blends the alpha along with the colours. The clamp keeps the channels within 0 to 1 when a
// motion curve runs past its end.
QColor mix(const QColor& a, const QColor& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QRectF rectOf(const TrainerRect& r) { return QRectF(r.x, r.y, r.width, r.height); }

// Not clamped, unlike mix: with `t` above 1 the rectangle goes past `b`, which lets a flying key
// overshoot its spot and come back.
QRectF lerp(const QRectF& a, const QRectF& b, double t) {
    return QRectF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
                  a.height() + (b.height() - a.height()) * t);
}

// Callers give only the horizontal alignment; the vertical centring is added here.
void drawLabel(QPainter& painter, const QRectF& frame, const QString& label, const TextStyle& style, const QColor& ink,
               Qt::Alignment align) {
    painter.setFont(style.font());
    painter.setPen(ink);
    painter.drawText(frame, int(align | Qt::AlignVCenter), label);
}

// A key cap at rest or lit (`lit` between): the lip, the face and the rim, then the label.
void paintCap(QPainter& painter, const TrainerKeyboard::Cap& cap, const QRectF& frame, double lit) {
    const double radius = cap.small ? 5 : 6;
    const QPainterPath shape = Shapes::continuousRect(frame, radius);
    QColor hairline = Colours::hairline.color();
    // The lip and the rim share this colour and fade as the cap lights: at `lit` 0.25 they keep
    // three quarters of their alpha, and at 1 both are skipped.
    hairline.setAlphaF(float(hairline.alphaF() * (1 - lit)));
    if (lit < 1) painter.fillPath(shape.translated(0, 1.5), hairline);
    painter.fillPath(shape, mix(Colours::popover.color(), Colours::primary.color(), lit));
    if (lit < 1) {
        QPen rim(hairline, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        rim.setMiterLimit(10);
        // The path is drawn in by half the pen's width so that the 1 wide rim stays inside the
        // frame, and the radius shrinks by the same half to keep the corners parallel.
        painter.strokePath(Shapes::continuousRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5), rim);
    }
    if (cap.label.empty()) return;
    // A font weight can't be blended like a colour, so it switches at the halfway point.
    const TextStyle style =
        cap.small ? TextStyle::overline.withWeight(TextStyle::Weight::medium)
                  : TextStyle::key.withWeight(lit > 0.5 ? TextStyle::Weight::semibold : TextStyle::Weight::medium);
    const QRectF inside = cap.align == TrainerKeyboard::Align::centre ? frame : frame.adjusted(10, 0, -10, 0);
    const Qt::Alignment align = cap.align == TrainerKeyboard::Align::leading    ? Qt::AlignLeft
                                : cap.align == TrainerKeyboard::Align::trailing ? Qt::AlignRight
                                                                                : Qt::AlignHCenter;
    drawLabel(painter, inside, QString::fromStdString(cap.label), style,
              mix(Colours::gray10.color(), Colours::onFill.color(), lit), align);
}

// A big key between the big row (`small` 0) and its spot (1), at rest or lit (`on` between).
void paintHero(QPainter& painter, const QRectF& frame, const QString& label, double small, double on) {
    // The radius and the colours blend with the flight, but the sinking, the lip and the text
    // style have no steps between, so they change over at its midpoint.
    const bool isSmall = small > 0.5;
    const double radius = 14 + (6 - 14) * small;
    // Pressing a big key lowers the face by 3 while the lip below shrinks from 4 to 1, so the
    // bottom edge stays put: 0 + 4 at rest, 1.5 + 2.5 halfway, 3 + 1 when pressed. Changing one
    // number without the other makes the key jump.
    const double sink = isSmall ? 0 : 3 * on;
    const QRectF face = frame.translated(0, sink);
    const QPainterPath shape = Shapes::continuousRect(face, radius);
    const double lip = isSmall ? 1.5 : 4 + (1 - 4) * on;
    const QColor edge = mix(Colours::hairline.color(), Colours::blue11.color(), on);
    painter.fillPath(shape.translated(0, lip), edge);
    painter.fillPath(shape, mix(Colours::popover.color(), Colours::primary.color(), on));
    QPen rim(edge, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    rim.setMiterLimit(10);
    painter.strokePath(Shapes::continuousRect(face.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, radius - 0.5)), rim);
    TextStyle style;
    QColor ink;
    if (isSmall) {
        style = TextStyle::key.withWeight(on > 0.5 ? TextStyle::Weight::semibold : TextStyle::Weight::medium);
        ink = mix(Colours::gray10.color(), Colours::onFill.color(), on);
    } else {
        // A label of one character, such as "K", gets the large glyph style; a longer one, such as
        // "Space", gets the smaller word style so that it fits the key.
        style = label.size() < 2 ? glyphStyle() : wordStyle();
        ink = mix(Colours::gray12.color(), Colours::onFill.color(), on);
    }
    drawLabel(painter, face, label, style, ink, Qt::AlignHCenter);
}

// Measured between the top left corners, not the centres. It is only used to time the caps' wave.
double distance(const TrainerRect& a, const TrainerRect& b) { return std::hypot(a.x - b.x, a.y - b.y); }

} // namespace

// Turns a Qt key event into the trainer's own form. A ShortcutOverride counts as a press like
// KeyPress, and any other type counts as a release.
TrainerKeyEvent trainerKeyEvent(const QKeyEvent& event) {
    TrainerKeyEvent out;
    const bool press = event.type() == QEvent::KeyPress || event.type() == QEvent::ShortcutOverride;
    const Qt::KeyboardModifiers held = event.modifiers();
    std::optional<Qt::KeyboardModifier> modifier;
    switch (event.key()) {
    case Qt::Key_Shift:
        modifier = Qt::ShiftModifier;
        break;
    case Qt::Key_Control:
        modifier = Qt::ControlModifier;
        break;
    case Qt::Key_Meta:
        modifier = Qt::MetaModifier;
        break;
    case Qt::Key_Alt:
        modifier = Qt::AltModifier;
        break;
    default:
        break;
    }
    if (modifier) {
        out.type = TrainerKeyEvent::Type::modifiersChanged;
        // The key's own flag is set or cleared by hand, because the modifiers Qt gives with a
        // modifier key's own event can't be relied on to count that key. Releasing Shift with Ctrl
        // still down must give Ctrl alone, even if the event still lists Shift.
        out.modifiers = MacKeyCodes::modifiers(press ? held | *modifier : held & ~Qt::KeyboardModifiers(*modifier));
        return out;
    }
    out.type = press ? TrainerKeyEvent::Type::keyDown : TrainerKeyEvent::Type::keyUp;
    out.modifiers = MacKeyCodes::modifiers(held);
    // A key that isn't in the table keeps the default code, so the event still goes out.
    if (const auto key = MacKeyCodes::fromEvent(event)) out.macKeyCode = int(key->code);
    const int key = event.key();
    // Below 0x01000000 a Qt key value is the character's code point; from there up are keys
    // without one, such as Escape and the arrows. Letters come as capitals, so the A key (0x41)
    // gives "A" with or without Shift.
    if (key >= 0x20 && key < 0x01000000) {
        const char32_t character = char32_t(key);
        out.characters = QString::fromUcs4(&character, 1).toStdString();
    }
    return out;
}

// --- the stage ---------------------------------------------------------------------------------------

TrainerStagePainter::TrainerStagePainter(const TrainerState& state)
    : state_(state), spots_(TrainerStageLayout::spots(kWidth)) {
    // The keyboard is laid out for the width between the side margins and then moved into stage
    // coordinates. The order of the caps must not change afterwards, since capPicture keys its
    // pictures on a cap's position here.
    for (auto& cap : TrainerKeyboard::layout(kWidth - 2 * TrainerStageLayout::kSides)) {
        cap.frame.x += TrainerStageLayout::kSides;
        cap.frame.y += TrainerStageLayout::kTop;
        caps_.push_back({cap, MotionValue(0), MotionValue(0)});
    }
    settle();
}

// Makes one big key for each key of the current lesson, already at its end values, and drops the
// old ones with their running motions. It must run before anything else reads heroes_ after a
// lesson change: heroOn looks up the lesson's keys by the same index, and a longer old list would
// read past their end.
void TrainerStagePainter::rebuildHeroes() {
    heroes_.assign(state_.current().keys.size(), Hero{});
    for (std::size_t i = 0; i < heroes_.size(); ++i) {
        heroes_[i].landed.set(TrainerStageLayout::heroSmall(state_.atSpot(), i) ? 1 : 0);
        heroes_[i].lit.set(heroOn(i) ? 1 : 0);
    }
}

// A big key lights in two ways: by its position in the lesson, through pressed(), or by its key's
// id, through isLit().
bool TrainerStagePainter::heroOn(std::size_t i) const {
    return state_.pressed().count(int(i)) || state_.isLit(TrainerKeyboard::keyId(state_.current().keys[i]));
}

// Brings the whole stage to the state's present look without motion. Caps with an empty id never
// light.
void TrainerStagePainter::settle() {
    for (auto& cap : caps_) {
        cap.shown.set(state_.keyboardShown() ? 1 : 0);
        cap.lit.set(!cap.cap.id.empty() && state_.isLit(cap.cap.id) ? 1 : 0);
    }
    rebuildHeroes();
}

// Starts a fade only where the target differs. It compares targets and not present values, so a
// key that is halfway to lit isn't started again when some other key changes.
void TrainerStagePainter::relight(const std::optional<TrainerMotion>& motion, double now) {
    for (auto& cap : caps_) {
        if (cap.cap.id.empty()) continue;
        const double target = state_.isLit(cap.cap.id) ? 1 : 0;
        if (cap.lit.target() != target) moveTo(cap.lit, target, motion, now);
    }
    for (std::size_t i = 0; i < heroes_.size(); ++i) {
        const double target = heroOn(i) ? 1 : 0;
        if (heroes_[i].lit.target() != target) moveTo(heroes_[i].lit, target, motion, now);
    }
}

void TrainerStagePainter::changed(const TrainerState::Change& change, double now) {
    using F = TrainerState::Field;
    switch (change.field) {
    case F::index:
        // Another lesson: its big keys start in the row; the caps leave in their wave.
        rebuildHeroes();
        [[fallthrough]];
    // Reached for a new lesson as well, since that can show or hide the keyboard too. The wave
    // spreads from an origin worked out from the lesson's keys.
    case F::keyboardShown: {
        const bool show = state_.keyboardShown();
        const TrainerRect origin = TrainerStageLayout::rippleOrigin(state_.current().keys, spots_);
        for (auto& cap : caps_) {
            const double target = show ? 1 : 0;
            // A cap already on its way there keeps its own timing, so a repeated change doesn't
            // restart the wave.
            if (cap.shown.target() == target) continue;
            if (Kit::drawsStill()) {
                cap.shown.set(target);
                continue;
            }
            // Caps without an id share one fixed delay; the others wait according to their
            // distance from the origin.
            const double delay = cap.cap.id.empty() ? TrainerKeyboard::kArrowsDelay
                                                    : TrainerKeyboard::capDelay(show, distance(cap.cap.frame, origin));
            // Only the curve of the standard move is kept; the duration and the delay are the
            // wave's own.
            TrainerMotion motion = TrainerMotion::move();
            motion.seconds = TrainerKeyboard::capDuration(show);
            motion.delay = delay;
            moveTo(cap.shown, target, motion, now);
        }
        // The last lesson's lit caps go out at once, so no glow from it fades under the new keys.
        if (change.field == F::index) relight(std::nullopt, now);
        break;
    }
    case F::atSpot:
        for (std::size_t i = 0; i < heroes_.size(); ++i) {
            // A position of 0 or more moves that one big key; a negative one moves the whole row.
            if (change.position >= 0 && std::size_t(change.position) != i) continue;
            moveTo(heroes_[i].landed, TrainerStageLayout::heroSmall(state_.atSpot(), i) ? 1 : 0, change.motion, now);
        }
        break;
    case F::pressed:
    case F::held:
    case F::done:
        relight(change.motion, now);
        break;
    case F::showAll:
    case F::live:
        break;
    }
}

// Returns a cap's picture at rest or lit, drawn on first use and then kept. The scale goes into
// the key as whole hundredths (1.25 becomes 125), so tiny differences share a picture, and the
// appearance keeps light and dark apart.
const QImage& TrainerStagePainter::capPicture(std::size_t index, bool lit, const QPainter& on) const {
    const double scale = DesignSystem::pixelScale(on);
    const Appearance appearance = Appearances::current();
    const auto key = std::make_tuple(index, lit, int(std::lround(scale * 100)), appearance);
    if (auto found = pictures_.find(key); found != pictures_.end()) return found->second;
    const TrainerKeyboard::Cap& cap = caps_[index].cap;
    const QRectF frame(0, 0, cap.frame.width, cap.frame.height);
    // The 2 extra units below hold the lip, which hangs 1.5 under the cap. A cap of 40 by 30 at
    // scale 2 gives 80 by 64 pixels.
    QImage image((QSizeF(frame.width(), frame.height() + 2) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        DrawingAppearance scope(appearance);
        // The painter ends with this block, as it must before the image is moved into the cache.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paintCap(painter, cap, frame, lit ? 1 : 0);
    }
    return pictures_.emplace(key, std::move(image)).first->second;
}

// Tells the card whether another frame is needed; a new animated value on the stage has to be
// added here or the timer stops too early.
bool TrainerStagePainter::moving(double now) const {
    for (const auto& cap : caps_)
        if (cap.shown.isMoving(now) || cap.lit.isMoving(now)) return true;
    for (const auto& hero : heroes_)
        if (hero.landed.isMoving(now) || hero.lit.isMoving(now)) return true;
    return false;
}

void TrainerStagePainter::paint(QPainter& painter, double now) const {
    const QRectF stage(0, 0, kWidth, TrainerStageLayout::kHeight);
    painter.save();
    painter.setClipRect(stage, Qt::IntersectClip);
    painter.fillRect(stage, Colours::background.color());
    // Keys that the lesson shows big are left out of the keyboard, so that no key appears twice
    // once a big one has landed on its spot.
    std::set<std::string> hidden;
    for (const auto& label : state_.current().keys) hidden.insert(TrainerKeyboard::keyId(label));
    for (const auto& cap : caps_) {
        if (!cap.cap.id.empty() && hidden.count(cap.cap.id)) continue;
        const double shown = std::clamp(cap.shown.value(now), 0.0, 1.0);
        if (shown <= 0.001) continue;
        const QRectF frame = rectOf(cap.cap.frame);
        painter.save();
        // Grows the cap about its own centre from 0.85 to full size, so 0.925 halfway. The opacity
        // uses the clamped value, while the size may follow the curve past 1.
        const double scale = 0.85 + 0.15 * cap.shown.value(now);
        painter.translate(frame.center());
        painter.scale(scale, scale);
        painter.translate(-frame.center());
        // At rest and lit the cap is one of its two pictures; between them the lit one fades in.
        const double lit = std::clamp(cap.lit.value(now), 0.0, 1.0);
        // As tall as the picture with its room for the lip; without the 2 the cap would be
        // squashed.
        const QRectF area = frame.adjusted(0, 0, 0, 2);
        // The resting picture stays at full strength under the lit one until the fade is over.
        // Fading both would let the background through: two layers at half strength cover only
        // three quarters.
        if (lit < 1) {
            painter.setOpacity(shown);
            painter.drawImage(area, capPicture(std::size_t(&cap - caps_.data()), false, painter));
        }
        if (lit > 0) {
            painter.setOpacity(shown * lit);
            painter.drawImage(area, capPicture(std::size_t(&cap - caps_.data()), true, painter));
        }
        painter.restore();
    }
    const auto& keys = state_.current().keys;
    // Asks the layout for both ends of the flight, as if no key had landed and as if each had, so
    // the path doesn't depend on what the state says in between.
    const std::vector<bool> row(keys.size(), false), landed(keys.size(), true);
    for (std::size_t i = 0; i < heroes_.size() && i < keys.size(); ++i) {
        // The clamped value drives the radius and the text style; the frame below takes the raw
        // one and may overshoot.
        const double p = std::clamp(heroes_[i].landed.value(now), 0.0, 1.0);
        const QRectF big = rectOf(TrainerStageLayout::heroRect(keys, i, row, spots_, kWidth, stage.height()));
        const QRectF spot = rectOf(TrainerStageLayout::heroRect(keys, i, landed, spots_, kWidth, stage.height()));
        // The frame is the key's centred in the rectangle it is flying through.
        paintHero(painter, lerp(big, spot, heroes_[i].landed.value(now)),
                  QString::fromStdString(TrainerStageLayout::heroLabel(keys[i])), p,
                  std::clamp(heroes_[i].lit.value(now), 0.0, 1.0));
    }
    painter.restore();
    painter.fillRect(QRectF(0, stage.height() - 1, kWidth, 1), Colours::divider.color());
}

// --- the card ----------------------------------------------------------------------------------------

namespace {

// Kind 0 is the quiet "See all", 1 is "Back" and any other is "Next" or "Done". hitAt assumes
// capsule ends of half the height, so a squarer corner here needs a change there too.
ScreenButtonStyle buttonStyle(int kind) {
    ScreenButtonStyle style;
    style.height = 32;
    style.corner = 999;
    style.text = TextStyle::body.withWeight(TextStyle::Weight::semibold);
    if (kind == 0) {
        style.kind = ScreenButtonStyle::Kind::ghost;
        style.text = TextStyle::bodyEmphasis;
        style.sides = 12;
        style.ink = ScreenButtonStyle::Ink{&Colours::gray10, &Colours::gray12};
    } else if (kind == 1) {
        style.kind = ScreenButtonStyle::Kind::secondary;
        style.sides = 14;
    } else {
        style.kind = ScreenButtonStyle::Kind::primary;
        style.sides = 16;
    }
    return style;
}

// The text width is rounded up before the sides are added, so the label isn't cut: 40.3 in kind 2
// gives 41 + 32 = 73.
double buttonWidth(const QString& title, int kind) {
    const ScreenButtonStyle style = buttonStyle(kind);
    return std::ceil(style.text.width(title)) + 2 * style.sides;
}

constexpr double kChromeRoom = 80; // room for the card's shadow around it

// The card's surface with its shadow, drawn once for a pixel scale and an appearance.
const QImage& cardSurface(double pixelScale, Appearance appearance) {
    // Kept for the life of the process, one picture per scale and appearance. A std::map doesn't
    // move its entries, so a reference handed out earlier stays good when another is added.
    static std::map<std::pair<int, Appearance>, QImage> made;
    const auto key = std::make_pair(int(std::lround(pixelScale * 100)), appearance);
    if (auto found = made.find(key); found != made.end()) return found->second;
    const QSizeF size(ShortcutTrainerCard::kCardWidth + 2 * kChromeRoom,
                      ShortcutTrainerCard::kCardHeight + 2 * kChromeRoom);
    QImage image((size * pixelScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelScale);
    image.fill(Qt::transparent);
    {
        DrawingAppearance scope(appearance);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(kChromeRoom, kChromeRoom);
        DesignSystem::surface(painter, QRectF(0, 0, ShortcutTrainerCard::kCardWidth, ShortcutTrainerCard::kCardHeight),
                              Colours::popover, &ShadowStyle::modal(), 16);
    }
    return made.emplace(key, std::move(image)).first->second;
}

} // namespace

// The stage keeps a reference to the state, which this card's shared pointer keeps alive. The done
// line starts at the state's present value, so a card opened on a finished lesson doesn't fade it
// in.
ShortcutTrainerCard::ShortcutTrainerCard(std::shared_ptr<TrainerState> state, std::vector<ShortcutGroup> groups,
                                         std::function<void()> close, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), groups_(std::move(groups)), close_(std::move(close)), stage_(*state_),
      done_(state_->done() ? 1 : 0) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    // A screen reader reads the lesson's texts and presses its buttons, in a modal card; the stage is
    // only a picture of what the texts say.
    PaintedParts::expose(
        this, QAccessible::Dialog, QStringLiteral("Keyboard shortcut trainer"), [this] { return accessibleParts(); },
        true);
    // The trainer holds the keyboard while it is up, as one element a screen reader names: its keys
    // come through the trainer's own monitor, and nothing behind the sheet keeps the focus.
    setFocusPolicy(Qt::StrongFocus);
    tick_.setInterval(16);
    connect(&tick_, &QTimer::timeout, this, [this] {
        // Repaints before it checks, so the frame in which the last motion ends is still drawn.
        update();
        const double now = FrameClock::now();
        if (!moving(now)) tick_.stop();
    });
    state_->changed = [this](const TrainerState::Change& change) { stateChanged(change); };
    if (state_->showAll()) showAllCard();
}

ShortcutTrainerCard::~ShortcutTrainerCard() {
    // The callback goes first: the state is shared and may outlive the card, and whatever stopDemo
    // changes must not reach a card that is being destroyed.
    state_->changed = nullptr;
    state_->stopDemo();
}

// Only ever shrinks the card: a room of 356 gives 0.5, and 712 or more gives 1.
double ShortcutTrainerCard::scaleFor(double roomWidth) { return std::min(roomWidth / 712, 1.0); }

// Maps card coordinates, with the origin at the card's top left, to the widget, where the card is
// scaled and centred. The calls apply from the last to the first: the card's centre goes to the
// origin, is scaled, then moves to the widget's middle.
QTransform ShortcutTrainerCard::cardTransform() const {
    const double s = scale();
    QTransform transform;
    transform.translate(width() / 2.0, height() / 2.0);
    transform.scale(s, s);
    transform.translate(-kCardWidth / 2, -kCardHeight / 2);
    return transform;
}

QString ShortcutTrainerCard::counterText() const {
    return QStringLiteral("%1 of %2").arg(state_->index() + 1).arg(state_->shortcuts().size());
}

QString ShortcutTrainerCard::nextTitle() const {
    return state_->isLast() ? QStringLiteral("Done") : QStringLiteral("Next");
}

// Lays the card out afresh from the state, in unscaled card coordinates. From the bottom of the
// stage the counter starts at 26, the title at 48 and the line at 84.
ShortcutTrainerCard::Parts ShortcutTrainerCard::parts() const {
    Parts p;
    p.card = QRectF(0, 0, kCardWidth, kCardHeight);
    p.stage = QRectF(0, 0, kCardWidth, TrainerStageLayout::kHeight);
    const double column = kCardWidth - 80;
    double y = p.stage.bottom() + 26;
    p.counter = QRectF(40, y, column, 16);
    y += 16 + 6;
    p.title = QRectF(40, y, column, trainerTitle().lineHeight);
    y += trainerTitle().lineHeight + 6;
    const double lineWidth = state_->done() ? 16 + 6 + trainerLine(TextStyle::Weight::semibold).width(kDoneLine)
                                            : trainerLine().width(kCaption);
    // Covers just the line now shown, for the frames given to others; paintEvent takes only its
    // top and centres the text itself.
    p.line = QRectF(kCardWidth / 2 - std::ceil(lineWidth) / 2, y, std::ceil(lineWidth), 22);
    const double buttons = p.card.bottom() - 20 - 32;
    p.all = QRectF(20, buttons, buttonWidth("See all", 0), 32);
    const double nextWidth = buttonWidth(nextTitle(), 2);
    p.next = QRectF(kCardWidth - 20 - nextWidth, buttons, nextWidth, 32);
    // On the first lesson `back` stays empty, and painting, hit testing and the accessible parts
    // skip it by that test. Its place hangs on the next button's left edge, which moves when
    // "Next" becomes "Done".
    if (state_->index() != 0) {
        const double backWidth = buttonWidth("Back", 1);
        p.back = QRectF(p.next.left() - 8 - backWidth, buttons, backWidth, 32);
    }
    p.close = QRectF(kCardWidth - 14 - 28, 14, 28, 28);
    return p;
}

std::vector<PaintedPart> ShortcutTrainerCard::accessibleParts() {
    // With the full list up the lesson isn't painted, so its parts aren't offered either.
    if (all_) return {};
    const Parts p = parts();
    const QTransform toWidget = cardTransform();
    const auto on = [&](const QRectF& frame) { return toWidget.mapRect(frame); };
    std::vector<PaintedPart> listed{
        {"close", QStringLiteral("Close"), QAccessible::Button, on(p.close), true, false,
         [this] {
             if (close_) close_();
         }},
        // The header is one element that reads its three lines: the counter, the title and the line.
        {"header",
         QStringList{counterText(), QString::fromStdString(state_->current().title),
                     state_->done() ? kDoneLine : kCaption}
             .join(QStringLiteral(", ")),
         QAccessible::Heading,
         on(p.counter.united(p.title).united(
             QRectF(p.counter.left(), p.line.top(), p.counter.width(), p.line.height()))),
         true,
         false,
         {}},
        {"all", QStringLiteral("See all"), QAccessible::Button, on(p.all), true, false, [this] { seeAll(); }}};
    if (!p.back.isEmpty())
        listed.push_back(
            {"back", QStringLiteral("Back"), QAccessible::Button, on(p.back), true, false, [this] { back(); }});
    listed.push_back({"next", nextTitle(), QAccessible::Button, on(p.next), true, false, [this] { next(); }});
    return listed;
}

void ShortcutTrainerCard::seeAll() {
    // The demo stops before the list covers the lesson. The card itself appears through the state:
    // setShowAll reports the change and stateChanged makes it.
    state_->stopDemo();
    state_->setShowAll(true);
}

// Needs a lesson before this one; it holds because the button exists only from the second lesson
// on.
void ShortcutTrainerCard::back() { state_->goTo(state_->index() - 1); }

void ShortcutTrainerCard::next() {
    if (state_->isLast()) {
        if (close_) close_();
        return;
    }
    state_->goTo(state_->index() + 1);
}

void ShortcutTrainerCard::takeFocusSoon() {
    // Once in place and showing: the lesson card, or the full list while it stands over it.
    QTimer::singleShot(0, this, [this] {
        // Runs once control is back in the event loop, so the card may have been hidden again by
        // then. If the card is destroyed first, Qt drops the call.
        if (!isVisible()) return;
        if (all_)
            all_->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
    });
}

bool ShortcutTrainerCard::focusNextPrevChild(bool) {
    // The trainer is one stop: Tab never takes the keyboard to the window behind the sheet.
    return true;
}

void ShortcutTrainerCard::showAllCard() {
    if (all_) return;
    // The list is a child of this card, so it goes with it, and it takes the same close action.
    // Its first lines make a second call harmless.
    all_ = new ShortcutsCard(groups_, close_, this);
    all_->setGeometry(rect());
    all_->show();
    takeFocusSoon();
    tick_.stop();
    update();
}

void ShortcutTrainerCard::stateChanged(const TrainerState::Change& change) {
    const double now = FrameClock::now();
    if (change.field == TrainerState::Field::showAll) {
        if (state_->showAll()) showAllCard();
        return;
    }
    if (change.field == TrainerState::Field::index) {
        // A new lesson starts with the plain caption at once. The marks are cleared because the
        // buttons may have changed place, and so that releasing a press begun on the last lesson
        // does nothing.
        done_.set(0);
        hover_ = pressed_ = Spot::none;
        for (auto& [spot, look] : hoverLook_) look.set(0);
    }
    if (change.field == TrainerState::Field::done) moveTo(done_, state_->done() ? 1 : 0, change.motion, now);
    stage_.changed(change, now);
    animate();
    // These two changes alter what parts() gives: the back button, the next title or the width of
    // the line.
    if (change.field == TrainerState::Field::index || change.field == TrainerState::Field::done) reportFrames();
}

void ShortcutTrainerCard::animate() {
    update();
    const double now = FrameClock::now();
    if (moving(now)) tick_.start();
}

bool ShortcutTrainerCard::moving(double now) const {
    if (stage_.moving(now) || done_.isMoving(now)) return true;
    for (const auto& [spot, look] : hoverLook_)
        if (look.isMoving(now)) return true;
    return false;
}

double ShortcutTrainerCard::hoverFraction(Spot spot) const {
    const auto look = hoverLook_.find(spot);
    // A button the pointer has never touched has no entry yet and counts as not hovered.
    return look == hoverLook_.end() ? 0 : look->second.value();
}

void ShortcutTrainerCard::setHover(Spot spot) {
    if (spot == hover_) return;
    hover_ = spot;
    // The buttons' hover looks ease in and out over 0.08 s, Reduce Motion or not (they move nothing);
    // the close button's switches.
    const double now = FrameClock::now();
    for (const Spot button : {Spot::all, Spot::back, Spot::next})
        hoverLook_[button].to(spot == button ? 1 : 0, now, Kit::drawsStill());
    animate();
}

void ShortcutTrainerCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window
    // returns; it must not pull the focus here, though the demo does start again.
    if (!event->spontaneous()) takeFocusSoon();
    if (state_->showAll()) return;
    // Set before the demo starts, so that its first step already follows the setting.
    state_->reduceMotion = IllustrationView::reduceMotion();
    state_->startDemo();
    reportFrames();
}

void ShortcutTrainerCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    state_->stopDemo();
}

void ShortcutTrainerCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (all_) all_->setGeometry(rect());
    reportFrames();
}

void ShortcutTrainerCard::reportFrames() {
    // Only snapshot runs record frames, and none of the lesson's once the full list covers it.
    if (!ScreenSpots::isSnapshotRun() || all_) return;
    const QTransform transform = cardTransform();
    const Parts p = parts();
    const auto report = [&](const char* name, const QRectF& rect) {
        ScreenSpots::recordPart(this, transform, name, rect);
    };
    report("card", p.card);
    report("trainer-stage", p.stage);
    report("trainer-title", p.title);
    report("trainer-line", p.line);
    report("trainer-all", p.all);
    if (!p.back.isEmpty()) report("trainer-back", p.back);
    report("trainer-next", p.next);
    report("trainer-close", p.close);
}

ShortcutTrainerCard::Spot ShortcutTrainerCard::hitAt(const QPointF& point) const {
    // The point is taken back into card coordinates, so the tests below work at any scale.
    const QPointF at = cardTransform().inverted().map(point);
    const Parts p = parts();
    // The close button is round: a corner of its square is the card's.
    if (QLineF(at, p.close.center()).length() <= p.close.width() / 2) return Spot::close;
    // The buttons are capsules: the corners of their frames are the card's.
    const auto on = [&at](const QRectF& button) {
        return !button.isEmpty() && Shapes::continuousRect(button, button.height() / 2).contains(at);
    };
    if (on(p.all)) return Spot::all;
    if (on(p.back)) return Spot::back;
    if (on(p.next)) return Spot::next;
    return Spot::none;
}

void ShortcutTrainerCard::mouseMoveEvent(QMouseEvent* event) {
    setHover(hitAt(event->position()));
    event->accept();
}

void ShortcutTrainerCard::leaveEvent(QEvent*) { setHover(Spot::none); }

void ShortcutTrainerCard::mousePressEvent(QMouseEvent* event) {
    const QPointF at = cardTransform().inverted().map(event->position());
    // A press outside the card is the veil's.
    if (!QRectF(0, 0, kCardWidth, kCardHeight).contains(at)) {
        // Ignored, the press goes on to the parent widget.
        event->ignore();
        return;
    }
    // Another mouse button is accepted over the card but arms nothing.
    pressed_ = event->button() == Qt::LeftButton ? hitAt(event->position()) : Spot::none;
    update();
    event->accept();
}

void ShortcutTrainerCard::mouseReleaseEvent(QMouseEvent* event) {
    const Spot spot = event->button() == Qt::LeftButton ? hitAt(event->position()) : Spot::none;
    // The mark is copied and cleared before any action runs. The actions come last because they
    // can change the lesson or close the card, and nothing here touches the card after them.
    const Spot pressed = pressed_;
    pressed_ = Spot::none;
    update();
    event->accept();
    // A button acts only when pressed and released on the same spot; sliding off before letting go
    // cancels it.
    if (spot != pressed) return;
    switch (spot) {
    case Spot::close:
        if (close_) close_();
        break;
    case Spot::all:
        seeAll();
        break;
    case Spot::back:
        back();
        break;
    case Spot::next:
        next();
        break;
    case Spot::none:
        break;
    }
}

void ShortcutTrainerCard::paintButton(QPainter& painter, const QRectF& rect, const QString& title, int kind,
                                      Spot spot) const {
    const ScreenButtonStyle style = buttonStyle(kind);
    // The pressed look goes while the pointer is dragged off the button and returns with it,
    // matching what a release would do.
    const bool pressed = pressed_ == spot && hover_ == spot;
    const double lit = hoverFraction(spot);
    style.paintFill(painter, Shapes::continuousRect(rect, style.radius()), lit, pressed, true);
    painter.setFont(style.text.font());
    painter.setPen(style.labelAt(lit, true).color());
    painter.drawText(rect, Qt::AlignCenter, title);
}

void ShortcutTrainerCard::paintEvent(QPaintEvent*) {
    if (all_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setTransform(cardTransform());
    const Parts p = parts();
    const double now = FrameClock::now();
    // Drawn before the clip is set, which would cut off the shadow. The picture reaches 80 beyond
    // the card on each side.
    painter.drawImage(QRectF(-kChromeRoom, -kChromeRoom, kCardWidth + 2 * kChromeRoom, kCardHeight + 2 * kChromeRoom),
                      cardSurface(DesignSystem::pixelScale(painter), Appearances::current()));
    QPainterPath clip;
    // Rounds the stage's top corners with the same radius of 16 as the surface under it.
    clip.addPath(Shapes::continuousRect(p.card, 16));
    painter.setClipPath(clip);
    stage_.paint(painter, now);

    // The header: the counter, the title and the caption line, centred.
    // The counter's figures at equal width, so "3 of 12" keeps its place as the lessons go by.
    const TextStyle counter = TextStyle::callout.withWeight(TextStyle::Weight::semibold);
    const QString count = counterText();
    counter.drawWithEqualDigits(painter,
                                QPointF(p.counter.center().x() - counter.widthWithEqualDigits(count) / 2,
                                        p.counter.center().y() - counter.lineHeight / 2),
                                count, Colours::gray9.color());
    painter.setFont(trainerTitle().font());
    painter.setPen(Colours::gray12.color());
    painter.drawText(p.title, Qt::AlignCenter, QString::fromStdString(state_->current().title));
    // The caption and the done line cross-fade in one place: at 0.25 the caption has 0.75 of its
    // strength. At either end just one of them is drawn.
    const double done = std::clamp(done_.value(now), 0.0, 1.0);
    if (done < 1) {
        painter.setOpacity(1 - done);
        const QRectF line(0, p.line.top(), kCardWidth, 22);
        painter.setFont(trainerLine().font());
        painter.setPen(Colours::gray10.color());
        painter.drawText(line, Qt::AlignCenter, kCaption);
    }
    if (done > 0) {
        painter.setOpacity(done);
        const TextStyle semibold = trainerLine(TextStyle::Weight::semibold);
        // The icon, the gap and the text are centred as one group, with the same sum as in
        // parts(). The text starts 22 in, and its frame gets 1 spare so that rounding doesn't clip
        // it.
        const double width = 16 + 6 + semibold.width(kDoneLine);
        const double left = kCardWidth / 2 - width / 2;
        Icon{IconDrawing::circleCheck(), 16, true}.paint(painter, QRectF(left, p.line.top() + 3, 16, 16),
                                                         Colours::primary.color());
        painter.setFont(semibold.font());
        painter.setPen(Colours::primary.color());
        painter.drawText(QRectF(left + 22, p.line.top(), width - 22 + 1, 22), Qt::AlignLeft | Qt::AlignVCenter,
                         kDoneLine);
    }
    // Without this the buttons would take on the done line's opacity.
    painter.setOpacity(1);

    paintButton(painter, p.all, QStringLiteral("See all"), 0, Spot::all);
    if (!p.back.isEmpty()) paintButton(painter, p.back, QStringLiteral("Back"), 1, Spot::back);
    paintButton(painter, p.next, nextTitle(), 2, Spot::next);

    // The close button: a round fill under the close glyph.
    QPainterPath disc;
    disc.addEllipse(p.close);
    painter.fillPath(disc, (hover_ == Spot::close ? Colours::fillHover : Colours::fillRest).color());
    Icon{IconDrawing::close(), 12, true}.paint(painter, QRectF(p.close.center() - QPointF(6, 6), QSizeF(12, 12)),
                                               Colours::gray11.color());
}

} // namespace roza
