#pragma once

// The layers of an in-window dialog over a window's content: `DialogOverlayFrame` covers the content
// view and stops every click and scroll that the dialog lets through; inside it a window room reader
// hands its size to `DialogOverlay`, which draws the veil, centres the card and keeps the program's
// toasts visible above the veil.

#include "design/Spring.h"
#include "UI/Kit/DialogSession.h"
#include "UI/Kit/OverlayClickStop.h"

#include <QTimer>
#include <QWidget>

#include <memory>

namespace roza {

class RozaDialog;

class DialogOverlayFrame : public OverlayClickStop {
    Q_OBJECT
public:
    // Covers `contentView` and follows its size.
    explicit DialogOverlayFrame(QWidget* contentView);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class DialogOverlay : public QWidget {
    Q_OBJECT
public:
    // Takes the card; holds the session for as long as the overlay lives.
    DialogOverlay(std::shared_ptr<DialogSession> session, QWidget* card, QWidget* parent = nullptr);
    // An overlay that goes while its dialog is still open (its window closed under it) answers as a
    // cancel, so no caller waits for ever.
    ~DialogOverlay() override;

    const std::shared_ptr<DialogSession>& session() const { return session_; }
    QWidget* card() const { return card_; }
    // How far the dialog is shown: 0 hidden, 1 shown (past 1 while the show curve overshoots).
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
    void place();
    void shownWillChange(const DialogSession::Motion& motion);
    void look();

    std::shared_ptr<DialogSession> session_;
    QWidget* card_;
    MotionValue phase_;
    QTimer tick_;
    bool veilPressed_ = false;
};

} // namespace roza
