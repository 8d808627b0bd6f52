/*
 * Draws and runs three controls by hand: a row of picture tiles, a segmented choice with a sliding
 * pill, and a volume slider. In the two choices, mouse and screen reader meet in clickAt, which
 * finds the option at a point and hands its id to the pick callback. Neither choice selects by
 * itself: the owner answers a pick with setSelected, which changes the drawing and calls nothing
 * back. The slider differs, as it takes the new level first and then reports it.
 */
#include "UI/Settings/ChoiceControls.h"

#include "desktop/AccessibleFactories.h"
#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/Illustration.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Fade.h"
#include "kit/Kit.h"
#include "kit/KitOverlay.h"
#include "kit/PaintedElement.h"
#include "kit/Sounds.h"
#include "UI/Settings/plain/VolumeLevel.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace roza {

// Choosing what is already chosen is no pick, so the callbacks below do not run for it.
bool choiceIsPick(const std::string& id, const std::string& selected) { return id != selected; }

namespace {
constexpr double kSpacing = 16;
constexpr double kCaptionGap = 10;
constexpr double kRingRoom = 4; // the ring's reach past the pictures, outside the frame

// --- what a screen reader finds ---------------------------------------------------------------------

// One option of a painted choice: a button named by the option, selected while chosen; pressing it
// picks it as a click there does.
template <typename Choice> class ChoicePartElement : public PaintedElement, public QAccessibleActionInterface {
public:
    // Keeps the option's index, not a copy of the option, so title and selection are read from the
    // choice each time they are asked for.
    ChoicePartElement(Choice* choice, int index) : PaintedElement(choice), choice_(choice), index_(index) {}

    // The reader may hold on to an element after the widget is gone; the guarded pointer then
    // reads null and the element reports itself invalid.
    bool isValid() const override { return choice_ && index_ < int(choice_->options().size()); }
    QString text(QAccessible::Text kind) const override {
        if (!isValid() || kind != QAccessible::Name) return {};
        return QString::fromStdString(choice_->options()[std::size_t(index_)].title);
    }
    QRect rect() const override {
        if (!isValid()) return {};
        const QRectF frame = choice_->partRect(index_);
        // Parts are measured inside the widget, but a screen reader expects screen coordinates.
        // For a tile the part takes in the caption as well as the picture.
        return QRect(choice_->mapToGlobal(frame.topLeft().toPoint()), frame.size().toSize());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.selected = choice_->options()[std::size_t(index_)].id == choice_->selected();
        state.disabled = !choice_->isEnabled() || choice_->testAttribute(Qt::WA_TransparentForMouseEvents);
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The action interface is a second base class, so its address can differ from that of the
        // object; the cast adjusts the pointer before it goes out as void.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return isValid() ? QStringList{pressAction()} : QStringList{}; }
    void doAction(const QString& name) override {
        // Goes through the centre of the part, so it passes the same tests as a mouse click:
        // pressing the chosen option changes nothing.
        if (name == pressAction() && !state().disabled) choice_->clickAt(choice_->partRect(index_).center());
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<Choice> choice_;
    int index_;
};

// The choice: a group (named by the widget's own accessible name) of its options, in order.
template <typename Choice> class ChoiceElement : public PaintedContainer {
public:
    // Registers one element per option up front and keeps the ids, so the reader gets the same
    // elements each time it asks for the children.
    explicit ChoiceElement(Choice* choice) : PaintedContainer(choice, QAccessible::Grouping), choice_(choice) {
        for (int i = 0; i < int(choice->options().size()); ++i)
            parts_.push_back(QAccessible::registerAccessibleInterface(new ChoicePartElement<Choice>(choice, i)));
    }
    ~ChoiceElement() override {
        // The registrations were made by this object, so it also ends them; otherwise the elements
        // would stay registered after the choice is gone.
        for (QAccessible::Id id : parts_) QAccessible::deleteAccessibleInterface(id);
    }
    // A choice dimmed to say it does not apply now (it takes no clicks) is out of the reader's way.
    QAccessible::State state() const override {
        QAccessible::State state = PaintedContainer::state();
        if (dimmed()) state.invisible = true;
        return state;
    }
    std::vector<QAccessibleInterface*> elements() const override {
        // Hiding the group alone is not enough: the options are left out too, so that a reader
        // cannot step into them.
        if (dimmed()) return {};
        std::vector<QAccessibleInterface*> options;
        options.reserve(parts_.size());
        for (QAccessible::Id id : parts_) options.push_back(QAccessible::accessibleInterface(id));
        return options;
    }

private:
    // Taking no mouse events is the sign of a dimmed choice here; a choice that is merely disabled
    // still shows up, with its options marked disabled.
    bool dimmed() const { return choice_ && choice_->testAttribute(Qt::WA_TransparentForMouseEvents); }

    QPointer<Choice> choice_;
    std::vector<QAccessible::Id> parts_;
};

// Told apart by the object's real type, not by the class name passed in. Null means the object is
// neither of the two choices.
QAccessibleInterface* makeChoiceElement(const QString&, QObject* object) {
    if (auto* tiles = dynamic_cast<PictureChoice*>(object)) return new ChoiceElement<PictureChoice>(tiles);
    if (auto* segments = dynamic_cast<SettingsSegmented*>(object))
        return new ChoiceElement<SettingsSegmented>(segments);
    return nullptr;
}

} // namespace

// The fixed size is worked out from the options and the picture size, so both have to be in place
// before the body runs.
PictureChoice::PictureChoice(std::vector<ChoiceOption> options, std::string selected,
                             std::function<void(const std::string&)> pick, QSizeF size, Picture picture,
                             QWidget* parent)
    : QWidget(parent), options_(std::move(options)), selected_(std::move(selected)), pick_(std::move(pick)),
      size_(size), picture_(std::move(picture)) {
    installAccessibleFactory(&makeChoiceElement);
    // Without tracking, Qt sends move events only while a button is down, and hover would not
    // show.
    setMouseTracking(true);
    setFixedSize(sizeHint());
    // The frame is the tiles: each picture's border and ring lie outside it, drawn past the frame by
    // an effect in room the layout does not give.
    auto* effect = new CardEffect(CardEffect::Surface::cardsOwn, this);
    // The effect needs to know how far past the frame it will paint: the ring's outer edge is 4
    // away, which is the room given here.
    effect->setReach(kRingRoom);
    effect->paintOver([this](QPainter& painter) { paintEdges(painter); });
    effect->follow([this] {
        CardEffect::Look look;
        look.opacity = opacity_;
        return look;
    });
    // The widget takes over the effect, so nothing here deletes it.
    setGraphicsEffect(effect);
}

void PictureChoice::setOpacity(double opacity) {
    if (opacity_ == opacity) return;
    opacity_ = opacity;
    update();
}

void PictureChoice::setSelected(const std::string& selected) {
    selected_ = selected;
    update();
}

QRectF PictureChoice::pictureRect(int index) const {
    // Tiles stand 16 apart: with pictures 100 wide, the tile at index 2 starts at 2 × 116 = 232.
    return QRectF(index * (size_.width() + kSpacing), 0, size_.width(), size_.height());
}

QSize PictureChoice::sizeHint() const {
    const double count = double(options_.size());
    // There is one gap fewer than there are tiles: three tiles of 100 take 300 + 32 = 332. The max
    // keeps an empty choice at 0 instead of a negative gap.
    const double width = count * size_.width() + std::max(0.0, count - 1) * kSpacing;
    const double height = size_.height() + kCaptionGap + TextStyle::caption.lineHeight;
    return {int(std::ceil(width)), int(std::ceil(height))};
}

// The tile as it can be clicked and hovered: the picture, the gap and the caption line below it.
QRectF PictureChoice::partRect(int index) const {
    QRectF tile = pictureRect(index);
    tile.setHeight(size_.height() + kCaptionGap + TextStyle::caption.lineHeight);
    return tile;
}

// A point in the space between two tiles belongs to none and gives no index.
std::optional<int> PictureChoice::tileAt(const QPointF& point) const {
    for (int i = 0; i < int(options_.size()); ++i)
        if (partRect(i).contains(point)) return i;
    return std::nullopt;
}

void PictureChoice::clickAt(const QPointF& point) {
    const auto index = tileAt(point);
    if (!index) return;
    const std::string& id = options_[std::size_t(*index)].id;
    // The selection is left as it is here; the tile looks chosen once the owner calls setSelected.
    if (choiceIsPick(id, selected_)) pick_(id);
}

void PictureChoice::mouseMoveEvent(QMouseEvent* event) {
    const auto index = tileAt(event->position());
    std::optional<std::string> hover;
    if (index) hover = options_[std::size_t(*index)].id;
    // Moves inside one tile change nothing, so a repaint is asked for only when the pointer
    // reaches another tile or a gap.
    if (hover != hover_) {
        hover_ = hover;
        update();
    }
}

void PictureChoice::leaveEvent(QEvent*) {
    hover_.reset();
    update();
}

void PictureChoice::mouseReleaseEvent(QMouseEvent* event) {
    // The place of the release decides, so dragging off into a gap before letting go picks
    // nothing.
    if (event->button() == Qt::LeftButton) clickAt(event->position());
}

void PictureChoice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < int(options_.size()); ++i) {
        const ChoiceOption& option = options_[std::size_t(i)];
        const QRectF frame = pictureRect(i);
        const bool chosen = option.id == selected_;
        // The rounded clip must hold for the picture alone: the caption lies below the frame and
        // would be cut away without the restore.
        painter.save();
        painter.setClipPath(Shapes::continuousRect(frame, 8));
        if (picture_) picture_(painter, frame, option.id);
        painter.restore();
        // A copy, so that changing the weight leaves the shared caption style alone.
        TextStyle caption = TextStyle::caption;
        caption.weight = chosen ? TextStyle::Weight::semibold : TextStyle::Weight::regular;
        painter.setFont(caption.font());
        painter.setPen((chosen ? Colours::blue11 : Colours::gray11).color());
        painter.drawText(QRectF(frame.left(), frame.bottom() + kCaptionGap, frame.width(), caption.lineHeight),
                         Qt::AlignCenter, QString::fromStdString(option.title));
    }
}

// Called by the graphics effect, not by paintEvent, because a widget's own painting is cut off at
// its frame.
void PictureChoice::paintEdges(QPainter& painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < int(options_.size()); ++i) {
        const ChoiceOption& option = options_[std::size_t(i)];
        const QRectF frame = pictureRect(i);
        // The border lies just outside the picture; the ring runs 2 to 4 outside it.
        painter.setPen(QPen(Colours::border.color(), 1));
        // A pen of 1 centred 0.5 outside covers the strip from 0 to 1 past the picture; the radius
        // of 8 grows by the same 0.5 to stay parallel.
        painter.drawPath(Shapes::continuousRect(frame.adjusted(-0.5, -0.5, 0.5, 0.5), 8.5));
        const bool chosen = option.id == selected_;
        // With no hover the optional is empty and equals no id. A chosen tile under the pointer
        // keeps the chosen colour.
        if (chosen || hover_ == option.id) {
            painter.setPen(QPen((chosen ? Colours::primary : Colours::gray7).color(), 2));
            // A pen of 2 centred 3 outside gives the reach of 2 to 4, and the radius becomes 8 + 3
            // = 11.
            painter.drawPath(Shapes::continuousRect(frame.adjusted(-3, -3, 3, 3), 11));
        }
    }
    painter.restore();
}

// --- the segmented choice ------------------------------------------------------------------------

namespace {
TextStyle segmentText(TextStyle::Weight weight) {
    TextStyle style = TextStyle::bodyEmphasis;
    style.weight = weight;
    return style;
}
} // namespace

// The pill starts at the chosen option's index. That lookup reads the options and the selection,
// so the class has to declare both before the pill, since members are initialised in order of
// declaration.
SettingsSegmented::SettingsSegmented(std::vector<ChoiceOption> options, std::string selected, QString label,
                                     std::function<void(const std::string&)> pick, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), selected_(std::move(selected)), pick_(std::move(pick)),
      pill_(indexOf(selected_)) {
    installAccessibleFactory(&makeChoiceElement);
    setAccessibleName(label);
    setMouseTracking(true);
    setFixedSize(sizeHint());
    // About 60 repaints a second, and only while a slide is running.
    pillTick_.setInterval(16);
    connect(&pillTick_, &QTimer::timeout, this, [this] {
        // The repaint is asked for before the test, so the tick that finds the slide over still
        // draws the pill at its resting place.
        update();
        if (!pill_.isMoving(FrameClock::now())) pillTick_.stop();
    });
}

int SettingsSegmented::indexOf(const std::string& id) const {
    for (int i = 0; i < int(options_.size()); ++i)
        if (options_[std::size_t(i)].id == id) return i;
    // An unknown id, like an empty list, gives 0. The pill rests there but is not drawn, as
    // paintEvent draws it only for an option that matches the selection.
    return 0;
}

// The place is counted in segments and has fractions during a slide: 0.5 is halfway between the
// first two.
double SettingsSegmented::pillPlace() const { return pill_.value(FrameClock::now()); }

void SettingsSegmented::setSelected(const std::string& selected) {
    selected_ = selected;
    const double to = indexOf(selected_);
    // A click's pick slides the pill over 0.08 s; any other change of the choice moves it at once.
    if (std::exchange(slideNext_, false) && !Kit::drawsStill()) {
        pill_.tweenTo(to, Fade::kSeconds, Fade::curve(), FrameClock::now());
        pillTick_.start();
    } else {
        // Jumps straight to the place, with no timer needed.
        pill_.set(to);
    }
    update();
}

void SettingsSegmented::setHover(std::optional<std::string> hover) {
    hover_ = std::move(hover);
    update();
}

// All segments share the width of the longest title. It is measured in semibold, the weight of the
// chosen title, so that choosing another option does not change any width. A title 41.3 wide gives
// 41.3 + 24 = 65.3, rounded up to 66.
double SettingsSegmented::partWidth() const {
    const QFontMetricsF bold(segmentText(TextStyle::Weight::semibold).font());
    double widest = 0;
    for (const ChoiceOption& option : options_)
        widest = std::max(widest, bold.horizontalAdvance(QString::fromStdString(option.title)) + 24);
    return options_.empty() ? 0 : std::ceil(widest);
}

QSize SettingsSegmented::sizeHint() const {
    const double height = options_.empty() ? 0 : 24;
    // The 4 is a rim of 2 on each side: two parts of 66 give 136 by 28.
    return {int(partWidth() * double(options_.size()) + 4), int(height + 4)};
}

QRectF SettingsSegmented::partRect(int index) const { return {2 + index * partWidth(), 2, partWidth(), 24}; }

std::optional<int> SettingsSegmented::segmentAt(const QPointF& point) const {
    const double part = partWidth();
    // An empty choice has parts of width 0, and this test keeps the division below from running on
    // it.
    if (part <= 0 || point.y() < 2 || point.y() > 26) return std::nullopt;
    const int index = int((point.x() - 2) / part);
    // The left edge needs its own test, because the conversion to int cuts towards zero: x = 1
    // with parts of 66 would come out as index 0.
    if (point.x() < 2 || index >= int(options_.size())) return std::nullopt;
    // Each segment takes clicks on its capsule, not in the corners of its part outside it.
    if (!Shapes::continuousRect(partRect(index), 999).contains(point)) return std::nullopt;
    return index;
}

void SettingsSegmented::clickAt(const QPointF& point) {
    const auto index = segmentAt(point);
    if (!index) return;
    const std::string& id = options_[std::size_t(*index)].id;
    if (!choiceIsPick(id, selected_)) return;
    // Reduce Motion is read at the moment of the click.
    slideNext_ = !IllustrationView::reduceMotion();
    // If the owner calls setSelected during this call, it uses up the flag set above and the pill
    // slides.
    pick_(id);
    // Cleared in case the callback did not lead to setSelected; a later change from elsewhere
    // would otherwise slide as if it had been clicked.
    slideNext_ = false;
}

void SettingsSegmented::mouseMoveEvent(QMouseEvent* event) {
    const auto index = segmentAt(event->position());
    std::optional<std::string> hover;
    if (index) hover = options_[std::size_t(*index)].id;
    if (hover != hover_) {
        hover_ = hover;
        update();
    }
}

void SettingsSegmented::leaveEvent(QEvent*) {
    hover_.reset();
    update();
}

void SettingsSegmented::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) clickAt(event->position());
}

void SettingsSegmented::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    // Half the height as radius makes the track a full capsule, 14 at a height of 28.
    painter.fillPath(Shapes::continuousRect(track, track.height() / 2), Colours::gray4.color());
    const double part = partWidth();
    for (int i = 0; i < int(options_.size()); ++i) {
        const ChoiceOption& option = options_[std::size_t(i)];
        const QRectF segment(2 + i * part, 2, part, 24);
        const bool chosen = option.id == selected_;
        // The chosen segment shows no hover, since its pill already fills the place.
        const bool hovered = hover_ == option.id && !chosen;
        if (chosen) {
            // The pill, where it has slid to.
            const QRectF pill(2 + pillPlace() * part, 2, part, 24);
            DesignSystem::glassSurfaceForPill(painter, pill, Colours::blue9, &ShadowStyle::card(), 999);
        } else if (hovered) {
            painter.fillPath(Shapes::continuousRect(segment, 12), Colours::gray5.color());
        }
        // The weight changes with the selection at once, even while the pill is still on its way.
        painter.setFont(segmentText(chosen ? TextStyle::Weight::semibold : TextStyle::Weight::medium).font());
        painter.setPen((chosen ? Colours::onFill : hovered ? Colours::gray12 : Colours::gray11).color());
        painter.drawText(segment, Qt::AlignCenter, QString::fromStdString(option.title));
    }
}

// --- the sound level ------------------------------------------------------------------------------

VolumeSlider::VolumeSlider(double level, std::function<void(double)> setLevel, QWidget* parent)
    : QWidget(parent), level_(level), setLevel_(std::move(setLevel)) {
    setFixedSize(148, 28);
    setAccessibleName("Volume");
    // Read as a percent (a level of 0.78 is "78%"); a reader's step adds or takes 0.05 from the level
    // as it is, unsnapped: 0.78 goes to 0.83.
    AccessibleRole::slider(this, {[this] { return level_; },
                                  [] { return 0.0; },
                                  [] { return 1.0; },
                                  0.05,
                                  [this](double level) {
                                      // A step past either end is held at 0 or 1; at an end
                                      // already reached, what is left goes to commit, which
                                      // decides whether it counts as a change.
                                      if (isEnabled()) commit(std::clamp(level, 0.0, 1.0));
                                  },
                                  {},
                                  [this] { return QString::asprintf("%lld%%", VolumeLevel::percent(level_)); }});
}

// For changes that come from outside: it plays no sound and does not report the level back.
void VolumeSlider::setLevel(double level) {
    level_ = level;
    update();
}

// Mouse and screen reader both end here. What does not count as a step from the current level is
// dropped whole: no sound, no callback, no repaint.
void VolumeSlider::commit(double next) {
    if (!VolumeLevel::isStep(level_, next)) return;
    Sounds::onMain([](Sounds& sounds) { sounds.playEvent(Sounds::Event::sliderStep); });
    // Stored before the callback runs, so anything that reads the slider from inside it finds the
    // new level.
    level_ = next;
    if (setLevel_) setLevel_(next);
    update();
}

// Turns a place on the slider into a level using the widget's width, so pressing anywhere on the
// track moves the knob there.
void VolumeSlider::commitAt(double x) { commit(VolumeLevel::levelAt(x, width())); }

void VolumeSlider::mousePressEvent(QMouseEvent* event) {
    if (isEnabled()) commitAt(event->position().x());
}

void VolumeSlider::mouseMoveEvent(QMouseEvent* event) {
    // Tests the buttons held, because a move event names no button of its own.
    if (isEnabled() && (event->buttons() & Qt::LeftButton)) commitAt(event->position().x());
}

void VolumeSlider::paintEvent(QPaintEvent*) {
    // Shared by both ways of painting below, so that the dimmed slider has the same shapes as the
    // enabled one.
    const auto draw = [this](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        // The knob is 16 wide, so its left edge travels 148 − 16 = 132: at level 0.5 it stands at
        // 66, and the blue track ends at 74, under the knob's middle.
        const double x = std::max(width() - 16.0, 0.0) * level_;
        const double mid = height() / 2.0;
        painter.fillPath(Shapes::continuousRect(QRectF(0, mid - 2, width(), 4), 2), Colours::gray6.color());
        painter.fillPath(Shapes::continuousRect(QRectF(0, mid - 2, x + 8, 4), 2), Colours::blue9.color());
        DesignSystem::glassSurfaceForPanel(painter, QRectF(x, mid - 8, 16, 16), Colours::onFill, &ShadowStyle::card(),
                                           999);
    };
    QPainter painter(this);
    if (isEnabled()) {
        draw(painter);
        return;
    }
    // Dimmed as one group: drawn whole, then laid down at 0.45, so the track does not show through
    // the knob.
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels so it stays sharp on dense screens: at a ratio of 2 it is 296 by 56,
    // while the ratio set below lets the drawing keep its usual units.
    QImage group(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    group.setDevicePixelRatio(ratio);
    // A new image holds undefined pixels, so it has to be cleared before anything is drawn on it.
    group.fill(Qt::transparent);
    {
        // In a block of its own, so that this painter has finished with the image before the image
        // is drawn.
        QPainter layer(&group);
        draw(layer);
    }
    painter.setOpacity(0.45);
    painter.drawImage(QPointF(0, 0), group);
}

} // namespace roza
