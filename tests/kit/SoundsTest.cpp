/*
 * Tests which interface sounds play, how loud and how often, without making any noise. The fixture
 * swaps the clock and the output of each Sounds object for its own, so a test sets the time by
 * hand and reads back a list of what would have been heard. Level and switch come from the
 * preferences, cooldowns from each event's cue. The last test covers the search cue, which waits
 * on the kit's timers instead of that clock.
 */
#include "kit/Sounds.h"
#include "base/JSONValue.h"
#include "prefs/Prefs.h"
#include "support/KitClock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>

namespace roza {
namespace {

using Sound = Sounds::Sound;
using Event = Sounds::Event;

struct Played {
    Sound sound;
    float volume;
    bool operator==(const Played&) const = default;
};

class SoundsTest : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        folder =
            std::filesystem::temp_directory_path() / ("roza-sounds-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder is named by process and test, so tests running side by side stay apart.
        // Leftovers of an earlier run with the same process number are cleared first, as old
        // preferences would spoil the defaults.
        std::filesystem::remove_all(folder);
        prefs = Prefs::open(folder / "prefs.json");
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        KitClockTest::TearDown();
    }
    // Both closures capture the fixture, so a Sounds object made here must not outlive the test.
    // Objects made in one test share its clock and its list, but each keeps its own cooldowns.
    std::unique_ptr<Sounds> make(const EnvironmentTable& environment = {}) {
        auto sounds = std::make_unique<Sounds>(environment, prefs);
        sounds->now = [this] { return clock; };
        sounds->output = [this](Sound s, float v) { played.push_back({s, v}); };
        return sounds;
    }
    std::filesystem::path folder;
    std::shared_ptr<Prefs> prefs;
    // In milliseconds, as the cooldown steps are. The timers behind the search cue count in
    // seconds and don't follow this value.
    double clock = 1000;
    std::vector<Played> played;
};

TEST_F(SoundsTest, FreshPrefsGiveSoundsOnAtTheDefaultLevel) {
    auto sounds = make();
    EXPECT_TRUE(sounds->enabled);
    EXPECT_DOUBLE_EQ(sounds->level, 0.78);
    EXPECT_FALSE(sounds->quiet());
}

TEST_F(SoundsTest, LevelFromPrefs) {
    struct Case {
        JSONValue value;
        // Numbers are clamped to 0 to 1, so 1.7 and 3 both give 1. Anything that isn't a number,
        // the boolean included, gives the default of 0.78.
        double level;
    } cases[] = {{JSONValue::number(1.7), 1},     {JSONValue::number(-0.2), 0}, {JSONValue::string("loud"), 0.78},
                 {JSONValue::integer(3), 1},      {JSONValue::integer(-1), 0},  {JSONValue::number(0.5), 0.5},
                 {JSONValue::boolean(true), 0.78}};
    for (const auto& c : cases) {
        prefs->set(PrefKeys::interfaceSoundLevel, c.value);
        // A new object is made each time because the level is read from the preferences on
        // construction.
        EXPECT_DOUBLE_EQ(make()->level, c.level);
    }
    prefs->set(PrefKeys::interfaceSounds, JSONValue::boolean(false));
    EXPECT_FALSE(make()->enabled);
    prefs->set(PrefKeys::interfaceSounds, JSONValue::string("no"));
    // The text "no" isn't a boolean, so it doesn't switch sounds off and the default stays.
    EXPECT_TRUE(make()->enabled);
}

TEST_F(SoundsTest, CooldownsByGroup) {
    struct Step {
        double at;
        Event event;
        bool plays;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"navigation group",
         {{0, Event::navigation, true}, {100, Event::itemOpen, false}, {300, Event::itemOpen, true}}},
        {"panel group", {{0, Event::panelOpen, true}, {219, Event::panelClose, false}, {220, Event::panelClose, true}}},
        {"slider", {{0, Event::sliderStep, true}, {39, Event::sliderStep, false}, {40, Event::sliderStep, true}}},
        {"tap", {{0, Event::onboardingTap, true}, {59, Event::onboardingTap, false}, {60, Event::onboardingTap, true}}},
        {"two groups", {{0, Event::aiSend, true}, {0, Event::panelOpen, true}}},
    };
    for (const auto& c : cases) {
        auto sounds = make();
        // The list belongs to the fixture and would carry over; the cooldowns start afresh with
        // the new object.
        played.clear();
        std::size_t expected = 0;
        for (const auto& step : c.steps) {
            clock = 1000 + step.at;
            sounds->playEvent(step.event);
            expected += step.plays;
            // The bounds are exact: a panel sound at 219 ms is held back and one at 220 ms plays.
            // That also shows that a held-back event doesn't restart the cooldown, or the one at
            // 220 would be refused too.
            EXPECT_EQ(played.size(), expected) << c.name << " at " << step.at;
        }
    }
}

TEST_F(SoundsTest, VolumeIsTheCueTimesTheLevel) {
    auto sounds = make();
    sounds->playEvent(Event::searchSettled);
    // Both volumes are compared exactly, so the expected one is multiplied as a double and then
    // narrowed: 0.26 * 0.78 = 0.2028.
    EXPECT_EQ(played, (std::vector<Played>{{Sound::scan, static_cast<float>(0.26 * 0.78)}}));
    sounds->level = 0.5;
    clock += 1000;
    sounds->playEvent(Event::searchSettled);
    EXPECT_FLOAT_EQ(played.back().volume, 0.13f);
    sounds->playSound(Sound::tick, 1);
    sounds->playSound(Sound::tick, 1); // no cooldown
    sounds->playSound(Sound::tick, -3);
    sounds->playSound(Sound::tick, std::nan(""));
    // Two cues and two ticks make four; the negative volume and the one that isn't a number add
    // nothing.
    EXPECT_EQ(played.size(), 4u);
}

TEST_F(SoundsTest, LevelZeroStillStartsTheCooldownButOffDoesNot) {
    auto sounds = make();
    sounds->level = 0;
    sounds->playEvent(Event::navigation);
    EXPECT_TRUE(played.empty());
    // The cooldown is kept under the group's name and not the event's, which is how different
    // events can hold each other back.
    EXPECT_TRUE(sounds->lastPlayed.count("navigation"));

    auto off = make();
    off->enabled = false;
    off->playEvent(Event::navigation);
    off->playSound(Sound::tick, 1);
    off->playToast(ToastTone::error);
    EXPECT_TRUE(played.empty());
    EXPECT_TRUE(off->lastPlayed.empty());
}

TEST_F(SoundsTest, QuietRunsNeverReachTheOutput) {
    for (const char* name : {"ROZA_SELFTEST", "ROZA_SNAPSHOT", "ROZA_SPEED_REPORT"}) {
        auto sounds = make({{name, ""}});
        EXPECT_TRUE(sounds->quiet()) << name;
        sounds->playEvent(Event::navigation);
        sounds->playSound(Sound::chime, 1);
        sounds->playToast(ToastTone::success);
    }
    EXPECT_TRUE(played.empty());
}

TEST_F(SoundsTest, ToastTones) {
    auto sounds = make();
    sounds->playToast(ToastTone::defaultTone);
    EXPECT_TRUE(played.empty());
    sounds->playToast(ToastTone::success);
    clock += 100;
    sounds->playToast(ToastTone::success);
    // The second success toast comes 100 ms after the first and is held back. At 180 ms the info
    // toast plays, at 0.4 * 0.78 = 0.312.
    EXPECT_EQ(played.size(), 1u);
    clock += 80;
    sounds->playToast(ToastTone::info);
    EXPECT_EQ(played.back(), (Played{Sound::loading, static_cast<float>(0.4 * 0.78)}));
}

TEST_F(SoundsTest, NamesRoundTripAndUnknownNamesAreNothing) {
    // The two counts have to be raised along with a new sound or event; the loops below then check
    // its name both ways.
    EXPECT_EQ(Sounds::allSounds().size(), 13u);
    EXPECT_EQ(Sounds::allEvents().size(), 17u);
    for (Sound s : Sounds::allSounds()) EXPECT_EQ(Sounds::soundNamed(Sounds::rawName(s)), s);
    for (Event e : Sounds::allEvents()) EXPECT_EQ(Sounds::eventNamed(Sounds::rawName(e)), e);
    EXPECT_EQ(Sounds::rawName(Event::boardImportStart), "board-import-start");
    EXPECT_EQ(Sounds::eventNamed("board-import"), std::nullopt);
    // The cue holds the sound, its volume before the level is applied, the cooldown in
    // milliseconds and the cooldown group.
    EXPECT_EQ(Sounds::cue(Event::aiStop), (Sounds::Cue{Sound::droplet, 0.30, 300, "ai"}));
}

TEST_F(SoundsTest, EverySoundFileIsThere) {
    for (Sound s : Sounds::allSounds())
        EXPECT_TRUE(std::filesystem::is_regular_file(Sounds::folder() / (std::string(Sounds::rawName(s)) + ".wav")))
            << Sounds::rawName(s);
    EXPECT_TRUE(std::filesystem::is_regular_file(Sounds::folder() / "sounds.json"));
}

TEST_F(SoundsTest, SearchSettlesOncePerDistinctQuery) {
    int fired = 0;
    SearchSettledCue cue([&] { ++fired; });
    for (const char* typed : {"a", "ab", "abc"}) {
        cue.queryChanged(typed);
        KitTimers::advance(0.1);
    }
    EXPECT_EQ(fired, 0);
    // The loop leaves 0.1 s behind the last letter, so this makes 0.35 s, the settling time. Each
    // earlier letter restarted the wait.
    KitTimers::advance(0.25);
    EXPECT_EQ(fired, 1);
    cue.queryChanged("abc ");
    KitTimers::advance(1);
    EXPECT_EQ(fired, 1);
    // The trailing space made no new query, but emptying the field forgets the last one, so the
    // same word counts again.
    cue.queryChanged("");
    cue.queryChanged("abc");
    KitTimers::advance(0.35);
    EXPECT_EQ(fired, 2);
}

} // namespace
} // namespace roza
