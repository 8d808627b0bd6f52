/*
 * Walks a table of steps on main-thread timers: runStep starts a step's action and sets a delay,
 * then judgeStep runs its check once, logs the verdict and calls runStep for the next. One shared
 * Run carries the window, the preferences and the count of passes through every timer and lambda.
 * Actions only post clicks and key presses, so their effects show after the action has returned.
 * Later steps use the saved keys, the recording and the welcome step that earlier ones left, so
 * the order of the table is part of the test.
 */
#include "selftest/probes/ShortcutKeysCheck.h"

#include "app/MainWindow.h"
#include "desktop/EventSynth.h"
#include "desktop/PictureFile.h"
#include "desktop/RunEnd.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/ShortcutsState.h"
#include "model/AppModel.h"
#include "prefs/Accelerator.h"
#include "prefs/Command.h"
#include "prefs/Prefs.h"
#include "selftest/KeysTaken.h"
#include "selftest/probes/SweepHarness.h"
#include "shell/Snapshot.h"
#include "UI/Screens/Screens.h"
#include "UI/Screens/ScreenSpots.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace roza::ShortcutKeysCheck {

namespace {

using Step = WelcomeState::Step;

// One key press to synthesize. The text goes out with the event beside the key code, so Escape and
// Backspace carry their control characters, not an empty string.
struct Key {
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    QString text;
};
// Command is Ctrl and Control the Meta key, as the key tables read them.
const Key kControlOptionCommandK{Qt::Key_K, Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier, "k"};
const Key kControlOptionCommandW{Qt::Key_W, Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier, "w"};
const Key kEscape{Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1b))};
// The Delete of the step labels is the Backspace key, not Qt::Key_Delete.
const Key kDelete{Qt::Key_Backspace, Qt::NoModifier, QString(QChar(0x08))};

// The checks compare this with the saved text character by character, so the order and spelling of
// the modifiers count. It must name the same combination as kControlOptionCommandK.
constexpr const char* kAreaKeys = "Control+Alt+Command+K";
// Also one of kOldKeys: the first step has already shown that nothing holds it before the fifth
// step records it.
constexpr const char* kWindowKeys = "Control+Alt+Command+W";
// The shortcuts' keys before they came blank, one per id.
constexpr const char* kOldKeys[] = {"Control+Alt+Command+A", "Control+Alt+Command+S", "Control+Alt+Command+W",
                                    "Control+Alt+Command+V"};

// Even with 0 ms the action waits for the event loop; it does not run inside this call.
void after(int milliseconds, std::function<void()> action) { QTimer::singleShot(milliseconds, std::move(action)); }

// act may return before its effect is there, as clicks and keys arrive by timer. check runs once,
// later, and may also write a picture or log details before it answers.
struct StepRow {
    std::string label;
    std::function<void()> act;
    std::function<bool()> check;
};

struct Run {
    // Turns null when the window is destroyed, which can happen between two timers.
    QPointer<QWidget> window;
    QString folder;
    std::shared_ptr<Prefs> prefs;
    std::vector<StepRow> steps;
    int passes = 0;

    // Looked up again on every call, since the welcome can open or close between steps; null when
    // there is none.
    WelcomeState* welcome() const { return Screens::shared().welcome(); }
    ShortcutsState* shortcuts() const { return Screens::shared().welcomeShortcuts(); }
    bool welcomeOn(Step step) const { return welcome() && welcome()->step() == step; }
    // The saved keys of an id: its text in "hotkeys" when that is a usable hot-key text, else empty.
    std::string savedKeys(const char* id) const { return prefs->hotkeyText(id).value_or(""); }
    bool on(const char* id) const { return prefs->hotkeyIsOn(id); }
    // No shortcut has keys in force: each has no usable text or is listed in "hotkeysOff".
    bool allFourBlank() const {
        for (const char* id : kIds)
            if (prefs->hotkeyIsOn(id)) return false;
        return true;
    }
    // Also true when there is no recorder state at all, so checks that need the welcome on screen
    // must ask for it separately.
    bool recordingNothing() const { return !shortcuts() || !shortcuts()->recording(); }
    std::optional<std::string> note(const char* id) const {
        return shortcuts() ? shortcuts()->note(id) : std::optional<std::string>();
    }
};
using RunPointer = std::shared_ptr<Run>;

// Without a window or a drawn picture no file appears. The step's verdict does not depend on it.
void writeStepPicture(QWidget* window, const QString& folder, const char* name) {
    if (!window) return;
    // The window as it draws itself, at its own scale: no snapshot setting changes a step's picture.
    const QImage picture = Snapshot::windowPicture(*window, Snapshot::Scale::own);
    if (picture.isNull()) return;
    writePicture(picture, QDir(folder).filePath(QString::fromUtf8(name) + ".png")); // a failed write writes nothing
}

// Clicks the middle of a reported spot as the pointer would: the press 0.15 s on, the release
// 0.19 s on, each posted at the end of the window's event queue.
void clickSpot(const RunPointer& run, const std::string& name) {
    QWidget* window = run->window;
    QWidget* content = window ? Dialogs::contentView(window) : nullptr;
    // The frames are measured anew before the lookup, since earlier steps change what is on screen
    // and where.
    ScreenSpots::refresh();
    const auto& spots = ScreenSpots::reportedFrames();
    const auto found = spots.find(name);
    if (found == spots.end() || !content) {
        // No click is sent, but the step goes on: its check still runs and decides by the state it
        // finds.
        RunEnd::say("[keys] " + name + " is not on screen");
        return;
    }
    // The reported frame counts from the content view's corner, the click from the window's. With
    // the content view at (0, 40) and a spot centred on (100, 20), the click lands on (100, 60).
    sweepClick(window, QPointF(content->mapTo(window, QPoint(0, 0))) + found->second.center());
}

void pressKey(const RunPointer& run, const Key& key) {
    EventSynth::pressKey(run->window, key.qtKey, key.modifiers, key.text);
}

// Puts the welcome on its Shortcuts step the way a person reaches it: past the folder step, whose
// event goes out as it does then.
void openShortcutsStep() {
    // Works from any step: an open welcome is set back to the folder step, which is how the ninth
    // step returns from the permissions. finishFolder then leads on to the Shortcuts step.
    Screens& screens = Screens::shared();
    if (!screens.welcome()) screens.showWelcome(false);
    WelcomeState* welcome = screens.welcome();
    if (!welcome) return;
    welcome->still = true;
    welcome->setStep(Step::folder);
    welcome->finishFolder();
}

// Declared ahead because judgeStep and runStep call each other.
void runStep(const RunPointer& run, std::size_t index);

// A failed step does not stop the run; the next one starts from whatever state this one left.
void judgeStep(const RunPointer& run, std::size_t index) {
    const bool passed = run->steps[index].check();
    if (passed) ++run->passes;
    RunEnd::say(std::string("[keys] ") + (passed ? "✓" : "✗") + " " + run->steps[index].label);
    runStep(run, index + 1);
}

void runStep(const RunPointer& run, std::size_t index) {
    // Past the last step: the status is 0 only when the passes equal the number of steps.
    if (index >= run->steps.size()) {
        const int count = int(run->steps.size());
        RunEnd::say("[keys] " + std::to_string(run->passes) + " of " + std::to_string(count) + " steps work");
        // The saves under way finish before the process ends with the status.
        QCoreApplication::exit(run->passes == count ? 0 : 1);
        return;
    }
    run->steps[index].act();
    // Index 8 is the ninth step, which reopens the welcome first: it clicks at 1200 ms and presses
    // the key at 1650 ms, so a check at 1000 ms would come too early. Moving or inserting a step
    // before it means changing this index too.
    after(index == 8 ? 2600 : 1000, [run, index] { judgeStep(run, index); });
}

std::vector<StepRow> steps(const RunPointer& run) {
    const auto picture = [run](const char* name) { writeStepPicture(run->window, run->folder, name); };
    // The field must be recording before the key arrives. The click's release comes at 190 ms, the
    // key at 450 ms and the check at 1000 ms, which leaves 550 ms for saving and taking the keys.
    const auto clickThenPress = [run](const char* spot, Key key) {
        clickSpot(run, spot);
        after(450, [run, key] { pressKey(run, key); });
    };
    std::vector<StepRow> out;
    out.push_back({"the Welcome opens on its Shortcuts step, with all four blank and none of the old keys held",
                   [] { openShortcutsStep(); },
                   [run, picture] {
                       // Taken before the conditions, so a failing step leaves its picture too.
                       picture("0-blank");
                       if (!run->welcomeOn(Step::shortcuts) || !run->allFourBlank()) return false;
                       // Blank preferences alone do not show that the keys were let go, so each
                       // old combination is also tried on the X server. A text that does not parse
                       // is passed over.
                       for (const char* keys : kOldKeys)
                           if (Accelerator::parse(keys) && SelfTest::keysTaken(keys)) return false;
                       return true;
                   }});
    // Leaves the field recording on purpose: the next step presses its keys without a click of its
    // own.
    out.push_back({"a click on Area's field starts recording", [run] { clickSpot(run, "shortcut-captureArea"); },
                   [run, picture] {
                       picture("1-recording");
                       return run->welcome() && run->shortcuts() &&
                              run->shortcuts()->recording() == std::optional<std::string>("captureArea");
                   }});
    out.push_back({"⌃⌥⌘K pressed: saved and held",
                   [run] { after(0, [run] { pressKey(run, kControlOptionCommandK); }); },
                   [run, picture] {
                       picture("2-new-keys");
                       // Three separate facts: the text is saved, the recorder has stopped, and
                       // the combination is really held. Saving alone would not prove that the hot
                       // key was registered.
                       return run->savedKeys("captureArea") == kAreaKeys &&
                              (!run->welcome() || run->recordingNothing()) && SelfTest::keysTaken(kAreaKeys);
                   }});
    // Relies on the third step, which gave this combination to Area.
    out.push_back({"Window's field clicked, ⌃⌥⌘K pressed (Area's): refused, still blank, the line says why",
                   [clickThenPress] { clickThenPress("shortcut-captureWindow", kControlOptionCommandK); },
                   [run, picture] {
                       picture("3-clash");
                       // The note spells the keys in its own way: the saved
                       // "Control+Alt+Command+K" reads "Ctrl+Alt+Super+K" here.
                       return !run->on("captureWindow") && run->welcome() &&
                              run->note("captureWindow") ==
                                  std::optional<std::string>("Couldn't use Ctrl+Alt+Super+K: it's set for Area.");
                   }});
    out.push_back({"⌃⌥⌘W for Window: saved, held, and the line goes",
                   [clickThenPress] { clickThenPress("shortcut-captureWindow", kControlOptionCommandW); },
                   [run] {
                       return run->savedKeys("captureWindow") == kWindowKeys &&
                              (!run->welcome() || !run->note("captureWindow")) && SelfTest::keysTaken(kWindowKeys);
                   }});
    // Uses pasteImage because it is still blank, so a stray save of any keys would show as on.
    out.push_back({"Escape while recording changes nothing",
                   [clickThenPress] { clickThenPress("shortcut-pasteImage", kEscape); },
                   [run] { return (!run->welcome() || run->recordingNothing()) && !run->on("pasteImage"); }});
    // Needs the keys the fifth step gave to Window. The check wants them gone from the preferences
    // and free again on the X server.
    out.push_back({"Delete while recording clears Window and lets ⌃⌥⌘W go",
                   [clickThenPress] { clickThenPress("shortcut-captureWindow", kDelete); },
                   [run, picture] {
                       picture("4-cleared");
                       return !run->on("captureWindow") && !SelfTest::keysTaken(kWindowKeys);
                   }});
    // Area still has its keys from the third step, so this shows that Skip undoes a saved shortcut
    // as well as moving on.
    out.push_back(
        {"Skip for now puts all four back to blank, and lets ⌃⌥⌘K go", [run] { clickSpot(run, "skip-shortcuts"); },
         [run] {
             return run->welcomeOn(Step::permissions) && run->allFourBlank() && !SelfTest::keysTaken(kAreaKeys);
         }});
    out.push_back({"back on the Shortcuts step, ⌃⌥⌘K for Area again",
                   [run, clickThenPress] {
                       openShortcutsStep();
                       after(1200, [run, clickThenPress] {
                           // Clicks only once the step has really been reached; otherwise the log
                           // says why no keys were recorded.
                           if (run->welcomeOn(Step::shortcuts))
                               clickThenPress("shortcut-captureArea", kControlOptionCommandK);
                           else
                               RunEnd::say("[keys]   not on the Shortcuts step: no click");
                       });
                   },
                   [run] {
                       const std::string keys = run->savedKeys("captureArea");
                       const auto recording = run->welcome() && run->shortcuts() ? run->shortcuts()->recording()
                                                                                 : std::optional<std::string>();
                       // -1 stands for no welcome. The line is logged whether the step passes or
                       // fails.
                       const int step = run->welcome() ? int(run->welcome()->step()) : -1;
                       RunEnd::say("[keys]   Area has " + keys + ", recording " + recording.value_or("nothing") +
                                   ", step " + std::to_string(step));
                       return keys == kAreaKeys;
                   }});
    // The counterpart of Skip: the same next step, but Area's keys must stay saved and held.
    out.push_back({"Continue keeps it: on to the permissions step, ⌃⌥⌘K held",
                   [run] { clickSpot(run, "continue-shortcuts"); },
                   [run] {
                       return run->welcomeOn(Step::permissions) && run->savedKeys("captureArea") == kAreaKeys &&
                              SelfTest::keysTaken(kAreaKeys);
                   }});
    out.push_back({"Settings › Capture shows ⌃⌥⌘K for Area",
                   [] {
                       Command::perform(Command::settings);
                       if (SettingsWindow* settings = SettingsWindow::shared())
                           settings->settings().setTab(SettingsTab::capture);
                   },
                   [run] {
                       SettingsWindow* settings = SettingsWindow::shared();
                       if (!settings) return false;
                       writeStepPicture(settings, run->folder, "5-settings");
                       // Read through the settings window's own model and not run->prefs, so the
                       // step shows what that window works with.
                       const Prefs& store = settings->settings().shortcuts().prefs();
                       return store.hotkeyText("captureArea") == std::optional<std::string>(kAreaKeys) &&
                              store.hotkeyIsOn("captureArea");
                   }});
    return out;
}

} // namespace

void run(QWidget* window, const QString& picturePath) {
    QDir().mkpath(picturePath);
    auto run = std::make_shared<Run>();
    run->window = window;
    run->folder = picturePath;
    if (auto* main = qobject_cast<MainWindow*>(window))
        run->prefs = main->model().prefs();
    else if (AppModel* model = Screens::shared().model())
        run->prefs = model->prefs();
    // Must come before the first step: savedKeys, on and allFourBlank use prefs without a null
    // check.
    if (!run->prefs) {
        RunEnd::say("[keys] ✗ no main window");
        QCoreApplication::exit(1);
        return;
    }
    installSweepHarness();
    // Set before runStep, which performs the first action at once.
    SweepHarness::pretendedKeyWindow = window;
    run->steps = steps(run);
    runStep(run, 0);
}

} // namespace roza::ShortcutKeysCheck
