#pragma once

// A round icon button of the toolbar's look on a panel's header: the glyph at 18 points drawn in
// `ToolbarIconButtonStyle`, whose look eases over 0.08 s as the pointer, the press and `on` change
// (at once in still pictures and under Reduce Motion), taking the pointer only on its circle.

#include "UI/Inspector/PanelBlocks.h"
#include "UI/Toolbar/ToolbarStyles.h"

#include <QTimer>

#include <functional>

namespace roza {

class ToolbarIconButton : public PanelButton {
public:
    // `style` is asked at each paint, so a forced hover or `on` set elsewhere shows at the next one.
    ToolbarIconButton(const IconDrawing& icon, std::function<ToolbarIconButtonStyle()> style,
                      std::function<void()> action, QWidget* parent = nullptr);

    // The look drawn last, part of the way to the state's own while it eases.
    const ButtonLook& shownLook() const { return shown_; }

private:
    const IconDrawing& icon_;
    std::function<ToolbarIconButtonStyle()> style_;
    LookFade fade_;
    ButtonLook shown_;
    QTimer frame_; // the next frame while the look is easing
};

} // namespace roza
