/*
 * Scripts eleven clicks and openings and hands them to the shared step runner with an 800 ms wait
 * between action and check. The steps share one Run: a dialog's answer is written into it by a
 * callback and read by a later check. Order matters, since a click step needs the sheet or
 * question that the step before it opened.
 */
#include "selftest/probes/ScreenClicksCheck.h"

#include "selftest/probes/ScreenSteps.h"

#include "kit/dialogs/Dialogs.h"
#include "kit/ScreenSheet.h"
#include "model/AppModel.h"
#include "shell/ScreenChecks.h"
#include "UI/Screens/Screens.h"
#include "UI/Screens/ScreenSpots.h"
#include "UI/Settings/SettingsWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace roza::ScreenClicksCheck {

namespace {

enum class Answer { pending, yes, no };

// Lives as long as the step closures that hold it. The window and the model are QPointers, so if
// either is destroyed during the run a step sees null instead of a dangling pointer.
struct Run {
    QPointer<QWidget> window;
    QPointer<AppModel> model;
    Answer backup = Answer::no;
    bool sendClicked = false;
};
using RunPointer = std::shared_ptr<Run>;

// Clicks the spot when it is on screen; whether it was.
bool click(const std::string& spot, QWidget* window) {
    ScreenSpots::refresh();
    // Looked up before the click, because a click that works may close the sheet the spot belongs
    // to.
    const bool there = ScreenSpots::reportedFrames().count(spot) != 0;
    ScreenChecks::clickSpot(spot, window);
    return there && window;
}

void askBackup(const RunPointer& run, QWidget* over) {
    // Reset before the question shows. The first question leaves yes behind, and without this the
    // last step would pass on that old answer with no click made.
    run->backup = Answer::pending;
    Dialogs::ConfirmQuestion question;
    question.title = "Back up to Google Drive?";
    question.message = "Roza copies your library to Google Drive and keeps it up to date.";
    question.detail = "Needs 5 GB free in Google Drive.";
    question.confirm = "Turn on backup";
    question.cancel = "Cancel";
    // The dialog's callback does not keep the run alive, so an answer that comes after the run has
    // gone is dropped.
    std::weak_ptr<Run> weak = run;
    Dialogs::confirm(question, over, [weak](bool yes) {
        if (auto held = weak.lock()) held->backup = yes ? Answer::yes : Answer::no;
    });
}

std::vector<ScreenStep> steps(const RunPointer& run) {
    Screens& screens = Screens::shared();
    // The answer is pending as soon as askBackup has run, even if no dialog came up, so an open
    // sheet over that window is asked for as well.
    const auto pending = [run](QWidget* window) {
        return run->backup == Answer::pending && ScreenSheet::anyOpen(window);
    };
    std::vector<ScreenStep> out;
    out.push_back(
        {"What's New opens", [&screens] { screens.showWhatsNew(false, 99); }, [] { return isSheetOpen("whats-new"); }});
    out.push_back({"a click on Got it closes it", [run] { click("got-it", run->window); },
                   [] { return !isSheetOpen("whats-new"); }});
    out.push_back({"What's New opens again", [&screens] { screens.showWhatsNew(false, 0); },
                   [] { return isSheetOpen("whats-new"); }});
    out.push_back({"a click on its × closes it", [run] { click("close", run->window); },
                   [] { return !isSheetOpen("whats-new"); }});
    out.push_back({"the backup question opens", [run] { askBackup(run, run->window); },
                   [run, pending] { return pending(run->window); }});
    out.push_back({"a click on Turn on backup says yes", [run] { click("dialog-1", run->window); },
                   [run] { return run->backup == Answer::yes; }});
    out.push_back({"Send feedback opens on An idea", [&screens] { screens.showFeedback(FeedbackKind::idea); },
                   [] { return isSheetOpen("feedback"); }});
    // It passes only once the click was made: a missing Send would leave everything alone too.
    out.push_back({"a click on its greyed Send leaves the page behind alone",
                   [run] { run->sendClicked = click("feedback-send", run->window); },
                   [run] {
                       // A click that fell through to the library would focus or select an item,
                       // so both must still be empty. A model that has gone fails the step.
                       return run->sendClicked && isSheetOpen("feedback") && run->model && !run->model->focusedItem() &&
                              run->model->selection().empty();
                   }});
    out.push_back({"Settings › Library opens",
                   [] {
                       // The greyed Send left the feedback sheet open, so it is closed before
                       // Settings comes up.
                       if (auto sheet = ScreenSheet::open("feedback")) sheet->close(false);
                       SettingsWindow::open(SettingsTab::library);
                   },
                   [] { return SettingsWindow::shared() && SettingsWindow::shared()->isVisible(); }});
    // The settings window is looked up when the step runs. When this list is built, the step that
    // opens it has not run yet.
    out.push_back({"the backup question opens over Settings", [run] { askBackup(run, SettingsWindow::shared()); },
                   [pending] { return pending(SettingsWindow::shared()); }});
    out.push_back({"a click on Turn on backup there says yes",
                   [] {
                       // Without a settings window nothing is clicked, the answer stays pending
                       // and the step fails.
                       if (QWidget* settings = SettingsWindow::shared()) click("dialog-1", settings);
                   },
                   [run] { return run->backup == Answer::yes; }});
    return out;
}

} // namespace

void run(QWidget* window, const QString&) {
    auto run = std::make_shared<Run>();
    run->window = window;
    run->model = windowModel(window);
    // Logged before the first step, so a log full of failed clicks also tells whether the window
    // was in front when the run began.
    const bool key = window && window->isActiveWindow();
    const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    sayScreens(std::string("window key ") + (key ? "true" : "false") + ", app active " + (active ? "true" : "false"));
    runScreenSteps(steps(run), 800, [run](int passes, int count) {
        sayScreens(std::to_string(passes) + " of " + std::to_string(count) + " clicks work");
        QCoreApplication::quit(); // the summary says how it went
    });
}

} // namespace roza::ScreenClicksCheck
