#pragma once

// One of the window's own title-bar buttons, drawn as the desktop's are: a flat circle with its symbol
// that fills as the pointer comes over it and darker while pressed, easing between the two over the
// kit's quick fade. Only the circle takes the pointer: a press beside it reaches what lies under it
// (the band it stands in, which moves the window).

#include "kit/Fade.h"

#include <QAbstractButton>

#include <array>

namespace roza {

class TooltipAnchor;

class TitleBarButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Role { close, minimize, maximize, leaveFullScreen };
    // The windowed buttons' side and the distance between their leading edges.
    static constexpr int windowSide = 20;
    static constexpr int windowStep = 24;

    TitleBarButton(Role role, int side, QWidget* parent);

    Role role() const { return role_; }
    // What a screen reader and the kit's tooltip say: "Close", "Minimize", "Maximize" ("Restore" while the
    // window is maximised) and "Exit Full Screen".
    static QString nameFor(Role role, bool maximized);
    const TooltipAnchor& tooltip() const { return *tip_; }
    // Follows the window's state: the maximize button names and draws restore while it is maximised.
    void setWindowMaximized(bool maximized);

    // The three buttons of a window that draws its own title bar, close, minimize and maximize, made
    // in `parent`: each does to `parent`'s window what the desktop's own button does.
    using WindowButtons = std::array<TitleBarButton*, 3>;
    static WindowButtons windowButtons(QWidget* parent);
    // Shows them in a row, `windowStep` apart from `left`, centred on `middle` (in their parent), and
    // follows the window's maximised state. A state the desktop keeps no window in (a tiling
    // compositor's: minimised, maximised) has no button, and the others close up. Buttons already in
    // place are not moved.
    static void placeInRow(const WindowButtons& buttons, int left, int middle, bool maximized);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    Role role_;
    bool maximized_ = false;
    WidgetFade hover_;
    WidgetFade press_;
    TooltipAnchor* tip_;
};

} // namespace roza
