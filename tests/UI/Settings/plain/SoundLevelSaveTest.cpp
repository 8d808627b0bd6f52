/*
 * Drives the delayed saving of a sound level with a virtual clock, so the pause passes without
 * real waiting. A change reaches the live hook at once, while the store and the cue wait until the
 * pause ends. The level given to load() is the stored one, against which later changes are judged.
 */
#include "UI/Settings/plain/SoundLevelSave.h"

#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace roza;

namespace {

// The hooks capture this, so a Card must stay where it was built: in a copy they would still point
// at the old one. save is declared after clock because its initialiser calls
// clock.afterFunction().
struct Card {
    VirtualClock clock;
    std::vector<double> live;
    std::vector<double> stored;
    int droplets = 0;
    bool soundsOn = true;
    SoundLevelSave save{{
        [this](double level) { live.push_back(level); },
        [this] { return soundsOn; },
        [this] { ++droplets; },
        [this](double level) { stored.push_back(level); },
        clock.afterFunction(),
    }};
};

TEST(SoundLevelSaveTest, ADragStoresTheLastLevelOnceAfterThePause) {
    Card card;
    card.save.load(0.5);
    for (double level : {0.55, 0.6, 0.65, 0.7, 0.75, 0.8}) {
        card.save.changed(level);
        card.clock.runUntil(card.clock.now + 0.1);
    }
    // The clock is now 0.6 seconds past the first step but only 0.1 past the last. Nothing is
    // stored yet because each step restarts the pause.
    EXPECT_TRUE(card.stored.empty());
    EXPECT_EQ(card.live.back(), 0.8); // the live level follows every step
    card.clock.runUntil(card.clock.now + 0.4);
    EXPECT_EQ(card.stored, std::vector<double>{0.8});
    EXPECT_EQ(card.droplets, 1);
    EXPECT_EQ(card.save.committed(), 0.8);
}

TEST(SoundLevelSaveTest, BackToTheStoredLevelWithinThePauseWritesNothing) {
    Card card;
    card.save.load(0.5);
    card.save.changed(0.7);
    card.clock.runUntil(card.clock.now + 0.2);
    // The change to 0.7 is still pending here; going back to the loaded level leaves nothing to
    // write and no cue to play.
    card.save.changed(0.5);
    card.clock.runUntil(card.clock.now + 1);
    EXPECT_TRUE(card.stored.empty());
    EXPECT_EQ(card.droplets, 0);
    EXPECT_EQ(card.live.back(), 0.5);
}

TEST(SoundLevelSaveTest, WithSoundsOffTheLevelIsStoredWithoutACue) {
    Card card;
    card.soundsOn = false;
    card.save.load(0.78);
    card.save.changed(0.3);
    card.clock.runUntil(card.clock.now + 0.4);
    EXPECT_EQ(card.stored, std::vector<double>{0.3});
    EXPECT_EQ(card.droplets, 0);
}

// The card goes within the pause (the tab changed): the save outlives it and stores the new level
// at the pause's end, once, with its cue.
TEST(SoundLevelSaveTest, ASavePendingWhenTheCardGoesStillRuns) {
    VirtualClock clock;
    std::vector<double> stored;
    int droplets = 0;
    auto save = std::make_unique<SoundLevelSave>(SoundLevelSave::Hooks{{},
                                                                       [] { return true; },
                                                                       [&] { ++droplets; },
                                                                       [&](double level) { stored.push_back(level); },
                                                                       clock.afterFunction()});
    save->load(0.5);
    save->changed(0.65);
    clock.runUntil(clock.now + 0.1);
    save->changed(0.3);
    clock.runUntil(clock.now + 0.1);
    save.reset();
    // Destroying the save doesn't write at once; the work stays with the clock. Its hooks refer to
    // locals declared before save, which are still alive when it runs.
    EXPECT_TRUE(stored.empty());
    clock.runUntil(clock.now + 1);
    EXPECT_EQ(stored, std::vector<double>{0.3});
    EXPECT_EQ(droplets, 1);
}

// Integers and fractions are both clamped to 0..1; a string or a default JSONValue shows as 0.78.
TEST(SoundLevelSaveTest, StoredValuesAsTheCardShowsThem) {
    EXPECT_EQ(SoundLevelSave::shownLevel(JSONValue::integer(3)), 1.0);
    EXPECT_EQ(SoundLevelSave::shownLevel(JSONValue::integer(-2)), 0.0);
    EXPECT_EQ(SoundLevelSave::shownLevel(JSONValue::number(-0.2)), 0.0);
    EXPECT_EQ(SoundLevelSave::shownLevel(JSONValue::number(0.35)), 0.35);
    EXPECT_EQ(SoundLevelSave::shownLevel(JSONValue::string("loud")), 0.78);
    EXPECT_EQ(SoundLevelSave::shownLevel(JSONValue()), 0.78);
}

} // namespace
