#pragma once

// One of the window's own title-bar buttons, drawn as the desktop's are: a flat circle with its symbol
// that fills as the pointer comes over it and darker while pressed, easing between the two over the
// kit's quick fade. Only the circle takes the pointer: a press beside it reaches what lies under it
// (the toolbar band, which moves the window).

#include "kit/Fade.h"

#include <QAbstractButton>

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
