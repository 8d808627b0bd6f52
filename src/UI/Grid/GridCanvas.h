#pragma once

// The grid's document view: one widget as tall as the grid's content, inside the grid's scroll
// view, on which cards stand at the frames the grid layout gives for the controller's items. Cards
// exist only near what the user sees (the visible rectangle grown by the headroom margin), are
// rebuilt only after more than 150 points of scroll, come from a pool of at most 48, are configured
// only when placed, and are painted by this one widget. Main thread only.

#include "kit/KitTimers.h"
#include "kit/PaintedParts.h"
#include "library/ShownItems.h"
#include "model/AppModel.h"
#include "prefs/WidthMotion.h"
#include "UI/Grid/CardView.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/plain/EdgeScroll.h"
#include "UI/Grid/plain/GridAutoplay.h"
#include "UI/Grid/plain/GridLayout.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class QPainter;
class QKeyEvent;
class QScrollArea;

namespace roza {

class GridCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr std::size_t kPoolMost = 48;
    static constexpr double kRebuildStep = 150;
    static constexpr double kNearBand = 300;

    explicit GridCanvas(GridController* controller);
    ~GridCanvas() override;

    // Animated (and motion allowed), the cards built before and after slide from their old places
    // to their new ones over 0.4 s.
    void reload(std::optional<double> scrollTarget, bool animated);
    // How far from its frame a card is drawn now, while it slides to it.
    QPointF slideOffset(const std::string& id) const;
    static constexpr double kSlideSeconds = 0.4;
    void layoutCards(bool lazy);
    // With `reconfigure`, the cards already built are configured again with their items. Whether
    // the cards of the window were built (not when there was nothing to build or nothing moved).
    bool buildWindow(bool force, bool lazy, bool reconfigure = false);
    void widthChanged();
    void settle();
    void measured(const std::string& id, double ratio);
    CardState cardState(const std::string& id) const;
    // Shown cards meeting the visible rectangle, and how many of them are settled.
    std::pair<int, int> visibleCards() const;
    // What a screen reader finds on the grid: the cards that meet the visible rectangle, in the
    // grid's order, each named by its item's title and picked as its card is.
    std::vector<PaintedPart> accessibleCards();
    std::optional<std::size_t> firstVisibleIndex() const;
    void hoverAfterScroll();

    // --- motion and autoplay ---------------------------------------------------------------------------
    // While any process-wide probe measures, the grid's window counts as seen for autoplay.
    static inline bool probeAutoplayAnywhere = false;
    // Started on the main actor for each canvas once it is made; the live probes install it at start.
    static inline std::function<void(GridCanvas&)> probeStarter;
    // Marks the grid moving or at rest (the frame watch runs while it moves).
    void setMoving(bool moving);
    // After every scroll step and layout pass.
    void scrolled();
    // Decides afresh which moving pictures play.
    void refreshAutoplay();
    void setWantsPlaying(std::set<std::string> ids);
    void startQueued();
    bool moving() const;
    const std::set<std::string>& autoplaying() const;
    const GridMotion& motion() const { return *motion_; }
    // Whether the grid's window shows on screen (shown, not minimised, exposed).
    bool windowCanBeSeen() const;
    // Whether it did when autoplay was last decided.
    bool decidedWithWindowSeen() const { return decidedSeen_; }
    // The clock of the rest timer and the paced starts (the uptime clock unless a test gives one).
    void setMotionClock(WidthMotion::Clock clock);
    void setHover(std::optional<std::string> id, CardState::Part part);
    // Every built card takes its current state and look again.
    void restyleCards();

    // The top of the visible rectangle in the canvas's coordinates (0 without a scroll view).
    double scrollOffset() const;
    QRectF visibleRect() const;
    QScrollArea* scrollView() const;
    void scrollTo(double y);

    GridController* controller() const { return controller_; }
    const GridLayout& layoutInfo() const { return layoutInfo_; }
    // A layout still being laid over the next turns (after an edit of a long list) lays its frames
    // through `place` now, for a key or a reveal that asks where a card is before then.
    void layOutThrough(std::size_t place);
    const std::unordered_map<std::string, std::unique_ptr<CardView>>& built() const { return built_; }
    std::size_t poolSize() const { return pool_.size(); }
    std::size_t cardsMade() const { return made_; }
    const QRectF& builtWindow() const { return builtWindow_; }
    const CardLook& look() const { return look_; }
    double laidOutWidth() const { return laidOutWidth_; }
    std::optional<int> laidOutTiles() const { return laidOutTiles_; }
    const std::unordered_map<std::string, double>& measuredRatios() const { return measured_; }
    int layoutPasses() const { return layoutPasses_; }
    WidthMotion& widthMotion();
    // The clock width changes are timed on (the system's unless a test gives its own); a width
    // motion in progress keeps the clock it began on.
    void setWidthClock(WidthMotion::Clock clock) { widthClock_ = std::move(clock); }

    // --- hover, clicks and dragging out (GridCanvasPointer.cpp) ----------------------------------
    // The shown card whose frame holds the point (canvas coordinates), with its id.
    std::optional<std::pair<std::string, CardView*>> cardAt(QPointF point) const;
    // The part of the card under the point (canvas coordinates): its pick control, its expand
    // control or its body.
    CardState::Part partAt(const CardView& card, QPointF point) const;
    // The one hover update: the card and part under the point, or none when `clear` (or no point).
    void updateHover(std::optional<QPointF> point, bool clear);
    const std::optional<std::string>& hovered() const { return hovered_; }
    CardState::Part hoverPart() const { return hoverPart_; }
    // Whether the quick look of a hovered expand control is still to come.
    bool previewPending() const { return previewTimer_.pending(); }
    // Whether the hover test after a scroll is still to come.
    bool hoverRestPending() const { return hoverRest_.pending(); }

    // The left button on the canvas, at points in canvas coordinates; `clicks` counts the presses of
    // a double click.
    void press(QPointF at, Qt::KeyboardModifiers modifiers, int clicks);
    void drag(QPointF at);
    void release(QPointF at);
    // A plain press on a card's body that may still become a click or a drag out.
    struct Press {
        std::string id;
        QPointF start;                   // canvas coordinates
        Qt::KeyboardModifiers modifiers; // of the mouse-down
        QRectF frame;                    // the card's frame at the press
    };
    const std::optional<Press>& pendingPress() const { return press_; }
    static constexpr double kDragThreshold = 3;
    static constexpr double kPreviewDelay = 0.6;
    static constexpr double kHoverRestDelay = 0.2;
    // Where the pointer is now, in canvas coordinates; by default the desktop's pointer. Tests put
    // their own here.
    std::function<QPointF()> pointerLocation;

    std::function<void()> onReload;
    std::function<void()> onRest;

    // --- the rubber band ---------------------------------------------------------------------------
    // A press on empty space at `at` (canvas coordinates) holds a band; nothing is drawn until the
    // pointer moves 4 points. Shift adds to the picks held at the press, Control (or Meta) flips
    // the touched cards against them, no modifier replaces them.
    void beginMarquee(QPointF at, Qt::KeyboardModifiers mods);
    // A band is held, from its press to its release (drawn or not yet).
    bool hasMarquee() const { return marquee_.has_value(); }
    // A band is held and drawn: the pointer has moved far enough from the press.
    bool marqueeActive() const { return marquee_ && marquee_->active; }
    // The pointer moved to `at` (canvas coordinates) with the button down; nothing without a band.
    void dragMarquee(QPointF at);
    // The button went up: the band ends; a band never drawn was a click on empty space, which
    // clears the picks. Nothing without a band.
    void endMarquee();
    // Escape: a drawn band ends and the picks and focus held at its press come back. False, and
    // nothing changed, when no band is drawn.
    bool cancelMarquee();
    // Draws the band from its start to the pointer and writes the picks it gives.
    void updateMarquee();
    // The band's rectangle while it is drawn (canvas coordinates).
    std::optional<QRectF> marqueeBand() const;
    // The speed the grid should scroll by itself now, points per second, positive downwards.
    double edgeSpeed() const;
    static double edgeScrollSpeed(double y, double top, double bottom);
    void startEdgeClock();
    void stopEdgeClock();
    bool edgeClockRunning() const { return edgeClock_.isActive(); }
    // One frame of the edge clock.
    void edgeTick();
    double currentEdgeSpeed() const { return edgeSpeed_; }
    // While set, the edge clock does not end a band when no mouse button is down (a probe moves
    // the band without a real button).
    static bool probeHoldsBand;
    // The clock the edge steps are timed by, in seconds; tests put a virtual one here.
    std::function<double()> mediaClock;

    // --- keys and the context menu -------------------------------------------------------------------
    // The grid's keys while the canvas has the keyboard; whether the key was used (an unused key goes
    // on to the widgets around the canvas).
    bool handleKey(const QKeyEvent& event);
    // Moves the focus (or extends or toggles the picks) to the neighbouring card and scrolls it into view.
    void arrowMove(GridMove move, bool extend);
    // Opens the card's menu, or the empty area's, for a right press at `at` (canvas coordinates) with
    // the pointer at `global` on screen.
    void showMenu(QPointF at, QPointF global);
    // The room kept above and below a card that the arrow keys scroll to.
    static constexpr double kArrowScrollRoom = 24;

    // The Edit menu's Select All and Copy reach the grid while it has the keyboard.
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void copy();

protected:
    void paintEvent(QPaintEvent* event) override;
    // Draws a frame of the cards' slide after an animated reload, until it is over.
    void tickSlides();
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Marquee {
        QPointF start; // canvas coordinates
        MarqueeMode mode = MarqueeMode::replace;
        std::set<std::string> base;
        std::optional<std::string> baseSelected;
        QPointF pressed; // window coordinates
        QPointF pointer; // window coordinates
        bool active = false;
        bool armed = false;
        std::optional<std::vector<std::size_t>> touched;
    };
    void setUpEdgeClock();
    void hideMarquee();
    void hoverAfterBand();
    // Lights the card under the pointer, none when the pointer is outside what shows.
    void hoverWherePointerIs();
    void paintMarquee(QPainter& painter) const;
    QPointF toWindow(QPointF canvasPoint) const;
    QPointF fromWindow(QPointF windowPoint) const;

    void thumbnailsChanged(const std::set<std::string>& names);
    void configureCard(CardView& card, const std::string& id);
    // The card of the item at this place of the controller's items.
    void configureCardAt(CardView& card, std::size_t place);
    bool hasWindow() const;
    void restate(const std::string& id);
    void endFrameWatch();
    void startFrameTicker();
    void frameTicked();

    // Whether the items shown now lie as the ones laid out last: the same places of an index built
    // over that one, each changed item shown keeping its id and its card's shape.
    bool keepsLayout() const;
    // The card shapes of the items shown, made anew.
    void shapeItems();
    // Where the items shown now first differ from those laid out last, when both are read through
    // indices of as many items (an edit's reading), with the shapes patched to them and the count of
    // icons among them; none when the shapes are to be made anew.
    struct Patched {
        std::size_t from = 0;
        std::size_t icons = 0;
    };
    std::optional<Patched> patchShapes();
    // Lays the cards out (taken up again from where the shapes `patched` differ, given that);
    // with `reconfigure`, those it keeps are configured again with their items. Whether the cards of
    // the window were built.
    bool layOut(bool lazy, bool reconfigure, std::optional<Patched> patched = std::nullopt);
    // A layout taken up again lays at once the frames through the cards built, and these many more
    // at most; the rest is laid a slice at a time over the main loop's next turns. A new layout of
    // more than kLaidAtOnce cards is laid so too, from its first.
    static constexpr std::size_t kLaidAtOnce = 50000;
    static constexpr std::size_t kLaidPerTurn = 50000;
    void layOutRest();
    // Lays the frames on to `until`; once all are laid the canvas takes the layout's height and
    // builds its cards again. False while frames are still to lay.
    bool layOutMore(std::size_t until);
    // The ids that name the measured ratios of the items laid out (none while none is measured).
    std::vector<std::string> layoutIds() const;

    QPointer<GridController> controller_;
    GridLayout layoutInfo_;
    GridLayout layoutRoom_; // room a first reading brought for the next layout, when larger
    std::vector<CardShape> shapes_;
    ItemShapes itemShapes_; // of the shown items' index
    // What the layout was made for: the items, and the arrangement and the route's kind.
    ShownItems laidOut_;
    std::optional<std::pair<AppModel::GridArrangement, bool>> laidOutFor_;
    std::unordered_map<std::string, double> measured_;
    bool measureQueued_ = false;
    std::unordered_map<std::string, std::unique_ptr<CardView>> built_;
    std::vector<std::unique_ptr<CardView>> pool_;
    std::vector<CardView*> stack_; // built cards, backmost first
    QRectF builtWindow_;
    double laidOutWidth_ = -1;
    CardLook look_;
    std::unique_ptr<WidthMotion> widthMotion_;
    WidthMotion::Clock widthClock_ = WidthMotion::systemClock();
    int headroomObserver_ = -1;
    std::optional<int> laidOutTiles_;
    std::optional<std::string> hovered_;
    CardState::Part hoverPart_ = CardState::Part::none;
    KitTimers::Handle previewTimer_;
    KitTimers::Handle hoverRest_;
    std::optional<Press> press_;
    void restateCard(const std::optional<std::string>& id);
    std::unique_ptr<GridMotion> motion_;
    bool decidedSeen_ = false;
    QTimer* frameTicker_ = nullptr;
    double frameExpected_ = 1.0 / 60;
    std::size_t made_ = 0;
    int layoutPasses_ = 0;
    int layoutRun_ = 0; // counts the layouts begun: a slice of one given up lays nothing
    // The cards sliding to their frames after an animated reload: each one's start offset, and the
    // clock that draws the slide's frames.
    std::unordered_map<const CardView*, QPointF> slides_;
    double slideStart_ = 0;
    QTimer slideFrames_;
    std::optional<Marquee> marquee_;
    std::optional<QRectF> marqueeShown_;
    QTimer edgeClock_;
    double edgeSpeed_ = 0;
    double edgeLeftover_ = 0;
    double edgeLast_ = 0;
    std::shared_ptr<GridCanvas*> alive_;
};

// The first grid canvas of a widget tree, depth first, a widget before the widgets inside it and
// hidden ones included: `view` itself when it is one. None for no view or a tree without one.
GridCanvas* findGridCanvas(QWidget* view);

// Observes what changes the autoplay answer for the canvas (the autoplay notices, its window being
// seen or not) and starts the installed probes; once per canvas, when it is made.
void installAutoplayObservers(GridCanvas& canvas);

} // namespace roza
