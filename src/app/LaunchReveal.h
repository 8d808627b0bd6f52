#pragma once

// The first reveal of the main window. At launch the window is put on screen fully transparent and
// shown once it has something worth showing (the library read and the first cards of the grid with
// their pictures) or after one second at the latest. Launch steps that can wait are queued here and
// run after the reveal, one per main-loop turn, stepping aside while the user is busy with the
// freshly shown window.

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <optional>

class QWidget;

namespace roza {

// Whether the main window has been revealed. Views and probes watch it to start work that must wait.
class LaunchShown : public QObject {
    Q_OBJECT
public:
    static LaunchShown& shared();
    bool shown() const { return shown_; }
    void setShown(); // only the reveal calls it
    void resetForChecks() { shown_ = false; }

signals:
    void shownChanged(bool shown);

private:
    bool shown_ = false;
};

namespace LaunchReveal {

// Is the window ready to show?
struct Look {
    bool hasLibrary = false;
    bool hasReading = false;
    bool hasGrid = false; // a grid canvas in a window
    bool loaded = false;
    bool empty = false;
    struct Cards {
        int shown = 0, settled = 0; // cards shown that meet the visible rectangle, and of them those settled
    } cards;
};
// `cardsSeenAt` is the time cards were first seen (set here the first time); `now` in seconds.
bool isReady(const Look& look, std::optional<double>& cardsSeenAt, double now);

// The wait before the next deferred step: none when the user is not busy; else until 0.2 s of
// input quiet (never less than 0.02 s). Busy: input within 0.2 s, less than 3 s after the reveal.
std::optional<double> busyWait(double idleSeconds, double sinceShown);

constexpr double fallbackSeconds = 1.0;
constexpr double firstStepDelay = 0.3;
constexpr double stepGap = 0.01;

// Prepares the reveal of `window` (once, on the main thread), before it is put on screen: in a
// snapshot run it counts as shown at once; otherwise it is made transparent until it is ready.
void begin(QWidget* window);
// Queues a launch step to run after the reveal (at once when the window is shown already).
void afterReveal(std::function<void()> step);
// Queues a launch step that ends when it calls the `done` it is handed (on the main thread, on this
// turn or a later one): the steps queued after it wait for that.
void afterRevealUntilDone(std::function<void(std::function<void()> done)> step);

// The number of steps not yet run (checks).
std::size_t waiting();
// Forgets every reveal and step (checks only).
void resetForChecks();

} // namespace LaunchReveal

} // namespace roza
