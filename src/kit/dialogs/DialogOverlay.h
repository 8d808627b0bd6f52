#pragma once

// The layers of an in-window dialog over a window's content, the kit overlay's dialog kind
// (kit/KitOverlay.h): `DialogOverlayFrame` covers the content view and stops every click and
// scroll that the dialog lets through; inside it a window room reader hands its size to
// `DialogOverlay`, which draws the veil, centres the card and keeps the program's toasts visible
// above the veil.

#include "kit/DialogSession.h"
#include "kit/KitOverlay.h"

#include <memory>

namespace roza {

class RozaDialog;

class DialogOverlayFrame : public OverlayFrame {
    Q_OBJECT
public:
    // Covers `contentView` and follows its size.
    explicit DialogOverlayFrame(QWidget* contentView) : OverlayFrame(contentView) {}
};

class DialogOverlay : public KitOverlay {
    Q_OBJECT
public:
    // Takes the card; holds the session for as long as the overlay lives.
    DialogOverlay(std::shared_ptr<DialogSession> session, QWidget* card, QWidget* parent = nullptr);
    // An overlay that goes while its dialog is still open (its window closed under it) answers as a
    // cancel, so no caller waits for ever.
    ~DialogOverlay() override;

    const std::shared_ptr<DialogSession>& session() const { return session_; }

protected:
    void veilClicked() override;

private:
    void shownWillChange(const DialogSession::Motion& motion);

    std::shared_ptr<DialogSession> session_;
};

} // namespace roza
