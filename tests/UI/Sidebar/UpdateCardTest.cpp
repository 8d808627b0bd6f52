#include "support/KitClock.h"
#include "support/ReleaseHost.h"

#include "kit/design/TextStyle.h"
#include "kit/Toasts.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"
#include "UI/Sidebar/UpdateCard.h"
#include "updates/Updater.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

using namespace UpdateCard;
using test::HttpReply;

constexpr const char* kFeed = "/stable-tauri.json";
constexpr const char* kArchive = "/Roza.app.tar.gz";

// The card over a real updater, whose feed and release come from a loopback host and whose verified
// package is handed on by counting it.
class UpdateCardTest : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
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
    UpdaterSetup setup() {
        UpdaterSetup made = host.setup("1.2.0", {host.server().url(kFeed)});
        made.openPackage = [this](const std::filesystem::path&, std::function<void(bool)> taken) {
            ++installs;
            taken(true);
        };
        made.quit = [this] { ++quits; };
        return made;
    }
    // Offers 1.2.3 and lets the updater find it.
    void offerAndCheck() {
        host.offer("1.2.3", kFeed, kArchive);
        bool done = false;
        updater.check([&] { done = true; });
        ASSERT_TRUE(spinUntil([&] { return done; }, 60000));
        ASSERT_EQ(updater.state(), Updater::State(Updater::Available{}));
    }
    bool readyAfterOneDownload() {
        return spinUntil([&] { return updater.state() == Updater::State(Updater::Ready{}); }) &&
               host.requests(kArchive) == 1;
    }

    test::ReleaseHost host;
    int installs = 0;
    int quits = 0;
    Updater updater{nullptr, setup()};
    int redraws = 0;
};

TEST_F(UpdateCardTest, APressStartsTheDownloadAndShowsItAtOnce) {
    UpdateCardView card(
        updater, [&] { ++redraws; }, std::nullopt);
    EXPECT_EQ(card.shown(), std::nullopt);
    EXPECT_EQ(card.room(), 0);
    offerAndCheck();
    EXPECT_EQ(card.shown(), Shown(Available{}));
    EXPECT_GT(card.room(), 0);
    card.press();
    EXPECT_EQ(card.shown(), Shown(Downloading{0, 0, 0}));
    EXPECT_TRUE(card.busy());
    EXPECT_FALSE(card.asked()); // the updater's own state took over at once
    card.press();               // busy: nothing
    ASSERT_TRUE(readyAfterOneDownload());
    EXPECT_EQ(card.shown(), Shown(Ready{}));
    // Restart now hands the verified package on, then quits.
    card.press();
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(quits, 1);
    EXPECT_GT(redraws, 0);
}

TEST_F(UpdateCardTest, EachFailureTextIsToldOnceAndTryAgainDownloads) {
    UpdateCardView card(
        updater, [] {}, std::nullopt);
    offerAndCheck();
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
    EXPECT_TRUE(card.busy());
    EXPECT_FALSE(card.asked());
    ASSERT_TRUE(readyAfterOneDownload());
    // The toast goes after 6 seconds.
    KitTimers::advance(6.1);
    EXPECT_TRUE(toasts().empty());
}

// On a beta build the stable track offers the older stable release: the card's press downloads it at
// once, as it does a newer one, and a retry after a failure downloads again from the card.
TEST_F(UpdateCardTest, APressOnTheWayBackToStableDownloadsAtOnce) {
    const std::shared_ptr<Prefs> prefs = Prefs::open(host.folder() / "prefs.json");
    prefs->set(PrefKeys::updateTrack, JSONValue::string("stable"));
    Updater beta(prefs, host.setup("1.3.4", {host.server().url(kFeed)}));
    host.offer("1.2.0", kFeed, kArchive, HttpReply{404, {}, {}});
    bool done = false;
    beta.check([&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    ASSERT_EQ(beta.state(), Updater::State(Updater::Available{}));
    ASSERT_TRUE(beta.isStepBack());
    UpdateCardView card(
        beta, [] {}, std::nullopt);
    card.press();
    EXPECT_TRUE(std::holds_alternative<Updater::Downloading>(beta.state()));
    EXPECT_EQ(card.shown(), Shown(Downloading{0, 0, 0}));
    ASSERT_TRUE(spinUntil([&] { return std::holds_alternative<Updater::Failed>(beta.state()); }));
    EXPECT_EQ(card.shown(), Shown(Failed{}));
    card.press();
    EXPECT_TRUE(std::holds_alternative<Updater::Downloading>(beta.state()));
    ASSERT_TRUE(spinUntil([&] { return std::holds_alternative<Updater::Failed>(beta.state()); }));
    EXPECT_EQ(host.requests(kArchive), 2u);
}

// A press the updater cannot act on (here nothing is on offer) changes no state: the attempt's end
// gives the card back.
TEST_F(UpdateCardTest, ADownloadThatChangesNothingGivesTheCardBack) {
    UpdateCardView card(
        updater, [&] { ++redraws; }, std::nullopt);
    updater.publish(Updater::Failed{"The update could not be downloaded."});
    const int before = redraws;
    card.press();
    EXPECT_GE(redraws, before + 2); // shown busy, then given back
    EXPECT_FALSE(card.asked());
    EXPECT_EQ(card.shown(), Shown(Failed{}));
    EXPECT_FALSE(card.busy());
    EXPECT_EQ(host.requests(kArchive), 0u);
}

TEST_F(UpdateCardTest, ThePretendDownloadReachesReadyIn13StepsAt2point6Seconds) {
    host.offer("1.2.3", kFeed, kArchive);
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
    // The updater is never touched.
    EXPECT_EQ(updater.state(), Updater::State(Updater::Hidden{}));
    EXPECT_EQ(host.requests(kFeed) + host.requests(kArchive), 0u);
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

// The card's one line ends in "…" where the card is too narrow for it, never wider than its box: in
// the narrowest sidebar each state's words show whole or cut so, and narrower still they are cut.
TEST(UpdateCardText, TheLineIsCutWithAnEllipsisAtTheCardsWidth) {
    qtApp();
    const double narrowestCard = PrefKeys::sidebarWidth.least - 2 * UpdateCardView::kInset;
    const Shown states[] = {Available{}, Downloading{100, 12.8, 12.8}, Ready{}, Failed{}};
    for (const double cardWidth : {narrowestCard, 100.0, 60.0}) {
        const QRectF box = UpdateCardView::textBox(QRectF(12, 0, cardWidth, 40));
        EXPECT_EQ(box.left(), 12 + 8 + 16 + 4);
        EXPECT_EQ(box.right(), 12 + cardWidth - 12);
        for (const Shown& state : states) {
            const QString whole = QString::fromStdString(line(state));
            const QString shown = UpdateCardView::shownLine(state, box.width());
            SCOPED_TRACE(whole.toStdString() + " in " + std::to_string(cardWidth));
            EXPECT_LE(TextStyle::bodyEmphasis.widthWithEqualDigits(shown), box.width());
            if (shown != whole) {
                ASSERT_TRUE(shown.endsWith(QChar(0x2026)));
                EXPECT_TRUE(whole.startsWith(shown.chopped(1)));
            }
        }
    }
    const double narrow = UpdateCardView::textBox(QRectF(0, 0, 100, 40)).width();
    EXPECT_EQ(UpdateCardView::shownLine(Ready{}, narrow).back(), QChar(0x2026));
    EXPECT_EQ(UpdateCardView::shownLine(Ready{}, 400), "Restart to update");
}

// The card fades in as it comes, taking its room at once, and fades out where it stands before it
// gives its room back.
TEST_F(UpdateCardTest, TheCardFadesInAndOutAndKeepsItsRoomWhileItGoes) {
    int changes = 0;
    UpdateCardView card(
        updater, [&] { ++changes; }, std::nullopt);
    EXPECT_EQ(card.room(), 0);
    updater.publish(Updater::Available{});
    const double room = card.room();
    EXPECT_GT(room, 0);
    EXPECT_EQ(card.presence(), 0) << "it starts clear";
    KitTimers::advance(0.04);
    EXPECT_GT(card.presence(), 0);
    EXPECT_LT(card.presence(), 1);
    KitTimers::advance(0.05);
    EXPECT_EQ(card.presence(), 1);
    updater.publish(Updater::Hidden{});
    EXPECT_EQ(card.shown(), std::nullopt);
    EXPECT_EQ(card.drawn(), Shown(Available{})) << "what it showed, fading";
    EXPECT_EQ(card.room(), room);
    KitTimers::advance(0.04);
    EXPECT_GT(card.presence(), 0);
    EXPECT_LT(card.presence(), 1);
    const int before = changes;
    KitTimers::advance(0.05);
    EXPECT_EQ(card.presence(), 0);
    EXPECT_EQ(card.drawn(), std::nullopt);
    EXPECT_EQ(card.room(), 0);
    EXPECT_EQ(changes, before + 1) << "the sidebar lays out once more as the room goes";
}

} // namespace
} // namespace roza
