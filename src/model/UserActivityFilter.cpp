/*
 * Watches the events of the whole application and notes the user's input for UserActivity, passing
 * each event on as it came.
 */
#include "model/UserActivityFilter.h"

#include "desktop/DesktopIdle.h"
#include "prefs/UserActivity.h"

#include <QCoreApplication>
#include <QEvent>

namespace roza {

void UserActivityFilter::installOnce() {
    static UserActivityFilter* installed = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    if (installed || !app) return;
    installed = new UserActivityFilter;
    // The application owns the filter and deletes it with its other children.
    installed->setParent(app);
    app->installEventFilter(installed);
    // Input to other programs counts too, where the desktop tells of it.
    UserActivity::setSessionIdle(&DesktopIdle::seconds);
}

bool UserActivityFilter::isInput(const QEvent& event) {
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
        // Spontaneous events come from the window system. Those the program sends itself, such as
        // a simulated click, don't count as the user being there.
        return event.spontaneous();
    default:
        return false;
    }
}

bool UserActivityFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event && isInput(*event)) UserActivity::noteInput();
    // The base class returns false, so the event goes on to its receiver.
    return QObject::eventFilter(watched, event);
}

} // namespace roza
