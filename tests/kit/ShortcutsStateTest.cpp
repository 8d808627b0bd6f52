/*
 * Exercises the shortcut settings from the stored preferences up to the recorder control. A state
 * reads and writes the preferences, asks its checks whether a combination is free, keeps a note
 * for a refusal and tells other states of a change. The recorder takes keys through the key
 * monitors while it listens and hands them to the state. Hooks that log into a list stand in for
 * the desktop's hot keys, so a test can see when they would be registered or released.
 */
#include "kit/ShortcutsState.h"
#include "base/Digest.h"
#include "desktop/Permissions.h"
#include "kit/KeyMonitors.h"
#include "kit/ShortcutRecorder.h"
#include "support/KitClock.h"
#include "support/QtApp.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <filesystem>

namespace roza {
namespace {

namespace fs = std::filesystem;

class ShortcutsStateTest : public ::testing::Test {
protected:
    // The application object comes first, since states post events and the derived fixture builds
    // widgets. The folder carries a fresh identifier, so runs side by side don't share files.
    void SetUp() override {
        qtApp();
        folder = fs::temp_directory_path() / ("roza-shortcuts-" + uuidString());
        fs::create_directories(folder);
        calls.clear();
        // The hooks are installed for all states at once and capture this fixture. TearDown has to
        // put empty ones back, or a later state would call into a destroyed object.
        ShortcutsState::installSystemHooks({[this](Prefs&) { calls.push_back("register"); },
                                            [this] { calls.push_back("unregister"); },
                                            [this] { calls.push_back("status"); }});
    }
    void TearDown() override {
        ShortcutsState::installSystemHooks({});
        fs::remove_all(folder);
    }
    // A preferences file with Area on at Ctrl+Alt+Super+A and Screen off at Ctrl+Alt+Super+S.
    std::shared_ptr<Prefs> freshPrefs() {
        auto prefs = Prefs::open(folder / ("prefs-" + uuidString() + ".json"));
        // The number 3 in the off list is no shortcut name. It is there to show that changes to
        // the list carry unknown entries along.
        prefs->setValues(
            {{PrefKeys::hotkeys, JSONValue::object(JSONObject::fromMembers(
                                     {{"captureArea", JSONValue::string("Control+Alt+Command+A")},
                                      {"captureScreen", JSONValue::string("Control+Alt+Command+S")}}))},
             {PrefKeys::hotkeysOff, JSONValue::array({JSONValue::string("captureScreen"), JSONValue::integer(3)})}});
        return prefs;
    }
    static ShortcutRules::Checks checks() {
        // The three checks answer, in order, whether the desktop holds the keys, whether another
        // app does, and which of the app's own commands uses them. Each knows a single
        // combination, so a refusal's wording tells which check made it. The parsed literals are
        // dereferenced unchecked and must stay valid combinations.
        return {[](const Accelerator& keys) { return keys == *Accelerator::parse("Shift+Command+3"); },
                [](const Accelerator& keys) { return keys == *Accelerator::parse("Control+Shift+Command+E"); },
                [](const Accelerator& keys) -> std::optional<std::string> {
                    if (keys == *Accelerator::parse("Command+N")) return "New Board";
                    return {};
                }};
    }
    // Gives nothing both for a missing name and for a value that isn't a string, so a blank
    // shortcut and a malformed one look alike here.
    static std::optional<std::string> stored(const Prefs& prefs, const std::string& name) {
        const JSONValue keys = prefs.value(PrefKeys::hotkeys);
        const JSONValue* text = keys.valueForKey(name);
        return text && text->stringValue() ? std::optional(*text->stringValue()) : std::nullopt;
    }
    // Entries that aren't strings come out in their encoded form: the stored number 3 reads as
    // "3". A value that isn't a list gives an empty result.
    static std::vector<std::string> off(const Prefs& prefs) {
        std::vector<std::string> out;
        const JSONValue value = prefs.value(PrefKeys::hotkeysOff);
        if (const auto* list = value.arrayValue())
            for (const auto& entry : *list) out.push_back(entry.stringValue() ? *entry.stringValue() : entry.encoded());
        return out;
    }

    fs::path folder;
    std::vector<std::string> calls;
};

TEST_F(ShortcutsStateTest, AcceptedAndRefusedCombinations) {
    struct Case {
        const char* name;
        const char* typed;
        bool result;
        std::optional<std::string> storedAfter;
        std::optional<std::string> note;
        std::vector<std::string> offAfter;
    };
    // This is the off list as freshPrefs writes it. A case that expects it back shows that the
    // change, or the refusal, left the list alone.
    const std::vector<std::string> untouched = {"captureScreen", "3"};
    // Stored text and shown text name the modifiers differently: Command is shown as Ctrl and
    // Control as Super, so Command+N reads Ctrl+N and Control+Alt+Command+A reads
    // Ctrl+Alt+Super+A. The entry with a leading space and a line end shows that typed text is
    // trimmed before it is stored.
    const Case cases[] = {
        {"captureArea", "Control+Alt+Command+K", true, "Control+Alt+Command+K", {}, untouched},
        {"captureArea", " Control+Alt+Command+J\n", true, "Control+Alt+Command+J", {}, untouched},
        {"captureArea", "Control+Alt+Command+A", true, "Control+Alt+Command+A", {}, untouched}, // its own keys
        // An off shortcut's keys are free, and recording an off shortcut's stored keys turns it on.
        {"captureWindow", "Control+Alt+Command+S", true, "Control+Alt+Command+S", {}, untouched},
        {"captureScreen", "Control+Alt+Command+S", true, "Control+Alt+Command+S", {}, {"3"}},
        {"captureScreen", "Control+Alt+Command+A", false, "Control+Alt+Command+S",
         "Couldn't use Ctrl+Alt+Super+A: it's set for Area.", untouched},
        {"pasteImage", "Shift+Command+Space", false, {}, "Couldn't use Ctrl+Shift+Space: Roza uses it.", untouched},
        {"pasteImage", "Command+N", false, {}, "Couldn't use Ctrl+N: Roza uses it.", untouched},
        {"pasteImage", "Shift+Command+3", false, {}, "Couldn't use Ctrl+Shift+3: the desktop uses it.", untouched},
        {"pasteImage",
         "Control+Shift+Command+E",
         false,
         {},
         "Couldn't use Ctrl+Shift+Super+E: another app has it.",
         untouched},
        // Silent refusals: not a combination, not a shortcut.
        {"pasteImage", "K", false, {}, {}, untouched},
        {"pasteImage", "Command+", false, {}, {}, untouched},
        {"pasteImage", "Hyper+K", false, {}, {}, untouched},
        {"captureAll", "Control+Alt+Command+K", false, {}, {}, untouched},
    };
    for (const auto& c : cases) {
        // Each case starts from its own file and state, so a note or key from one case can't
        // change the outcome of the next.
        auto prefs = freshPrefs();
        ShortcutsState state(prefs, checks(), false);
        // The revision is compared with this starting value rather than a fixed number, as the
        // test doesn't depend on where counting begins.
        int before = state.revision();
        EXPECT_EQ(state.set(c.name, c.typed), c.result) << c.name << " " << c.typed;
        EXPECT_EQ(stored(*prefs, c.name), c.storedAfter) << c.typed;
        EXPECT_EQ(state.note(c.name), c.note) << c.typed;
        EXPECT_EQ(off(*prefs), c.offAfter) << c.typed;
        // Area's keys change just in the cases that set Area. For another name they must still be
        // the ones from freshPrefs, also when that name was refused because of them.
        EXPECT_EQ(stored(*prefs, "captureArea"), c.name == std::string("captureArea")
                                                     ? c.storedAfter
                                                     : std::optional<std::string>("Control+Alt+Command+A"));
        // Every outcome but a silent refusal bumps the revision.
        EXPECT_EQ(state.revision() > before, c.result || c.note.has_value()) << c.typed;
        // The preferences file holds what the store holds.
        EXPECT_EQ(Prefs::fileContent(prefs->url()).find("hotkeys")->encoded(),
                  prefs->value(PrefKeys::hotkeys).encoded());
    }
    EXPECT_TRUE(calls.empty()); // applyToMac off: the desktop's hot keys are never touched
}

TEST_F(ShortcutsStateTest, TheSameKeysWriteNothingAndRestoringTheSameValuesWritesNothing) {
    auto prefs = freshPrefs();
    // Applying to the desktop is on here, so the empty call list at the end of the first half
    // proves that a change to the same value doesn't register anything again.
    ShortcutsState state(prefs, checks(), true);
    auto stamp = fs::last_write_time(prefs->url());
    auto size = fs::file_size(prefs->url());
    // The file time is set ten seconds back, so a rewrite would show even if it came within the
    // file system's time resolution of the first write.
    fs::last_write_time(prefs->url(), stamp - std::chrono::seconds(10));
    // The time is read back because the file system may round what was set; comparing with the
    // computed value could fail without any write.
    stamp = fs::last_write_time(prefs->url());
    EXPECT_TRUE(state.set("captureArea", "Control+Alt+Command+A"));
    state.restore(state.saved());
    EXPECT_EQ(fs::last_write_time(prefs->url()), stamp);
    EXPECT_EQ(fs::file_size(prefs->url()), size);
    EXPECT_TRUE(calls.empty());

    // Taken before the two changes below: one is accepted, and the other is refused because Area
    // now has the same keys. Restoring must undo the first and also drop the note left by the
    // second.
    auto saved = state.saved();
    EXPECT_TRUE(state.set("captureArea", "Control+Alt+Command+K"));
    EXPECT_FALSE(state.set("captureScreen", "Control+Alt+Command+K"));
    EXPECT_TRUE(state.note("captureScreen"));
    state.restore(saved);
    EXPECT_TRUE(state.notes().empty());
    EXPECT_EQ(stored(*prefs, "captureArea"), "Control+Alt+Command+A");
    EXPECT_EQ(state.saved(), saved);
}

TEST_F(ShortcutsStateTest, ClearingMakesTheShortcutBlankAndTheCountsFollow) {
    auto prefs = freshPrefs();
    ShortcutsState state(prefs, checks(), true);
    // One shortcut has keys and is on. The other three are off for different reasons: Screen has
    // keys but is in the off list, while the rest have no keys stored.
    EXPECT_EQ(state.onCount(), 1);
    EXPECT_EQ(state.offCount(), 3);
    // Screen's stored keys are left out, since the map holds just the shortcuts that are on.
    EXPECT_EQ(state.current(), (std::map<std::string, std::string>{{"captureArea", "Control+Alt+Command+A"}}));
    // Clearing removes the keys and the name's entry in the off list, so recording new keys later
    // starts from a plain blank. The unknown entry stays.
    state.clear("captureScreen");
    EXPECT_FALSE(stored(*prefs, "captureScreen"));
    EXPECT_EQ(off(*prefs), (std::vector<std::string>{"3"}));
    state.clear("captureArea");
    EXPECT_EQ(state.onCount(), 0);
    // Each of the two clears registers again and then refreshes the status, in that order. The
    // first does so too, though Screen was already off.
    EXPECT_EQ(calls, (std::vector<std::string>{"register", "status", "register", "status"}));
    // Malformed values count as empty and are replaced by well-formed ones.
    prefs->setValues(
        {{PrefKeys::hotkeys, JSONValue::string("nonsense")}, {PrefKeys::hotkeysOff, JSONValue::integer(4)}});
    EXPECT_TRUE(state.set("pasteImage", "Control+Alt+Command+V"));
    EXPECT_EQ(prefs->value(PrefKeys::hotkeys).encoded(), R"({"pasteImage":"Control+Alt+Command+V"})");
    EXPECT_EQ(prefs->value(PrefKeys::hotkeysOff).encoded(), "[]");
}

TEST_F(ShortcutsStateTest, AChangeReachesEveryOtherStateOnTheNextTurn) {
    auto prefs = freshPrefs();
    ShortcutsState settings(prefs, checks(), false);
    ShortcutsState welcome(prefs, checks(), false);
    int settingsBefore = settings.revision();
    int welcomeBefore = welcome.revision();
    EXPECT_TRUE(settings.set("captureArea", "Control+Alt+Command+K"));
    // The change is announced through a posted event and not a direct call, so the other state
    // still has its old revision until the event queue runs.
    EXPECT_EQ(welcome.revision(), welcomeBefore);
    // Posted events are delivered first, then the loop runs once for whatever they set off. The
    // counts after it are exact, so one change must not arrive twice.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(welcome.revision(), welcomeBefore + 1);
    EXPECT_EQ(settings.revision(), settingsBefore + 1); // its own announcement is not echoed back
}

TEST_F(ShortcutsStateTest, TheStillState) {
    // This state comes with its own preferences, already filled with a changed key, a refusal note
    // and a running recording, and it keeps away from the desktop's hot keys.
    auto state = ShortcutsState::still();
    EXPECT_EQ(stored(state->prefs(), "captureArea"), "Control+Alt+Command+K");
    EXPECT_EQ(state->note("captureWindow"), "Couldn't use Ctrl+Shift+3: the desktop uses it.");
    EXPECT_EQ(state->recording(), "captureScreen");
    EXPECT_FALSE(state->applyToMac());
    // The path is copied while the state is alive; after the reset there is no state left to ask
    // for it.
    const fs::path file = state->prefs().url();
    EXPECT_EQ(file.filename().string().rfind("roza-still-shortcuts-", 0), 0u);
    EXPECT_TRUE(fs::exists(file));
    state.reset();
    // The file goes on the preferences' write queue, not while the state's owner waits.
    EXPECT_TRUE(spinUntil([&] { return !fs::exists(file); })) << "the still state leaves its preferences file behind";
}

// Adds a virtual frame clock to the shortcut fixture, so that the note's fade can be stepped
// exactly. The base is set up first and torn down last.
class ShortcutRecorderTest : public ShortcutsStateTest {
protected:
    void SetUp() override {
        ShortcutsStateTest::SetUp();
        FrameClock::useVirtual(100);
    }
    void TearDown() override {
        FrameClock::useReal();
        ShortcutsStateTest::TearDown();
    }
    // Offers the key straight to the key monitors, with no window or focus involved. True means a
    // monitor swallowed it; false means it would pass on to the rest of the app.
    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return KeyMonitors::offer(event);
    }
};

TEST_F(ShortcutRecorderTest, KeysWhileRecording) {
    auto prefs = freshPrefs();
    ShortcutsState state(prefs, checks(), true);
    QWidget window;
    ShortcutRecorder area("captureArea", "Area", state, &window);
    ShortcutRecorder screen("captureScreen", "Screen", state, &window);
    ShortcutNoteLine screenNote("captureScreen", state, TextStyle::caption, &window);
    // Counted after the controls are built, so the number covers what is there at rest. Each
    // recording must bring the count back to it, or a monitor would go on swallowing keys.
    const std::size_t monitors = KeyMonitors::count();

    EXPECT_FALSE(press(Qt::Key_K)); // nothing records: keys pass on
    area.tap();
    EXPECT_EQ(state.recording(), "captureArea");
    EXPECT_TRUE(area.listening());
    EXPECT_EQ(area.accessibleLabel(), "Area: press the new keys, Delete to clear it, or Escape");
    // The desktop's hot keys are released as recording starts. A combination still grabbed there
    // would otherwise go to its action instead of the recorder.
    EXPECT_EQ(calls, (std::vector<std::string>{"unregister"}));

    // A letter without modifiers is swallowed and recording goes on; so are modifier keys alone.
    EXPECT_TRUE(press(Qt::Key_K));
    // The press of Control itself carries the Control modifier, as it does when someone begins a
    // combination. Recording has to wait for the key that follows.
    EXPECT_TRUE(press(Qt::Key_Control, Qt::ControlModifier));
    EXPECT_EQ(state.recording(), "captureArea");
    // Escape ends recording and keeps the old keys.
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(state.recording());
    EXPECT_FALSE(area.listening());
    EXPECT_EQ(KeyMonitors::count(), monitors);
    EXPECT_EQ(stored(*prefs, "captureArea"), "Control+Alt+Command+A");
    // Leaving with Escape registers the hot keys again although no key changed, because starting
    // had released them.
    EXPECT_EQ(calls.back(), "register");

    // Control (Meta), Option (Alt) and Command (Ctrl) with K.
    area.tap();
    EXPECT_TRUE(press(Qt::Key_K, Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier));
    EXPECT_FALSE(state.recording());
    EXPECT_EQ(stored(*prefs, "captureArea"), "Control+Alt+Command+K");
    // The value is in display form while the preferences hold the stored form, so the same keys
    // appear here as Ctrl+Alt+Super+K and above as Control+Alt+Command+K.
    EXPECT_EQ(area.accessibleValue(), "Ctrl+Alt+Super+K");
    EXPECT_EQ(area.accessibleLabel(), "Area shortcut");
    // A screen reader reads the keys as the control's value, under its name.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&area);
    // A widget without an accessible interface gives null here, so the test stops before reading
    // from it.
    ASSERT_TRUE(element);
    EXPECT_EQ(element->text(QAccessible::Name), "Area shortcut");
    EXPECT_EQ(element->text(QAccessible::Value), "Ctrl+Alt+Super+K");

    // A refused combination leaves the keys and says why; Shift+3 arrives as '#'.
    screen.tap();
    // The desktop check matches Shift+Command+3, so the symbol has to be turned back into its
    // digit before the keys are checked. The press counts as swallowed even though the combination
    // is refused.
    EXPECT_TRUE(press(Qt::Key_NumberSign, Qt::ShiftModifier | Qt::ControlModifier));
    EXPECT_EQ(state.note("captureScreen"), "Couldn't use Ctrl+Shift+3: the desktop uses it.");
    EXPECT_EQ(screenNote.line(), "Couldn't use Ctrl+Shift+3: the desktop uses it.");
    // The line already has its text while it is still fully transparent; the text is set at once
    // and just the opacity glides.
    EXPECT_EQ(screenNote.opacity(), 0);
    FrameClock::advance(0.04);
    EXPECT_GT(screenNote.opacity(), 0.5); // the glide is quick to start
    EXPECT_LT(screenNote.opacity(), 1);
    // The two steps make 0.08 s together, by which time the fade has ended. At 0.04 s it was past
    // half but not done.
    FrameClock::advance(0.04);
    EXPECT_EQ(screenNote.opacity(), 1);
    EXPECT_EQ(stored(*prefs, "captureScreen"), "Control+Alt+Command+S");
    // The next recording takes the note away.
    screen.tap();
    // The refusal had ended the earlier recording, so this tap begins a new one and doesn't
    // cancel.
    EXPECT_FALSE(state.note("captureScreen"));
    // Starting another recorder moves recording there; the first stops listening.
    area.tap();
    EXPECT_EQ(state.recording(), "captureArea");
    EXPECT_FALSE(screen.listening());
    EXPECT_TRUE(area.listening());
    // Delete ends recording and makes the shortcut blank.
    EXPECT_TRUE(press(Qt::Key_Backspace));
    EXPECT_FALSE(state.recording());
    // Backspace without modifiers is a command to the recorder here and is never stored as a key.
    EXPECT_FALSE(stored(*prefs, "captureArea"));
    EXPECT_EQ(area.accessibleValue(), "Blank");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&area)->text(QAccessible::Value), "Blank");
    // Tapping a recording control cancels it.
    screen.tap();
    screen.tap();
    EXPECT_FALSE(state.recording());
    // After cancels, refusals, a clear and a move between recorders, no monitor is left behind.
    EXPECT_EQ(KeyMonitors::count(), monitors);
}

TEST_F(ShortcutRecorderTest, TheClearButtonShowsWhileThePointerIsOverAShortcutThatIsOn) {
    auto prefs = freshPrefs();
    ShortcutsState state(prefs, checks(), false);
    ShortcutRecorder area("captureArea", "Area", state);
    ShortcutRecorder screen("captureScreen", "Screen", state); // off
    // Takes the first child widget as the clear button, so a new child placed before it in the
    // recorder would break this lookup. With no children it gives null, which the assertion below
    // catches.
    auto clearOf = [](ShortcutRecorder& recorder) { return recorder.findChildren<QWidget*>().value(0); };
    ASSERT_TRUE(clearOf(area));
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&area, &enter);
    QApplication::sendEvent(&screen, &enter);
    EXPECT_TRUE(area.clearButtonShown());
    // The recorders are never shown, so isVisible would be false in either case. isHidden tells
    // whether the button itself was hidden.
    EXPECT_FALSE(clearOf(area)->isHidden());
    EXPECT_EQ(clearOf(area)->accessibleName(), "Clear Area shortcut");
    EXPECT_FALSE(screen.clearButtonShown());
    EXPECT_TRUE(clearOf(screen)->isHidden());
    area.tap(); // recording hides it
    EXPECT_TRUE(clearOf(area)->isHidden());
    // The second tap cancels the recording while the pointer is still over the control, so hiding
    // the button is then up to the leave event.
    area.tap();
    QApplication::sendEvent(&area, &leave);
    EXPECT_TRUE(clearOf(area)->isHidden());
}

TEST_F(ShortcutRecorderTest, TheControlGoingEndsItsRecording) {
    auto prefs = freshPrefs();
    ShortcutsState state(prefs, checks(), false);
    const std::size_t monitors = KeyMonitors::count();
    {
        // The recorder lives in an inner scope so that it is destroyed in the middle of a
        // recording, while the state lives on.
        ShortcutRecorder area("captureArea", "Area", state);
        area.tap();
        EXPECT_EQ(state.recording(), "captureArea");
        // Listening adds exactly one monitor, which the destructor has to take away along with the
        // state's recording. Otherwise keys would go on being offered to a control that no longer
        // exists.
        EXPECT_EQ(KeyMonitors::count(), monitors + 1);
    }
    EXPECT_FALSE(state.recording());
    EXPECT_EQ(KeyMonitors::count(), monitors);
    EXPECT_TRUE(calls.empty());
}

// Without X11 no key reaches other apps: the recorder says so while it records, and goes on saying so
// under a key set there for as long as it is set, so that it never looks like a shortcut that works.
TEST_F(ShortcutRecorderTest, WithoutX11TheRecorderSaysHotKeysAreUnavailable) {
    // The kit tests run offscreen: no X11 key grabs, nothing refused as held elsewhere.
    ASSERT_FALSE(Permissions::session().keysReachOtherApps);
    auto prefs = freshPrefs();
    // No checks are handed in, unlike in the other tests, so the state falls back on what this
    // session offers.
    ShortcutsState state(prefs, std::nullopt, false);
    ShortcutRecorder area("captureArea", "Area", state);
    ShortcutNoteLine note("captureArea", state, TextStyle::caption);
    // A fresh home's own key stands under the word too.
    ASSERT_TRUE(prefs->hotkeyIsOn("captureArea"));
    // The line stands without any recording, since a shortcut that is on is reason enough for it.
    EXPECT_EQ(note.line(), "Not in this session: other apps keep their keys here");
    state.clear("captureArea");
    // A blank shortcut that isn't recording promises nothing, so the line goes.
    EXPECT_FALSE(note.line());
    area.tap();
    // Area is blank now, so it is the recording alone that brings the line back.
    EXPECT_EQ(note.line(), "Not in this session: other apps keep their keys here");
    EXPECT_TRUE(press(Qt::Key_K, Qt::ShiftModifier | Qt::ControlModifier));
    // The keys are accepted and stored all the same: Qt's Control modifier becomes Command. The
    // line says they don't reach other apps, but it doesn't refuse them.
    EXPECT_EQ(stored(*prefs, "captureArea"), "Shift+Command+K");
    EXPECT_EQ(note.line(), "Not in this session: other apps keep their keys here");
    state.clear("captureArea");
    EXPECT_FALSE(note.line());
}

} // namespace
} // namespace roza
