#include "kit/dialogs/DialogOverlay.h"

#include "kit/dialogs/RozaDialog.h"

#include <QPointer>

namespace roza {

DialogOverlay::DialogOverlay(std::shared_ptr<DialogSession> session, QWidget* card, QWidget* parent)
    : KitOverlay(card, session->shown() ? 1 : 0, CardHeight::own, parent), session_(std::move(session)) {
    QPointer<DialogOverlay> self(this);
    if (auto* dialog = qobject_cast<RozaDialog*>(card))
        dialog->effect()->follow([self] {
            return self ? DialogCardEffect::Look{self->veilOpacity(), self->cardScale()} : DialogCardEffect::Look{};
        });
    session_->observe([self](const std::optional<DialogSession::Motion>& motion) {
        if (self && motion) self->shownWillChange(*motion);
    });
    look();
}

DialogOverlay::~DialogOverlay() {
    if (session_ && !session_->closed()) session_->cancel();
}

void DialogOverlay::shownWillChange(const DialogSession::Motion& motion) {
    // Told before the change: the session is about to turn the other way.
    moveTo(session_->shown() ? 0 : 1, motion.seconds, motion.curve);
}

// A veil click dismisses only a dialog that allows it.
void DialogOverlay::veilClicked() {
    if (session_->dismissible) session_->cancel();
}

} // namespace roza
