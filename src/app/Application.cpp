#include "app/Application.h"

#include "platform/qt/QtMainActor.h"
#include "updates/CrashLog.h"

#include <QApplication>
#include <QMainWindow>

namespace roza {

int runApplication(int& argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Roza");
    QApplication::setDesktopFileName(ROZA_BUNDLE_ID);
    bindMainActorToQt();
    CrashLog::installUncaughtExceptionHandler();

    QMainWindow window;
    window.setWindowTitle("Roza");
    window.resize(1200, 800);
    window.show();
    return QApplication::exec();
}

} // namespace roza
