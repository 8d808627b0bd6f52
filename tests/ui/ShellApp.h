#pragma once

// The window tests' offscreen application. Other tests of this program make and end applications of
// their own, so the running one is looked up each time and made only when there is none.

#include <QApplication>

namespace roza {

inline QApplication& shellApp() {
    static int argc = 1;
    static char name[] = "shell";
    static char* argv[] = {name};
    auto* instance = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!instance) instance = new QApplication(argc, argv);
    return *instance;
}

} // namespace roza
