#include "desktop/OverlayPanel.h"

#include <QWindow>

namespace roza {

OverlayPanel::OverlayPanel(const QSize& size)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(size);
}

void OverlayPanel::takeMouse(bool take) {
    takesMouse_ = take;
    setAttribute(Qt::WA_TransparentForMouseEvents, !take);
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowTransparentForInput, !take);
    else
        setWindowFlag(Qt::WindowTransparentForInput, !take);
}

} // namespace roza
