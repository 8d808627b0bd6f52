#include "app/Application.h"

#include "app/CommandTarget.h"
#include "app/Prefs.h"
#include "app/SnapshotWindows.h"
#include "base/Environment.h"
#include "design/Appearance.h"
#include "design/Fonts.h"
#include "platform/qt/DesktopAppearance.h"
#include "platform/qt/QtMainActor.h"
#include "updates/CrashLog.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>

namespace roza {

namespace {

// The application-wide appearance: ROZA_APPEARANCE when it is exactly "dark" or "light", else the
// preference "theme" ("light", "dark"; "system" and any other word follow the desktop).
std::optional<Appearance> themeOfTheRun() {
    const auto forced = Environment::value("ROZA_APPEARANCE");
    if (forced == "dark") return Appearance::dark;
    if (forced == "light") return Appearance::light;
    const JSONValue theme = Prefs::load(Channel::current())->value("theme");
    const std::string* word = theme.stringValue();
    return Appearances::fromThemeWord(word ? *word : std::string());
}

} // namespace

int runApplication(int& argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Roza");
    QApplication::setDesktopFileName(ROZA_BUNDLE_ID);
    bindMainActorToQt();
    Fonts::load();
    // Qt has no colour-scheme query here: the desktop's portal tells, and light stands when none answers.
    Appearances::setDesktop(DesktopAppearance::prefersDark().value_or(false) ? Appearance::dark : Appearance::light);
    Appearances::setApplicationOwn(themeOfTheRun());
    CrashLog::installUncaughtExceptionHandler();
    const EnvironmentTable environment = Environment::snapshot();

    QMainWindow window;
    window.setWindowTitle("Roza");
    window.resize(1200, 800);
    // Nothing in this build runs as a background snapshot, so the window may always come forward.
    QPointer<QWidget> current(&window); // empty once the window is gone
    installWindowCommandActions([current] { return current.data(); }, [] { return false; });
    window.show();
    SnapshotWindows::dispatch(&window, environment);
    return QApplication::exec();
}

} // namespace roza
