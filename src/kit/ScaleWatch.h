#pragma once

// Tells a view when the pixel scale it draws at changes: its window went to a screen of another
// scale, the screen it stands on took another scale, or the view was shown in another window.
// Pictures decoded for the old scale are then asked for again. The view's window is looked at again
// each time the view is shown. Main thread only.

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

class QScreen;
class QWidget;
class QWindow;

namespace roza {

class ScaleWatch : public QObject {
public:
    // Watches `view`, a child of it; `changed` runs after the scale has changed.
    ScaleWatch(QWidget& view, std::function<void()> changed);

    // The scale last seen (0 before the view was first in a window).
    double scale() const { return scale_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bind();
    void follow(QScreen* screen);
    void look();

    QPointer<QWidget> view_;
    QPointer<QWindow> window_;
    QPointer<QScreen> screen_;
    QMetaObject::Connection dots_;
    double scale_ = 0;
    std::function<void()> changed_;
};

} // namespace roza
