#pragma once

// The one in-window overlay of the kit, under both the dialogs and the sheets.
// - `OverlaySession` is one overlay's life: hidden until the next turn of the main queue, shown, and
//   closed exactly once (its key monitor gone, its frame out of the window once the close motion is
//   over). A dialog (`DialogSession`) and a sheet (`ScreenSheet`) are its two kinds, each with its own
//   keys, what a veil click does and what a session lost while open answers.
// - `OverlayFrame` covers a window's content view, follows its size and stops every click and scroll
//   the overlay lets through; the frames of one content view stand on one another, the newest on top.
// - `KitOverlay`, inside the frame, draws the veil, centres the card, moves both with the session's
//   phase, keeps the program's toasts visible above the veil and hands a click on the veil to the
//   session.
// - `CardEffect` draws the card faded and scaled about its centre with that phase, on the card
//   surface when the card does not paint its own.

#include "kit/design/Spring.h"
#include "kit/KeyMonitors.h"
#include "kit/OverlayClickStop.h"

#include <QGraphicsEffect>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace roza {

class OverlaySession : public std::enable_shared_from_this<OverlaySession> {
public:
    // How `shown` changes on screen.
    struct Motion {
        TimingCurve curve;
        double seconds;
    };
    static Motion showMotion() { return {{0.34, 1.36, 0.64, 1.0}, 0.2}; }
    static Motion closeMotion() { return {TimingCurve::dismiss(), 0.14}; }

    OverlaySession(const OverlaySession&) = delete;
    OverlaySession& operator=(const OverlaySession&) = delete;
    virtual ~OverlaySession();

    bool shown() const { return shown_; }
    bool closed() const { return closed_; }
    QWidget* host() const { return host_; }
    bool monitored() const { return monitor_.has_value(); }

    // Told before each change of `shown`, with its motion, and before each other change the overlay
    // draws (a dialog's focus), without one.
    void observe(std::function<void(const std::optional<Motion>&)> observer);

    // The key rule for a key press while the session is hosted; true when the key was used (and is
    // swallowed).
    virtual bool handleKey(const QKeyEvent& event) = 0;
    // A press and release of the left button on the veil.
    virtual void veilClicked() = 0;
    // Its host or its overlay went while it was open (its window closed under it): a dialog answers
    // as a cancel, so no caller waits for ever; a sheet closes quietly.
    virtual void lost() = 0;

protected:
    // Made as it comes up: the widget with the keyboard then gets it back when the session closes.
    explicit OverlaySession(bool shown);
    // Hosts the session in `host`, its overlay's frame: the open menus and the tooltip go at once, the
    // keys come through a local key monitor, the session shows on the next turn of the main queue,
    // and a host that goes away takes the session with it (`lost`).
    void attach(QWidget* host);
    // Closes once: the key monitor goes, the session animates out, and its host leaves the window
    // once the close motion is over. False when it was closed already.
    bool closeOnce();
    // Tells the observers of a change about to be made.
    void willChange(const std::optional<Motion>& motion);

    bool shown_;

private:
    // Gives the keyboard back to the widget that had it before the session came up, when that is
    // still there and shown; else, when the keyboard is inside the closing overlay, to its window.
    void giveBackKeyboard();

    bool closed_ = false;
    QPointer<QWidget> host_;
    QPointer<QWidget> focusBefore_;
    std::optional<KeyMonitors::Token> monitor_;
    std::vector<std::function<void(const std::optional<Motion>&)>> observers_;
};

class OverlayFrame : public OverlayClickStop {
    Q_OBJECT
public:
    // Covers `contentView` and follows its size; hosts `session`'s overlay.
    OverlayFrame(QWidget* contentView, std::weak_ptr<OverlaySession> session);

    // The session of the overlay the frame holds, while it lives.
    std::shared_ptr<OverlaySession> session() const { return session_.lock(); }

    // Whether no other overlay frame shows above `frame` among the frames of its content view: the
    // one that answers keys when dialogs and sheets stand on one another.
    static bool frontmost(const QWidget* frame);
    // Whether a frame of `contentView` holds an overlay that is still open (not closing).
    static bool anyOpenIn(const QWidget* contentView);
    // Takes a closing overlay's frame out of its window once its close motion of `seconds` is over
    // (unless it went first).
    static void leaveAfter(QWidget* frame, double seconds);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::weak_ptr<OverlaySession> session_;
};

class ShadowStyle;

// Draws a card with an opacity, a scale about a point of it (its centre unless the look names one)
// and a shift, read at each drawing; with `drawn`, on the card surface (`paintCardSurface`) too, for
// a card that paints none of its own.
//
// A glass card (`glass`) paints its own face (DesignSystem::glassFace) in a widget exactly its frame;
// the effect gives it the room its shadow needs, drawing the glass's rings and drop shadows past the
// frame, under the face and with the same look. So the card takes the pointer on its own shape only:
// its widget is masked to it, and a click in the shadow's room, or in a corner outside the shape,
// reaches what lies behind.
class CardEffect : public QGraphicsEffect {
public:
    struct Look {
        double opacity = 1;
        double scale = 1;
        std::optional<QPointF> pivot; // in the card's own coordinates
        double shiftY = 0;            // points down (up when negative)
        double blur = 0;              // a Gaussian blur of this radius, in points
    };
    enum class Surface { drawn, cardsOwn, glass };
    explicit CardEffect(Surface surface, QObject* parent = nullptr);
    // Gives `card` the glass's room: its effect, at rest until it follows a look.
    static CardEffect* glass(QWidget* card, const ShadowStyle& shadow, double cornerRadius);
    // Where the look comes from while the card moves; read at each drawing. At rest without one.
    void follow(std::function<Look()> look);
    Look look() const { return look_ ? look_() : Look{}; }
    double opacity() const { return look().opacity; }
    double scale() const { return look().scale; }
    // How far the surface's shadow reaches past the card.
    static double shadowReach();
    // For a card that paints its own (`cardsOwn`): the room past its widget that its look may draw in,
    // as a control's growth under the pointer does without taking that room from the layout.
    void setReach(double reach);
    // For a card that paints its own: what it draws past its widget, over its own drawing and with the
    // same look, in the widget's coordinates (a ring about a part of it, in that reach).
    void paintOver(std::function<void(QPainter&)> over);

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Surface surface_;
    std::function<Look()> look_;
    const ShadowStyle* glassShadow_ = nullptr;
    double glassCorner_ = 0;
    double reach_ = 0;
    std::function<void(QPainter&)> over_;
};

// The surface an overlay's card stands on: the popover fill under the modal shadow, corner radius 16;
// `content`, when given, is drawn inside it. A sheet's card paints it itself; a dialog's is drawn by its
// CardEffect.
void paintCardSurface(QPainter& painter, const QRectF& card, const std::function<void(QPainter&)>& content = {});

class KitOverlay : public QWidget {
    Q_OBJECT
public:
    // How the card takes its height when it has none for its width: its own, or its own up to the
    // overlay's.
    enum class CardHeight { own, withinOverlay };

    // Puts `card` up over `contentView` at `level` of the window's overlay stack, in a frame of its
    // own with the veil and the card, and answers the frame, in which the caller hosts the session.
    static OverlayFrame* frameOver(QWidget* contentView, int level, std::shared_ptr<OverlaySession> session,
                                   QWidget* card, CardHeight height);

    // Takes the card, and holds the session for as long as the overlay lives; the card moves with it
    // through its CardEffect (one drawn on its own surface when it has none).
    KitOverlay(std::shared_ptr<OverlaySession> session, QWidget* card, CardHeight height, QWidget* parent = nullptr);
    // An overlay that goes while its session is still open loses the session (`OverlaySession::lost`).
    ~KitOverlay() override;

    const std::shared_ptr<OverlaySession>& session() const { return session_; }
    QWidget* card() const { return card_; }
    // How far the overlay is shown: 0 hidden, 1 shown (past 1 while the show curve overshoots).
    double phase() const;
    // The veil's opacity and the card's scale now.
    double veilOpacity() const;
    double cardScale() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Moves the phase to `target` over the motion (at once when the kit draws still).
    void moveTo(double target, double seconds, const TimingCurve& curve);
    // Draws the veil and the card again at the phase now.
    void look();
    void place();

    std::shared_ptr<OverlaySession> session_;
    QWidget* card_;
    CardHeight height_;
    MotionValue phase_;
    QTimer tick_;
    bool veilPressed_ = false;
};

} // namespace roza
