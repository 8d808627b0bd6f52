#include "app/SnapshotWindows.h"

#include "UI/Kit/KitStills.h"
#include "UI/Kit/OverlaySnapshot.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace roza::SnapshotWindows {

Row rowFor(const std::string& window) {
    if (window == "backup-flow") return Row::backupFlow;
    if (window == "library-switch") return Row::librarySwitch;
    if (window.rfind("kit", 0) == 0) return window == "kit-live" ? Row::kitLive : Row::kit;
    if (window == "tokens") return Row::tokens;
    return Row::unavailable;
}

namespace {

void endWith(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
    // Asked once the event loop runs, so a run started before it still ends.
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
}

} // namespace

void dispatch(QWidget* window, const EnvironmentTable& environment) {
    const auto picture = processEnvironmentValue("ROZA_SNAPSHOT", environment);
    if (!picture) return;
    const std::string name = processEnvironmentValue("ROZA_SNAPSHOT_WINDOW", environment).value_or("");
    const QString path = QString::fromStdString(*picture);
    QPointer<QWidget> held(window); // the window stays until the runner has run
    switch (rowFor(name)) {
    case Row::backupFlow: endWith("[backup-flow] ✗ needs a stand-in ROZA_HOME"); return;
    case Row::librarySwitch: endWith("[library-switch] ✗ needs a stand-in ROZA_HOME and ROZA_SWITCH_OTHER"); return;
    case Row::kitLive:
        // The live kit check drives the real menus; it comes with them.
        endWith("[kit] ✗ kit-live: the live menu checks are not in this build");
        return;
    case Row::kit:
        QTimer::singleShot(500, [name, path, held] {
            std::unique_ptr<QWidget> page(Kit::snapshotView(name));
            OverlaySnapshot::renderView(*page, path, 1000);
        });
        return;
    case Row::tokens:
        QTimer::singleShot(500, [path, held] { OverlaySnapshot::renderTokens(path); });
        return;
    case Row::unavailable: {
        // The other snapshot windows come with the parts of the window they picture; until then the
        // run ends at once rather than waiting for a picture that never comes.
        const std::string line = "[snapshot] ✗ no snapshot window \"" + name + "\" in this build";
        endWith(line.c_str());
        return;
    }
    }
}

} // namespace roza::SnapshotWindows
