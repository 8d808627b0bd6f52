#pragma once

// The drop shelf's floating panel: the 232 × 276 card inside a 312 × 360 window that leaves room
// for its shadow, with the toast under the card. It takes drops from other programs (a drag out of
// this program is refused), lights up and grows a little while one is over it, draws the fanned
// pile of what it holds with the count of the rest, the caption, the close, actions, board and send
// controls and the progress ring, all read from the shelf's model, in the desktop's light or dark.
// Its handle moves it by hand; the pile can be dragged out into other programs (what they took
// leaves the shelf) or clicked for a look at the newest file.

#include "desktop/OverlayPanel.h"
#include "kit/design/Appearance.h"
#include "kit/design/Spring.h"
#include "kit/KitTimers.h"

#include <QImage>
#include <QPointer>
#include <QPointF>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QMimeData;
class QPainter;
class QPixmap;
class QTimer;

namespace roza {

class PressScale;
class ShelfModel;
struct PaintedPart;
struct DropSnapshot;
struct ShelfDrop;
struct ShelfItem;

class ShelfPanel : public OverlayPanel {
public:
    // `movedByHand` runs when the handle has moved the panel somewhere else.
    ShelfPanel(ShelfModel& model, std::function<void()> movedByHand);

    // The parts of the card, inside the panel.
    enum class Part { none, close, actions, grab, pile, send, board };
    static QRectF cardRect();
    static QRectF closeRect();
    static QRectF actionsRect();
    static QRectF grabRect();
    static QRectF pileRect();
    // The send pill, and the board button beside it while the shelf holds staged items.
    static QRectF sendPillRect(const ShelfModel& model);
    static QRectF boardRect(const ShelfModel& model);
    // The caption's two lines above the send row.
    static QRectF captionRect(const ShelfModel& model);
    // The part under a point, as the card's controls stand for the model: a round button takes only
    // its circle, the send pill its capsule.
    static Part partAt(const ShelfModel& model, QPointF point);
    // The send pill's width at rest: a 34-point circle while sending, 86 once sent, else its title's.
    static double pillWidth(const ShelfModel& model);

    // The card's looks that move from one state of the model to the next, as they stand at a
    // moment; `resting` is where they come to rest for the model as it is.
    struct Looks {
        double glow = 0;        // the drop glow's opacity
        double pileAway = 0;    // 0: the pile in its place; 1: shrunk into the send pill
        double captionAway = 0; // 0: the caption shown; 1: faded out
        double failed = 0;      // the caption's colour: 0 its own, 1 the failed red
        double ring = 0;        // the progress ring grown in (its opacity; its scale from 0.8)
        double progress = 0;    // the ring's arc
        double tick = 0;        // how much of the tick is drawn
        double pillWidth = 0;
        // The send pill's contents as they come and go: its title (with the words it last read,
        // kept while it fades out) and "Sent" with the tick.
        double title = 1;
        double sent = 0;
        std::string titleText;
        // Each pile picture's place in the fan (fractional while it moves) and its landing (1 as it
        // arrives, 0 at rest), by key; a picture missing here rests at its own place.
        std::map<std::string, std::pair<double, double>> pile;
        Part pressed = Part::none;
        double pressScale = 1;
        // How far each button's hover fill has come (a control missing here shows none), and the
        // board button's opacity as it comes with the staged items.
        std::map<Part, double> hover;
        double board = 1;
        // How far the send row sits left of the card's middle, making room for the board button.
        double rowShift = 0;
        // The toast's opacity, and its text (kept while it fades out).
        double toast = 0;
        std::string toastText;
        // Pictures that left the pile, going the landing's way out from their last place.
        struct Leaving {
            std::shared_ptr<const ShelfItem> item;
            double place = 0, landing = 0;
        };
        std::vector<Leaving> leaving;
        static Looks resting(const ShelfModel& model);
    };

    // Draws the card and its toast as they stand, the panel's top left at the origin, the card at
    // `scale` about its centre; `standIn` paints the card's own backdrop (renders outside the
    // panel); `hovered` is the control under the pointer; `looks` the moving looks (none: at rest);
    // `shadow` the card's soft shadow around it (none where the window is shaped, without a compositor).
    static void paintShelf(QPainter& painter, const ShelfModel& model, bool standIn, Part hovered = Part::none,
                           double scale = 1, const Looks* looks = nullptr, bool shadow = true);
    // The looks as the panel shows them now.
    Looks looks() const;

    // Scales the card about its own centre over `seconds` (0: at once) along `curve`, from the
    // scale now shown.
    void scaleCard(double scale, double seconds, TimingCurve curve = TimingCurve::dismiss());
    double cardScale() const;
    // The appearance the card draws in: the desktop's, given at every show and change.
    void setAppearance(Appearance appearance);
    Appearance appearance() const { return appearance_; }
    Part hovered() const { return hovered_; }

    // Opens the actions menu under its button (what a click on the chevron does).
    void openActions();
    // Drags every staged item that can go out of the pile, the newest first, from the pointer at `from`
    // (global points); what the drop took leaves the shelf (`dragOutEnded`, with the action the target
    // took), and a drag that was cancelled or refused glides back to `from` (`DragSlideBack`).
    void dragOut(QPoint from);
    void dragOutEnded(Qt::DropAction action);
    // While set, it takes the drag's data and picture instead of the window system and answers the
    // action the drop took (tests).
    static std::function<Qt::DropAction(const QMimeData&, const QPixmap&)>& dragPerformer();
    // The keys of the items travelling in the drag under way.
    const std::set<std::string>& going() const { return going_; }

    // What the shelf's model takes of a drop's reading.
    static ShelfDrop shelfDrop(DropSnapshot snapshot);

    // Whether a point of the panel is on the card, the only place that takes a drop: its right and
    // bottom edges are outside.
    static bool onCard(QPointF point);
    // A drag of another program is over the card (and answered with a copy).
    bool dragInside() const { return inside_; }
    // How long a drag may be off the card before the shelf hears that it left: one that comes back
    // sooner never leaves, so the card's hover look does not flicker at its edge.
    static constexpr double leaveGrace = 0.12;
    // What the card does as a drag comes onto it, goes off it (the shelf hears of it after the
    // grace) and drops on it (no leave follows); the drag events call them, and so do the checks.
    void dragOnCard();
    void dragOffCard();
    void dropOnCard(const ShelfDrop& drop);

    // The card's controls for assistive technologies, as they stand for the model: the clear and
    // actions buttons, the move handle, the caption while it shows, the send pill (named by its
    // phase, pressable only while staged) and the board button while staged.
    std::vector<PaintedPart> accessibleParts();
    // The same parts for a card drawn of `model` at rest (the shelf sheet's), pressing nothing.
    static std::vector<PaintedPart> partsOf(const ShelfModel& model);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setHovered(Part part);
    void setPressed(Part part);
    void overChanged(bool over);
    // Sets the looks moving towards the model's state as it now is.
    void follow();
    void tickMotion();
    // Follows a drag of another program over the panel; answers whether it may drop here.
    bool track(const QDropEvent& event);
    static void acceptAsCopy(QDropEvent& event);

    ShelfModel& model_;
    std::function<void()> movedByHand_;
    Part hovered_ = Part::none;
    Part pressedPart_ = Part::none;
    std::optional<QPointF> pilePress_;
    std::optional<std::pair<QPoint, QPoint>> grabbed_; // the pointer and the panel when the handle was pressed
    std::set<std::string> going_;
    bool over_ = false;
    bool sending_ = false;
    bool done_ = false;
    bool staged_ = false;
    bool inside_ = false;
    KitTimers::Handle pendingExit_;
    MotionValue scale_{1};
    struct Motion {
        MotionValue glow, pileAway, captionAway, failed, ring, progress, tick, pillWidth, board{1}, rowShift, toast,
            title{1}, sent;
        std::map<Part, MotionValue> hover;
        struct Picture {
            MotionValue place, landing;
            std::shared_ptr<const ShelfItem> item; // as last shown, for its way out
        };
        std::map<std::string, Picture> pile;
        std::vector<Picture> leaving;
    } motion_;
    std::string shownToast_;
    std::string shownTitle_;
    PressScale* press_ = nullptr;
    Part pressedLook_ = Part::none;
    QTimer* frameTicker_ = nullptr;
    Appearance appearance_ = Appearance::light;
};

} // namespace roza
