/*
 * Two screens share one card here: a pick of feedback kinds and a writing screen with text,
 * pictures and Send. Both read and change the same FeedbackState; the controls only call into it,
 * and its observer brings the result back through FeedbackCard::refresh, which refreshes the
 * writing screen and then places both screens. The card shows whichever screen fits whether the
 * state holds a kind. Movement is held in time-based values that the layout methods read at the
 * current moment, and 16 ms timers repeat the layout while those values still move.
 */
#include "UI/Screens/FeedbackCard.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Illustration.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Discard.h"
#include "kit/KeyMonitors.h"
#include "kit/Kit.h"
#include "kit/KitOverlay.h"
#include "kit/ScreenKit.h"
#include "kit/ScreenSheet.h"
#include "UI/Screens/FeedbackControls.h"
#include "UI/Screens/ScreenSpots.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

// The failure height is a minimum, which failureHeight() raises for wrapped text; the bar height
// is fixed, and both layOut and paintEvent measure up from the bottom with it.
constexpr double kBarHeight = 52, kFailureHeight = 36;
// A picture coming or going moves the row over 0.14 s on the glide curve; a chip and its gap.
constexpr double kPictureSeconds = 0.14, kChipStep = 66 + 6, kRowStart = 20;

// The length comes from the view itself, so the text needs no closing null character.
QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), int(text.size())); }

const TextStyle& headingStyle() {
    static const TextStyle style{20, 26, TextStyle::Weight::bold, -0.01, TextStyle::Design::standard, false};
    return style;
}

// The quiet text buttons of the sheet: a ghost capsule, 36 high, grey ink darkening on hover.
ScreenButtonStyle quietButton() {
    ScreenButtonStyle style;
    style.kind = ScreenButtonStyle::Kind::ghost;
    style.height = 36;
    style.corner = 999;
    style.text = TextStyle::bodyEmphasis;
    style.sides = 16;
    style.ink = ScreenButtonStyle::Ink{&Colours::gray10, &Colours::gray12};
    style.bare = true;
    return style;
}

ScreenButtonStyle sendButtonStyle() {
    ScreenButtonStyle style;
    style.kind = ScreenButtonStyle::Kind::primary;
    style.height = 32;
    style.corner = 999;
    style.text = TextStyle::body.withWeight(TextStyle::Weight::semibold);
    style.sides = 16;
    return style;
}

} // namespace

// --- a kind's tile -------------------------------------------------------------------------------

KindTile::KindTile(FeedbackKind kind, std::function<void()> pick, QWidget* parent) : HoverButton(parent), kind_(kind) {
    // The button's text is the one source of the title: paintEvent draws it and the accessible
    // name copies it.
    setText(qtext(FeedbackKinds::title(kind)));
    setAccessibleName(text());
    // An empty callback is allowed and makes the click do nothing; calling an empty std::function
    // would throw.
    connect(this, &QAbstractButton::clicked, this, [pick = std::move(pick)] {
        if (pick) pick();
    });
}

// Only the goal of the hover look is set here; paintEvent reads how far it has come and mixes
// every colour and the edge width from that one value.
void KindTile::enterEvent(QEnterEvent* event) {
    HoverButton::enterEvent(event);
    hoverLook_.setLit(true);
}

void KindTile::leaveEvent(QEvent* event) {
    HoverButton::leaveEvent(event);
    hoverLook_.setLit(false);
}

void KindTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = QRectF(rect());
    const double lit = hoverLook_.value();
    painter.fillPath(Shapes::continuousRect(tile, 12), mixed(Colours::background, Colours::blue3, lit).color());
    // The edge is stroked inside the tile, growing from 1 to 1.5 as the hover look comes.
    const double line = 1 + 0.5 * lit;
    // A stroke lies half on each side of its path, so the path moves in by half the width and its
    // corner shrinks by as much. Fully lit, the line is 1.5, the inset 0.75 and the corner 11.25,
    // which keeps the outer edge on the tile's own outline.
    const double inset = line / 2;
    painter.setPen(QPen(mixed(Colours::divider, Colours::primary, lit).color(), line));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(Shapes::continuousRect(tile.adjusted(inset, inset, -inset, -inset), 12 - inset));
    const QColor glyphInk = mixed(Colours::gray11, Colours::primary, lit).color();
    const QColor titleInk = mixed(Colours::gray12, Colours::primary, lit).color();
    Icon{feedbackGlyph(kind_), 20, true}.paint(painter, QRectF(14, 14, 20, 20), glyphInk);
    const TextStyle& style = TextStyle::headline;
    painter.setFont(style.font());
    painter.setPen(titleInk);
    // The title hangs from the bottom edge, 14 points up, while the glyph is fixed to the top, so
    // a change of tile height only alters the space between them.
    painter.drawText(QRectF(14, tile.height() - 14 - style.lineHeight, tile.width() - 28, style.lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

// Presses count only inside the rounded shape that is painted. The half point moves the test from
// a pixel's corner to its centre: the pixel at (0, 0) is tested at (0.5, 0.5), which the 12 point
// corner leaves out.
bool KindTile::hitButton(const QPoint& pos) const {
    return Shapes::continuousRect(QRectF(rect()), 12).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

// --- the kind pick -------------------------------------------------------------------------------

FeedbackPick::FeedbackPick(std::shared_ptr<FeedbackState> state, QWidget* parent)
    : QWidget(parent), state_(std::move(state)),
      heading_(new ScreenText(QStringLiteral("What's it about?"), headingStyle(), Colours::gray12, this)),
      line_(new ScreenText(QStringLiteral("To the person who makes Roza"), TextStyle::body, Colours::gray9, this)),
      other_(new ScreenButton(QStringLiteral("Something else \u2192"), quietButton(), this)) {
    heading_->setOneLine(true);
    heading_->setAccessibleName(heading_->text());
    AccessibleRole::set(heading_, QAccessible::Heading);
    line_->setOneLine(true);
    // The callbacks hold the state weakly, so the buttons do not prolong its life; if it is gone
    // by the time of a click, lock() gives null and nothing happens.
    std::weak_ptr<FeedbackState> weak = state_;
    for (FeedbackKind kind : FeedbackKinds::tiles()) {
        auto* tile = new KindTile(
            kind,
            [weak, kind] {
                if (auto held = weak.lock()) held->pick(kind);
            },
            this);
        ScreenSpots::mark(tile, "feedback-" + std::string(FeedbackKinds::rawValue(kind)));
        tiles_.push_back(tile);
    }
    connect(other_, &QAbstractButton::clicked, this, [weak] {
        if (auto held = weak.lock()) held->pick(FeedbackKind::other);
    });
    ScreenSpots::mark(other_, "feedback-other");
}

// The places are worked out by hand from the width alone, top to bottom, without a Qt layout. With
// a width of 400 the inner width is 352 and each column 171, so the tiles start at x 24 and 205
// and the right one ends at 376, 24 short of the edge.
void FeedbackPick::resizeEvent(QResizeEvent*) {
    const double pad = 24;
    const double inner = width() - 2 * pad;
    heading_->setGeometry(int(pad), int(pad), int(inner), int(headingStyle().lineHeight));
    line_->setGeometry(int(pad), int(pad + headingStyle().lineHeight + 2), int(inner), int(TextStyle::body.lineHeight));
    double y = pad + headingStyle().lineHeight + 2 + TextStyle::body.lineHeight + 16;
    const double column = (inner - 10) / 2;
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        // Tiles fill row by row. The division in the next line is done on whole numbers before the
        // conversion, which gives the row: tile 3 lands in column 1 of row 1, 102 points below the
        // first row.
        const double x = pad + double(i % 2) * (column + 10);
        const double top = y + double(i / 2) * (92 + 10);
        tiles_[i]->setGeometry(QRectF(x, top, column, 92).toRect());
    }
    // This leaves room for exactly two rows, 210 points with the gaps, whatever the number of
    // tiles; a fifth tile would run under the button below.
    y += 2 * 92 + 10 + 16;
    const QSize hint = other_->sizeHint();
    other_->setGeometry(int(pad), int(y), hint.width(), hint.height());
}

// --- the writing screen --------------------------------------------------------------------------

FeedbackWrite::FeedbackWrite(std::shared_ptr<FeedbackState> state, QWidget* parent)
    : QWidget(parent), state_(std::move(state)),
      chip_(new KindChip(state_->kind().value_or(FeedbackKind::other), this)), text_(new PictureTextView(this)),
      addPicture_(new ScreenButton(QStringLiteral("Add or paste a picture"), quietButton(), this)),
      addAnother_(new AddPictureSquare(this)), send_(new ScreenButton(QString(), sendButtonStyle(), this)) {
    std::weak_ptr<FeedbackState> weak = state_;
    connect(chip_, &QAbstractButton::clicked, this, [weak] {
        if (auto held = weak.lock()) held->back();
    });
    // Pasted pictures take the same way into the state as chosen ones, and the row changes only
    // when refresh sees the state's new list.
    text_->pasted = [weak](const FeedbackState::Pictures& pictures) {
        if (auto held = weak.lock()) held->addPictures(pictures);
    };
    connect(text_, &QTextEdit::textChanged, this, [this] {
        // Every change passes through the state's limit; a cut comes back at the next refresh.
        state_->setBody(text_->toPlainText().toStdString());
    });
    addPicture_->setLeadingIcon(&IconDrawing::image(), 14, 0);
    connect(addPicture_, &QAbstractButton::clicked, this, [this] { choosePictures(); });
    connect(addAnother_, &QAbstractButton::clicked, this, [this] { choosePictures(); });
    connect(send_, &QAbstractButton::clicked, this, [weak] {
        if (auto held = weak.lock()) held->submit();
    });
    // Ctrl+Return is the Send button's key, wherever the keyboard focus is while the writing screen
    // is the one up: it sends when Send may, and does nothing else.
    sendKey_ = KeyMonitors::add([this](const QKeyEvent& event) {
        // Return and the keypad's Enter both count. The mask below leaves out Shift and the keypad
        // flag, so either may be set as well, while Ctrl together with Alt or Meta is turned down.
        const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
        if (!enter ||
            (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != Qt::ControlModifier)
            return false;
        // The monitor hears keys whatever has the focus, so each condition is checked here: the
        // screen is visible, a kind is picked, the window is active and no other overlay stands in
        // front. Past these the answer is true, whatever submit makes of the call.
        if (!isVisible() || !state_->kind() || !window()->isActiveWindow() || !frontmost()) return false;
        state_->submit();
        return true;
    });
    ScreenSpots::mark(chip_, "feedback-chip");
    ScreenSpots::mark(addPicture_, "feedback-add-picture");
    ScreenSpots::mark(addAnother_, "feedback-add-another");
    ScreenSpots::mark(send_, "feedback-send");
    // The red line keeps its room until it has faded out.
    failureLook_.rested = [this] {
        // The fade also comes to rest when the line is fully shown, and then it must stay. Only
        // after fading out is the text dropped, and the new layout gives its room back to the text
        // area.
        if (failureLook_.target() > 0 || !shownFailure_) return;
        shownFailure_.reset();
        layOut();
        update();
    };
    // Each tick lays the row out before asking whether it still moves; stopping first would leave
    // the widgets where the previous tick put them.
    rowTick_.setInterval(16);
    connect(&rowTick_, &QTimer::timeout, this, [this] {
        layOut();
        if (!rowMoves()) rowTick_.stop();
    });
    // What the state holds when the screen is made is there at once.
    showPictures(true);
    // showPictures has just recorded the state's pictures in chipped_, so this refresh finds no
    // difference and starts no animation.
    refresh();
}

// The key monitor's callback holds a bare pointer to this screen, so it must be removed before the
// screen goes.
FeedbackWrite::~FeedbackWrite() { KeyMonitors::remove(sendKey_); }

// Climbs from this widget through its parents and asks about the nearest overlay frame it meets.
bool FeedbackWrite::frontmost() const {
    for (const QWidget* up = this; up; up = up->parentWidget())
        if (qobject_cast<const OverlayFrame*>(up)) return OverlayFrame::frontmost(up);
    return true; // not in an overlay: nothing stands over it
}

// Without a choose hook in the state, both add buttons do nothing when clicked.
void FeedbackWrite::choosePictures() {
    if (!state_->choose) return;
    const FeedbackState::Pictures chosen = state_->choose();
    state_->addPictures(chosen);
}

// Scaled pictures are cached by the picture's address, which identifies it only while it lives.
// showPictures therefore cuts the cache down to the current pictures, so that a later picture at a
// reused address cannot find an old image. The returned reference is into the map and ends when
// that entry does.
const QImage& FeedbackWrite::thumbnail(const FeedbackState::Picture& picture) {
    auto found = thumbnails_.find(picture.get());
    if (found != thumbnails_.end()) return found->second;
    // The chip shows 36 × 24; two pixels a point, and room to crop.
    return thumbnails_.emplace(picture.get(), thumbnailOf(*picture, 144)).first->second;
}

double FeedbackWrite::pictureChipLook(std::size_t index) const {
    return index < chips_.size() ? chips_[index].shown.value() : 0;
}

// Matches chips to pictures by place, not by identity. When the first of three pictures is
// removed, chips 0 and 1 take over the thumbnails of the remaining two and chip 2 fades out. This
// method only sets goals and starts the timer; layOut does the moving, so callers must run it
// afterwards, as refresh does.
void FeedbackWrite::showPictures(bool atOnce) {
    const FeedbackState::Pictures& pictures = state_->pictures();
    const double now = FrameClock::now();
    // The pictures fade in and out on their curve under Reduce Motion too, and only still pictures
    // jump; the add square's slide along the row is movement, which Reduce Motion takes away.
    atOnce = atOnce || Kit::drawsStill();
    const bool slidesAtOnce = atOnce || IllustrationView::reduceMotion();
    std::weak_ptr<FeedbackState> weak = state_;
    std::map<const FeedbackPicture*, QImage> kept;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const QImage& image = thumbnail(pictures[i]);
        kept.emplace(pictures[i].get(), image);
        // A chip still fading out at this place is used again: it gets the new thumbnail and its
        // fade turns back towards 1.
        if (i < chips_.size()) {
            chips_[i].chip->setThumbnail(image);
        } else {
            // The callback remembers the place rather than the picture. That holds because chips
            // are added and dropped only at the end of the list, so place i keeps showing the
            // state's picture i.
            auto* chip = new PictureChip(
                image,
                [weak, i] {
                    if (auto held = weak.lock()) held->removePicture(i);
                },
                this);
            chips_.push_back({chip, Fade(0)});
            chip->show();
        }
        chips_[i].shown.to(1, now, atOnce, kPictureSeconds);
    }
    // Surplus chips are only sent towards 0 here; they stay in the list until layOut finds their
    // fade finished.
    for (std::size_t i = pictures.size(); i < chips_.size(); ++i) chips_[i].shown.to(0, now, atOnce, kPictureSeconds);
    // The cache is swapped only after the loop, since the images in the loop are references into
    // the old map.
    thumbnails_ = std::move(kept);
    chipped_ = pictures;
    // The left edge of the add square, one step past the last chip: two pictures give 20 + 2 × 72
    // = 164, and none gives 20.
    const double end = kRowStart + double(pictures.size()) * kChipStep;
    // Comparing with the goal rather than the current value lets a slide already heading there run
    // on instead of starting over.
    if (rowEnd_.target() != end) {
        if (slidesAtOnce)
            rowEnd_.set(end);
        else
            rowEnd_.tweenTo(end, kPictureSeconds, Fade::curve(), now);
    }
    const bool room = pictures.size() < FeedbackState::kMaxPictures;
    // The square asks for at least one picture and room for another, the text button below for no
    // pictures, so at most one of the two is on its way in; with the row full, neither is.
    addAnotherShown_.to(!pictures.empty() && room ? 1 : 0, now, atOnce, kPictureSeconds);
    addPictureShown_.to(pictures.empty() ? 1 : 0, now, atOnce, kPictureSeconds);
    if (rowMoves()) rowTick_.start();
}

// Chips on their way out count too, because layOut can drop them only after their fades have
// ended.
bool FeedbackWrite::rowMoves() const {
    const double now = FrameClock::now();
    if (rowEnd_.isMoving(now) || addAnotherShown_.isMoving(now) || addPictureShown_.isMoving(now)) return true;
    return std::any_of(chips_.begin(), chips_.end(),
                       [now](const ChipPlace& place) { return place.shown.isMoving(now); });
}

double FeedbackWrite::failureHeight() const {
    const auto& failure = shownFailure_;
    if (!failure) return 0;
    // At least 36 high; a long line (one naming the address to write to) wraps rather than being cut.
    const QFontMetricsF metrics(TextStyle::bodyEmphasis.font());
    // The width left for the words: the left margin, the glyph, the gap and the right margin are
    // taken off, just as in paintEvent, so the two must change together. The floor of 1 covers a
    // widget that has no useful width yet, and the height of 1000 is merely ample room for
    // wrapping.
    const QRectF room(0, 0, std::max(1.0, double(width()) - 20 - 14 - 8 - 20), 1000);
    const double text = metrics.boundingRect(room, Qt::TextWordWrap, QString::fromStdString(*failure)).height();
    // Text 37.2 high is rounded up to 38 and gets 16 of padding, 54 in all; text of 20 or less
    // stays at the minimum of 36.
    return std::max(kFailureHeight, std::ceil(text) + 16);
}

void FeedbackWrite::refresh() {
    // A failure fades in and out on the state's 0.14 s curve.
    if (const auto& failure = state_->failure()) shownFailure_ = failure;
    // shownFailure_ keeps the last message after the state has cleared its own, so the line still
    // has words while it fades out.
    failureLook_.setLit(state_->failure().has_value());
    const FeedbackKind kind = state_->kind().value_or(FeedbackKind::other);
    chip_->setKind(kind);
    text_->setPrompt(qtext(FeedbackKinds::prompt(kind)));
    {
        // Without the blocker, showing the state's text would fire textChanged and send it back
        // through setBody in the middle of the refresh.
        const QSignalBlocker quiet(text_);
        text_->showText(QString::fromStdString(state_->body()));
    }
    // A refresh for any other reason leaves the row and its running fades alone.
    if (state_->pictures() != chipped_) showPictures(false);
    send_->setText(QString::fromStdString(state_->sendTitle()));
    send_->setAccessibleName(send_->text());
    send_->setEnabled(state_->canSend());
    send_->updateGeometry();
    // Layout comes after the new title and failure, because the width of Send and the height of
    // the red line are both measured from them.
    layOut();
    update();
}

void FeedbackWrite::resizeEvent(QResizeEvent*) { layOut(); }

// Works from the bottom up: the bar, the failure line on it, and the text area in what remains. At
// a height of 480 the bar starts at 428; a 36 point failure starts at 392, leaving the text 326
// points from its top at 66, against 362 without a failure. It also runs on every tick of the row,
// so it must be fit to be repeated.
void FeedbackWrite::layOut() {
    const double w = width(), h = height();
    chip_->move(20, 20);
    const double barTop = h - kBarHeight;
    const double failureTop = barTop - failureHeight();
    const double textTop = 20 + 28 + 18;
    text_->setGeometry(QRectF(24, textTop, std::max(0.0, w - 48), std::max(0.0, failureTop - textTop)).toRect());
    const double middle = barTop + kBarHeight / 2;
    const double now = FrameClock::now();
    // A place whose picture went leaves once it has faded out.
    while (chips_.size() > state_->pictures().size() && !chips_.back().shown.isMoving(now)) {
        // Only the last chip is ever dropped, and the loop stops at one that is still fading, so
        // the places of the others do not shift.
        discardWidget(nullptr, chips_.back().chip);
        chips_.pop_back();
    }
    // Each widget of the row shows at its fade; one on its way out takes no click.
    const auto fadeTo = [now](QWidget* widget, const Fade& shown) {
        const double look = shown.value(now);
        // A fade just starting has a look of 0 but a goal above it, and one on its way out the
        // reverse; testing both keeps the widget visible through either.
        widget->setVisible(look > 0 || shown.target() > 0);
        widget->setAttribute(Qt::WA_TransparentForMouseEvents, shown.target() <= 0);
        drawAtOpacity(widget, look);
    };
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        chips_[i].chip->move(int(kRowStart + double(i) * kChipStep), int(middle - 16));
        fadeTo(chips_[i].chip, chips_[i].shown);
    }
    // The recorded area ends at the last chip without the gap after it: two pictures give 2 × 72 −
    // 6 = 138 points.
    if (const std::size_t count = state_->pictures().size(); count > 0 && ScreenSpots::isSnapshotRun())
        ScreenSpots::recordPart(this, QTransform(), "feedback-pictures",
                                QRectF(kRowStart, middle - 16, double(count) * kChipStep - 6, 32));
    addAnother_->move(int(std::lround(rowEnd_.value(now))), int(middle - 16));
    fadeTo(addAnother_, addAnotherShown_);
    {
        const QSize hint = addPicture_->sizeHint();
        addPicture_->setGeometry(int(kRowStart), int(middle - hint.height() / 2.0), hint.width(), hint.height());
        fadeTo(addPicture_, addPictureShown_);
    }
    // Send keeps at least 8 points of room from the row before it, its title elided when that runs
    // out (four pictures and "Send in Mail").
    double rowReach = kRowStart;
    // Only what is staying or coming in claims room, so Send may widen as soon as something starts
    // to leave. The 1 is added because QRect::right() is the last pixel inside, not the edge after
    // it.
    for (std::size_t i = 0; i < chips_.size(); ++i)
        if (chips_[i].shown.target() > 0) rowReach = std::max(rowReach, double(chips_[i].chip->geometry().right() + 1));
    if (addAnotherShown_.target() > 0) rowReach = std::max(rowReach, double(addAnother_->geometry().right() + 1));
    if (addPictureShown_.target() > 0) rowReach = std::max(rowReach, double(addPicture_->geometry().right() + 1));
    const QSize hint = send_->sizeHint();
    // With a width of 420 and a row reaching 310, 90 points remain; a Send wishing for 120 is cut
    // to 90 and starts at 318, 8 after the row. The outer bound keeps the width from going
    // negative when there is no room.
    const int sendWidth = std::max(0, std::min(hint.width(), int(std::floor(w - 12 - 8 - rowReach))));
    send_->setGeometry(int(w - 12 - sendWidth), int(middle - hint.height() / 2.0), sendWidth, hint.height());
    if (showsFailure() && ScreenSpots::isSnapshotRun())
        ScreenSpots::recordPart(this, QTransform(), "feedback-failure", QRectF(0, failureTop, w, barTop - failureTop));
}

void FeedbackWrite::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    const QRectF bar(0, h - kBarHeight, w, kBarHeight);
    painter.fillPath(bottomRoundedRectangle(bar, 16), Colours::background.color());
    if (const auto& failure = shownFailure_) {
        const double height = failureHeight();
        const QRectF line(0, bar.top() - height, w, height);
        // The bar is already painted at full strength; from here on the opacity applies to the
        // ground, the glyph and the words of the failure line together.
        painter.setOpacity(failureLook_.value());
        painter.fillRect(line, Colours::red3.color());
        const QColor ink = Colours::red11.color();
        Icon{IconDrawing::warning(), 14, true}.paint(painter, QRectF(20, line.center().y() - 7, 14, 14), ink);
        painter.setFont(TextStyle::bodyEmphasis.font());
        painter.setPen(ink);
        painter.drawText(QRectF(20 + 14 + 8, line.top(), w - 20 - 14 - 8 - 20, line.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, QString::fromStdString(*failure));
    } else {
        // The divider stands in for the red line, and so returns only when the message has been
        // dropped after its fade.
        painter.fillRect(QRectF(0, bar.top(), w, 1), Colours::divider.color());
    }
}

// --- the card ------------------------------------------------------------------------------------

FeedbackCard::FeedbackCard(std::shared_ptr<FeedbackState> state, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), clip_(new QWidget(this)), pick_(new FeedbackPick(state_, clip_)),
      write_(new FeedbackWrite(state_, clip_)), writing_(state_->kind().has_value()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Send feedback"));
    AccessibleRole::modal(this);
    ScreenSpots::mark(clip_, "card");
    // 0 means the kinds are shown and 1 the writing screen. A state that already holds a kind
    // opens on the writing screen without any motion.
    writingShown_.set(writing_ ? 1 : 0);
    motionTick_.setInterval(16);
    connect(&motionTick_, &QTimer::timeout, this, [this] {
        placeScreens();
        if (!writingShown_.isMoving(FrameClock::now())) motionTick_.stop();
    });
    // The state is shared and may outlive the card, so its observer holds a guarded pointer, which
    // turns null when the card is destroyed.
    QPointer<FeedbackCard> self(this);
    state_->observe([self] {
        if (self) self->refresh();
    });
    placeScreens();
}

QSize FeedbackCard::sizeHint() const { return {int(kWidth + 2 * kShadowRoom), int(kHeight + 2 * kShadowRoom)}; }

QRectF FeedbackCard::cardRect() const {
    // The card keeps its size and sits in the middle of whatever it is given.
    return QRectF((width() - kWidth) / 2, (height() - kHeight) / 2, kWidth, kHeight);
}

void FeedbackCard::refresh() {
    const bool writing = state_->kind().has_value();
    // Only a change between having a kind and having none starts the motion; moving from one kind
    // to another does not.
    if (writing != writing_) {
        writing_ = writing;
        // The writing screen comes in with the keyboard in its text area, each time.
        if (writing) write_->textView()->takeFocusSoon();
        // The pick's and back's spring: response 0.2 s, damping 0.88, Reduce Motion or not (it is
        // then a fade alone); at once only in still pictures.
        if (Kit::drawsStill()) {
            writingShown_.set(writing ? 1 : 0);
        } else {
            writingShown_.springTo(writing ? 1 : 0, SpringCurve{0.2, 0.88}, FrameClock::now());
            motionTick_.start();
        }
    }
    write_->refresh();
    // In still pictures no timer runs, so this call is what puts the switched screens in place.
    placeScreens();
}

void FeedbackCard::placeScreens() {
    // Each screen comes and goes with a fade and a move of 16 points: the kinds to and from the left,
    // the writing screen to and from the right. Under Reduce Motion the fade stays and the move goes.
    const double travel = IllustrationView::reduceMotion() ? 0 : 16;
    const double shown = writingShown_.value(FrameClock::now());
    const bool moving = writingShown_.isMoving(FrameClock::now());
    // `hidden` runs from 0, fully shown, to 1, gone. A quarter of the way to writing, the kinds
    // sit at x −4 with opacity 0.75 and the writing screen at x 12 with opacity 0.25.
    const auto place = [&](QWidget* screen, double hidden, double side) {
        // During the motion both screens may be visible; at rest the halfway test leaves just one,
        // so the other takes no clicks or focus.
        const bool visible = moving ? hidden < 1 : hidden < 0.5;
        screen->setVisible(visible);
        screen->setGeometry(QRect(int(std::lround(side * travel * hidden)), 0, int(kWidth), int(kHeight)));
        const double opacity = std::clamp(1 - hidden, 0.0, 1.0);
        // The effect is needed only for partial opacity. Setting null makes Qt delete it, and the
        // screen is then painted directly again.
        if (!moving || opacity >= 1) {
            screen->setGraphicsEffect(nullptr);
            return;
        }
        // The effect from the previous tick is kept and only its opacity changes.
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(screen->graphicsEffect());
        if (!fade) {
            fade = new QGraphicsOpacityEffect(screen);
            screen->setGraphicsEffect(fade);
        }
        fade->setOpacity(opacity);
    };
    // A spring can run past its goal, so the share is held between 0 and 1; otherwise a screen
    // would overshoot its place.
    place(pick_, std::clamp(shown, 0.0, 1.0), -1);
    place(write_, std::clamp(1 - shown, 0.0, 1.0), 1);
}

void FeedbackCard::resizeEvent(QResizeEvent*) {
    // Both screens are children of this widget, so their sideways travel is cut off at the card's
    // bounds.
    clip_->setGeometry(cardRect().toRect());
    placeScreens();
}

// A press on the card stops here; one on the shadow room or outside the rounded corners is
// ignored, which lets Qt pass it on to the parent widget.
void FeedbackCard::mousePressEvent(QMouseEvent* event) {
    if (Shapes::continuousRect(cardRect(), 16).contains(event->position()))
        event->accept();
    else
        event->ignore();
}

void FeedbackCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCardSurface(painter, cardRect());
}

} // namespace roza
