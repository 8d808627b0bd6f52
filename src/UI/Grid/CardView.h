#pragma once

// One card of the library grid, as a light paint object that its owner (the grid canvas, or the
// board canvas in the bare look) places, configures, restyles and paints. It shows one item as a
// rounded tile with its picture or face, a corner badge, pick and expand controls, resting and hover
// shadows and a selection ring. It never takes mouse events: the owner hit-tests the rectangles given
// here. Main thread only.

#include "kit/Fade.h"
#include "library/LibraryItem.h"
#include "library/LibraryReading.h"
#include "UI/Grid/LayerKit.h"
#include "UI/Grid/plain/GridLayout.h"
#include "UI/Grid/SizeRun.h"
#include "UI/Grid/Thumbnails.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMediaPlayer;
class QPainter;
class QVideoSink;

namespace roza {

class FramePlayer;
class SerialQueue;

struct CardLook {
    GridFit fit = GridFit::responsive;
    double chipInset = 6;
    bool trash = false;
    bool bare = false;
    double scale = 1;
    bool operator==(const CardLook&) const = default;

    // The inset of a card's chips in a window `windowWidth` wide: 6 points in small windows,
    // growing with the width to 12 in wide ones.
    static double chipInsetFor(double windowWidth) { return std::clamp(windowWidth * 0.0045, 6.0, 12.0); }
};

struct CardState {
    enum class Part { none, pick, expand };
    enum class Hold { none, frame, still };
    bool selected = false;
    bool picked = false;
    bool picking = false;
    bool hovered = false;
    Part hoverPart = Part::none;
    bool playing = false;
    bool autoplay = false;
    Hold hold = Hold::none;
    bool operator==(const CardState&) const = default;
};

// A plain layer of the card: a frame in its parent's coordinates and the few looks it takes.
struct CardLayer {
    QRectF frame;
    bool hidden = false;
    double opacity = 1;
    QColor background;
    QColor border;
    double borderWidth = 0;
    double cornerRadius = 0;
};

struct CardTextLayer {
    QRectF frame;
    bool hidden = false;
    bool wraps = false;
    Qt::Alignment alignment = Qt::AlignLeft;
    AttributedText text;
    // The text set once at the screen's scale, so that scrolling only copies it.
    mutable QPixmap drawn;
    mutable QString drawnKey;
};

// The layer a card's video draws into: a sink that takes the player's frames, shown in the well
// just above the still picture.
struct CardVideoLayer {
    std::unique_ptr<QVideoSink> sink;
    QImage contents; // the last frame shown
    QRectF frame;
    bool hidden = true;
    bool fills = true; // aspect fill, else aspect fit
    bool inWell = false;
    CardVideoLayer();
    ~CardVideoLayer();
};

class CardView {
public:
    // The last picture request, kept to skip repeated work.
    struct Requested {
        std::string id;
        int width = 0;
        int height = 0;
        Thumbnails::Crop crop;
        bool wide = false;
        bool operator==(const Requested&) const = default;
    };

    // `host` is the widget the card paints in; it is asked to repaint the card's area.
    explicit CardView(QWidget* host);
    ~CardView();
    CardView(const CardView&) = delete;
    CardView& operator=(const CardView&) = delete;

    // --- the owner's calls -------------------------------------------------------------------------
    void configure(const LibraryItem& item, const LibraryReading& reading, const CardLook& look,
                   const CardState& state);
    void reset();
    void applyState(const CardLook& look, const CardState& state);
    bool isPlaying() const;
    // Motion follows the look and state (wants play, hold); the canvas's autoplay may also start or
    // stop a card's motion directly (pause only keeps a video loaded).
    void updatePlayback();
    void setPlaying(bool on, bool pauseOnly);
    bool needsRefresh(const std::optional<LibraryItem>& other) const;
    void restyle(bool animated, bool pop);
    void loadPicture();

    // The frame in the host's coordinates; a new size runs the layout hook.
    const QRectF& frame() const { return frame_; }
    void setFrame(const QRectF& frame);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    // An owner that paints the card through a transform of its own (the board canvas) maps the
    // card's damage itself: the hook gets the rectangle to repaint in the card's frame coordinates.
    void setDamageHook(std::function<void(const QRectF&)> hook) { damageHook_ = std::move(hook); }
    // The appearance or the backing scale changed.
    void appearanceChanged();
    void backingChanged();

    // Paints the card at its frame. A card at rest is drawn from its layer: every part composed once
    // at the device's scale and copied on later paints until its look changes (requestPaint() marks
    // every such change); a card in motion (a pop, shine, fade, video or animated picture) paints
    // its parts each time. While its size changes from frame to frame (an edge dragged, the window
    // resized: a new size within `kRunSeconds` of the last), its last layer is stretched over the new
    // frame, and it is composed again once the size has held for `kSettleSeconds`. Both are long
    // beside a frame, so that a machine slow to paint still sees a run as one.
    //
    // A paint pass may give a budget for composing: once the pass has spent it, a card whose layer
    // would be composed again stands in its last layer stretched over its frame, and its area is
    // painted again at once, in a later pass. A pass that finds every card changed (the first step of
    // a drag, the settle after it) so spreads its composing over several frames instead of stalling
    // one; a card with no layer at this scale composes whatever the budget.
    class ComposeBudget {
    public:
        static constexpr double kMilliseconds = 8;
        explicit ComposeBudget(double milliseconds = kMilliseconds);
        bool spent() const;

    private:
        QElapsedTimer clock_;
        double milliseconds_;
    };
    void paint(QPainter& painter, const ComposeBudget* budget = nullptr) const;
    static constexpr double kRunSeconds = SizeRun::kRunSeconds;
    static constexpr double kSettleSeconds = SizeRun::kSettleSeconds;
    // Whether the card stands in its stretched layer now, for the checks.
    bool stretching() const { return sizeRun_.running(); }
    // Paints every part directly, in card coordinates (the top left of the card at 0, 0).
    void paintParts(QPainter& painter) const;
    // The card's layer, for the checks of its economy.
    const PixelLayer& layer() const { return layer_; }
    // Whether the card paints its parts on every paint instead of copying its layer.
    bool inMotion() const;
    // The rectangle the card paints in, in card coordinates.
    QRectF paintExtent() const;
    // Whether a running animation (pick pop, shimmer, fade) wants more frames. The card asks its
    // host for them itself, on its own frame clock.
    bool wantsFrames() const;

    // The pick control's scale now (1 at rest; the pop's key frames while it runs), and where the
    // waiting shimmer's band is centred now, from the left of the well. Paint draws both as they say.
    double pickScale() const;
    double shineCentre() const;

    // --- hit areas, in card coordinates --------------------------------------------------------------
    QRectF pickHitArea() const;
    QRectF iconCheckHitArea() const;
    QRectF expandHitArea() const;

    // --- rules of the faces, plain functions ------------------------------------------------------------
    static std::string linkHost(const LibraryItem& item);
    static std::string linkTitle(const LibraryItem& item);
    static std::string badgeWords(const LibraryItem& item);
    static std::string fontStylesText(std::uint32_t styles);
    static bool isPlayableVideo(const LibraryItem& item);
    static bool isAnimatedPicture(const LibraryItem& item);
    static double linkBarHeight(const LibraryItem& item, GridFit fit, double contentWidth);

    // --- state the owner and the checks read -----------------------------------------------------------
    std::string itemID;
    std::optional<LibraryItem> item;
    std::optional<LibraryReading> reading;
    CardLook look;
    CardState state;
    std::function<void(const std::string&, double)> onMeasured;
    std::shared_ptr<Thumbnails::Ticket> ticket;
    std::optional<std::string> requestKey;
    std::optional<Requested> requested;
    QSizeF laidOut{-1, -1};
    std::optional<std::pair<std::string, QSizeF>> badgeSized;
    bool hasPicture = false;
    bool answered = false;
    bool opening = false;
    int turn = 0;
    bool stillCleared = false;
    bool holdsSize = false;
    bool heldSize = false;
    bool linkWaiting = false;
    bool notHere = false;

    // Motion: a silent video player and its layer, the pair kept for reuse, the looping and
    // readiness watches, the frame player of an animated picture and the file being played.
    std::shared_ptr<QMediaPlayer> player;
    std::shared_ptr<CardVideoLayer> playerLayer;
    std::optional<std::pair<std::shared_ptr<QMediaPlayer>, std::shared_ptr<CardVideoLayer>>> spare;
    std::optional<QMetaObject::Connection> looping;
    std::optional<QMetaObject::Connection> readyWatch;
    std::shared_ptr<FramePlayer> animating;
    std::optional<std::filesystem::path> playing;

    // The one queue on which every card opens its videos.
    static SerialQueue& openerQueue();

    // The layer tree, in drawing order.
    ShadowStack restShadow;
    ShadowStack hoverShadow;
    CardLayer ringOuter, ringGap, shell, well, picture, shine, previewRing;
    IconShapeLayer linkMark, notHereMark;
    CardTextLayer notHereWords, linkWaitWords, specimen;
    CardLayer playDisc;
    IconShapeLayer playGlyph;
    QPointF playGlyphAt;
    CardTextLayer title, fontName, fontStyles;
    CardLayer iconSurface, iconGlyph, iconCheck;
    IconShapeLayer iconCheckGlyph;
    CardLayer badge;
    CardTextLayer badgeText;
    CardLayer pick, pickVeil;
    IconShapeLayer pickGlyph;
    CardLayer expand;
    IconShapeLayer expandGlyph;
    QImage pictureContents;
    QImage iconContents;
    bool pictureFills = true; // aspect fill, else aspect fit

    // How many times each kind of work ran, for the checks of the card's economy.
    struct Counts {
        int layouts = 0;
        int restyles = 0;
        int animatedRestyles = 0;
        int pops = 0;
        int pictureRequests = 0;
    } counts;

private:
    void relayout(bool restyle, bool reload);
    void layoutLayers(double badgeTextWidth);
    void layoutHook();
    void layoutLinkWait();
    void layoutNotHere();
    void showNotHere();
    void restyleFace();
    void drawIcon();
    void startShine();
    void stopShine();
    void pictureArrived(const std::optional<QImage>& image, bool cachedNow, bool unmeasured);
    void checkFile();
    void startVideo(const std::filesystem::path& address, bool loops, bool watchReadiness);
    void videoFrameArrived(const CardVideoLayer* layer, const QImage& frame);
    void videoFailed(const QMediaPlayer* failed);
    void paintVideo(QPainter& painter, const QPointF& wellOrigin) const;
    void popPick();
    // The shadows for the look and state; a stack the Part puts to rest or hides while its fade out
    // runs stays shown and fitted until the fade ends (`settleMotion`).
    void styleShadows(bool eases, double now);
    // Each faded part's opacity follows its layer: eased when `eases`, else at once.
    void fadeChrome(bool eases, double now);
    // The card's motion has ended: the shadows take their resting form.
    void settleMotion();
    bool chromeMoving(double now) const;
    bool wantsPlay(const CardLook& look, const CardState& state) const;
    Appearance appearance() const;
    double backingScale() const;
    // The look changed: the layer is drawn again, and the host repaints the card's area.
    void requestPaint() const;
    // The host repaints the card's area; the look is as it was.
    void damage() const;
    // Paints every part; `kept` copies the shadows and tile from pictures kept while the card moves.
    void paintPartsWith(QPainter& painter, bool kept) const;
    void paintText(QPainter& painter, const CardTextLayer& layer, const QPointF& origin) const;
    void paintPicture(QPainter& painter, const QPointF& wellOrigin) const;

    // The card stood in for its layer: its area is painted again once this pass is over.
    void composeLater() const;
    // Starts the card's frame clock when an animation has begun (or a card in motion shows again).
    void runFrames();

    QPointer<QWidget> host_;
    std::function<void(const QRectF&)> damageHook_;
    int videoRetries_ = 0;
    QRectF frame_;
    bool hidden_ = false;
    std::shared_ptr<CardView*> alive_;
    // The chrome's opacities as drawn: a hover or pick change eases them over the kit's 0.08 s fade
    // on the glide curve (at once under Reduce Motion and in still pictures, and for every other restyle).
    struct ChromeFades {
        Fade restShadow, hoverShadow, ringOuter, ringGap, pick, pickGlyph, expand, iconCheck, playDisc;
    } shown_;
    // The pick pop's progress, 0 to 1 over 0.14 s on the glide curve.
    Fade pop_{1};
    // The picture's fade in: linear over 0.08 s, as a transition of contents runs.
    MotionValue pictureFade_{1};
    // A shadow stack stays shown while it fades out; `settleMotion` then puts it to rest.
    bool shadowsFadingOut_ = false;
    // When the shimmer's sweep began, on the frame clock.
    double shineStart_ = 0;
    bool shineRunning_ = false;
    // While an animation runs each tick asks for the card's next frame; the tick that finds it over
    // asks for one more, so that what stays on the screen is the card at rest. Nothing else repaints
    // a card that settles: a fade whose last frames went unasked for stayed faded until the pointer
    // passed over the card.
    QTimer frames_;
    QPointF linkMarkAt_;
    QPointF notHereMarkAt_;
    QColor shineColours_[5];
    mutable QPixmap wellCache_;
    mutable QString wellCacheKey_;
    // The look's turn, one more at each change of look.
    mutable std::uint64_t lookTurn_ = 1;
    // The sizes of the frame: while they run, the layer stands stretched; the settle composes it.
    SizeRun sizeRun_{[this] { requestPaint(); }};
    mutable bool composePending_ = false;
    // The card composed at rest, and the tile a card in motion copies.
    PixelLayer layer_;
    PixelLayer tile_;
};

} // namespace roza
