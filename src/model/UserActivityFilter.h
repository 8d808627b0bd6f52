#pragma once

// The application-wide event filter that notes every input event (keys, pointer, wheel, touch,
// tablet) for UserActivity, installed once on the application with the desktop's idle time of the
// whole session (DesktopIdle) beside it. It never consumes an event.

#include <QObject>

namespace roza {

class UserActivityFilter : public QObject {
    Q_OBJECT
public:
    // Installs the one filter on the running application (nothing without one, or the second time).
    static void installOnce();

    // Whether the event is one of the user's input.
    static bool isInput(const QEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace roza
