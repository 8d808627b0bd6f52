#include "UI/Shelf/plain/ShakeDetector.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "prefs/Prefs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace roza {
namespace {

// Feeds a shake of `amplitude` points to each side, `backAndForths` times a second (two turns each),
// sampled `rate` times a second; the time of the first sample that fires, if any.
std::optional<double> shake(int needed, double amplitude, double backAndForths, double seconds, double rate = 60) {
    ShakeDetector detector;
    const double pi = std::acos(-1.0);
    for (int i = 0; i <= int(seconds * rate); ++i) {
        const double t = i / rate;
        const double x = 500 - amplitude * std::cos(2 * pi * backAndForths * t); // from the left end
        if (detector.feed(x, t, needed)) return t;
    }
    return std::nullopt;
}

TEST(ShakeDetectorTest, QuickTurnsFireOnBothSensitivitiesAndSlowOnesOnNeither) {
    // A normal shake of 3.5 a second fires on "low" within 0.85 s, sooner on "high".
    const auto low = shake(5, 60, 3.5, 2), high = shake(4, 60, 3.5, 2);
    ASSERT_TRUE(low);
    ASSERT_TRUE(high);
    EXPECT_LE(*low, 0.85);
    EXPECT_LT(*high, *low);
    // A slow wiggle of 2 to 2.5 a second never fires on "low".
    EXPECT_FALSE(shake(5, 60, 2.0, 4));
    EXPECT_FALSE(shake(5, 60, 2.5, 4));
    // A trackpad-sized shake never moves 24 points between samples, yet fires on "high", at any rate.
    for (const double rate : {60.0, 120.0, 1000.0}) EXPECT_TRUE(shake(4, 20, 4, 2, rate)) << rate;
}

TEST(ShakeDetectorTest, SwingsUnder24PointsNeverCountAndExactly24Does) {
    struct Case {
        double swing;
        bool fires;
    };
    for (const Case c : {Case{23.9, false}, Case{24, true}}) {
        ShakeDetector detector;
        bool fired = false;
        double x = 0;
        // Start, then a first swing and five turns back, 0.1 s apart.
        detector.feed(x, 0, 5);
        for (int turn = 0; turn <= 5; ++turn) {
            x += (turn % 2 ? -c.swing : c.swing);
            fired = detector.feed(x, 0.1 * (turn + 1), 5) || fired;
        }
        EXPECT_EQ(fired, c.fires) << c.swing;
    }
    // Small steps add up to one swing from the start.
    ShakeDetector steps;
    steps.feed(0, 0, 5);
    for (int i = 1; i <= 3; ++i) steps.feed(8.0 * i, 0.01 * i, 5);
    EXPECT_EQ(steps.direction, 1);
}

TEST(ShakeDetectorTest, TurnsFurtherApartThanTheWindowNeverAddUpAndAPressFiresOnce) {
    ShakeDetector slow;
    double x = 0;
    slow.feed(x, 0, 4);
    bool fired = false;
    for (int turn = 0; turn < 10; ++turn) {
        x += turn % 2 ? -50 : 50;
        fired = slow.feed(x, 0.71 * turn, 4) || fired;
    }
    EXPECT_FALSE(fired);

    ShakeDetector quick;
    x = 0;
    quick.feed(x, 0, 4);
    int firings = 0;
    for (int turn = 0; turn < 12; ++turn) {
        x += turn % 2 ? -50 : 50;
        firings += quick.feed(x, 0.1 * turn, 4) ? 1 : 0;
    }
    EXPECT_EQ(firings, 1);
}

TEST(DragShakeTest, AStepSummonsOnceByShiftAndEndsWhenTheButtonIsUp) {
    DragShake press;
    EXPECT_EQ(press.step(true, true, 0, 0), DragShake::Action::none); // nothing watched yet
    press.start({true, true, 5});
    EXPECT_EQ(press.step(true, true, 0, 0), DragShake::Action::summon);
    EXPECT_EQ(press.step(true, true, 0, 0.1), DragShake::Action::none);
    EXPECT_EQ(press.step(false, false, 0, 0.2), DragShake::Action::ended);
    EXPECT_FALSE(press.active);
    EXPECT_FALSE(press.detector.fired);

    // With the Shift setting off, Shift is an ordinary sample and the shake is counted.
    press.start({true, false, 4});
    double x = 0;
    DragShake::Action last = DragShake::Action::none;
    for (int turn = 0; turn < 6 && last == DragShake::Action::none; ++turn) {
        last = press.step(true, true, x, 0.1 * turn);
        x += turn % 2 ? -40 : 40;
    }
    EXPECT_EQ(last, DragShake::Action::summon);
}

// Each press reads its settings from the preferences: a value that is missing or of another kind
// takes its default, and only the exact word "high" makes the shake need four turns.
TEST(DragShakeTest, APressReadsItsSettingsWithTheirDefaults) {
    struct Case {
        const char* stored;
        DragShake::Settings settings;
        bool menuBar;
    };
    const Case cases[] = {
        {"{}", {true, false, 5}, true},
        {R"({"shakeShelf": false, "shelfModifier": true, "shakeSensitivity": "high"})", {false, true, 4}, true},
        {R"({"shakeShelf": "no", "shelfModifier": 1, "shakeSensitivity": "High"})", {true, false, 5}, true},
        {R"({"shakeSensitivity": 4, "menuBarDrop": false})", {true, false, 5}, false},
        {R"({"shakeSensitivity": "low", "menuBarIcon": false})", {true, false, 5}, false},
        {R"({"menuBarDrop": "off", "menuBarIcon": null})", {true, false, 5}, true},
    };
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("roza-shake-" + uuidString());
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::filesystem::path url = folder / (std::to_string(++file) + ".json");
        std::filesystem::create_directories(folder);
        writeReplacing(url, c.stored);
        const auto prefs = Prefs::open(url);
        const DragShake::Settings read = DragShake::readSettings(*prefs);
        EXPECT_EQ(read.shake, c.settings.shake);
        EXPECT_EQ(read.modifier, c.settings.modifier);
        EXPECT_EQ(read.needed, c.settings.needed);
        EXPECT_EQ(DragShake::watchesMenuBar(*prefs), c.menuBar);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
} // namespace roza
