#include "selftest/probes/UpdateClicksCheck.h"

#include "app/MainWindow.h"
#include "base/Environment.h"
#include "desktop/EventSynth.h"
#include "desktop/PictureFile.h"
#include "desktop/RunEnd.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/Toasts.h"
#include "model/AppModel.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"
#include "selftest/probes/SweepHarness.h"
#include "shell/Snapshot.h"
#include "UI/Screens/Screens.h"
#include "UI/Screens/ScreenSpots.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QRectF>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace roza::UpdateClicksCheck {

namespace {

void after(int milliseconds, std::function<void()> action) { QTimer::singleShot(milliseconds, std::move(action)); }

void picture(QWidget* window, const QString& folder, const QString& name) {
    if (!window) return;
    // The window as it draws itself, at its own scale: no snapshot setting changes a step's picture.
    const QImage shot = Snapshot::windowPicture(*window, Snapshot::Scale::own);
    if (shot.isNull()) return;
    writePicture(shot, QDir(folder).filePath(name + ".png"));
}

AppModel* appModel(QWidget* window) {
    if (auto* main = qobject_cast<MainWindow*>(window)) return &main->model();
    return Screens::shared().model();
}

// The settings window on its Account pane, 760 × 1300, and the harness that makes clicks on it safe.
SettingsWindow* openAccount() {
    SettingsWindow* settings = SettingsWindow::open(SettingsTab::account);
    if (!settings) return nullptr;
    settings->resize(760, 1300); // the window places its buttons as it is resized
    installSweepHarness();
    SweepHarness::pretendedKeyWindow = settings;
    return settings;
}

// Clicks a reported spot as the pointer would, at `fraction` of its width: the press 0.15 s on, the
// release 0.19 s on. False when the spot is not on screen.
bool clickSpot(SettingsWindow* window, const std::string& name, double fraction) {
    QWidget* content = window ? Dialogs::contentView(window) : nullptr;
    ScreenSpots::refresh();
    const auto& spots = ScreenSpots::reportedFrames();
    const auto found = spots.find(name);
    if (found == spots.end() || !content) return false;
    const QRectF spot = found->second;
    const QPointF at = QPointF(content->mapTo(window, QPoint(0, 0))) +
                       QPointF(spot.left() + spot.width() * fraction, spot.center().y());
    sweepClick(window, at);
    return true;
}

struct Step {
    std::string label;
    std::function<void()> act;
    int waitMilliseconds = 0;
    std::function<bool()> check;
};

struct Run {
    QPointer<SettingsWindow> window;
    QString folder;
    std::vector<Step> steps;
    int passes = 0;
};

void runStep(const std::shared_ptr<Run>& run, std::size_t index) {
    if (index >= run->steps.size()) {
        RunEnd::say("[update] " + std::to_string(run->passes) + " of " + std::to_string(run->steps.size()) +
                    " steps work");
        // Through the event loop rather than at once, so the saves under way finish before the status.
        QCoreApplication::exit(run->passes == int(run->steps.size()) ? 0 : 1);
        return;
    }
    const Step& step = run->steps[index];
    if (step.act) step.act();
    after(step.waitMilliseconds, [run, index] {
        const Step& done = run->steps[index];
        const bool ok = run->window && done.check();
        if (ok) ++run->passes;
        RunEnd::say(std::string("[update] ") + (ok ? "\u2713 " : "\u2717 ") + done.label);
        runStep(run, index + 1);
    });
}

} // namespace

void run(QWidget* window, const QString& picturePath) {
    QDir().mkpath(picturePath);
    AppModel* model = appModel(window);
    SettingsWindow* settings = model ? openAccount() : nullptr;
    if (!settings) {
        RunEnd::say("[update] \u2717 no main window");
        QCoreApplication::exit(1);
        return;
    }
    auto state = std::make_shared<Run>();
    state->window = settings;
    state->folder = picturePath;
    Updater* updater = &model->updater();
    AccountState* account = &settings->settings().account();
    const auto shot = [state](const char* name) { picture(state->window, state->folder, name); };
    state->steps = {
        {"the look at launch found the release: the row offers Download update",
         {},
         2000,
         [=] {
             shot("1-available");
             return std::holds_alternative<Updater::Available>(updater->state()) &&
                    account->updateButtonTitle() == "Download update";
         }},
        {"a click on Download update says Downloading in the row at once",
         [state] {
             if (!clickSpot(state->window, "settings-update", 0.5)) RunEnd::say("[update] the button is not on screen");
         },
         600,
         [=] {
             shot("2-downloading");
             return std::holds_alternative<Updater::Downloading>(updater->state()) &&
                    account->updateStatus().starts_with("Downloading") && account->updateButtonDisabled();
         }},
        {"the row counts up as it comes down",
         {},
         2000,
         [=] {
             shot("3-counting");
             const auto* downloading = std::get_if<Updater::Downloading>(&updater->state());
             if (!downloading) return false;
             RunEnd::say("[update]   " + std::to_string(downloading->percent) + "%");
             return downloading->percent > 0;
         }},
        {"the stand-in isn't signed by Roza: refused, and offered again",
         {},
         20000,
         [=] {
             shot("4-refused");
             return std::holds_alternative<Updater::Failed>(updater->state()) &&
                    account->updateButtonTitle() == "Download update" &&
                    account->updateStatus() == "Couldn't download the update";
         }},
    };
    after(1000, [state] { runStep(state, 0); });
}

namespace {

struct TrackRun {
    QPointer<SettingsWindow> window;
    QString folder;
    std::string lastLine;
    double still = 0;
    int changes = 0;
    bool answered = false;
    QElapsedTimer clock;
    AppModel* model = nullptr;
    std::optional<std::string> answer;
    // The switch's aim: where it was last seen, how many looks in a row found it there, and the click.
    std::optional<QRectF> switchAt;
    int switchStill = 0;
    int looks = 0;
    // Whether the click was tried (made, or logged as not on screen): stillness before that is the
    // pane settling, not the end.
    bool clickTried = false;
};

std::string stateLine(const TrackRun& run) {
    if (!run.window) return "";
    AccountState& account = run.window->settings().account();
    std::string toasts;
    for (const auto& toast : run.window->settings().toasts().stack())
        toasts += (toasts.empty() ? "" : " + ") + toast.text;
    return std::string("track ") + (account.isBeta() ? "beta" : "stable") + " | " + account.trackNote() + " | " +
           account.updateStatus() + " | " + account.updateButtonTitle() + " | toasts: " + toasts;
}

std::string savedChoice(const TrackRun& run) {
    const JSONValue stored = run.model->prefs()->value(PrefKeys::updateTrack);
    const auto* text = stored.stringValue();
    return text ? *text : "none";
}

void tick(const std::shared_ptr<TrackRun>& run) {
    const std::string line = stateLine(*run);
    if (line == run->lastLine) {
        run->still += 0.05;
        if (std::abs(run->still - 0.8) < 0.01)
            picture(run->window, run->folder, QString::number(run->changes) + "-settled");
    } else {
        run->lastLine = line;
        run->still = 0;
        ++run->changes;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f", double(run->clock.elapsed()) / 1000.0);
        RunEnd::say("[track] " + std::string(seconds) + "s " + line);
        picture(run->window, run->folder, QString::number(run->changes) + "-step");
    }
    Updater& updater = run->model->updater();
    if (!run->answered && run->answer && updater.isStepBack() &&
        std::holds_alternative<Updater::Available>(updater.state()) && run->still > 0.8 && run->window) {
        run->answered = true;
        picture(run->window, run->folder, "question");
        RunEnd::say("[track] answering the question: " + *run->answer);
        if (*run->answer == "yes") {
            EventSynth::pressKey(run->window, Qt::Key_Right, Qt::NoModifier, QString());
            EventSynth::pressKey(run->window, Qt::Key_Return, Qt::NoModifier, QString(QChar(0x0d)));
        } else {
            EventSynth::pressKey(run->window, Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1b)));
        }
    }
    // Ended by what happened, never by the clock: once the click was tried and the row has stood still
    // since (the click itself waits for the pane to settle, however long a loaded machine takes).
    if (run->clickTried && run->still > 7) {
        RunEnd::say("[track] end: " + line + ", saved choice " + savedChoice(*run));
        QCoreApplication::exit(0); // through the event loop, so the track choice's save finishes
        return;
    }
    after(50, [run] { tick(run); });
}

// The switch is clicked once it stands still: on a loaded machine the pane may be laid out again
// seconds after it opened (its rows settle 14 points higher), and a click aimed before that lands
// beside the switch. Looked at every 0.1 s, each look after the one before has run, ten looks in a
// row finding it in one place; 600 looks at most (a minute on an idle machine).
void clickWhenSettled(const std::shared_ptr<TrackRun>& run, double fraction) {
    if (!run->window) return;
    ScreenSpots::refresh();
    const auto& spots = ScreenSpots::reportedFrames();
    const auto found = spots.find("settings-track");
    const std::optional<QRectF> seen = found == spots.end() ? std::nullopt : std::optional<QRectF>(found->second);
    run->switchStill = seen && seen == run->switchAt ? run->switchStill + 1 : 0;
    run->switchAt = seen;
    if (run->switchStill >= 10 || ++run->looks >= 600) {
        run->clickTried = true;
        if (!clickSpot(run->window, "settings-track", fraction)) RunEnd::say("[track] the switch is not on screen");
        return;
    }
    after(100, [run, fraction] { clickWhenSettled(run, fraction); });
}

} // namespace

void runTrack(QWidget* window, const QString& picturePath) {
    QDir().mkpath(picturePath);
    AppModel* model = appModel(window);
    SettingsWindow* settings = model ? openAccount() : nullptr;
    if (!settings) {
        RunEnd::say("[track] the switch is not on screen");
        QCoreApplication::exit(0);
        return;
    }
    auto run = std::make_shared<TrackRun>();
    run->window = settings;
    run->folder = picturePath;
    run->model = model;
    run->answer = Environment::value("ROZA_TRACK_ANSWER");
    run->clock.start();
    const std::string wanted = Environment::value("ROZA_TRACK_TO").value_or("beta");
    RunEnd::say("[track] version " + model->updater().installedVersion() + ", at launch: " + stateLine(*run));
    picture(settings, picturePath, "0-before");
    after(100, [run, wanted] { clickWhenSettled(run, wanted == "beta" ? 0.75 : 0.25); });
    tick(run);
}

} // namespace roza::UpdateClicksCheck
