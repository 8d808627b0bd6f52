#pragma once

// The step runner of the scripted screen runs: each step's action, a wait on the main queue, a look
// at the windows shown (SnapshotShows::lookAt, for what the run must show), its check, one
// "[screens] ✓ label" or "✗" line, then the next step; after the last, `done` hears the passes and
// the count. Main thread only.

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace roza {

class AppModel;

struct ScreenStep {
    std::string label;
    std::function<void()> act;
    std::function<bool()> check;
};

void runScreenSteps(std::vector<ScreenStep> steps, int waitMilliseconds,
                    std::function<void(int passes, int count)> done);

// The model of the main window the run drives (the screens coordinator's when it is another window).
AppModel* windowModel(QWidget* window);
// Whether a sheet of that id is open.
bool isSheetOpen(const char* id);

// One "[screens]" line on standard output, flushed.
void sayScreens(const std::string& line);

} // namespace roza
