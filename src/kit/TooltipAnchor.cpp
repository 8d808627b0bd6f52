#include "kit/TooltipAnchor.h"

#include "kit/menu/MenuController.h"
#include "kit/menu/MenuPanel.h"
#include "kit/Tooltips.h"

#include <QEvent>

namespace roza {

namespace {
unsigned long long nextOwner = 1;
}

TooltipAnchor::MenuGate& TooltipAnchor::menuGate() {
    static MenuGate gate{[] { return MenuController::shared().isOpen(); },
                         [](const QWidget* control) {
                             // Menu cards are layers of the window: a control inside one has a card above it.
                             // A card over a floating panel has a window of its own, which holds its controls.
                             for (const QWidget* w = control; w; w = w->parentWidget()) {
                                 if (dynamic_cast<const MenuPanel*>(w)) return true;
                                 if (w->isWindow() && dynamic_cast<const OverlayPanel*>(w) &&
                                     w->findChild<MenuPanel*>(QString(), Qt::FindDirectChildrenOnly))
                                     return true;
                             }
                             return false;
                         }};
    return gate;
}

TooltipAnchor::TooltipAnchor(QWidget* control, std::optional<QString> text, std::optional<QString> shortcut,
                             Tooltips* service)
    : QObject(control), control_(control), text_(std::move(text)), shortcut_(std::move(shortcut)),
      owner_("tip-" + std::to_string(nextOwner++)), service_(service) {
    if (control) {
        control->setAttribute(Qt::WA_Hover);
        control->installEventFilter(this);
    }
}

TooltipAnchor::~TooltipAnchor() { service().leave(owner_); }

Tooltips& TooltipAnchor::service() const { return service_ ? *service_ : Tooltips::shared(); }

void TooltipAnchor::update(std::optional<QString> text, std::optional<QString> shortcut) {
    text_ = std::move(text);
    shortcut_ = std::move(shortcut);
    if (!text_ || text_->isEmpty()) service().leave(owner_);
}

bool TooltipAnchor::blockedByMenu() const {
    auto& gate = menuGate();
    return gate.menuOpen && gate.menuOpen() && !(gate.inMenuPanel && control_ && gate.inMenuPanel(control_));
}

std::optional<QRectF> TooltipAnchor::anchorRect() const {
    if (!control_ || !control_->isVisible() || blockedByMenu()) return std::nullopt;
    return QRectF(control_->mapToGlobal(QPoint(0, 0)), control_->size());
}

QRectF TooltipAnchor::room() const { return MenuController::anchorFrame(control_ ? control_->window() : nullptr); }

void TooltipAnchor::hoverBegan() {
    // The pointer is followed only while Roza is the active program.
    const Tooltips& tips = service();
    if (tips.applicationActive && !tips.applicationActive()) return;
    if (!text_ || text_->isEmpty() || !control_ || blockedByMenu()) return;
    // A window maximised, minimised or made full screen under a resting pointer moves the control
    // from under it, and a Wayland compositor tells of no leave until the pointer moves: the
    // tooltip goes with the change.
    watchWindow(control_->window());
    QPointer<TooltipAnchor> self(this);
    service().show(
        owner_, *text_, shortcut_,
        [self]() -> std::optional<QRectF> {
            if (!self) return std::nullopt;
            return self->anchorRect();
        },
        [self]() -> QRectF { return self ? self->room() : MenuController::anchorFrame(nullptr); }, control_->window());
}

void TooltipAnchor::watchWindow(QWidget* window) {
    if (window == window_) return;
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window_ && window_ != control_) window_->installEventFilter(this);
}

void TooltipAnchor::leave() {
    watchWindow(nullptr);
    service().leave(owner_);
}

bool TooltipAnchor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && watched != control_) {
        if (event->type() == QEvent::WindowStateChange) leave();
        return false;
    }
    if (watched == control_) {
        switch (event->type()) {
        case QEvent::Enter:
            hoverBegan();
            break;
        case QEvent::Leave:
        case QEvent::Hide:
            leave();
            break;
        default:
            break;
        }
    }
    return false; // clicks, drags and everything else go on to the control
}

} // namespace roza
