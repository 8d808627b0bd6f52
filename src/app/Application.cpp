#include "app/Application.h"

#include "app/CommandTarget.h"
#include "platform/qt/QtMainActor.h"
#include "updates/CrashLog.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>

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
    // Nothing in this build runs as a background snapshot, so the window may always come forward.
    QPointer<QWidget> current(&window); // empty once the window is gone
    installWindowCommandActions([current] { return current.data(); }, [] { return false; });
    window.show();
    return QApplication::exec();
}

} // namespace roza
