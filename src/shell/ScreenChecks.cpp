/*
 * Puts the window into a named state, waits for it to settle, then writes a picture of it and
 * reports where its parts lie. start() either hands the name to a registered scripted run or sets
 * the size and goes on to renderNamedScreen(), which opens the matching screen and schedules
 * takePicture(). The steps are joined by single-shot timers, so the event loop must be running for
 * a run to advance. Windows are held weakly across the waits. Results go out as text lines through
 * RunEnd.
 */
#include "shell/ScreenChecks.h"

#include "base/Environment.h"
#include "desktop/EventSynth.h"
#include "desktop/Permissions.h"
#include "desktop/PictureFile.h"
#include "desktop/RunEnd.h"
#include "kit/dialogs/BoardDeleteBody.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/dialogs/KitDialogStill.h"
#include "kit/dialogs/RepeatSaveBody.h"
#include "kit/dialogs/RozaDialog.h"
#include "kit/MainWindowSlot.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuLevel.h"
#include "kit/menu/MenuPanel.h"
#include "kit/ShortcutsState.h"
#include "kit/SnapshotShows.h"
#include "kit/Toasts.h"
#include "shell/Snapshot.h"
#include "UI/Palette/CommandPalette.h"
#include "UI/Screens/Screens.h"
#include "UI/Screens/ScreenSpots.h"
#include "UI/Screens/WelcomeView.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

namespace roza::ScreenChecks {

namespace {

bool endsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Empty pieces are dropped, so doubled, leading or trailing separators leave no trace: "a--b-"
// gives "a" and "b".
std::vector<std::string> pieces(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::string piece;
    for (char c : text) {
        if (c == separator) {
            if (!piece.empty()) out.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) out.push_back(piece);
    return out;
}

// A dialog over the window as the product's dialogs show themselves; nothing waits for an answer.
void showStillDialog(QWidget* window, const std::string& title, std::optional<QString> message, double width,
                     std::vector<DialogButton> buttons, QWidget* body) {
    // This function takes over body: it goes to the dialog, or is deleted here when there is no
    // content view to show it in.
    QWidget* content = Dialogs::contentView(window);
    if (!content) {
        delete body;
        return;
    }
    Dialogs::show(
        content, title, std::move(buttons), 0, false, [] {},
        [&](const std::shared_ptr<DialogSession>& session) {
            return new RozaDialog(QString::fromStdString(title), message, WindowFit::Rule{width}, false, session, body);
        });
}

// Both buttons have empty actions, so pressing one changes nothing in the library; the style
// applies to the second button alone.
std::vector<DialogButton> twoButtons(const char* first, const char* second, DialogButton::Style style) {
    return {DialogButton::make(first, DialogButton::Style::secondary, [] {}), DialogButton::make(second, style, [] {})};
}

// renderNamedScreen() matches against these full names before applyWelcomeStep() looks at endings,
// so a new step needs an entry here as well as a branch there.
const std::vector<std::string>& welcomeStepNames() {
    static const std::vector<std::string> names = {"screen-welcome-questions",        "screen-welcome-folder",
                                                   "screen-welcome-permissions",      "screen-welcome-shortcuts",
                                                   "screen-welcome-shortcuts-states", "screen-welcome-drop",
                                                   "screen-welcome-drop-box"};
    return names;
}

// Needs the welcome screen to be open already, as it returns without a state. The endings do not
// overlap for the listed names: "screen-welcome-drop-box" ends in "drop-box" but not in "drop",
// and "screen-welcome-shortcuts-states" ends in "states" but not in "shortcuts".
void applyWelcomeStep(const std::string& name) {
    Screens& screens = Screens::shared();
    WelcomeState* state = screens.welcome();
    if (!state) return;
    using Step = WelcomeState::Step;
    if (endsWith(name, "questions")) {
        state->setRole("Designer");
        state->setStep(Step::questions);
    }
    if (endsWith(name, "folder")) state->setStep(Step::folder);
    if (endsWith(name, "shortcuts")) state->setStep(Step::shortcuts);
    if (endsWith(name, "states")) {
        screens.useStillShortcuts();
        state->setStep(Step::shortcuts);
    }
    if (endsWith(name, "drop")) state->setStep(Step::dropStyle);
    if (endsWith(name, "drop-box")) {
        state->setDropStyleShown("box");
        state->setStep(Step::dropStyle);
    }
    if (endsWith(name, "permissions")) state->setStep(Step::permissions);
}

// A trainer card in a state: "screen-shortcuts-4-done" opens the fourth lesson with the keyboard up,
// every big key on its place, done and its keys held; "press" shows its first two keys pressed.
void showTrainerState(Screens& screens, const std::string& name) {
    int card = 1;
    for (const std::string& piece : pieces(name, '-')) {
        int number = 0;
        const char* end = piece.data() + piece.size();
        auto [stop, error] = std::from_chars(piece.data(), end, number);
        // The whole piece must be a number, so "4x" is passed over. The first number wins:
        // "screen-shortcuts-4-done" gives card 4, opened as index 3, and a name without a number
        // keeps card 1.
        if (error == std::errc() && stop == end) {
            card = number;
            break;
        }
    }
    screens.showTrainer(false, card - 1, false);
    TrainerState* state = screens.trainerForStill();
    if (!state) return;
    // The words are looked for anywhere in the name, so they combine: a name with both "keyboard"
    // and "press" raises the keyboard and presses two keys.
    const auto has = [&](const char* word) { return name.find(word) != std::string::npos; };
    if (has("keyboard") || has("done")) {
        state->setKeyboardShown(true);
        state->setAllAtSpot(true);
    }
    if (has("press")) state->setPressed({0, 1});
    if (has("done")) {
        // The held keys come from the lesson now open, so the card must have been shown before
        // this point.
        std::set<std::string> held;
        for (const auto& key : state->current().keys) held.insert(TrainerKeyboard::keyId(key));
        state->setDone(true);
        state->setHeld(std::move(held));
    }
}

// The window as it shows now, as a picture to attach.
FeedbackState::Picture windowPicture(QWidget* window) {
    if (!window) return nullptr;
    const QImage image = window->grab().toImage();
    if (image.isNull()) return nullptr;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return nullptr;
    return std::make_shared<const FeedbackPicture>(FeedbackPicture{png.toStdString()});
}

// The feedback card in a state: "screen-feedback-written" on An idea with words and two pictures,
// "-failed" after an offline Send, "-nomail" after a Send with no mail program, "-else" on Something
// else; "-sent" and "-mailed" are the notices alone.
void showFeedbackState(Screens& screens, QWidget* window, const std::string& suffix) {
    // These two states are toasts alone, so they return before the feedback card is opened.
    if (suffix == "sent" || suffix == "mailed") {
        if (suffix == "sent")
            Toasts::shared().showNotice("Feedback sent", "Thank you");
        else
            Toasts::shared().showNotice("Ready in your mail program", "Press Send there");
        return;
    }
    screens.showFeedback(suffix == "else" ? FeedbackKind::other : FeedbackKind::idea);
    FeedbackState* state = screens.feedbackForStill();
    if (!state) return;
    const char* words = "Could a board have a cover picture that I choose myself?";
    if (suffix == "written") {
        state->setBody(words);
        // The window is grabbed once and the same shared picture is attached twice.
        if (auto picture = windowPicture(window)) state->addPictures({picture, picture});
    } else if (suffix == "failed") {
        state->setBody(words);
        // The check is replaced before submit(), so that this Send already finds itself offline.
        state->online = [] { return false; };
        state->submit();
    } else if (suffix == "nomail") {
        if (auto picture = windowPicture(window)) {
            state->setBody(words);
            state->addPictures({picture});
            state->mail = [](const std::string&, const std::string&, const FeedbackState::Pictures&,
                             FeedbackState::Answered) { return false; };
            state->submit();
            // Set once more after submit(), so that the picture shows the words whatever the Send
            // left in the field.
            state->setBody(words);
        }
    }
}

} // namespace

// Returns a reference so that a caller can install the function. It starts out empty and must be
// tested before it is called; its result is the wait in seconds before the picture.
std::function<double(QWidget*, const std::string&)>& chatScreens() {
    static std::function<double(QWidget*, const std::string&)> prepare;
    return prepare;
}

// The map is made on first use, so a run can be registered during static initialisation without
// depending on the order of source files.
std::map<std::string, ScriptedRun>& scriptedRuns() {
    static std::map<std::string, ScriptedRun> runs;
    return runs;
}

// A name listed here is never drawn as a still: start() runs its script or ends with an error.
bool isScriptedRun(const std::string& name) {
    for (const char* run :
         {"screen-keys", "screen-clicks", "screen-update-clicks", "screen-track-clicks", "screen-shortcut-keys"})
        if (name == run) return true;
    return false;
}

// Only the last piece counts, and it must be a number that fits an int: "screen-tour-3" gives 3,
// while "screen-tour" and "screen-tour-3-x" give nothing.
std::optional<int> lastNumber(const std::string& name) {
    const auto all = pieces(name, '-');
    if (all.empty()) return std::nullopt;
    const std::string& last = all.back();
    int number = 0;
    const char* end = last.data() + last.size();
    auto [stop, error] = std::from_chars(last.data(), end, number);
    if (error != std::errc() || stop != end) return std::nullopt;
    return number;
}

void start(QWidget* window, const QString& picturePath, const std::string& name) {
    QPointer<QWidget> held(window);
    if (isScriptedRun(name)) {
        const auto found = scriptedRuns().find(name);
        // An entry may exist with an empty function, as indexing the map creates one, so both are
        // checked before the run is scheduled.
        if (found != scriptedRuns().end() && found->second) {
            // The function is copied into the timer's closure, so later changes to the map do not
            // affect a run already scheduled.
            QTimer::singleShot(1500, [held, picturePath, run = found->second] {
                if (held) run(held, picturePath);
            });
            return;
        }
        // The other scripted click and key runs come with the sheets they drive.
        QTimer::singleShot(0, [name] {
            RunEnd::say("[screens] ✗ " + name + ": this run is not in this build");
            QCoreApplication::exit(1);
        });
        return;
    }
    // The size is set ahead of the wait, which gives the layout time to settle at the new size
    // before a screen opens over it.
    if (const auto wanted = sizeIn(Environment::value("ROZA_SNAPSHOT_SIZE")); wanted && window)
        MainWindowSlot::sizeContent(*window, QSizeF(wanted->first, wanted->second));
    QTimer::singleShot(1500, [held, picturePath, name] {
        if (held) renderNamedScreen(held, picturePath, name);
    });
}

// The order of the branches matters: exact names are tested before the prefixes that would also
// take them. "screen-shortcuts-all" would otherwise reach showTrainerState(), which looks for a
// card number and state words.
void renderNamedScreen(QWidget* window, const QString& picturePath, const std::string& name) {
    Screens& screens = Screens::shared();
    using Style = DialogButton::Style;
    bool unknown = false;
    if (name == "screen-alert") {
        showStillDialog(window, "Delete \u201cMoodboard\u201d?", QString("Its pictures stay in your library."), 360,
                        twoButtons("Cancel", "Delete board", Style::destructive), nullptr);
    } else if (name == "screen-board-delete" || name == "screen-board-delete-ticked") {
        auto choice = std::make_shared<BoardDeleteChoice>(24, endsWith(name, "ticked"));
        showStillDialog(window, "Delete \u201cMoodboard\u201d?", std::nullopt, 360,
                        twoButtons("Cancel", "Delete board", Style::destructive), new BoardDeleteBody(choice));
    } else if (name == "screen-repeat-save-one" || name == "screen-repeat-save") {
        const bool one = name == "screen-repeat-save-one";
        auto pick = std::make_shared<RepeatSavePick>(one ? RepeatSaveChoice::keep : RepeatSaveChoice::replace);
        showStillDialog(window, "Already saved", QString(one ? "Pick the one to keep." : "Pick the ones to keep."), 420,
                        twoButtons("Cancel", "Done", Style::primary),
                        new RepeatSaveBody(KitDialogs::samplePairs(one ? 1 : 3), pick));
    } else if (name == "screen-palette") {
        CommandPalette& palette = CommandPalette::shared();
        palette.setText("");
        palette.setLit(0);
        palette.show();
    } else if (name == "screen-welcome") {
        screens.showWelcome(true);
    } else if (name == "screen-no-library") {
        screens.askForLibraryFolder();
    } else if (name == "screen-library-missing") {
        screens.showMissingLibrary("Old library");
    } else if (std::find(welcomeStepNames().begin(), welcomeStepNames().end(), name) != welcomeStepNames().end()) {
        // The welcome screen is opened first, since applyWelcomeStep() changes the state of an
        // open one.
        screens.showWelcome(true);
        applyWelcomeStep(name);
    } else if (name == "screen-whatsnew" || name.rfind("screen-whatsnew-", 0) == 0) {
        // Names count from 1 and the screen from 0: "screen-whatsnew-3" opens index 2, and a
        // missing number or a 0 opens index 0.
        screens.showWhatsNew(false, std::max(lastNumber(name).value_or(1), 1) - 1);
    } else if (name.rfind("screen-tour", 0) == 0) {
        screens.showTour(false, std::max(lastNumber(name).value_or(1), 1) - 1);
    } else if (name == "screen-tip") {
        screens.showTip(Tip::all(Permissions::session().watchesOtherApps).front(), false);
    } else if (name == "screen-shortcuts" || name == "screen-shortcuts-all") {
        screens.showTrainer(false, 0, name == "screen-shortcuts-all");
    } else if (name.rfind("screen-shortcuts-", 0) == 0) {
        showTrainerState(screens, name);
    } else if (name == "screen-feedback") {
        screens.showFeedback(std::nullopt);
    } else if (name.rfind("screen-feedback-", 0) == 0) {
        showFeedbackState(screens, window, name.substr(std::string("screen-feedback-").size()));
    } else {
        unknown = true;
    }
    // The Ask AI rail's stills come from the self-tests' kit, and so does a name no screen here takes.
    double wait = 0.8;
    // A "chat-" name matches no branch above, so it arrives here as unknown too. When a function
    // is installed its wait replaces the 0.8 seconds; otherwise the window is pictured as it
    // stands.
    if ((unknown || name.rfind("chat-", 0) == 0) && chatScreens()) wait = chatScreens()(window, name);
    QPointer<QWidget> held(window);
    // The pointer is passed on even when the window has gone, because takePicture() then reports
    // the failure and ends the run with code 1.
    QTimer::singleShot(int(std::lround(wait * 1000)), [held, picturePath] { takePicture(held, picturePath); });
}

// Spot frames are relative to the content view, so its offset in the window is added. With an
// offset of (0, 40), a spot centred on (120.5, 60.5) lies at (120.5, 100.5): the click goes to the
// rounded point (121, 101), while the line prints the truncated 120,100. The frames are read as
// last reported, without a refresh.
void clickSpot(const std::string& name, QWidget* window) {
    QWidget* content = window ? Dialogs::contentView(window) : nullptr;
    const auto& spots = ScreenSpots::reportedFrames();
    const auto found = spots.find(name);
    if (found == spots.end() || !content) {
        RunEnd::say("[screens] " + name + " is not on screen");
        return;
    }
    const QPointF exact = QPointF(content->mapTo(window, QPoint(0, 0))) + found->second.center();
    const QPoint at = exact.toPoint();
    // childAt() gives the deepest visible child at the point, so the line shows which widget lies
    // on top there, followed by its parents. At most eight class names are listed, each cut to 60
    // characters.
    QWidget* under = window->childAt(at);
    std::string names;
    int count = 0;
    for (QWidget* w = under; w && count < 8; w = w->parentWidget(), ++count) {
        if (!names.empty()) names += " < ";
        names += std::string(w->metaObject()->className()).substr(0, 60);
    }
    if (!names.empty())
        RunEnd::say("[screens] " + name + " at " + std::to_string(int(std::trunc(exact.x()))) + "," +
                    std::to_string(int(std::trunc(exact.y()))) + " lands on: " + names);
    // The click is sent even when no child was found under the point and no line was printed.
    EventSynth::click(window, at);
}

void printSpots() {
    // Refreshed first, so the frames printed are those of the layout at the moment of the picture.
    ScreenSpots::refresh();
    for (const auto& [name, frame] : ScreenSpots::reportedFrames()) {
        char line[512];
        // snprintf cuts a line that is too long for the buffer instead of writing past its end.
        std::snprintf(line, sizeof line, "[screens] %s x=%.1f y=%.1f w=%.1f h=%.1f", name.c_str(), frame.x(), frame.y(),
                      frame.width(), frame.height());
        RunEnd::say(line);
    }
}

// The spots are printed before any check, so a run that fails to make a picture still reports
// them. Both failures end with exit code 1.
void takePicture(QWidget* window, const QString& picturePath) {
    printSpots();
    if (!window) {
        RunEnd::say("[screens] ✗ no picture");
        QCoreApplication::exit(1);
        return;
    }
    const QRect bounds(QPoint(), window->size());
    QImage picture = Snapshot::makeSnapshotBitmap(*window, bounds);
    if (picture.isNull()) {
        // A render that makes no picture ends the run rather than wait for ever.
        RunEnd::say("[screens] ✗ no picture");
        QCoreApplication::exit(1);
        return;
    }
    // An open menu of the program's own is a card inside the window, drawn with it, and so is an open
    // sheet. Only a menu's card gives the "menu card" line; a sheet's card reports its frame as the
    // "card" spot above, as every screen's parts do.
    window->render(&picture, QPoint(), QRegion(bounds), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    const MenuController::LevelList& levels = MenuController::shared().levels();
    // The list can be empty, and a level or its panel can be null, so each is tested in turn
    // before the card's frame is read. Only the first level is reported, even when submenus are
    // open.
    if (!levels.empty() && levels.front() && levels.front()->panel) {
        char line[96];
        std::snprintf(line, sizeof line, "[screens] menu card w=%.1f h=%.1f", levels.front()->cardFrame.width(),
                      levels.front()->cardFrame.height());
        RunEnd::say(line);
    }
    SnapshotShows::look(window);
    writePicture(picture, picturePath);
    // The closing line gives the size of the window with its frame, while the picture covers
    // window->size(), which leaves the frame out; the two can differ.
    const QRect frame = window->frameGeometry();
    RunEnd::endWith("[screens] window " + Snapshot::decimal(frame.width()) + "x" + Snapshot::decimal(frame.height()) +
                    " → " + picturePath.toStdString());
}

} // namespace roza::ScreenChecks
