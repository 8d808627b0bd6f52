#pragma once

// The grid tests run on one offscreen application whose event loop is the main actor.

#include "platform/qt/QtMainActor.h"

#include <QApplication>
#include <QElapsedTimer>

#include <functional>

namespace roza {

inline QApplication& gridApp() {
    static int argc = 1;
    static char name[] = "grid";
    static char* argv[] = {name};
    // Another test of this program may have made and ended an application of its own meanwhile.
    QApplication* instance = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!instance) instance = new QApplication(argc, argv);
    // Other tests of this program bind the main actor to loops of their own.
    bindMainActorToQt();
    return *instance;
}

// Runs the event loop until `done` holds or `ms` pass; answers whether it held.
inline bool spinUntil(const std::function<bool()>& done, int ms = 5000) {
    gridApp();
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline void spinFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace roza
