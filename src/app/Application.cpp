#include "app/Application.h"

#include "app/AppDelegate.h"
#include "design/Appearance.h"
#include "design/Fonts.h"
#include "platform/qt/DesktopAppearance.h"
#include "platform/qt/QtMainActor.h"
#include "UI/Grid/Thumbnails.h"

#include <QApplication>

namespace roza {

int runApplication(int& argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Roza");
    QApplication::setApplicationVersion(ROZA_VERSION);
    QApplication::setDesktopFileName(ROZA_BUNDLE_ID);
    // Whether a closed window ends the run is the main window's own rule (the tray icon).
    QApplication::setQuitOnLastWindowClosed(false);
    bindMainActorToQt();
    Fonts::load();
    // Qt has no colour-scheme query here: the desktop's portal tells, and light stands when none answers.
    Appearances::setDesktop(DesktopAppearance::prefersDark().value_or(false) ? Appearance::dark : Appearance::light);

    AppDelegate delegate; // lives as long as the run
    delegate.applicationDidFinishLaunching();
    const int status = QApplication::exec();
    // Picture work on background threads draws with the application's resources; it ends before
    // the application and its windows go.
    Thumbnails::shared().finishForQuit();
    return status;
}

} // namespace roza
