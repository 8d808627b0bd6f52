/*
 * Drives the shortcuts that work in front of other programs, and the menu bar menu, against a
 * throwaway prefs file. hotkeys() fills that file with test combinations, sets the grabber and
 * hooks, registers the keys, then changes them through one ShortcutsState and asks keysTaken after
 * the steps which combinations are held. Its steps build on each other: Area's keys move from 1 to
 * 9 early on, and later checks count on that. Performed commands gather in one list that is
 * emptied before a new press is judged. checkMenuBarMenu borrows the same prefs, and the keys are
 * released at the end.
 */
#include "app/DesktopHotKeys.h"
#include "app/StatusItem.h"
#include "base/Digest.h"
#include "desktop/DesktopAppearance.h"
#include "desktop/GlobalKeyGrab.h"
#include "desktop/Permissions.h"
#include "desktop/RunEnd.h"
#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/ShortcutsState.h"
#include "platform/ChildTool.h"
#include "platform/Places.h"
#include "prefs/Accelerator.h"
#include "prefs/Command.h"
#include "prefs/HotKeys.h"
#include "prefs/Prefs.h"
#include "prefs/ShortcutRules.h"
#include "selftest/Groups.h"
#include "selftest/KeysTaken.h"
#include "selftest/SelfTest.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

// Digits from 1 up go to the shortcuts in ShortcutRules order; 9 is the spare that Area moves to,
// so testKeys(9) is "Control+Alt+Shift+Command+9".
std::string testKeys(int digit) { return "Control+Alt+Shift+Command+" + std::to_string(digit); }

constexpr const char* kTypist = "/usr/bin/xdotool";

// Types the keys on the X server's keyboard through its test extension (xdotool), as a person's
// presses reach it; false when the tool is missing or fails.
bool typeOnKeyboard(const std::string& keys) {
    try {
        return runQuietTool(kTypist, {"key", "--delay", "20", keys}, 10.0);
    } catch (const ToolStartError&) {
        // A tool that will not start counts as keys not typed, so the caller's check fails and the
        // exception does not end the group.
        return false;
    }
}

// Why keys cannot be typed here: no X server under the application to type on, or no xdotool to
// type with; nothing when both are there.
std::optional<std::string> whyKeysCannotBeTyped() {
    // The grabber is asked first, so a machine lacking both reports the X server.
    if (!GlobalKeyGrab::desktop().available()) return "no X server here";
    if (::access(kTypist, X_OK) != 0) return "no xdotool here";
    return std::nullopt;
}

// Runs the event loop until as many commands were performed as expected or a minute passed (the keys
// come through the X server, another process, however busy the machine is), then 0.3 s more, so a
// press performed twice on a later turn is seen; then whether the list is exactly the expected one.
bool performedWithin(const std::vector<Command>& performed, const std::vector<Command>& expected) {
    // The condition is tested before each pass of at most 5 ms, so one that already holds returns
    // without running any events.
    const auto turns = [](const std::function<bool()>& done, double seconds) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < seconds * 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // At least as many, not exactly as many: a surplus command also ends the wait, and the
    // comparison below then fails.
    turns([&] { return performed.size() >= expected.size(); }, kPatience);
    turns([] { return false; }, 0.3);
    return performed == expected;
}

} // namespace

void checkMenuBarMenu(const Prefs& prefs) {
    std::unique_ptr<QMenu> menu(StatusItem::makeMenu(prefs, "Roza", "1.0", Permissions::session().keysReachOtherApps));
    {
        // The menu as it opens while Roza's own theme says the other look.
        const Appearance expected = macAppearanceIsDark() ? Appearance::dark : Appearance::light;
        // The opposite of the system's look, whichever that is, so a menu that took the
        // application's theme would show the wrong colours and fail.
        const Appearance other = expected == Appearance::dark ? Appearance::light : Appearance::dark;
        const std::optional<Appearance> own = Appearances::applicationOwn();
        Appearances::setApplicationOwn(other);
        StatusItem::prepareToOpen(*menu);
        // The application's own look is put back before anything is checked, since later code
        // shares that setting.
        Appearances::setApplicationOwn(own);
        const QPalette palette = menu->palette();
        check("menu bar menu: follows the Mac's light or dark, not Roza's theme",
              palette.color(QPalette::Window) == Colours::popover.color(expected) &&
                  palette.color(QPalette::Text) == Colours::textPrimary.color(expected));
    }

    // Separators are left out so that rows match the expected commands by position: seven
    // commands, then the version row, which must name none.
    std::vector<QAction*> rows;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) rows.push_back(action);
    std::vector<std::optional<Command>> commands;
    for (QAction* row : rows) commands.push_back(Command::named(row->data().toString().toStdString()));
    const std::vector<std::optional<Command>> expectedCommands = {
        Command::captureArea, Command::captureScreen, Command::saveLink, Command::importMedia,
        Command::openApp,     Command::settings,      Command::quit,     std::nullopt};
    check("menu bar menu: each row sends its own command", commands == expectedCommands);
    check("menu bar menu: New capture first, the version last",
          !rows.empty() && rows.front()->text() == "New capture" && rows.back()->text() == "Roza v1.0");
    const auto actions = menu->actions();
    // An empty menu fails here; the loop then compares each entry with the one before it, starting
    // at index 1.
    bool tidy = !actions.isEmpty() && !actions.front()->isSeparator() && !actions.back()->isSeparator();
    for (qsizetype i = 1; i < actions.size(); ++i)
        tidy = tidy && !(actions[i]->isSeparator() && actions[i - 1]->isSeparator());
    check("menu bar menu: no line doubled, none at either end", tidy);
}

void hotkeys() {
    const fs::path folder = Places::temporary() / ("roza-selftest-hotkeys-" + uuidString());
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    auto prefs = Prefs::open(folder / "prefs.json");
    JSONObject keys;
    int digit = 1;
    // The checks below count on this order: Area gets 1 and Capture screen gets 2.
    for (const auto& shortcut : ShortcutRules::shortcuts()) keys.set(shortcut.id, JSONValue::string(testKeys(digit++)));
    prefs->set(PrefKeys::hotkeys, JSONValue::object(std::move(keys)));
    // Grabber and hooks are set before the first registration; the hooks are how ShortcutsState
    // lets HotKeys release and retake the keys.
    HotKeys::setGrabber(&DesktopHotKeys::shared());
    ShortcutsState::installSystemHooks({
        [](Prefs& store) { HotKeys::registerHotKeys(store); },
        [] { HotKeys::unregisterHotKeys(); },
        [] {},
    });
    HotKeys::registerHotKeys(*prefs);
    ShortcutsState state(prefs, std::nullopt, true);

    check("hot keys: Roza holds its four shortcuts", keysTaken(testKeys(1)) && keysTaken(testKeys(4)));
    check("hot keys: new keys for Area are taken", state.set("captureArea", testKeys(9)));
    check("hot keys: the Mac gives Roza the new keys at once and the old ones go",
          keysTaken(testKeys(9)) && !keysTaken(testKeys(1)));

    std::vector<Command> performed;
    CommandObserver observer = Command::observe([&performed](Command command) { performed.push_back(command); });
    // Index 0 is Area; calling it directly leaves the keyboard out, so this also runs where
    // nothing can be typed.
    HotKeys::performHotKey(0);
    check("hot keys: a press of Area's keys, as the Mac hands it over, starts an area capture",
          performedWithin(performed, {Command::captureArea}));

    // Capture screen is being recorded, yet Area's keys must be let go as well.
    state.startRecording("captureScreen");
    check("hot keys: while new keys are recorded, Roza's own rest", !keysTaken(testKeys(9)) && !keysTaken(testKeys(2)));
    state.stopRecording();
    check("hot keys: and come back after", keysTaken(testKeys(9)) && keysTaken(testKeys(2)));
    state.clear("captureArea");
    check("hot keys: clearing lets the keys go; the others stay", !keysTaken(testKeys(9)) && keysTaken(testKeys(3)));
    state.set("captureArea", testKeys(9));
    check("hot keys: recording takes them back", keysTaken(testKeys(9)));
    // performedWithin compares the whole list, so the capture from the earlier press must go
    // first.
    performed.clear();
    const std::string typedLabel =
        "hot keys: Area's keys typed on the keyboard, whatever is in front, start an area capture";
    if (const std::optional<std::string> why = whyKeysCannotBeTyped()) {
        RunEnd::say("· " + typedLabel + ": " + *why + ", skipped");
    } else {
        // Command is Ctrl, Control the Super key.
        const bool typed = typeOnKeyboard("ctrl+alt+shift+super+9");
        // When typing failed, the wait is skipped and the check fails at once.
        check(typedLabel, typed && performedWithin(performed, {Command::captureArea}));
    }
    check("hot keys: Roza holds ⇧⌘Space, search from anywhere", keysTaken(std::string(HotKeys::searchCombination)));

    performed.clear();
    // Indexes 0 to 3 are the four shortcuts; 4 is the search.
    HotKeys::performHotKey(4);
    check("hot keys: a press of ⇧⌘Space opens the search", performedWithin(performed, {Command::find}));

    const auto search = Accelerator::parse(HotKeys::searchCombination);
    const auto conflict =
        search ? ShortcutRules::conflict(*search, "captureArea", {}, ShortcutRules::Checks::none(), false)
               : std::nullopt;
    check("hot keys: a capture can't take ⇧⌘Space from search",
          conflict && conflict->kind == ShortcutRules::Conflict::Kind::program && conflict->detail == "Search");

    checkMenuBarMenu(*prefs);

    // The observer writes into the local list, so it is cancelled before that list goes.
    observer.cancel();
    HotKeys::unregisterHotKeys();
    removeFolder(folder);
}

} // namespace roza::SelfTest
