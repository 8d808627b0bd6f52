#pragma once

// The toolbar snapshot run: inside the real main window after a normal launch, it arranges the window
// from the environment (size, search text, route, filters, sidebar, full-screen look, item panel),
// waits, optionally opens a tool's card, prints where the toolbar's controls and the card lie and
// how many items show, writes the window (and the card alone) as pictures, puts the window's state
// back and quits. Main thread only.

#include "base/Environment.h"
#include "model/plain/Route.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace roza {

class AppModel;

namespace ToolbarSnapshot {

// One line of the run's probes on standard output: the tag ("[toolbar] "), "✓" when `holds` else
// "✗", a blank and the label. It counts nothing.
void probeLine(const std::string& tag, bool holds, const std::string& label);

// Arranges the window and schedules the rest; returns at once.
void run(QWidget* window, AppModel& model, const QString& path, const EnvironmentTable& environment);

// The switches' readings (ROZA_SNAPSHOT_SIZE is base's sizeIn, given to the content by
// MainWindowSlot::sizeContent).
Route routeFromWord(const std::string& word);
struct FilterSetting {
    std::string key;
    std::optional<std::string> value;
};
std::vector<FilterSetting> filterSettings(const std::string& value);
// The tool a window name opens: 0 sort, 1 filter, 2 add, 3 none.
int toolFor(const std::string& window);

// What a click at `point` (window content coordinates) would hit: the widget's object name, else its
// class, cut to 40 characters.
std::string describeHit(QWidget* content, QPointF point);
// The layout lines: each recorded control's frame and what a click on its middle hits, the gaps
// between the buttons, and the open card against them.
std::vector<std::string> layoutReport(QWidget* content);
// "-<suffix>.png" in place of every ".png" of the path.
QString besidePath(const QString& path, const QString& suffix);

// One step of a scripted run: its action runs `delay` seconds after the step before ran. A step with
// `readyWhen` then waits for it to hold too (a write and the library read after it may take long on a
// loaded machine), at most SelfTest::kPatience seconds, and runs either way, so that its check says
// what it saw.
struct SnapshotStep {
    double delay;
    std::function<void()> action;
    std::function<bool()> readyWhen = {};
};
struct SnapshotSteps {
    std::vector<SnapshotStep> list;
    // Asked before each step: false once the window or its model went, and the application quits
    // instead of running the step.
    std::function<bool()> live;
    // Of the step running now, when it has `readyWhen`: the main thread's own seconds from the step
    // before to its condition holding (none when it never held).
    std::optional<double> readyAfter;
};
// Runs the list from `index` (0 to start), each action strictly after the one before, on the main
// thread's timers. After the last step nothing more happens: a run ends the process in its last action.
void runSteps(const std::shared_ptr<SnapshotSteps>& steps, std::size_t index);
// One look of a step's wait: a condition that holds at the first look after the delay held in time.
constexpr double kStepLook = 0.1;

} // namespace ToolbarSnapshot

} // namespace roza
