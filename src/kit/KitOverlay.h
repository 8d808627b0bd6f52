#pragma once

// The one in-window overlay of the kit, under both the dialogs and the sheets: `OverlayFrame` covers
// a window's content view, follows its size and stops every click and scroll the overlay lets through;
// inside it `KitOverlay` draws the veil, centres the card, moves them with the overlay's phase, keeps
// the program's toasts visible above the veil and tells its owner of a click on the veil. The dialog
// (`DialogOverlay`) and the sheet (`SheetOverlay`) are its two kinds.

#include "kit/design/Spring.h"
#include "kit/OverlayClickStop.h"

#include <QTimer>
#include <QWidget>

namespace roza {

class OverlayFrame : public OverlayClickStop {
    Q_OBJECT
public:
    // Covers `contentView` and follows its size.
    explicit OverlayFrame(QWidget* contentView);

    // Whether no other overlay frame shows above `frame` among the frames of its content view: the
    // one that answers keys when dialogs and sheets stand on one another.
    static bool frontmost(const QWidget* frame);
    // Takes a closing overlay's frame out of its window once its close motion of `seconds` is over
    // (unless it went first).
    static void leaveAfter(QWidget* frame, double seconds);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class KitOverlay : public QWidget {
    Q_OBJECT
public:
    // How the card takes its height when it has none for its width: its own, or its own up to the
    // overlay's.
    enum class CardHeight { own, withinOverlay };

    QWidget* card() const { return card_; }
    // How far the overlay is shown: 0 hidden, 1 shown (past 1 while the show curve overshoots).
    double phase() const;
    // The veil's opacity and the card's scale now.
    double veilOpacity() const;
    double cardScale() const;

protected:
    // Takes the card.
    KitOverlay(QWidget* card, double phase, CardHeight height, QWidget* parent);
    ~KitOverlay() override;

    // Moves the phase to `target` over the motion (at once when the kit draws still).
    void moveTo(double target, double seconds, const TimingCurve& curve);
    // A press and release of the left button on the veil.
    virtual void veilClicked() = 0;
    // Draws the veil and the card again at the phase now.
    void look();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void place();

    QWidget* card_;
    CardHeight height_;
    MotionValue phase_;
    QTimer tick_;
    bool veilPressed_ = false;
};

} // namespace roza
