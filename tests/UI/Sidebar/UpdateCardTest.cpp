#include "support/KitClock.h"

#include "UI/Kit/Toasts.h"
#include "UI/Sidebar/UpdateCard.h"
#include "updates/Updater.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

using namespace UpdateCard;

class UpdateCardTest : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        clearToasts();
    }
    void TearDown() override {
        clearToasts();
        KitClockTest::TearDown();
    }
    static void clearToasts() {
        while (!Toasts::shared().stack().empty()) Toasts::shared().removeOldest();
    }
    static std::vector<std::string> toasts() {
        std::vector<std::string> texts;
        for (const auto& toast : Toasts::shared().stack()) texts.push_back(toast.text);
        return texts;
    }
    Updater updater;
    int redraws = 0;
};

TEST_F(UpdateCardTest, APressStartsTheDownloadAndShowsItAtOnce) {
    int downloads = 0;
    updater.engine.download = [&](Updater&, std::function<void()>) { ++downloads; };
    UpdateCardView card(
        updater, [&] { ++redraws; }, std::nullopt);
    EXPECT_EQ(card.shown(), std::nullopt);
    EXPECT_EQ(card.room(), 0);
    updater.publish(Updater::Available{});
    EXPECT_EQ(card.shown(), Shown(Available{}));
    EXPECT_GT(card.room(), 0);
    card.press();
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(card.shown(), Shown(Downloading{0, 0, 0}));
    EXPECT_TRUE(card.busy());
    card.press(); // busy: nothing
    EXPECT_EQ(downloads, 1);
    // The updater's numbers replace the 0 as soon as it moves.
    updater.publish(Updater::Downloading{40, 5.1, 12.8});
    EXPECT_FALSE(card.asked());
    EXPECT_EQ(card.shown(), Shown(Downloading{40, 5.1, 12.8}));
    int installs = 0;
    updater.engine.install = [&](Updater&) { ++installs; };
    updater.publish(Updater::Ready{});
    card.press();
    EXPECT_EQ(installs, 1);
    EXPECT_GT(redraws, 0);
}

TEST_F(UpdateCardTest, EachFailureTextIsToldOnceAndTryAgainDownloads) {
    int downloads = 0;
    updater.engine.download = [&](Updater&, std::function<void()>) { ++downloads; };
    UpdateCardView card(
        updater, [] {}, std::nullopt);
    updater.publish(Updater::Failed{"The update could not be downloaded."});
    EXPECT_EQ(card.shown(), Shown(Failed{}));
    ASSERT_EQ(toasts(), (std::vector<std::string>{"Couldn't download the update"}));
    const Toasts::Toast toast = *Toasts::shared().latest();
    EXPECT_EQ(toast.tone, Toasts::Tone::error);
    EXPECT_EQ(toast.actionTitle, "Try again");
    // The same text after another state says nothing; another text says it again.
    updater.publish(Updater::Available{});
    updater.publish(Updater::Failed{"The update could not be downloaded."});
    EXPECT_EQ(toasts().size(), 1u);
    updater.publish(Updater::Failed{"The update could not be unpacked."});
    EXPECT_EQ(toasts().size(), 2u);
    // Try again starts a download without pressing the card, and without marking it asked.
    Toasts::shared().perform(toast.id);
    EXPECT_EQ(downloads, 1);
    EXPECT_FALSE(card.asked());
    // The toast goes after 6 seconds.
    KitTimers::advance(6.1);
    EXPECT_TRUE(toasts().empty());
}

TEST_F(UpdateCardTest, ADownloadThatChangesNothingGivesTheCardBack) {
    std::function<void()> finish;
    updater.engine.download = [&](Updater&, std::function<void()> finished) { finish = std::move(finished); };
    UpdateCardView card(
        updater, [] {}, std::nullopt);
    updater.publish(Updater::Failed{"The update could not be downloaded."});
    card.press();
    EXPECT_EQ(card.shown(), Shown(Downloading{0, 0, 0}));
    ASSERT_TRUE(finish);
    // The same failure again: the state does not change, but the attempt is over.
    updater.publish(Updater::Failed{"The update could not be downloaded."});
    finish();
    EXPECT_FALSE(card.asked());
    EXPECT_EQ(card.shown(), Shown(Failed{}));
    EXPECT_FALSE(card.busy());
}

TEST_F(UpdateCardTest, ThePretendDownloadReachesReadyIn13StepsAt2point6Seconds) {
    int downloads = 0;
    updater.engine.download = [&](Updater&, std::function<void()>) { ++downloads; };
    UpdateCardView card(
        updater, [&] { ++redraws; }, Shown(Failed{}));
    EXPECT_EQ(card.shown(), Shown(Failed{}));
    card.press();
    EXPECT_EQ(card.shown(), Shown(Downloading{0, 0, 12.8}));
    KitTimers::advance(0.2);
    EXPECT_EQ(card.shown(), Shown(Downloading{8, 1.0, 12.8}));
    KitTimers::advance(2.2);
    EXPECT_EQ(card.shown(), Shown(Downloading{96, 12.3, 12.8}));
    KitTimers::advance(0.19);
    EXPECT_TRUE(card.busy());
    KitTimers::advance(0.02);
    EXPECT_EQ(card.shown(), Shown(Ready{}));
    EXPECT_EQ(KitTimers::waiting(), 0u);
    card.press(); // ready, pretended: nothing
    EXPECT_EQ(card.shown(), Shown(Ready{}));
    EXPECT_EQ(downloads, 0); // the updater is never touched
    // The updater's states do not reach a pretending card.
    updater.publish(Updater::Hidden{});
    EXPECT_EQ(card.shown(), Shown(Ready{}));
}

TEST_F(UpdateCardTest, APretendedDownloadIsNotPressable) {
    UpdateCardView card(
        updater, [] {}, Shown(Downloading{24, 9.6, 12.8}));
    EXPECT_EQ(line(*card.shown()), "Updating 24%");
    card.press();
    EXPECT_EQ(card.shown(), Shown(Downloading{24, 9.6, 12.8}));
    EXPECT_EQ(KitTimers::waiting(), 0u);
}

TEST_F(UpdateCardTest, TheBarAndTheHoverEaseOverEightHundredthsOfASecond) {
    UpdateCardView card(
        updater, [] {}, std::nullopt);
    updater.publish(Updater::Downloading{10, 1.3, 12.8});
    EXPECT_TRUE(card.isMoving(FrameClock::now()));
    KitTimers::advance(0.09);
    EXPECT_FALSE(card.isMoving(FrameClock::now()));
    updater.publish(Updater::Ready{});
    card.setHovering(true);
    EXPECT_TRUE(card.isMoving(FrameClock::now()));
    KitTimers::advance(0.09);
    EXPECT_FALSE(card.isMoving(FrameClock::now()));
    card.setHovering(true); // no change, no motion
    EXPECT_FALSE(card.isMoving(FrameClock::now()));
}

} // namespace
} // namespace roza
