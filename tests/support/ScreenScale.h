#pragma once

// The window's screen made one of another pixel scale, as when the window is moved to a screen of
// that scale (the screen's scale factor is set and the window told that its screen changed), or as
// when the screen it stands on takes another scale (the screen tells of new logical dots per inch).
// The scale goes back to what it was when the object ends. Header only: it needs Qt's private scaling.

#include <QPointer>
#include <QScreen>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <QWindow>

namespace roza::test {

class ScreenScale {
public:
    explicit ScreenScale(QWindow* window) : window_(window), screen_(window->screen()) {}
    ~ScreenScale() {
        if (changed_) set(1);
    }
    ScreenScale(const ScreenScale&) = delete;
    ScreenScale& operator=(const ScreenScale&) = delete;

    void set(double factor) {
        changed_ = true;
        QHighDpiScaling::setScreenFactor(screen_, factor);
        if (window_) emit window_->screenChanged(screen_);
    }
    void setOnTheSameScreen(double factor) {
        changed_ = true;
        QHighDpiScaling::setScreenFactor(screen_, factor);
        emit screen_->logicalDotsPerInchChanged(screen_->logicalDotsPerInch());
    }

private:
    QPointer<QWindow> window_;
    QScreen* screen_;
    bool changed_ = false;
};

} // namespace roza::test
