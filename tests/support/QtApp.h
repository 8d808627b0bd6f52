#pragma once

// The one Qt application of a test program. Programs that test window code link the Qt test
// support, whose main() makes the application before the first test and never destroys it: widgets,
// fonts and timers made by one test stay valid for the next, and no test makes an application of its
// own. The platform is offscreen unless QT_QPA_PLATFORM says otherwise.

#include <QApplication>

#include <chrono>
#include <functional>
#include <future>

namespace roza {

// The program's application. Binds the main actor to its event loop when nothing holds it (as after a
// test's own MainLoop ended); a MainLoop still alive keeps it.
QApplication& qtApp();

// Runs the event loop until `done` holds or `ms` milliseconds pass; answers whether it held. A wait
// for work of other threads, processes or the desktop gives a minute: a loaded machine takes its time.
bool spinUntil(const std::function<bool()>& done, int ms = 60000);
// Runs the event loop until `pending`, work of another thread, is ready or `ms` milliseconds pass;
// answers whether it was.
template <class T> bool spinUntilReady(const std::future<T>& pending, int ms = 60000) {
    return spinUntil([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, ms);
}
// Runs the event loop for `ms` milliseconds.
void spinFor(int ms);
// Sends `widget` a left-button press and release at `at`, in its own points.
void clickAt(QWidget& widget, QPointF at);

} // namespace roza
