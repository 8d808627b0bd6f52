#include "support/QtApp.h"

#include "base/MainActor.h"
#include "desktop/QtMainActor.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

namespace roza {

QApplication& qtApp() {
    static QApplication* const application = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "roza-tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv); // never destroyed: later tests and static objects use it
    }();
    // A test's own MainLoop binds the main actor to itself while it lives and unbinds it when it
    // ends; the Qt loop takes it back then, and never from a loop still alive.
    if (!MainActor::isBound()) bindMainActorToQt();
    return *application;
}

// The loop sleeps while nothing comes, so a waiting test takes no core of its own. A condition another
// thread makes true sends the loop nothing: a short repeating timer wakes it to look again.
bool spinUntil(const std::function<bool()>& done, int ms) {
    qtApp();
    QElapsedTimer clock;
    clock.start();
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    look.start(5);
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        // Asleep until something comes (the form with a time limit never sleeps), then all that is
        // pending with it, as one turn of the loop.
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void spinFor(int ms) {
    spinUntil([] { return false; }, ms);
}

void clickAt(QWidget& widget, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QCoreApplication::sendEvent(&widget, &release);
}

} // namespace roza
