#include "UI/Toolbar/ToolbarIconButton.h"

#include "kit/design/Spring.h"
#include "kit/Fade.h"

namespace roza {

ToolbarIconButton::ToolbarIconButton(const IconDrawing& icon, std::function<ToolbarIconButtonStyle()> style,
                                     std::function<void()> action, QWidget* parent)
    : PanelButton(nullptr, std::move(action), parent), icon_(icon), style_(std::move(style)) {
    setHitCorner(999); // a capsule: on a square, its circle
    frame_.setSingleShot(true);
    frame_.setInterval(16);
    connect(&frame_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    setPainter([this](QPainter& painter, const QRectF& rect, const PanelButton&) {
        const double now = FrameClock::now();
        // At once under Reduce Motion, as every look of the toolbar.
        shown_ = fade_.follow(style_().look(pressed(), hovering()), now, Fade::goesAtOnce(true));
        if (fade_.isMoving(now)) frame_.start();
        paintRoundIconButton(painter, rect, shown_, icon_, QRectF(rect.center() - QPointF(9, 9), QSizeF(18, 18)));
    });
}

} // namespace roza
