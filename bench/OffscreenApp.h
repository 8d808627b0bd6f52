#pragma once

// The benchmarks' one offscreen application, whose event loop is the main actor.

#include "platform/qt/QtMainActor.h"

#include <QApplication>

namespace roza {

inline QApplication& offscreenApp() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name};
    static QApplication* instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* made = new QApplication(argc, argv);
        bindMainActorToQt();
        return made;
    }();
    return *instance;
}

} // namespace roza
