/*
 * Drives the welcome from its first step to its last and checks which steps it meets, which events
 * it sends and what it leaves in the preferences file. The Welcome fixture gives each test its own
 * file in a temporary folder and hands WelcomeState callbacks that record events, cues and
 * shortcut calls. Stored values go in before the state is built, since it takes its starting drop
 * style from them. The tests then call the step methods in the order a user would meet them and
 * compare the records with the file as read back from disk.
 */
#include "UI/Screens/plain/WelcomeState.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "updates/Telemetry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// The key of the table under a name the cases below give as text.
const PrefKey& key(std::string_view name) {
    for (const PrefKey& k : PrefKeys::all)
        if (k.name == name) return k;
    throw std::invalid_argument(std::string(name));
}

struct Sent {
    std::string event;
    JSONObject payload;
};

// A welcome over a throw-away preferences file, recording its events, cues and shortcut calls.
struct Welcome {
    // The fresh id in the name keeps tests that run at the same time out of each other's files.
    fs::path folder = fs::temp_directory_path() / ("roza-welcome-" + uuidString());
    std::shared_ptr<Prefs> prefs;
    std::vector<Sent> sent;
    std::vector<WelcomeState::Cue> cues;
    std::vector<WelcomeState::SavedKeys> restored;
    // Counters behind the shortcut callbacks. on is the number that countOn reports, and a test
    // may change it between two steps.
    int stops = 0;
    int bumps = 0;
    int on = 4;
    int done = 0;
    std::unique_ptr<WelcomeState> state;

    explicit Welcome(std::string folderPath, std::vector<JSONMember> stored = {}) {
        fs::create_directories(folder);
        prefs = Prefs::open(folder / "prefs.json");
        // Has to come before the state is made below; a value stored later would not count as what
        // the welcome found at its start.
        for (auto& member : stored) prefs->set(key(member.key), member.value);
        WelcomeState::Shortcuts shortcuts;
        shortcuts.stopRecording = [this] { ++stops; };
        // Does the work of a real restore as well as recording it: both saved values go back into
        // the preferences, so a test can compare them with what was there before.
        shortcuts.restore = [this](const WelcomeState::SavedKeys& saved) {
            restored.push_back(saved);
            prefs->set(PrefKeys::hotkeys, saved.keys);
            prefs->set(PrefKeys::hotkeysOff, saved.off);
        };
        shortcuts.countOn = [this] { return on; };
        shortcuts.bumpRevision = [this] { ++bumps; };
        // The callbacks given to the state hold this object's address, so a Welcome must stay
        // where it was built.
        state = std::make_unique<WelcomeState>(prefs, std::move(folderPath), std::move(shortcuts),
                                               [this](const std::string& event, const JSONObject& payload) {
                                                   sent.push_back({event, payload});
                                               });
        state->play = [this](WelcomeState::Cue cue) { cues.push_back(cue); };
        state->done = [this] { ++done; };
    }
    // Runs before the members are destroyed, so the folder is removed while prefs and state still
    // exist.
    ~Welcome() { fs::remove_all(folder); }

    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const auto& s : sent) out.push_back(s.event);
        return out;
    }
    // Reads the file anew instead of asking prefs, which shows that a value has really been
    // written. A missing key comes back as null.
    JSONValue onDisk(std::string_view key) const {
        const JSONObject content = Prefs::fileContent(folder / "prefs.json");
        const JSONValue* value = content.find(key);
        return value ? *value : JSONValue::null();
    }
};

// These keep the JSON type visible in the cases: text("false") and no() are different values, and
// several rules below depend on that.
JSONValue text(const char* s) { return JSONValue::string(s); }
JSONValue yes() { return JSONValue::boolean(true); }
JSONValue no() { return JSONValue::boolean(false); }

// The roads through the welcome: which steps a run meets and which events it sends, in order.
struct Road {
    const char* name;
    std::string folderPath;
    std::vector<JSONMember> stored;
    bool skipQuestions;
    bool skipShortcuts;
    std::vector<WelcomeState::Step> steps;
    std::vector<std::string> events;
};

TEST(WelcomeStateTest, EachRoadMeetsItsStepsAndSendsItsEventsInOrder) {
    using S = WelcomeState::Step;
    const std::vector<Road> roads = {
        {"full run",
         "/Users/x/Pictures/Roza Library",
         {},
         false,
         false,
         {S::questions, S::folder, S::shortcuts, S::dropStyle, S::permissions},
         {"Roza.onboarding.started", "Roza.onboarding.questions_done", "Roza.onboarding.folder_done",
          "Roza.onboarding.shortcuts_done", "Roza.onboarding.drop_style_done", "Roza.onboarding.permissions_shown",
          "Roza.onboarding.permissions_finished", "Roza.onboarding.completed"}},
        {"empty folder path",
         "",
         {},
         false,
         false,
         {S::questions, S::shortcuts, S::dropStyle, S::permissions},
         {"Roza.onboarding.started", "Roza.onboarding.questions_done", "Roza.onboarding.shortcuts_done",
          "Roza.onboarding.drop_style_done", "Roza.onboarding.permissions_shown",
          "Roza.onboarding.permissions_finished", "Roza.onboarding.completed"}},
        {"drop off",
         "/l",
         {{"menuBarDrop", no()}},
         false,
         false,
         {S::questions, S::folder, S::shortcuts, S::permissions},
         {"Roza.onboarding.started", "Roza.onboarding.questions_done", "Roza.onboarding.folder_done",
          "Roza.onboarding.shortcuts_done", "Roza.onboarding.permissions_shown", "Roza.onboarding.permissions_finished",
          "Roza.onboarding.completed"}},
        {"icon off",
         "/l",
         {{"menuBarIcon", no()}},
         false,
         false,
         {S::questions, S::folder, S::shortcuts, S::permissions},
         {"Roza.onboarding.started", "Roza.onboarding.questions_done", "Roza.onboarding.folder_done",
          "Roza.onboarding.shortcuts_done", "Roza.onboarding.permissions_shown", "Roza.onboarding.permissions_finished",
          "Roza.onboarding.completed"}},
        {"drop stored as text",
         "/l",
         {{"menuBarDrop", text("false")}},
         false,
         false,
         {S::questions, S::folder, S::shortcuts, S::dropStyle, S::permissions},
         {"Roza.onboarding.started", "Roza.onboarding.questions_done", "Roza.onboarding.folder_done",
          "Roza.onboarding.shortcuts_done", "Roza.onboarding.drop_style_done", "Roza.onboarding.permissions_shown",
          "Roza.onboarding.permissions_finished", "Roza.onboarding.completed"}},
        {"both skips",
         "/l",
         {},
         true,
         true,
         {S::questions, S::folder, S::shortcuts, S::dropStyle, S::permissions},
         {"Roza.onboarding.started", "Roza.onboarding.folder_done", "Roza.onboarding.drop_style_done",
          "Roza.onboarding.permissions_shown", "Roza.onboarding.permissions_finished", "Roza.onboarding.completed"}},
    };
    for (const Road& road : roads) {
        // Names the road in each failure message, since all roads share the same checks.
        SCOPED_TRACE(road.name);
        Welcome w(road.folderPath, road.stored);
        WelcomeState& s = *w.state;
        std::vector<S> met;
        // Set before start so that the first step is caught too. A further call on the same step
        // adds nothing, which leaves one entry for each step entered.
        s.changed = [&](bool) {
            if (met.empty() || met.back() != s.step()) met.push_back(s.step());
        };
        s.start();
        s.setSource("Web");
        road.skipQuestions ? s.skipQuestions() : s.finishQuestions();
        // The folder and drop style steps are finished only if the road reached them; the
        // comparison of met with the expected steps tells whether that was right.
        if (s.step() == S::folder) s.finishFolder();
        road.skipShortcuts ? s.skipShortcuts() : s.finishShortcuts();
        if (s.step() == S::dropStyle) s.finishDropStyle();
        // An ASSERT leaves the whole test, so the roads after a stray one are not run.
        ASSERT_EQ(s.step(), S::permissions);
        s.finish();
        EXPECT_EQ(met, road.steps);
        EXPECT_EQ(w.events(), road.events);
        EXPECT_EQ(w.done, 1);
        // Finishing sets two flags, and both have to be in the file by the time finish returns.
        EXPECT_EQ(w.onDisk("welcomeCompleted"), yes());
        EXPECT_EQ(w.onDisk("onboardingComplete"), yes());
        EXPECT_EQ(w.cues.back(), WelcomeState::Cue::complete);
    }
}

TEST(WelcomeStateTest, PayloadsCarryTheAnswersCountsStyleAndPermissions) {
    Welcome w("/l");
    WelcomeState& s = *w.state;
    EXPECT_FALSE(s.hasAnswer());
    s.start();
    s.setSource("Web");
    EXPECT_TRUE(s.hasAnswer());
    s.finishQuestions();
    s.finishFolder();
    // The fixture begins with four shortcuts on. With three on at the end of the step, the event
    // carries 3 under "changed" and 1 under "off".
    w.on = 3;
    s.finishShortcuts();
    s.pickDropStyle("box");
    s.finishDropStyle();
    s.setPermissions({{MacPermission::screenRecording, MacPermissions::State::granted}});
    s.finish();
    // Gives the payload of the first event with that name, or an empty object if none was sent.
    const auto payload = [&](const char* event) {
        for (const auto& sent : w.sent)
            if (sent.event == event) return sent.payload;
        return JSONObject();
    };
    JSONObject answers = payload("Roza.onboarding.questions_done");
    // Only the source was answered; the open questions are sent as "unspecified" instead of being
    // left out. The completed event repeats the same payload.
    EXPECT_EQ(*answers.find("role"), text("unspecified"));
    EXPECT_EQ(*answers.find("useCase"), text("unspecified"));
    EXPECT_EQ(*answers.find("source"), text("Web"));
    EXPECT_EQ(payload("Roza.onboarding.completed"), answers);
    // The step was finished without opening the chooser, so no choice is reported although a
    // folder path was there from the start.
    EXPECT_EQ(*payload("Roza.onboarding.folder_done").find("chose"), no());
    const JSONObject counts = payload("Roza.onboarding.shortcuts_done");
    EXPECT_EQ(*counts.find("changed"), JSONValue::integer(3));
    EXPECT_EQ(*counts.find("off"), JSONValue::integer(1));
    EXPECT_EQ(*payload("Roza.onboarding.drop_style_done").find("style"), text("box"));
    const JSONObject states = payload("Roza.onboarding.permissions_finished");
    EXPECT_EQ(*states.find("screenRecording"), text("granted"));
    // Only screen recording was passed to setPermissions. The other permissions are still listed,
    // as notDetermined.
    EXPECT_EQ(*states.find("accessibility"), text("notDetermined"));
    EXPECT_EQ(*states.find("notifications"), text("notDetermined"));
    EXPECT_EQ(w.stops, 1);
}

TEST(WelcomeStateTest, SkipRestoresTheShortcutsAsTheyWereWhenTheStepOpened) {
    // With an empty folder path the questions lead straight to the shortcuts, so the stored
    // hotkeys are still untouched when that step opens.
    Welcome w("", {{"hotkeys",
                    JSONValue::object(JSONObject::fromMembers({{"captureArea", text("Control+Alt+Command+A")}}))}});
    WelcomeState& s = *w.state;
    s.start();
    s.skipQuestions();
    ASSERT_EQ(s.step(), WelcomeState::Step::shortcuts);
    EXPECT_EQ(w.bumps, 1);
    const JSONValue before = w.prefs->value(PrefKeys::hotkeys);
    // Stands for an edit made during the step; skipping has to undo it.
    w.prefs->set(PrefKeys::hotkeys,
                 JSONValue::object(JSONObject::fromMembers({{"captureArea", text("Shift+Command+9")}})));
    s.skipShortcuts();
    ASSERT_EQ(w.restored.size(), 1u);
    EXPECT_EQ(w.prefs->value(PrefKeys::hotkeys), before);
    // The saved state has to remember that this key was missing. Restoring an empty list in its
    // place would leave a value that was not there before.
    EXPECT_TRUE(w.prefs->value(PrefKeys::hotkeysOff).isNull()) << "an absent key stays absent";
    EXPECT_EQ(w.stops, 1);
}

TEST(WelcomeStateTest, DropStyleStartsAsStoredBoxOnlyAndAPickOfTheSameStyleDoesNothing) {
    // Only the exact text "box" gives the box. Another case, another type or no value at all falls
    // back to "tab". The null entry stands for no stored value and is turned into an empty list
    // below.
    for (auto [stored, expected] : std::vector<std::pair<JSONValue, std::string>>{
             {text("box"), "box"}, {text("Box"), "tab"}, {JSONValue::integer(1), "tab"}, {JSONValue::null(), "tab"}}) {
        Welcome w("", stored.isNull() ? std::vector<JSONMember>{} : std::vector<JSONMember>{{"dropStyle", stored}});
        EXPECT_EQ(w.state->dropStyle(), expected);
    }
    Welcome w("");
    w.state->pickDropStyle("tab");
    EXPECT_TRUE(w.cues.empty());
    // Either result passes: picking the current style may leave the file without the key, but must
    // not write another style.
    EXPECT_TRUE(w.onDisk("dropStyle").isNull() || w.onDisk("dropStyle") == text("tab"));
    w.state->pickDropStyle("box");
    EXPECT_EQ(w.onDisk("dropStyle"), text("box")) << "written at once, before Continue";
    EXPECT_EQ(w.cues, std::vector<WelcomeState::Cue>{WelcomeState::Cue::tap});
}

TEST(WelcomeStateTest, OneChosenFolderIsEnoughEvenWhenALaterChoiceIsCancelled) {
    Welcome w("/old");
    std::vector<std::optional<std::string>> answers = {std::string("/new"), std::nullopt};
    // Answers at once, inside chooseFolder, with the next prepared reply; nullopt is a cancelled
    // choice. picking has to be true already while the chooser runs and false again after its
    // reply.
    w.state->chooser = [&](std::function<void(std::optional<std::string>)> done) {
        EXPECT_TRUE(w.state->picking());
        auto answer = answers.front();
        answers.erase(answers.begin());
        done(answer);
    };
    w.state->chooseFolder();
    w.state->chooseFolder();
    EXPECT_FALSE(w.state->picking());
    // The cancelled second choice leaves both the path and the fact that a folder was chosen as
    // the first one set them.
    EXPECT_EQ(w.state->folderPath(), "/new");
    w.state->finishFolder();
    EXPECT_EQ(*w.sent.back().payload.find("chose"), yes());
}

// The consent rule: "Let's get started" asks for sharing only where no one said no before, and
// events go out only while the stored value is the boolean true.
TEST(WelcomeStateTest, StartKeepsAnEarlierNoAndConsentNeedsTheBooleanTrue) {
    struct Case {
        std::vector<JSONMember> stored;
        JSONValue after;
        bool allowed;
    };
    // Only the boolean false counts as an earlier no and survives start. The text "false" and the
    // number 0 are replaced by true, just like a missing value.
    const std::vector<Case> cases = {
        {{}, yes(), true},
        {{{"shareAnalytics", no()}}, no(), false},
        {{{"shareAnalytics", text("false")}}, yes(), true},
        {{{"shareAnalytics", JSONValue::integer(0)}}, yes(), true},
    };
    // The coordinator sends the welcome's events through the telemetry's own consent rule.
    const auto allowed = [](const std::shared_ptr<Prefs>& prefs) {
        // The sending function does nothing, so no event leaves the test; only the answer of
        // signalIfAllowed is used.
        return Telemetry{prefs, [](const std::string&, std::string, Telemetry::Answered) {}}.signalIfAllowed(
            "Roza.onboarding.started", {});
    };
    for (const Case& c : cases) {
        Welcome w("", c.stored);
        w.state->start();
        EXPECT_EQ(w.onDisk("shareAnalytics"), c.after);
        EXPECT_EQ(allowed(w.prefs), c.allowed);
    }
    // start is not called here, because it would replace the text with the boolean true and hide
    // the difference.
    Welcome text1("", {{"shareAnalytics", text("true")}});
    EXPECT_FALSE(allowed(text1.prefs)) << "a text is not the boolean true";
}

TEST(WelcomeStateTest, StillStepsChangeWithoutMotionAndStepsComeFromRawValuesUpToFive) {
    Welcome w("");
    w.state->still = true;
    std::vector<bool> animated;
    w.state->changed = [&](bool a) { animated.push_back(a); };
    w.state->start();
    // start announces its step exactly once, and a still welcome passes false for the motion.
    EXPECT_EQ(animated, std::vector<bool>{false});
    EXPECT_EQ(WelcomeState::stepFromRaw(5), WelcomeState::Step::permissions);
    // Raw values outside the steps give an empty optional, not the nearest step.
    EXPECT_FALSE(WelcomeState::stepFromRaw(6));
    EXPECT_FALSE(WelcomeState::stepFromRaw(-1));
}

} // namespace
