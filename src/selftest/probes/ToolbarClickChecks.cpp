/*
 * Works the toolbar's commands one after another and prints a verdict for each, comparing the
 * state before with the state a moment later. Each step arms a single-shot timer for the next, so
 * the caller gets control back at once and the event loop has to be running. One shared record
 * travels through the steps and keeps the starting state and the restore function. The last step
 * runs that function and quits the application, also when the window or model has gone on the way.
 */
#include "selftest/probes/ToolbarClickChecks.h"

#include "desktop/DesktopFocus.h"
#include "desktop/EventSynth.h"
#include "desktop/RunEnd.h"
#include "kit/Kit.h"
#include "kit/MainWindowSlot.h"
#include "model/AppModel.h"
#include "prefs/Command.h"
#include "selftest/probes/ToolbarSnapshot.h"
#include "selftest/SelfTest.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Screens/Screens.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <memory>
#include <string>

namespace roza::ToolbarClickChecks {

namespace {

void check(const std::string& label, bool passed) { ToolbarSnapshot::probeLine("[toolbar] ", passed, label); }

const char* word(bool value) { return value ? "true" : "false"; }

// A chat that doesn't exist counts as closed, so a true result also means that the pointer can be
// used.
bool chatOpen() {
    ChatScreenModel* chat = Screens::shared().chat();
    return chat && chat->open();
}

// Held by whichever timer is pending, so it lives exactly as long as the chain of steps. The
// guarded pointers turn null if the window or model is destroyed between two steps.
struct Run {
    QPointer<QWidget> window;
    QPointer<AppModel> model;
    std::function<void()> restore;
    bool chatAtStart = false;
    bool panelAtStart = false;
    bool panelBeforeDoor = false;
};
using RunPointer = std::shared_ptr<Run>;

// The restore function runs first, while the application is still up; quitting ends the event loop
// that drives the steps.
void finish(const RunPointer& run) {
    if (run->restore) run->restore();
    QCoreApplication::quit();
}

// The Inspector door's verdict, the click into the grid and its verdict, then the panel put back.
void judgeDoorAndClick(const RunPointer& run) {
    if (!run->window || !run->model) return finish(run);
    AppModel& model = *run->model;
    const bool after = model.inspectorOpen();
    check(std::string("the Inspector door opens or closes the item panel (") + word(run->panelBeforeDoor) + " → " +
              word(after) + ")",
          after != run->panelBeforeDoor);
    QWidget* content = MainWindowSlot::content();
    // With no content, or content in another window, the click is left out and no verdict is
    // printed for it.
    if (content && content->window() == run->window) {
        // The point is a fraction of the content's size, so it scales with the window: 1000 by 800
        // gives (350, 480).
        const QPoint inContent(int(std::lround(content->width() * 0.35)), int(std::lround(content->height() * 0.6)));
        // An item focused before the click would pass the check below without the click doing anything.
        model.setFocusedItem(std::nullopt);
        // Sent straight to the widget under the point: the focus check reads the click's result at once.
        EventSynth::click(run->window, content->mapTo(run->window, inContent));
        const auto& focused = model.focusedItem();
        check("a click on a picture in the grid opens it (" + focused.value_or("none") + ")", focused.has_value());
    }
    // Puts back the state from before the whole run, not the one from just before the door was
    // worked.
    model.setInspectorOpen(run->panelAtStart);
    finish(run);
}

void workDoor(const RunPointer& run) {
    if (!run->model) return finish(run);
    // Read here and not taken from the start, so a change of the panel during the chat steps can't
    // distort the verdict.
    run->panelBeforeDoor = run->model->inspectorOpen();
    Command::perform(Command::toggleInspector);
    // The command gets half a second to take effect before the panel is read again.
    QTimer::singleShot(500, [run] { judgeDoorAndClick(run); });
}

void judgeChat(const RunPointer& run) {
    const bool now = chatOpen();
    check(std::string("Ask AI opens or closes the chat (") + word(run->chatAtStart) + " → " + word(now) + ")",
          now != run->chatAtStart);
    // Leaves the chat closed for the later steps whichever way it was toggled: if it was open at
    // the start, the toggle has closed it already.
    if (now) Screens::shared().chat()->setOpen(false);
    QTimer::singleShot(300, [run] { workDoor(run); });
}

void begin(const RunPointer& run) {
    const bool key = run->window && run->window->isActiveWindow();
    RunEnd::say(std::string("[toolbar] window key ") + word(key) + ", app active " +
                word(QGuiApplication::applicationState() == Qt::ApplicationActive));
    Command::perform(Command::toggleChat);
    QTimer::singleShot(500, [run] { judgeChat(run); });
}

} // namespace

void checkToolbarClicks(QWidget* window, AppModel& model, const EnvironmentTable& environment,
                        std::function<void()> restore) {
    auto run = std::make_shared<Run>();
    run->window = window;
    run->model = &model;
    run->restore = std::move(restore);
    // Both states are read before the first command runs, as they are what the chat verdict and
    // the final reset refer to.
    run->chatAtStart = chatOpen();
    run->panelAtStart = model.inspectorOpen();
    if (Kit::snapshotBackgroundIn(environment)) {
        // The window system reports the focus going a moment later; the line after says where it went.
        DesktopFocus::letGo();
        QTimer::singleShot(300, [run] { begin(run); });
        return;
    }
    begin(run);
}

} // namespace roza::ToolbarClickChecks
