/*
 * Lays out, styles, loads and paints one card of a grid; the card is no widget itself but draws
 * into a painter it is given and asks for repaints through damage(). An item, look and state come
 * in by configure() and applyState(); relayout() then sets the layers' frames, restyle() their
 * colours and visibility, and loadPicture() asks for a thumbnail that comes back in
 * pictureArrived(). Painting reads those layers: at rest paint() draws one composed picture marked
 * with lookTurn_, and in motion it paints the parts afresh. Fades start in restyle() and are
 * driven by the frames_ timer until wantsFrames() is false. Late answers reach the card through a
 * weak hold on alive_, and those about pictures and files also check the item's id.
 */
#include "UI/Grid/CardView.h"

#include "base/MainActor.h"
#include "base/Text.h"
#include "base/ThreadPool.h"
#include "intake/LinkPreviews.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/Illustration.h"
#include "kit/design/Spring.h"
#include "kit/Kit.h"
#include "kit/KitTimers.h"
#include "platform/FileHere.h"
#include "UI/FullView/SavedIcon.h"
#include "UI/Grid/FramePlayer.h"

#include <QFontDatabase>
#include <QLinearGradient>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVideoSink>

#include <cmath>
#include <filesystem>

namespace roza {

namespace {

constexpr double kCaptionLine = 14; // the "caption" style's line height
// The badge is 16 points high, and layoutLayers() also uses half of this to put the pick on the
// badge's middle line.
constexpr double kChipHeight = kCaptionLine + 2;
constexpr double kPopSeconds = 0.14;
constexpr double kPictureFadeSeconds = 0.08;
constexpr double kShineSeconds = 2.8;

bool reduceMotion() { return IllustrationView::reduceMotion(); }

// Parts inside the well have frames measured from the well's own corner, so a layer that covers
// the well takes its size at (0, 0).
QRectF bounds(const QRectF& frame) { return QRectF(QPointF(0, 0), frame.size()); }

std::string trimmedBlank(const std::string& text) { return trimmed(text); }

// Both texts must already be lower-cased, as nothing is folded here. A text shorter than the
// prefix simply compares unequal.
bool startsWithLower(const std::string& lowered, std::string_view prefix) {
    return lowered.compare(0, prefix.size(), prefix) == 0;
}

QFont captionFont(QFont::Weight weight) {
    QFont font = nsFont(TextStyle::caption);
    font.setWeight(weight);
    return font;
}

// The count of a font's styles: the caption's regular face, its digits set in cells of one width.
AttributedText stylesCount(std::uint32_t styles, const QColor& colour) {
    // layoutLayers() measures this text to reserve its width and restyleFace() draws it, so both
    // must build it here: another face or digit setting in one of them would make the text miss
    // its frame. For measuring, the colour may be invalid.
    AttributedText text = attributed(TextStyle::caption, QString::fromStdString(CardView::fontStylesText(styles)),
                                     colour, captionFont(QFont::Normal));
    text.equalDigits = true;
    return text;
}

// Every font's card shows "Aa" in the program's own face at 32 points; the name under it says which
// font it is. The library's font files are never loaded into the program.
QFont specimenFont() {
    QFont font = nsFont(TextStyle::body);
    font.setPixelSize(32);
    font.setWeight(QFont::Normal);
    return font;
}

void paintPlainLayer(QPainter& painter, const CardLayer& layer, const QPointF& origin) {
    if (layer.hidden || layer.opacity <= 0) return;
    const QRectF rect = layer.frame.translated(origin);
    if (rect.isEmpty()) return;
    painter.save();
    painter.setOpacity(painter.opacity() * layer.opacity);
    // Layers that serve only as rings have no valid background, so they paint just their border.
    if (layer.background.isValid() && layer.background.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(rect, layer.cornerRadius, layer.cornerRadius);
        painter.fillPath(path, layer.background);
    }
    if (layer.borderWidth > 0 && layer.border.isValid()) {
        // A layer's border lies inside its bounds.
        const double half = layer.borderWidth / 2;
        // A pen draws half its width on each side of the path, so the path is moved in by half the
        // border and its radius shrinks as much. A border of 1.5 with a radius of 10.5 gives a
        // path 0.75 inside with a radius of 9.75.
        QPainterPath ring;
        const double r = std::max(layer.cornerRadius - half, 0.0);
        ring.addRoundedRect(rect.adjusted(half, half, -half, -half), r, r);
        painter.setPen(QPen(layer.border, layer.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(ring);
    }
    painter.restore();
}

// A key-frame scale of the pick pop: 0.6, 1.12 and 1 at 0, 0.6 and 1 of the time.
double popScale(double t) {
    // Between the key frames the scale runs straight. At t = 0.3, half of the first stretch, it is
    // 0.6 + 0.52 * 0.5 = 0.86; at t = 0.8, half of the second, it is 1.12 - 0.12 * 0.5 = 1.06.
    if (t >= 1) return 1;
    if (t < 0.6) return 0.6 + (1.12 - 0.6) * (t / 0.6);
    return 1.12 + (1 - 1.12) * ((t - 0.6) / 0.4);
}

// The opacity a faded part is drawn at: its fade's, while the fade runs or the layer shows.
double drawnOpacity(const Fade& fade, bool hidden, double now) {
    // The hidden flag changes at once in restyle(), while the fade still runs down from its old
    // value. A hidden part is therefore drawn until its fade rests, and from then on counts as 0.
    if (hidden && !fade.isMoving(now)) return 0;
    return fade.value(now);
}

// A plain layer at the opacity its fade gives, shown while it fades out.
void paintFadedLayer(QPainter& painter, const CardLayer& layer, const QPointF& origin, double opacity) {
    if (opacity <= 0) return;
    // The card's own layer already holds the final state, with hidden set, so a copy is changed to
    // draw the way there.
    CardLayer drawn = layer;
    drawn.hidden = false;
    drawn.opacity = layer.opacity * opacity;
    paintPlainLayer(painter, drawn, origin);
}

// A glyph at the opacity its fade gives, shown while it fades out.
void paintFadedGlyph(QPainter& painter, const IconShapeLayer& glyph, const QPointF& at, double opacity) {
    if (opacity <= 0) return;
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    // The glyph is copied only when its hidden flag has to be lifted; a visible one paints itself
    // directly.
    if (glyph.hidden) {
        IconShapeLayer drawn = glyph;
        drawn.hidden = false;
        drawn.paint(painter, at);
    } else {
        glyph.paint(painter, at);
    }
    painter.restore();
}

} // namespace

// alive_ holds a pointer to this card and is its only lasting strong owner here. Callbacks keep a
// weak pointer to it, so once the destructor resets it their lock() fails and they return.
CardView::CardView(QWidget* host) : host_(host), alive_(std::make_shared<CardView*>(this)) {
    shell.cornerRadius = 8;
    ringOuter.borderWidth = 1.5;
    ringGap.borderWidth = 1;
    previewRing.borderWidth = 0.5;
    shine.hidden = true;
    linkWaitWords.hidden = true;
    notHereWords.hidden = true;
    notHereMark.hidden = true;
    specimen.alignment = Qt::AlignHCenter;
    notHereWords.alignment = Qt::AlignHCenter;
    linkWaitWords.alignment = Qt::AlignHCenter;
    fontStyles.alignment = Qt::AlignRight;
    pictureFills = true;
    // One tick in 16 ms is about 60 a second. The timer runs only while something moves:
    // runFrames() starts it and its own handler stops it.
    frames_.setInterval(16);
    QObject::connect(&frames_, &QTimer::timeout, &frames_, [this] {
        // Asking for the repaint before testing for the end gives the frame after the last
        // movement a paint too, so a fade is not left standing just short of its final value.
        damage();
        if (wantsFrames()) return;
        frames_.stop();
        settleMotion();
    });
}

CardView::~CardView() {
    // From here on each weak hold on the card fails to lock, which has to be so before the player
    // is stopped below.
    alive_.reset(); // what the player says as it stops finds the card gone
    if (ticket) ticket->cancel();
    if (animating) animating->stop();
    // The player's pipeline goes down, its streaming threads joined, while the layer it draws into
    // is still in place; only then do the player and the layer go. The player's own destructor
    // takes its sink away first, and taking the sink from a pipeline that still decodes renegotiates
    // it while its decoder drains.
    if (spare) spare->first->setSource(QUrl());
    player.reset();
    if (spare) spare->first.reset();
    playerLayer.reset();
    spare.reset();
}

Appearance CardView::appearance() const { return Appearances::effective(); }

// Until the host's window has a native handle there is no ratio to ask for, and 2 is assumed: a
// well 200 points wide then asks for a picture 400 pixels wide.
double CardView::backingScale() const {
    if (host_ && host_->window() && host_->window()->windowHandle()) return host_->devicePixelRatioF();
    return 2;
}

// Raising lookTurn_ marks the composed picture as out of date, which damage() alone does not. Use
// this when the card looks different, and damage() when it only moved, was uncovered or goes on
// with a movement.
void CardView::requestPaint() const {
    ++lookTurn_;
    damage();
}

void CardView::damage() const {
    if (hidden_) return;
    if (damageHook_) {
        // The card paints beyond its frame, the selection ring alone by 2.5 points, so the area
        // asked for is 12 points wider on each side. With a hook set, the owner gets that area in
        // place of the host.
        damageHook_(frame_.adjusted(-12, -12, 12, 12));
        return;
    }
    if (host_) host_->update(frame_.adjusted(-12, -12, 12, 12).toAlignedRect());
}

// --- frame and hooks -----------------------------------------------------------------------------

void CardView::setFrame(const QRectF& frame) {
    if (frame == frame_) return;
    // The old place has to be asked for while frame_ still holds it, or the card would leave its
    // picture behind there.
    damage();
    const bool resized = frame.size() != frame_.size();
    const bool placed = !frame_.isEmpty(); // a first frame is no change of size
    frame_ = frame;
    if (resized) {
        if (placed) sizeRun_.resized();
        layoutHook();
        requestPaint();
    } else {
        // A card that only moved keeps its look, so the composed picture stays valid and is drawn
        // at the new place.
        damage();
    }
}

void CardView::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    // damage() does nothing for a hidden card, so the place is asked for before the flag is set on
    // hiding, and after it is cleared on showing.
    if (hidden) damage();
    hidden_ = hidden;
    if (!hidden) {
        damage();
        // The timer stops itself while the card is hidden, since wantsFrames() is then false. A
        // shine or fade that is still due has to be started again here.
        runFrames();
    }
}

void CardView::layoutHook() {
    if (frame_.size() == laidOut) return;
    // Link titles and font names are cut to the width of their frames, and a bare card shows its
    // play disc only from a certain size, so for these a new size means a new styling and not just
    // new frames.
    const bool restylesOnResize = look.bare || (item && (item->kind == "link" || item->kind == "font"));
    if (holdsSize) {
        heldSize = true;
        // Only the layers follow the new size while the owner animates its width.
        laidOut = frame_.size();
        layoutLayers(badgeSized ? badgeSized->second.width() : 0);
    } else {
        relayout(restylesOnResize, true);
    }
    if (!restylesOnResize) {
        // A restyle fits the shadows it shows in styleShadows(). The other cards skip the restyle
        // on a new size, so their shadows are fitted here.
        restShadow.fit(frame_.size());
        hoverShadow.fit(frame_.size());
    }
}

// The layers hold colours already resolved for one appearance, so a switch between light and dark
// has to resolve them all again. It happens at once, without a fade.
void CardView::appearanceChanged() { restyle(false, false); }

// The pixel size of a thumbnail is the well's size times the scale, so a screen of another scale
// can call for another picture. loadPicture() drops the request if it comes to the same as before.
void CardView::backingChanged() { loadPicture(); }

// --- the life cycle ------------------------------------------------------------------------------

bool CardView::wantsPlay(const CardLook& l, const CardState& s) const {
    // A bare card plays on its explicit playing flag, the others on hover or autoplay. The hold
    // flag is not looked at here, so applyState() has to compare it separately.
    return l.bare ? s.playing : (s.hovered || s.autoplay);
}

// Takes an item, which may be the one already shown. Another id resets the card first; the same id
// with equal content, look, state and size skips layout and styling and only looks after the
// picture.
void CardView::configure(const LibraryItem& newItem, const LibraryReading& newReading, const CardLook& newLook,
                         const CardState& newState) {
    bool changed = false;
    if (newItem.id != itemID) {
        reset();
        changed = true;
    } else {
        const bool sameItem = item && item->isEqual(newItem);
        changed = !(sameItem && newLook == look && newState == state && frame_.size() == laidOut);
    }
    // Forgetting the coarse record of the last request makes loadPicture() gather the sources
    // again and compare the full cache key, so a thumbnail path that has changed is noticed though
    // the size has not.
    requested.reset();
    item = newItem;
    reading = newReading;
    itemID = newItem.id;
    look = newLook;
    state = newState;
    if (!changed) {
        // Even an unchanged item may have news outside itself, such as a link preview that is now
        // being read or no longer is, so the picture is looked at again.
        loadPicture();
    } else {
        relayout(true, true);
    }
    // A card that should stand still is stopped only when something of it moves.
    if (wantsPlay(look, state) || isPlaying() || animating || player) updatePlayback();
}

void CardView::reset() {
    // Motion stops first: its teardown asks for the still again, which the clearing below drops, so
    // no picture of this item outlives the reset.
    setPlaying(false, false);
    if (ticket) ticket->cancel();
    ticket.reset();
    requestKey.reset();
    requested.reset();
    hasPicture = false;
    answered = false;
    notHere = false;
    notHereMark.hidden = true;
    notHereWords.hidden = true;
    linkWaiting = false;
    linkWaitWords.hidden = true;
    // The pixels go together with the keys that describe them. A key left behind would match the
    // next request or painting and keep the old picture.
    pictureContents = QImage();
    iconContents = QImage();
    wellCache_ = QPixmap();
    wellCacheKey_.clear();
    layer_.clear();
    // A card taken for another item starts no run of sizes: its first paint composes it.
    sizeRun_.reset();
    // loadPicture() returns early while this flag is set, so it has to be cleared or the next item
    // would get no still picture.
    stillCleared = false;
    stopShine();
    holdsSize = false;
    heldSize = false;
    item.reset();
    // Picture and file answers compare the id they were asked for with this one, so an answer for
    // the old item that is still under way no longer fits the card.
    itemID.clear();
    requestPaint();
}

void CardView::applyState(const CardLook& newLook, const CardState& newState) {
    if (newLook == look && newState == state) return;
    const CardLook oldLook = look;
    const CardState oldState = state;
    look = newLook;
    state = newState;
    // Held or let go (the grid moving or coming to rest), a card looks as it did: only its motion
    // pauses or goes on. Restyled, every card of the window laid its texts out again, twice a scroll.
    CardState heldAlike = newState;
    // Copying the old hold into the new state makes the comparison below blind to hold alone.
    heldAlike.hold = oldState.hold;
    // A new look can change the fit, scale and insets, so the frames are set again. A new state
    // only changes colours and what is visible, for which a restyle is enough.
    if (!(oldLook == newLook)) {
        relayout(true, true);
    } else if (!(heldAlike == oldState)) {
        // Only a change of hover or pick is eased; a change of selection alone shows at once. The
        // pop plays on the step from not picked to picked, not on the way back.
        const bool hoverOrPick = oldState.hovered != newState.hovered || oldState.picked != newState.picked;
        restyle(hoverOrPick, !oldState.picked && newState.picked);
    }
    // Playback is looked at again when the wish to play turns over, or when hold changes on a card
    // that has something to pause or go on with. A card that is neither hovered nor playing takes
    // a change of hold without any work.
    if (wantsPlay(oldLook, oldState) != wantsPlay(newLook, newState)) {
        updatePlayback();
    } else if (oldState.hold != newState.hold && (wantsPlay(newLook, newState) || animating || player)) {
        updatePlayback();
    }
}

// Two absent items need no refresh, one absent item does. An equal link still needs one when the
// card shows it as waiting but its preview is no longer being read; otherwise the waiting words
// would stay.
bool CardView::needsRefresh(const std::optional<LibraryItem>& other) const {
    if (!item && !other) return false;
    if (!item || !other || !item->isEqual(*other)) return true;
    return linkWaiting && !LinkPreviews::shared().isReading(item->id);
}

// --- layout --------------------------------------------------------------------------------------

void CardView::relayout(bool doRestyle, bool reload) {
    if (!item) return;
    const std::string words = badgeWords(*item);
    // Measuring text is costly beside the rest, so the badge's width is kept with the words it was
    // measured for and taken again only when they change. restyle() sets the colour anew, so a
    // kept text does not hold on to an old one.
    if (!badgeSized || badgeSized->first != words) {
        badgeText.text = attributed(TextStyle::caption, QString::fromStdString(fullUppercased(words)),
                                    resolvedCGColor(Colours::overPictureWhite, appearance()));
        badgeSized = std::make_pair(words, QSizeF(std::ceil(badgeText.text.naturalWidth()), kCaptionLine));
    }
    laidOut = frame_.size();
    // The order matters: the badge's width is needed for the frames, restyle() cuts titles to the
    // frames set here, and loadPicture() reads its pixel size from the well.
    layoutLayers(words.empty() ? 0 : badgeSized->second.width());
    if (doRestyle) restyle(false, false);
    if (reload) loadPicture();
}

// Gives the height of a link's title bar: one or two lines and 8 points above and below. With a
// free fit it is one line; with a fixed one the title is measured at the width it will get.
double CardView::linkBarHeight(const LibraryItem& item, GridFit fit, double contentWidth) {
    const double line = TextStyle::bodyEmphasis.lineHeight;
    if (fit != GridFit::fixed) return line + 16;
    AttributedText text = attributed(TextStyle::bodyEmphasis, QString::fromStdString(linkTitle(item)), QColor());
    const double height = text.boundingHeight(std::max(contentWidth - 16, 1.0));
    // Comparing with one and a half lines, not with one exactly, leaves room for rounding. With a
    // line of 20, a title measured at 40 is over 30 and gets 56, and one measured at 21 gets 36.
    // Longer titles also get two lines.
    return height > line * 1.5 ? line * 2 + 16 : line + 16;
}

// Takes the width of the badge's words, 0 for none, and sets the frames. Shell, rings, well,
// titles, badge, pick and expand are placed in the card; specimen, play disc, preview ring and the
// waiting words are placed in the well, and must be painted from its corner.
void CardView::layoutLayers(double x) {
    ++counts.layouts;
    const double W = frame_.width();
    const double H = frame_.height();
    const double c = look.chipInset;
    const double s = look.scale;
    const QRectF B(0, 0, W, H);
    const bool fixed = look.fit == GridFit::fixed;
    shell.frame = B;
    shell.cornerRadius = 8 * s;
    // Borders lie inside their frames, so the 1.5 point ring covers the band from 2.5 to 1 point
    // outside the card, and the gap's 1 point border the band from 1 to 0. The two meet without
    // overlap. Each radius grows by the same distance as its frame, which keeps the corners
    // concentric.
    ringOuter.frame = B.adjusted(-2.5, -2.5, 2.5, 2.5);
    ringOuter.cornerRadius = 8 * s + 2.5;
    ringGap.frame = B.adjusted(-1, -1, 1, 1);
    ringGap.cornerRadius = 8 * s + 1;
    const QRectF R = fixed ? B.adjusted(8, 8, -8, -8) : B;
    well.cornerRadius = 4 * s;

    // Parts that belong to one kind are hidden first and shown again by their own branch, so a
    // card that changes its kind keeps no title, specimen or ring of the former one.
    title.hidden = true;
    fontName.hidden = true;
    fontStyles.hidden = true;
    specimen.hidden = true;
    linkMark.hidden = true;
    previewRing.hidden = true;
    playDisc.hidden = true;
    const std::string kind = item ? item->kind.str() : std::string();
    iconSurface.hidden = kind != "icon";

    if (kind == "link") {
        const double N = linkBarHeight(*item, look.fit, R.width());
        // In a fixed card the cover gets what the title bar leaves, at least 0. In a free one its
        // height follows from the width: a card 191 points wide has a cover 100 points high.
        const double cover = fixed ? std::max(R.height() - N, 0.0) : W / 1.91;
        well.frame = QRectF(R.x(), R.y(), R.width(), cover);
        previewRing.frame = bounds(well.frame);
        previewRing.cornerRadius = 4 * s;
        previewRing.hidden = false;
        title.hidden = false;
        title.frame = QRectF(R.x() + 8, well.frame.bottom() + 8, R.width() - 16, N - 16);
        title.wraps = fixed;
        layoutLinkWait();
    } else if (kind == "font") {
        // The name line needs 14 + 16 = 30 points, and the well takes the rest but no less than
        // 80: an inner height of 150 gives a well of 120, one of 90 still gives 80.
        const double wellHeight = fixed ? std::max(R.height() - (kCaptionLine + 16), 80.0) : 80.0;
        well.frame = QRectF(R.x(), R.y(), R.width(), wellHeight);
        specimen.hidden = false;
        specimen.frame = QRectF(0, (wellHeight - 40) / 2, R.width(), 40);
        double Q = 0;
        if (item->rare().styles) Q = std::ceil(stylesCount(*item->rare().styles, QColor()).naturalWidth());
        fontStyles.hidden = Q == 0;
        fontStyles.frame = QRectF(R.right() - 8 - Q, well.frame.bottom() + 8, Q, kCaptionLine);
        fontName.hidden = false;
        // The name gets what the count of styles leaves. At a width of 200 with a count 40 wide
        // that is 200 - 16 - 40 - 8 = 136; without a count it is 184, as the gap of 8 between them
        // falls away.
        fontName.frame = QRectF(R.x() + 8, well.frame.bottom() + 8, std::max(R.width() - 16 - Q - (Q > 0 ? 8 : 0), 0.0),
                                kCaptionLine);
    } else if (kind == "icon") {
        iconSurface.frame = QRectF((W - 56) / 2, (H - 56) / 2, 56, 56);
        iconSurface.cornerRadius = 4 * s;
        // The glyph and the check are placed inside the 56 point surface, where a margin of 16 on
        // each side centres the 24 point glyph.
        iconGlyph.frame = QRectF(16, 16, 24, 24);
        iconCheck.frame = QRectF(3, 3, 12, 12);
        iconCheck.cornerRadius = 6;
        // An empty well makes painting skip the whole picture part, the waiting words included;
        // the icon is drawn from its own layers.
        well.frame = QRectF();
    } else {
        well.frame = R;
        playDisc.frame = QRectF((R.width() - 40) / 2, (R.height() - 40) / 2, 40, 40);
        playDisc.cornerRadius = 20;
    }

    picture.frame = bounds(well.frame);
    if (playerLayer) playerLayer->frame = bounds(well.frame);
    layoutNotHere();
    shine.frame = QRectF(-well.frame.width(), 0, well.frame.width(), well.frame.height());

    // The words get 6 points on each side, so a width of 30 makes a badge of 42. With no words the
    // frame is still 12 wide, and restyle() is what hides it.
    badge.frame = QRectF(c, c, std::ceil(x) + 12, kChipHeight);
    badge.cornerRadius = kChipHeight / 2;
    badgeText.frame = QRectF(6, 1, std::ceil(x), kCaptionLine);
    // The frame is a 28 point hit area around a 16 point mark set 6 points in. The mark itself
    // lies at the chip inset from the right edge, so the area reaches 6 points further, and its
    // middle is level with the badge's.
    pick.frame = QRectF(W - c - 22, c + kChipHeight / 2 - 14, 28, 28);
    pickVeil.frame = QRectF(6, 6, 16, 16);
    pickVeil.cornerRadius = 8;
    expand.frame = QRectF(W - c - 20, H - c - 20, 20, 20);
    expand.cornerRadius = 10;
    requestPaint();
}

void CardView::layoutLinkWait() {
    const QSizeF size = well.frame.size();
    // The words need a well of at least 96 by 48; in a smaller one only the mark is shown and is
    // centred alone.
    const bool words = linkWaiting && size.width() >= 96 && size.height() >= 48;
    const double g = words ? kCaptionLine + 4 : 0;
    // Mark, a gap of 4 and words are centred as one block. In a well 100 high the mark starts at
    // (100 - 16 - 18) / 2 = 33 and the words at 53, ending at 67, which leaves 33 below as above.
    const double markY = (size.height() - 16 - g) / 2;
    linkWaitWords.frame = QRectF(0, markY + 16 + 4, size.width(), kCaptionLine);
    linkWaitWords.hidden = !words;
    // The link mark takes the same place as the not-here mark.
    linkMarkAt_ = QPointF((size.width() - 16) / 2, markY);
}

void CardView::layoutNotHere() {
    const QSizeF size = well.frame.size();
    const bool mayShow = size.width() >= 96 && size.height() >= 48;
    // Room for the words is kept whenever the well is large enough, whether or not they are shown
    // now, so the mark's place depends on the size alone.
    const double g = mayShow ? kCaptionLine + 4 : 0;
    const double markY = (size.height() - 16 - g) / 2;
    notHereMarkAt_ = QPointF((size.width() - 16) / 2, markY);
    notHereWords.frame = QRectF(0, markY + 16 + 4, size.width(), kCaptionLine);
    notHereWords.hidden = !(notHere && mayShow);
    if (item && item->kind == "link") layoutLinkWait();
}

void CardView::showNotHere() {
    const Appearance a = appearance();
    notHereMark.hidden = !notHere;
    notHereMark.show(IconDrawing::cloud(), resolvedCGColor(Colours::secondaryInk, a), 16);
    notHereWords.text =
        attributed(TextStyle::caption, QStringLiteral("Not here yet"), resolvedCGColor(Colours::textSecondary, a));
    const QSizeF size = well.frame.size();
    // This is the same size test as in layoutNotHere(); the two have to agree, as either may be
    // the last to set the flag.
    notHereWords.hidden = !(notHere && size.width() >= 96 && size.height() >= 48);
}

// --- styling -------------------------------------------------------------------------------------

void CardView::restyle(bool animated, bool pop) {
    if (!item) return;
    ++counts.restyles;
    // The grid's few animations are all skipped under Reduce Motion, its fades too.
    const bool eases = animated && !Fade::goesAtOnce(true);
    if (eases) ++counts.animatedRestyles;
    const double now = FrameClock::now();
    const Appearance a = appearance();
    const bool isIcon = item->kind == "icon";
    showNotHere();

    styleShadows(eases, now);

    ringOuter.hidden = !state.selected;
    ringOuter.border = resolvedCGColor(Colours::selectionBlue, a);
    ringGap.hidden = !(state.selected && !isIcon);
    ringGap.border = resolvedCGColor(Colours::iconTile, a);

    const bool fixed = look.fit == GridFit::fixed;
    // With a fixed fit the picture may leave bars around it, and the shell takes the well's colour
    // so that they do not stand out. Links keep the tile's colour, as their title lies on the
    // shell.
    shell.background = resolvedCGColor(fixed && item->kind != "link" ? Colours::cardWell : Colours::iconTile, a);
    well.background = resolvedCGColor(Colours::cardWell, a);
    pictureFills = !fixed;
    picture.opacity = 1;
    previewRing.border = resolvedCGColor(Colours::border, a);

    restyleFace();

    const std::string words = badgeWords(*item);
    badge.hidden = words.empty() || look.bare;
    badge.background = resolvedCGColor(Colours::pictureScrim, a);
    badgeText.text = attributed(TextStyle::caption, QString::fromStdString(fullUppercased(words)),
                                resolvedCGColor(Colours::overPictureWhite, a));

    // Icons show their own small check in place of this one, set in restyleFace(). For the others
    // the pick stays visible while the card is picked or picking goes on, even without hover.
    pick.hidden = look.trash || isIcon || look.bare || !(state.hovered || state.picked || state.picking);
    pickVeil.background = resolvedCGColor(state.picked ? Colours::white : Colours::pickVeil, a);
    pickVeil.borderWidth = state.hoverPart == CardState::Part::pick && !state.picked ? ringOuter.borderWidth : 0;
    pickVeil.border = resolvedCGColor(Colours::blue9, a);
    pickGlyph.hidden = !state.picked;
    pickGlyph.show(IconDrawing::circleCheck(), resolvedCGColor(Colours::blue9, a), 16);

    expand.hidden = item->kind == "font" || item->kind == "link" || look.bare || !state.hovered;
    expand.background = resolvedCGColor(Colours::pictureScrim, a);
    expandGlyph.show(IconDrawing::expandDiagonal(), resolvedCGColor(Colours::overPictureWhite, a), 12);

    shineColours_[0] = QColor(Qt::transparent);
    shineColours_[1] = resolvedCGColor(Colours::shineCyan, a);
    shineColours_[2] = resolvedCGColor(Colours::shineViolet, a);
    shineColours_[3] = resolvedCGColor(Colours::shineMagenta, a);
    shineColours_[4] = QColor(Qt::transparent);

    // The fades take their goals from the hidden flags, so this comes after the last of those has
    // been set, those of restyleFace() included.
    fadeChrome(eases, now);
    if (pop) popPick();
    requestPaint();
    runFrames();
}

// Decides which of the two shadows shows: the hover shadow over the resting one, none for a
// selected card, and on a bare card only the resting one, which also goes below a scale of 0.35.
void CardView::styleShadows(bool eases, double now) {
    const Appearance a = appearance();
    const double s = look.scale;
    restShadow.apply(&ShadowStyle::panel(), a, 8 * s, 1);
    hoverShadow.apply(&ShadowStyle::card(), a, 8 * s, 1);
    if (!look.bare) {
        if (state.selected) {
            restShadow.dormant = hoverShadow.dormant = true;
            restShadow.hidden = hoverShadow.hidden = true;
        } else {
            restShadow.dormant = false;
            restShadow.fit(frame_.size());
            hoverShadow.dormant = !state.hovered;
            if (state.hovered) hoverShadow.fit(frame_.size());
            restShadow.hidden = hoverShadow.hidden = false;
            hoverShadow.opacity = state.hovered ? 1 : 0;
            restShadow.opacity = state.hovered ? 0 : 1;
        }
    } else {
        hoverShadow.dormant = true;
        hoverShadow.hidden = true;
        if (state.selected || s < 0.35) {
            restShadow.dormant = true;
            restShadow.hidden = true;
        } else {
            restShadow.dormant = false;
            restShadow.hidden = false;
            restShadow.opacity = 1;
            restShadow.fit(frame_.size());
        }
    }
    // The goals are read before the loop below lifts the hidden flags of shadows that are still
    // fading; read after it, a fade would no longer be sent to 0.
    shown_.restShadow.to(restShadow.hidden ? 0 : restShadow.opacity, now, !eases);
    shown_.hoverShadow.to(hoverShadow.hidden ? 0 : hoverShadow.opacity, now, !eases);
    for (auto [stack, fade] :
         {std::pair{&restShadow, &shown_.restShadow}, std::pair{&hoverShadow, &shown_.hoverShadow}}) {
        // A shadow that should be gone but still has some opacity is woken up so that it can be
        // drawn fading. When hover ends, the hover shadow is dormant with its fade still at 1; it
        // stays awake until the fade ends and settleMotion() puts it to rest.
        if (!(stack->hidden || stack->dormant) || fade->value(now) <= 0) continue;
        stack->hidden = false;
        stack->dormant = false;
        stack->fit(frame_.size());
        shadowsFadingOut_ = true;
    }
}

void CardView::fadeChrome(bool eases, double now) {
    const auto follow = [&](Fade& fade, const CardLayer& layer) { fade.to(layer.hidden ? 0 : 1, now, !eases); };
    follow(shown_.ringOuter, ringOuter);
    follow(shown_.ringGap, ringGap);
    follow(shown_.pick, pick);
    // The glyph is no CardLayer, so it does not fit the helper and its goal is written out.
    shown_.pickGlyph.to(pickGlyph.hidden ? 0 : 1, now, !eases);
    follow(shown_.expand, expand);
    follow(shown_.iconCheck, iconCheck);
    follow(shown_.playDisc, playDisc);
}

// Names the fades of the card's chrome that painting reads. One added there but not here would
// freeze part of the way, since the frame timer would see no reason to go on.
bool CardView::chromeMoving(double now) const {
    for (const Fade* fade : {&shown_.restShadow, &shown_.hoverShadow, &shown_.ringOuter, &shown_.ringGap, &shown_.pick,
                             &shown_.pickGlyph, &shown_.expand, &shown_.iconCheck, &shown_.playDisc})
        if (fade->isMoving(now)) return true;
    return false;
}

void CardView::settleMotion() {
    if (!item || !shadowsFadingOut_) return;
    // The flag is cleared before the call, because styleShadows() sets it again if it finds a
    // shadow that still has to fade.
    shadowsFadingOut_ = false;
    styleShadows(false, FrameClock::now());
    requestPaint();
}

void CardView::restyleFace() {
    const Appearance a = appearance();
    const std::string& kind = item->kind;
    if (kind == "link") {
        // The count of lines has to match linkBarHeight(), which gives the bar room for two lines
        // in a fixed card and one in a free one.
        const int lines = look.fit == GridFit::fixed ? 2 : 1;
        title.text = fitAttributedText(lines, title.frame.width(), TextStyle::bodyEmphasis.lineHeight,
                                       attributed(TextStyle::bodyEmphasis, QString::fromStdString(linkTitle(*item)),
                                                  resolvedCGColor(Colours::textPrimary, a)));
        linkMark.show(IconDrawing::link(), resolvedCGColor(Colours::secondaryInk, a), 16);
        // The mark stands in for a missing cover; pictureArrived() hides it when the cover comes.
        linkMark.hidden = hasPicture;
        linkWaitWords.text = attributed(TextStyle::caption, QStringLiteral("Getting preview…"),
                                        resolvedCGColor(Colours::textSecondary, a));
    } else if (kind == "font") {
        // The specimen is "Aa" in the system font for every font; the card names the font below it.
        specimen.text =
            attributed(TextStyle::body, QStringLiteral("Aa"), resolvedCGColor(Colours::textPrimary, a), specimenFont());
        specimen.text.lineHeight = 40;
        fontName.text =
            fitAttributedText(1, fontName.frame.width(), kCaptionLine,
                              attributed(TextStyle::caption, QString::fromStdString(item->title),
                                         resolvedCGColor(Colours::textPrimary, a), captionFont(QFont::Medium)));
        if (item->rare().styles)
            fontStyles.text = stylesCount(*item->rare().styles, resolvedCGColor(Colours::textTertiary, a));
    } else if (kind == "icon") {
        iconSurface.background = resolvedCGColor(state.selected  ? Colours::fillSelected
                                                 : state.hovered ? Colours::fillHover
                                                                 : Colours::fillRest,
                                                 a);
        iconCheck.hidden = look.trash || look.bare || !(state.hovered || state.picked || state.picking);
        if (state.picked)
            iconCheck.background =
                resolvedCGColor(state.hoverPart == CardState::Part::pick ? Colours::blue10 : Colours::blue9, a);
        else
            iconCheck.background = QColor();
        if (state.picked)
            iconCheckGlyph.show(IconDrawing::circleCheck(), resolvedCGColor(Colours::pickedCheck, a), 8);
        else
            iconCheckGlyph.show(
                IconDrawing::shapeCircle(),
                resolvedCGColor(state.hoverPart == CardState::Part::pick ? Colours::primaryInk : Colours::mutedInk, a),
                8);
    } else {
        playDisc.background = resolvedCGColor(Colours::playDisc, a);
        const bool playable = isPlayableVideo(*item);
        if (!look.bare) {
            playGlyph.hidden = true;
            playDisc.hidden = !(playable && !state.hovered && !state.autoplay);
        } else {
            playGlyph.hidden = false;
            const bool big = std::min(frame_.width(), frame_.height()) >= 80;
            // A bare card has the disc only when its shorter side is at least 80 points. While it
            // plays, the disc with its pause sign comes up on hover alone, so it does not cover
            // the moving picture.
            playDisc.hidden = !((playable || isAnimatedPicture(*item)) && big && !(state.playing && !state.hovered));
            const QColor ink = resolvedCGColor(Colours::textPrimary, Appearance::light);
            if (state.playing) {
                playGlyph.show(IconDrawing::pause(), ink, 16);
                playGlyphAt = QPointF((40 - 16) / 2.0, (40 - 16) / 2.0);
            } else {
                playGlyph.show(IconDrawing::play(), ink, 16);
                // A 16 point glyph is centred in the 40 point disc at 12. The play triangle is set
                // one point further right, as its mass lies towards its left side and it would
                // look off centre.
                playGlyphAt = QPointF((40 - 16) / 2.0 + 1, (40 - 16) / 2.0);
            }
        }
    }
}

void CardView::popPick() {
    if (reduceMotion()) return;
    ++counts.pops;
    // Going back to 0 first lets a second pick during the bounce start it over. The value runs
    // from 0 to 1 and popScale() turns it into a size.
    pop_.set(0);
    pop_.to(1, FrameClock::now(), false, kPopSeconds);
    requestPaint();
    runFrames();
}

void CardView::startShine() {
    // A shine that already runs is left alone, since setting its start time again would make the
    // sweep jump.
    if (reduceMotion() || shineRunning_) return;
    shine.hidden = false;
    shine.opacity = 0.35;
    shineRunning_ = true;
    shineStart_ = FrameClock::now();
    requestPaint();
    runFrames();
}

// The timer is not stopped here; its next tick finds nothing left to move and ends it.
void CardView::stopShine() {
    shineRunning_ = false;
    shine.hidden = true;
    requestPaint();
}

// The shine has no end of its own and keeps the frames coming until stopShine(), while the others
// end with their time. A hidden card wants none, whatever is still running.
bool CardView::wantsFrames() const {
    if (hidden_) return false;
    if (shineRunning_) return true;
    const double now = FrameClock::now();
    return pop_.isMoving(now) || pictureFade_.isMoving(now) || chromeMoving(now);
}

double CardView::pickScale() const {
    const double now = FrameClock::now();
    return pop_.isMoving(now) ? popScale(pop_.value(now)) : 1;
}

double CardView::shineCentre() const {
    // The sweep runs from half a well left of it to two and a half right, eased each time round.
    const double ww = well.frame.width();
    const double turns = std::max(FrameClock::now() - shineStart_, 0.0) / kShineSeconds;
    // In a well 200 wide the centre goes from -100 to 500. The band is as wide as the well, so it
    // begins just outside the left edge and ends well past the right one, and the jump back to the
    // start is not seen.
    return -0.5 * ww + 3.0 * ww * Fade::curve().at(turns - std::floor(turns));
}

void CardView::runFrames() {
    if (wantsFrames() && !frames_.isActive()) frames_.start();
}

// --- pictures ------------------------------------------------------------------------------------

void CardView::loadPicture() {
    // A picture needs an item, a reading to find its files and a frame of some size; a card not
    // yet laid out, or one whose still was cleared on purpose, asks for nothing.
    if (!item || !reading || frame_.width() <= 1 || stillCleared) return;
    const double scale = backingScale();
    const double w = well.frame.width();
    const double h = well.frame.height();
    const std::string& kind = item->kind;
    Thumbnails::Request request;
    bool unmeasured = false;
    if (kind == "image" || kind == "video") {
        // A picture 300 by 1000 has a ratio of 0.3 and counts as tall: with a free fit its top is
        // taken. Sizes of 0 mean the measure is not known, and testing for them also keeps the
        // division sound.
        const bool tall = item->width != 0 && item->height != 0 && double(item->width) / double(item->height) < 0.42;
        const bool fixed = look.fit == GridFit::fixed;
        request.crop = fixed ? Thumbnails::Crop::fit() : tall ? Thumbnails::Crop::top(0.42) : Thumbnails::Crop::none();
        unmeasured = CardShape::forItem(*item).kind() == CardShape::Case::unknownMedia;
        request.pixelWidth = int(scale * w);
        // With no known shape, the well's height says nothing about the picture, so no height is
        // given. The true ratio is reported by onMeasured once the picture is there.
        request.pixelHeight = (!fixed && unmeasured) ? 0 : int(scale * h);
        const bool wide = request.crop.kind == Thumbnails::Crop::Case::top || request.pixelWidth > 504;
        // Sizes are compared in steps of 64 pixels, rounded up: 257 to 320 all give 5 and 321
        // gives 6. Small changes of size thus end at the next line, without paths being looked up
        // or a cache key built.
        const Requested now{item->id, (request.pixelWidth + 63) / 64, (request.pixelHeight + 63) / 64, request.crop,
                            wide};
        // While the file is marked as not here the request goes on although nothing changed, so
        // that a file that has come since is found.
        if (requestKey && requested && *requested == now && !notHere) return;
        requested = now;
        const std::optional<std::string> grid = reading->gridThumbPath(*item);
        const std::optional<std::string> large = reading->thumbPath(*item);
        // Sources are listed in order of preference. Above 504 pixels, or for a tall crop, the
        // large thumbnail comes first and the grid's second, otherwise the other way round; an
        // image's own file is the last resort.
        if (wide) {
            if (large) request.sources.push_back(*large);
            if (grid) request.sources.push_back(*grid);
        } else {
            if (grid) request.sources.push_back(*grid);
            if (large) request.sources.push_back(*large);
        }
        if (kind == "image" && !item->file.empty()) request.sources.push_back(item->filePath(reading->root()));
    } else if (kind == "link") {
        std::optional<std::string> source;
        if (item->rare().previewImage) source = reading->thumbFilePath(*item->rare().previewImage);
        request.crop = Thumbnails::Crop::none();
        request.pixelWidth = int(scale * w);
        request.pixelHeight = int(scale * h);
        if (source) {
            request.sources.push_back(*source);
            // A preview picture exists now, so the waiting state ends before the picture is even
            // asked for.
            if (linkWaiting) {
                linkWaiting = false;
                layoutLinkWait();
                stopShine();
            }
        } else {
            const bool waiting = LinkPreviews::shared().isReading(item->id);
            // Layout and shine are touched only when the waiting state turns over, since this runs
            // on each call for a link without a picture.
            if (waiting != linkWaiting) {
                linkWaiting = waiting;
                layoutLinkWait();
                if (waiting)
                    startShine();
                else
                    stopShine();
            }
        }
    } else if (kind == "icon") {
        // Icons are drawn here and now, with no request, ticket or cache key.
        drawIcon();
        return;
    } else {
        return;
    }

    if (request.sources.empty()) {
        hasPicture = false;
        // With nothing to load from, the question is whether the item's file is here at all, which
        // decides on the not-here mark.
        checkFile();
        return;
    }
    const std::string key = request.cacheKey();
    // The full key is the exact test after the coarse one above, and the only one for links.
    if (requestKey && *requestKey == key && !notHere) return;
    requestKey = key;
    answered = false;
    if (ticket) ticket->cancel();
    if (!hasPicture && (kind == "link" || unmeasured)) startShine();
    // This is looked up before the request is made, as it should tell whether the picture was
    // there beforehand. A cached one is shown at once; only one that had to be loaded fades in.
    const bool cachedNow = Thumbnails::shared().cached(key) != nullptr;
    ++counts.pictureRequests;
    std::weak_ptr<CardView*> weak = alive_;
    const std::string id = item->id;
    // Two checks guard the answer: the weak hold tells that the card still exists, and the id that
    // it still shows the item the picture was asked for.
    ticket = Thumbnails::shared().request(request, [weak, id, cachedNow, unmeasured](std::optional<QImage> image) {
        auto self = weak.lock();
        if (!self || (*self)->itemID != id) return;
        (*self)->pictureArrived(image, cachedNow, unmeasured);
    });
}

void CardView::pictureArrived(const std::optional<QImage>& image, bool cachedNow, bool unmeasured) {
    answered = true;
    stopShine();
    if (image && !image->isNull()) {
        if (notHere) {
            notHere = false;
            restyle(false, false);
        }
        // Only a first picture fades in. One that replaces another, say in a larger size, is
        // swapped at once, as a fade would let the bare tile shine through.
        if (!cachedNow && !hasPicture && !reduceMotion()) {
            pictureFade_.set(0);
            pictureFade_.tweenTo(1, kPictureFadeSeconds, TimingCurve::linear(), FrameClock::now());
        }
        pictureContents = *image;
        hasPicture = true;
        if (item && item->kind == "link") linkMark.hidden = true;
        // For an item of unknown shape the owner learns the ratio here: a picture of 800 by 600
        // reports 1.33. A height of 0 is left out, as it cannot be divided by.
        if (unmeasured && image->height() > 0 && onMeasured)
            onMeasured(itemID, double(image->width()) / double(image->height()));
    } else {
        // On a failed load a picture that is already shown stays; only a card without one is
        // cleared.
        if (!hasPicture) pictureContents = QImage();
        restyle(false, false);
        checkFile();
    }
    requestPaint();
    runFrames();
}

// Finds out whether the item's file is here, for images and videos only. The disk is asked on a
// pool thread, which gets copies of the path and id and does not touch the card; the answer is
// posted back to the main actor.
void CardView::checkFile() {
    if (!item || !reading || (item->kind != "image" && item->kind != "video")) return;
    const std::string path = item->filePath(reading->root());
    const std::string id = item->id;
    std::weak_ptr<CardView*> weak = alive_;
    ThreadPool::userInitiated().async([path, id, weak] {
        const bool here = FileHere::state(path) == FileHere::State::here;
        MainActor::post([weak, id, here] {
            auto self = weak.lock();
            if (!self) return;
            CardView& card = **self;
            // By the time the answer comes the card may show another item or have got its picture,
            // and often the answer is what it already knows. In each of these cases nothing is
            // laid out again.
            if (card.itemID != id || card.hasPicture || card.notHere == !here) return;
            card.notHere = !here;
            card.layoutNotHere();
            card.restyle(false, false);
        });
    });
}

void CardView::drawIcon() {
    // The drawing is made once and kept until reset() clears it.
    if (!iconContents.isNull() || !item || !item->rare().path) return;
    const double scale = backingScale();
    if (auto image = SavedIcon::render(*item, appearance(), 48 * scale)) {
        image->setDevicePixelRatio(scale);
        iconContents = *image;
        hasPicture = true;
        answered = true;
    }
    requestPaint();
}

// --- the faces' rules ----------------------------------------------------------------------------

std::string CardView::linkHost(const LibraryItem& item) {
    if (item.url) {
        const std::string text(*item.url);
        const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty()) {
            std::string host = url.host(QUrl::FullyDecoded).toStdString();
            // The host as written: QUrl lower-cases it, so take the written spelling back from the text.
            const std::string lowered = fullLowercased(text);
            // The place found in the lower-cased text is used to cut the host from the text as
            // written. If it is not found there, for instance because the text holds it in an
            // encoded form, the lower-cased host stays.
            if (auto at = lowered.find(host); at != std::string::npos) host = text.substr(at, host.size());
            if (host.compare(0, 4, "www.") == 0) host = host.substr(4);
            return host;
        }
    }
    return "Link";
}

// Chooses a link's title: the preview's own if it is not blank, else the item's title, else the
// host. A title that is no more than the address of the host itself is shown as the host.
std::string CardView::linkTitle(const LibraryItem& item) {
    const std::string host = linkHost(item);
    if (item.rare().previewTitle) {
        const std::string preview = trimmedBlank(std::string(*item.rare().previewTitle));
        if (!preview.empty()) return preview;
    }
    const std::string T = trimmedBlank(item.title);
    std::string stripped = T;
    for (std::string_view prefix :
         {std::string_view("https://"), std::string_view("http://"), std::string_view("www.")}) {
        if (startsWithLower(fullLowercased(stripped), prefix)) stripped = stripped.substr(prefix.size());
    }
    if (!stripped.empty() && stripped.back() == '/') stripped.pop_back();
    if (stripped.empty()) return host;
    if (fullLowercased(stripped) == fullLowercased(host)) return host;
    // Stripping served the comparison only; a title that says more than the host is given in full,
    // with only the blanks around it removed.
    return T;
}

// An empty result means no badge, and restyle() hides it. Converting is tested before a failed
// conversion, so an item being converted again does not show its old error.
std::string CardView::badgeWords(const LibraryItem& item) {
    if (item.kind == "link" || item.kind == "icon") return "";
    if (item.converting) return "Converting…";
    if (item.rare().convertError) return fullUppercased(item.format) + " · can't play";
    return item.format;
}

std::string CardView::fontStylesText(std::uint32_t styles) {
    return std::to_string(styles) + (styles == 1 ? " style" : " styles");
}

bool CardView::isPlayableVideo(const LibraryItem& item) {
    return item.kind == "video" && !item.converting && !item.rare().convertError;
}

bool CardView::isAnimatedPicture(const LibraryItem& item) { return item.kind == "image" && item.movesAsPicture(); }

// --- hit areas -----------------------------------------------------------------------------------

QRectF CardView::pickHitArea() const { return pick.frame; }

QRectF CardView::iconCheckHitArea() const {
    // The check's frame is measured from the icon surface, so it is moved into the card first.
    // Four points on each side make the 12 point mark a 20 point target.
    return iconCheck.frame.translated(iconSurface.frame.topLeft()).adjusted(-4, -4, 4, 4);
}

QRectF CardView::expandHitArea() const { return expand.frame; }

// --- painting ------------------------------------------------------------------------------------

namespace {

// A pixmap of `size` to draw into afresh: the one being replaced when it has that size and is held
// nowhere else, so that drawing a card again takes no new pixels.
QPixmap reusedPixmap(QPixmap& replaced, const QSize& size) {
    // Moving the old pixmap out ends the cache's own hold on it, so isDetached() tells only
    // whether someone else still holds the pixels. If so, drawing into them is avoided and new
    // ones are taken.
    QPixmap pixmap = std::move(replaced);
    if (pixmap.size() != size || !pixmap.isDetached()) pixmap = QPixmap(size);
    return pixmap;
}

} // namespace

// Draws a text through a picture of it kept in the layer. The key has to name everything that
// changes the pixels, so a new text property that is left out of it would go on showing the old
// picture. The place is not part of it, so a moved text is only copied.
void CardView::paintText(QPainter& painter, const CardTextLayer& layer, const QPointF& origin) const {
    if (layer.hidden || layer.text.text.isEmpty() || layer.frame.isEmpty()) return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    // Joined, not formatted: the words may hold "%" and digits of their own.
    const QString key = QStringList{layer.text.text,
                                    layer.text.font.key(),
                                    QString::number(layer.text.color.rgba()),
                                    QString::number(layer.text.lineHeight),
                                    QString::number(layer.frame.width()),
                                    QString::number(layer.frame.height()),
                                    QString::number(dpr),
                                    QString::number(int(layer.wraps)),
                                    QString::number(int(layer.alignment)),
                                    QString::number(layer.text.kerning),
                                    QString::number(int(layer.text.equalDigits))}
                            .join(QChar(0x1F));
    if (key != layer.drawnKey) {
        QPixmap pixmap = reusedPixmap(
            layer.drawn, QSize(int(std::ceil(layer.frame.width() * dpr)), int(std::ceil(layer.frame.height() * dpr))));
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        layer.text.draw(p, QRectF(QPointF(0, 0), layer.frame.size()), layer.wraps, layer.alignment);
        p.end();
        layer.drawn = pixmap;
        layer.drawnKey = key;
    }
    painter.drawPixmap(layer.frame.translated(origin).topLeft(), layer.drawn);
}

void CardView::paintPicture(QPainter& painter, const QPointF& wellOrigin) const {
    const QRectF wellRect(wellOrigin, well.frame.size());
    if (wellRect.isEmpty()) return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QString key = QStringLiteral("%1x%2@%3|%4|%5|%6|%7|%8")
                            .arg(well.frame.width())
                            .arg(well.frame.height())
                            .arg(dpr)
                            .arg(pictureContents.cacheKey())
                            .arg(pictureFills)
                            .arg(well.background.rgba())
                            .arg(well.cornerRadius)
                            .arg(shell.cornerRadius);
    if (key != wellCacheKey_) {
        // The well's colour and picture, rounded by the well and by the tile it lies in, drawn once
        // at the screen's scale so that scrolling only copies it.
        QPixmap pixmap = reusedPixmap(
            wellCache_, QSize(int(std::ceil(wellRect.width() * dpr)), int(std::ceil(wellRect.height() * dpr))));
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF local(QPointF(0, 0), wellRect.size());
        QPainterPath clip;
        clip.addRoundedRect(local, well.cornerRadius, well.cornerRadius);
        QPainterPath tile;
        // Drawing here starts at the well's corner, so the tile is shifted back by the well's
        // place: with a well 8 points in, the tile starts at (-8, -8) and its round corners cut
        // the picture where the two meet.
        tile.addRoundedRect(QRectF(-well.frame.topLeft(), shell.frame.size()), shell.cornerRadius, shell.cornerRadius);
        clip = clip.intersected(tile);
        DesignSystem::paintInBands(p, local, [&](QPainter& into) {
            into.setClipPath(clip, Qt::IntersectClip);
            into.fillRect(local, well.background);
            if (!pictureContents.isNull()) {
                const QSizeF image = pictureContents.size();
                const double fx = local.width() / image.width();
                const double fy = local.height() / image.height();
                // The larger factor fills the well and the overhang is clipped, the smaller one
                // shows the whole picture. For 400 by 200 in a well of 100 by 100 that is 0.5,
                // drawn as 200 by 100, or 0.25, drawn as 100 by 50.
                const double f = pictureFills ? std::max(fx, fy) : std::min(fx, fy);
                const QSizeF drawn(image.width() * f, image.height() * f);
                const QRectF target(local.center().x() - drawn.width() / 2, local.center().y() - drawn.height() / 2,
                                    drawn.width(), drawn.height());
                into.drawImage(target, pictureContents);
            }
        });
        p.end();
        wellCache_ = pixmap;
        wellCacheKey_ = key;
    }
    painter.save();
    const double now = FrameClock::now();
    // The fade is applied while copying and not in the kept picture, so its steps do not have to
    // render the well again.
    if (pictureFade_.isMoving(now))
        painter.setOpacity(painter.opacity() * std::clamp(pictureFade_.value(now), 0.0, 1.0));
    painter.drawPixmap(wellRect.topLeft(), wellCache_);
    painter.restore();
}

// True while the card cannot be drawn from one composed picture: something fades or shines, an
// animated picture runs, or the video layer shows a frame.
bool CardView::inMotion() const {
    return wantsFrames() || animating || (playerLayer && !playerLayer->hidden && !playerLayer->contents.isNull());
}

// Gives the area the composed picture has to cover, measured from the card's corner. Rings,
// shadows and the pick can reach beyond the frame, so a new part that does so has to be added
// here.
QRectF CardView::paintExtent() const {
    QRectF extent = bounds(frame_);
    extent |= restShadow.extent(QPointF());
    extent |= hoverShadow.extent(QPointF());
    if (!ringOuter.hidden) extent |= ringOuter.frame;
    if (!pick.hidden) extent |= pick.frame;
    if (!expand.hidden) extent |= expand.frame;
    if (!badge.hidden) extent |= badge.frame;
    // Room for the antialiased edges.
    return extent.adjusted(-1, -1, 1, 1);
}

CardView::ComposeBudget::ComposeBudget(double milliseconds) : milliseconds_(milliseconds) { clock_.start(); }

// The clock starts when the budget is made, and cards given the same budget share its time: with 8
// milliseconds, the first card that asks after 8 have gone by is told it is spent.
bool CardView::ComposeBudget::spent() const { return double(clock_.nsecsElapsed()) / 1e6 >= milliseconds_; }

void CardView::composeLater() const {
    // One waiting call is enough, however often the card is painted before it runs.
    if (composePending_) return;
    composePending_ = true;
    std::weak_ptr<CardView*> weak = alive_;
    // A delay of 0 puts the call after the events already waiting, so this pass can end first. It
    // asks with damage(), as the look itself has not changed.
    QTimer::singleShot(0, [weak] {
        const auto alive = weak.lock();
        if (!alive) return;
        (*alive)->composePending_ = false;
        (*alive)->damage();
    });
}

void CardView::paint(QPainter& painter, const ComposeBudget* budget) const {
    if (hidden_ || !item) return;
    painter.save();
    painter.translate(frame_.topLeft());
    // The parts are painted without their own kept pictures here, since the composed layer keeps
    // the result as a whole.
    const auto compose = [this](QPainter& into) { paintPartsWith(into, false); };
    const QRectF extent = paintExtent();
    // The branches are tried in order, and one whose layer cannot draw hands over to the next,
    // with direct painting as the last. A stretched old picture stands in while the size keeps
    // changing, or when the pass has used up its time.
    if (!inMotion() && sizeRun_.running() && layer_.paintStretched(painter, extent)) {
        // Standing in until the size holds.
    } else if (!inMotion() && budget && budget->spent() && !layer_.holds(painter, extent, lookTurn_) &&
               layer_.paintStretched(painter, extent)) {
        // This pass has composed enough: the card composes in a later one.
        composeLater();
    } else if (!inMotion() && layer_.paint(painter, extent, lookTurn_, compose)) {
        // At rest only the layer is drawn.
        tile_.clear();
        restShadow.dropPicture();
        hoverShadow.dropPicture();
    } else {
        // A card in motion is painted on each tick, so its shadows and tile, which stay the same,
        // are kept as pictures between the ticks.
        paintPartsWith(painter, true);
    }
    painter.restore();
}

void CardView::paintParts(QPainter& painter) const { paintPartsWith(painter, false); }

// Paints from back to front: shadows, rings, tile, well with its picture and marks, texts, icon,
// badge, pick and expand. With kept set, shadows and tile may draw from and keep pictures of their
// own.
void CardView::paintPartsWith(QPainter& painter, bool kept) const {
    if (!item) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QPointF origin(0, 0);
    // The time is read once, so the fades drawn with it belong to the same moment.
    const double now = FrameClock::now();
    restShadow.paint(painter, origin, dpr, kept, shown_.restShadow.value(now));
    hoverShadow.paint(painter, origin, dpr, kept, shown_.hoverShadow.value(now));
    paintFadedLayer(painter, ringOuter, origin, drawnOpacity(shown_.ringOuter, ringOuter.hidden, now));
    paintFadedLayer(painter, ringGap, origin, drawnOpacity(shown_.ringGap, ringGap.hidden, now));

    // The tile and everything inside it.
    {
        const auto fillTile = [this](QPainter& into) {
            into.setRenderHint(QPainter::Antialiasing);
            QPainterPath tile;
            tile.addRoundedRect(shell.frame, shell.cornerRadius, shell.cornerRadius);
            into.fillPath(tile, shell.background);
        };
        PixelLayer::Key tileKey;
        tileKey.add(shell.frame.x()).add(shell.frame.y()).add(shell.frame.width()).add(shell.frame.height());
        tileKey.add(shell.cornerRadius).add(double(shell.background.rgba()));
        // The tile is filled directly when nothing is to be kept, or when the kept picture cannot
        // be drawn.
        if (!kept || !tile_.paint(painter, shell.frame.adjusted(-1, -1, 1, 1), tileKey.value, fillTile))
            fillTile(painter);
        const QPointF wellAt = well.frame.topLeft();
        if (!well.frame.isEmpty()) {
            paintPicture(painter, wellAt);
            paintVideo(painter, wellAt);
            if (shineRunning_ && !shine.hidden) {
                painter.save();
                QPainterPath clip;
                clip.addRoundedRect(well.frame, well.cornerRadius, well.cornerRadius);
                painter.setClipPath(clip, Qt::IntersectClip);
                const double ww = well.frame.width();
                const double centre = shineCentre();
                const QRectF band(wellAt.x() + centre - ww / 2, wellAt.y(), ww, well.frame.height());
                // The gradient runs from 45 to 55 hundredths of the height across the band, in a
                // band 100 high from 45 to 55, which makes the stripe of light lean a little.
                QLinearGradient gradient(band.left(), band.top() + band.height() * 0.45, band.right(),
                                         band.top() + band.height() * 0.55);
                const double stops[5] = {0, 0.32, 0.5, 0.68, 1};
                for (int i = 0; i < 5; ++i) gradient.setColorAt(stops[i], shineColours_[i]);
                painter.setOpacity(painter.opacity() * shine.opacity);
                painter.fillRect(band, gradient);
                painter.restore();
            }
            paintPlainLayer(painter, previewRing, wellAt);
            if (item->kind == "link" && !linkMark.hidden) linkMark.paint(painter, wellAt + linkMarkAt_);
            notHereMark.paint(painter, wellAt + notHereMarkAt_);
            paintText(painter, notHereWords, wellAt);
            paintText(painter, linkWaitWords, wellAt);
            paintText(painter, specimen, wellAt);
            if (const double disc = drawnOpacity(shown_.playDisc, playDisc.hidden, now); disc > 0) {
                paintFadedLayer(painter, playDisc, wellAt, disc);
                paintFadedGlyph(painter, playGlyph, wellAt + playDisc.frame.topLeft() + playGlyphAt,
                                playGlyph.hidden ? 0 : disc);
            }
        }
        paintText(painter, title, origin);
        paintText(painter, fontName, origin);
        paintText(painter, fontStyles, origin);
    }

    if (!iconSurface.hidden) {
        paintPlainLayer(painter, iconSurface, origin);
        const QPointF at = iconSurface.frame.topLeft();
        if (!iconContents.isNull()) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(iconGlyph.frame.translated(at), iconContents);
            painter.restore();
        }
        if (const double check = drawnOpacity(shown_.iconCheck, iconCheck.hidden, now); check > 0) {
            paintFadedLayer(painter, iconCheck, at, check);
            // An 8 point glyph in a 12 point disc needs a margin of 2 on each side. In the same
            // way the 12 point expand glyph further down lies 4 points into its 20 point disc.
            paintFadedGlyph(painter, iconCheckGlyph, at + iconCheck.frame.topLeft() + QPointF(2, 2), check);
        }
    }

    if (!badge.hidden) {
        paintPlainLayer(painter, badge, origin);
        paintText(painter, badgeText, badge.frame.topLeft());
    }
    if (const double shown = drawnOpacity(shown_.pick, pick.hidden, now); shown > 0) {
        painter.save();
        painter.setOpacity(painter.opacity() * shown);
        if (const double k = pickScale(); k != 1) {
            const QPointF centre = pick.frame.center();
            // Scaling works from the painter's origin, so the origin is moved to the middle of the
            // pick and back again; otherwise the mark would slide as it grows.
            painter.translate(centre);
            painter.scale(k, k);
            painter.translate(-centre);
        }
        paintPlainLayer(painter, pickVeil, pick.frame.topLeft());
        // The glyph has its own fade inside that of the pick, and the two multiply: with both
        // halfway it is drawn at 0.5 * 0.5 = 0.25.
        paintFadedGlyph(painter, pickGlyph, pick.frame.topLeft() + pickVeil.frame.topLeft(),
                        drawnOpacity(shown_.pickGlyph, pickGlyph.hidden, now));
        painter.restore();
    }
    if (const double shown = drawnOpacity(shown_.expand, expand.hidden, now); shown > 0) {
        paintFadedLayer(painter, expand, origin, shown);
        paintFadedGlyph(painter, expandGlyph, expand.frame.topLeft() + QPointF(4, 4), shown);
    }
    painter.restore();
}

} // namespace roza
