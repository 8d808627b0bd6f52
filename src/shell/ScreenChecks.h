#pragma once

// The snapshot runs of the window's screens ("screen-" and "chat-" names): the dispatcher, the
// shared tools (clicking a reported spot, pressing a key, listing the spots, writing the window's
// picture) and the still pictures of named screens, opened through the product's own code.

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>

class QWidget;

namespace roza::ScreenChecks {

// The five scripted runs, which drive the window by clicks and keys.
bool isScriptedRun(const std::string& name);
// The last piece of a name split at "-" as a whole number, when it is one.
std::optional<int> lastNumber(const std::string& name);

// The scripted runs the self-tests install at start, by name: each gets the main window and the
// picture path, drives the window and ends the process itself. A scripted name without one says so.
using ScriptedRun = std::function<void(QWidget* window, const QString& picturePath)>;
std::map<std::string, ScriptedRun>& scriptedRuns();

// Sizes the window (for renders), then starts the run 1.5 s later.
void start(QWidget* window, const QString& picturePath, const std::string& name);
void renderNamedScreen(QWidget* window, const QString& picturePath, const std::string& name);

// The still screens of the Ask AI rail ("chat-" names), which the program's entry installs from the
// self-tests' kit: prepares the screen in the window and gives the seconds to wait for its picture.
std::function<double(QWidget* window, const std::string& name)>& chatScreens();

// Clicks the middle of the spot in `window`: a press and a release sent straight to the widget.
void clickSpot(const std::string& name, QWidget* window);
void printSpots();
// Lists the spots, writes the window as a PNG and ends the run; "[screens] ✗ no picture" and
// status 1 when no picture can be made.
void takePicture(QWidget* window, const QString& picturePath);

} // namespace roza::ScreenChecks
