#pragma once

// The drag tests run on one offscreen application.

#include <QApplication>

namespace roza {

inline QApplication& dragApp() {
    static int argc = 1;
    static char name[] = "drag";
    static char* argv[] = {name};
    static QApplication* instance = qApp ? static_cast<QApplication*>(qApp) : new QApplication(argc, argv);
    return *instance;
}

} // namespace roza
