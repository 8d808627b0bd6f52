#include "kit/ScaleWatch.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace roza {

ScaleWatch::ScaleWatch(QWidget& view, std::function<void()> changed)
    : QObject(&view), view_(&view), changed_(std::move(changed)) {
    view.installEventFilter(this);
    bind();
}

bool ScaleWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::Show) bind();
    return false;
}

void ScaleWatch::bind() {
    if (!view_) return;
    QWindow* handle = view_->window()->windowHandle();
    if (!handle) return;
    if (handle != window_) {
        if (window_) disconnect(window_, &QWindow::screenChanged, this, nullptr);
        window_ = handle;
        connect(handle, &QWindow::screenChanged, this, [this](QScreen* screen) {
            follow(screen);
            look();
        });
    }
    follow(handle->screen());
    look();
}

// A screen whose scale is set anew (the desktop's text scale, or the display's) tells of it as a
// change of its logical dots per inch, from which the window's scale is reckoned again.
void ScaleWatch::follow(QScreen* screen) {
    if (screen == screen_) return;
    disconnect(dots_);
    screen_ = screen;
    if (screen) dots_ = connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { look(); });
}

void ScaleWatch::look() {
    if (!view_ || !window_) return;
    const double now = view_->devicePixelRatioF();
    const bool first = scale_ == 0;
    if (now == scale_) return;
    scale_ = now;
    // The first scale is the one the view was laid out and asked its pictures at.
    if (!first && changed_) changed_();
}

} // namespace roza
