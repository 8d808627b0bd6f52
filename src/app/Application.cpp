#include "app/Application.h"

#include "app/AppDelegate.h"
#include "app/QuitOnSignal.h"
#include "base/MainActor.h"
#include "desktop/DesktopAppearance.h"
#include "desktop/DesktopSettings.h"
#include "desktop/QtMainActor.h"
#include "desktop/ScreenReaderWatch.h"
#include "desktop/WaylandDialogs.h"
#include "kit/AppearanceFollow.h"
#include "kit/design/Appearance.h"
#include "kit/design/Fonts.h"
#include "UI/Grid/Thumbnails.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace roza {

namespace {

// Every window shown, a widget's or another's (the web engine's), off the screen.
void hideWindowsAtQuit() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) window->hide();
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible()) window->hide();
}

} // namespace

int runApplication(int& argc, char** argv) {
    // The application, the delegate and their windows stay until the process ends: main ends it
    // without tearing them down (see the end of the run below).
    new QApplication(argc, argv);
    QApplication::setApplicationName("Roza");
    QApplication::setApplicationVersion(ROZA_VERSION);
    QApplication::setDesktopFileName(ROZA_BUNDLE_ID);
    // Whether a closed window ends the run is the main window's own rule (the tray icon).
    QApplication::setQuitOnLastWindowClosed(false);
    // The session's end and a terminal's Ctrl+C quit as Quit does.
    QuitOnSignal::install();
    // A dialog stands over the window it belongs to, on GNOME too.
    WaylandDialogs::followModalWindows();
    bindMainActorToQt();
    ScreenReaderWatch::start();
    Fonts::load();
    // Qt has no colour-scheme query here: the desktop's portal tells, within half a second, and light
    // stands when none answers. Its later switches are followed while the program runs, and so is what
    // a portal silent now says once it answers.
    Appearances::setDesktop(DesktopAppearance::prefersDark().value_or(false) ? Appearance::dark : Appearance::light);
    AppearanceFollow::followDesktop();
    DesktopSettings::readTitleBarsAhead();

    int status = 0;
    auto* delegate = new AppDelegate;
    delegate->applicationDidFinishLaunching();
    // A signal to end that came while the launch was held in a loop of its own ended it there.
    if (QuitOnSignal::runBegins()) status = QApplication::exec();
    // The windows leave the screen now, and are never destroyed: Qt's Wayland client hands a window
    // the compositor's "frame done" on a thread of its own, and a window destroyed while one is on its
    // way is used after it has gone (a crash at quit, seen after the menu's Quit had the menu row
    // drawn again). A hidden window has no frame to wait for, and the process ends with it standing.
    hideWindowsAtQuit();
    // Picture work on background threads draws with the application's resources; it ends before
    // the process does.
    Thumbnails::shared().finishForQuit();
    // Work that background threads post from here on waits unrun, and none is still being handed
    // to the application when it goes.
    MainActor::unbind();
    return status;
}

} // namespace roza
