#pragma once

// The application's launch, as a list of named steps in a fixed order, each marked on the launch
// clock: refuse a second copy, prepare the preferences, build the menu, apply the theme, install the
// crash handler, make and show the main window, queue the work that waits for the window's first
// reveal (the scroll watch, icon reset, status item, hot keys, capture and bridge, drag watch), and start the runs
// the environment asks for. It also answers the application becoming active and a later start
// asking this copy to come forward.

#include "base/Environment.h"
#include "prefs/Command.h"
#include "prefs/LaunchSequence.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenuBar;
class QWidget;

namespace roza {

class MainWindow;
class SingleInstance;

// The launch's steps that wait for the window's first reveal, queued by name on the reveal's queue
// (which runs them one at a time after the reveal), and the names of those that ran.
class DeferredSteps {
public:
    void afterReveal(std::string name, std::function<void()> step);
    // A step that ends when it calls `done`, which the later steps wait for.
    void afterRevealUntilDone(std::string name, std::function<void(std::function<void()> done)> step);
    // The deferred steps run so far, in order.
    const std::vector<std::string>& ran() const { return *ran_; }

private:
    std::shared_ptr<std::vector<std::string>> ran_ = std::make_shared<std::vector<std::string>>();
};

class AppDelegate : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The hand-over socket; empty: the running flavour's (SingleInstance::currentSocketName).
        QString instanceName;
        // Ends the application (a second copy that handed over); default: quit the event loop.
        std::function<void()> terminate;
    };
    explicit AppDelegate(Options options = {});
    ~AppDelegate() override;

    // The launch sequence; runs every step until one ends the launch.
    void applicationDidFinishLaunching();
    // Clears the badge count; in a background snapshot run steps back.
    void applicationDidBecomeActive();
    // A later start asked this copy to come forward: on this desktop the reopen request (a click on
    // the launcher's icon starts the program again) comes so.
    void activateFromSecondStart();
    // The developer's Design Tokens window: asked for by starting with --show-token-sheet, handed to
    // the running copy when there is one.
    void showTokenSheet();
    static constexpr const char* tokenSheetFlag = "--show-token-sheet";

    QWidget* window() const;
    const LaunchSequence& launch() const { return launch_; }
    const DeferredSteps& deferred() const { return deferred_; }
    const std::string& applicationName() const { return name_; }
    const std::string& version() const { return version_; }

    // The names of the deferred steps, in queue order.
    static const std::vector<std::string>& deferredStepNames();

    // The main window of the process, while there is one.
    static QWidget* currentWindow();

    // The live probe the environment asks for (the scroll probe for ROZA_SCROLL_REPORT, the Wayland
    // check for ROZA_WAYLAND_CHECK), installed at start by the self-tests' probes; the launch's
    // last step starts it with the main window.
    static inline std::function<void(MainWindow* window)> launchedProbe;
    // The web view memory probe (ROZA_WEBPAGE_MEMORY), installed at start by the self-tests' probes.
    static inline std::function<void(MainWindow* window)> webPageMemoryProbe;

    // The speed probe's run, installed by the probes at start: at the end of launching, when
    // ROZA_SPEED_REPORT names a report file, it drives the main window, writes the report and quits.
    static inline std::function<void(MainWindow* window, const std::string& path)> speedReportRun;

private:
    void buildLaunch();
    void queueDeferredSteps();
    bool backgroundSnapshot() const;

    Options options_;
    LaunchSequence launch_;
    DeferredSteps deferred_;
    SingleInstance* instance_ = nullptr;
    bool asksForTokenSheet_ = false; // started with the token sheet's flag
    std::unique_ptr<MainWindow> window_;
    QMenuBar* menuBar_ = nullptr; // handed to the window when it is made
    EnvironmentTable environment_;
    std::string name_;
    std::string version_;
    CommandObserver commands_; // the settings command
};

} // namespace roza
