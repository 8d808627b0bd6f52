#pragma once

// The live runs of the in-app web page in the real main window. The picture run waits for a saved
// link to be on screen (opened by ROZA_FULLVIEW), lets its page settle, says how the page and a
// video's captions stand, can open the inspector and focus the address field, then writes one
// picture of the window with the live page drawn in and quits. The key run drives the shown link
// with real key presses and two page scripts and checks the link view's key rules. The memory probe
// opens an item and closes it at fixed times and counts the web views left. Under
// ROZA_WEBPAGE_TESTPAGES=1 the checks' page server answers for one made-up public name.

#include "base/Environment.h"

#include <QString>

#include <optional>
#include <string>

class QWidget;

namespace roza {

class AppModel;
class LinkViewModel;
class MainWindow;

namespace WebPageSnapshot {

// The value of ROZA_SNAPSHOT_WINDOW when it begins with "webpage".
std::optional<std::string> wants(const EnvironmentTable& environment);

// The driver: the picture run, or the key run for "webpage-keys". Either ends with an ordinary quit
// whatever it found: its "[webpage]" lines say how it went (no link opened, a key check's "✗", the
// picture's path, written or not), and the row reads them and the picture.
void run(QWidget* window, AppModel& model, const QString& path, const EnvironmentTable& environment);

void runKeys(QWidget* window, LinkViewModel* link, const QString& path);

// Starts the checks' page server in this process and sends the made-up public name to it.
void serveTestPages();

// The memory probe under ROZA_WEBPAGE_MEMORY=<open>,<leave>; whether it was scheduled.
bool startMemoryProbe(MainWindow* window);

} // namespace WebPageSnapshot

} // namespace roza
