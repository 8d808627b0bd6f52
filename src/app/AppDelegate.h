#pragma once

// The application's launch, as a list of named steps in a fixed order, each marked on the launch
// clock: refuse a second copy, prepare the preferences, build the menu, apply the theme, install the
// crash handler, make and show the main window, queue the work that waits for the window's first
// reveal (icon reset, status item, hot keys, capture and bridge, drag watch), and start the runs
// the environment asks for. It also answers the application becoming active and a later start
// asking this copy to come forward.

#include "app/LaunchSequence.h"
#include "base/Environment.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMainWindow;
class QMenuBar;
class QWidget;

namespace roza {

class SingleInstance;

// The queue of launch steps that wait until the window has first been revealed. They run one at a
// time, first in first out, from 0.3 s after the reveal and 10 ms apart.
class DeferredSteps : public QObject {
    Q_OBJECT
public:
    // Prepares the reveal of `window`: in a snapshot run (ROZA_SNAPSHOT set) it counts as shown at
    // once; otherwise it is revealed ("window-revealed") on the first turn of the event loop that
    // finds the window visible, one second on at the latest.
    void begin(QWidget* window, const EnvironmentTable& environment);
    void afterReveal(std::string name, std::function<void()> step);

    bool shown() const { return shown_; }
    // The deferred steps run so far, in order.
    const std::vector<std::string>& ran() const { return ran_; }
    bool idle() const { return steps_.empty() && !draining_; }

private:
    void reveal();
    void drain();
    void runNext();

    struct Step {
        std::string name;
        std::function<void()> run;
    };
    std::vector<Step> steps_;
    std::vector<std::string> ran_;
    bool shown_ = false;
    bool draining_ = false;
    double shownAt_ = 0; // seconds, steady clock
    QPointer<QWidget> window_;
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
    // Shows the main window when no window is visible; always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // A later start asked this copy to come forward.
    void activateFromSecondStart();

    QWidget* window() const;
    const LaunchSequence& launch() const { return launch_; }
    const DeferredSteps& deferred() const { return deferred_; }
    const std::string& applicationName() const { return name_; }
    const std::string& version() const { return version_; }

    // The names of the deferred steps, in queue order.
    static const std::vector<std::string>& deferredStepNames();

    // The main window of the process, while there is one.
    static QWidget* currentWindow();

private:
    void buildLaunch();
    void queueDeferredSteps();
    bool backgroundSnapshot() const;

    Options options_;
    LaunchSequence launch_;
    DeferredSteps deferred_;
    SingleInstance* instance_ = nullptr;
    std::unique_ptr<QMainWindow> window_;
    QMenuBar* menuBar_ = nullptr; // handed to the window when it is made
    EnvironmentTable environment_;
    std::string name_;
    std::string version_;
};

} // namespace roza
