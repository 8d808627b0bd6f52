// The coordinator's guides over a window of its own: which guide a launch offers, which follows which,
// and what each stores.

#include "support/PretendSession.h"
#include "support/QtApp.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "kit/ScreenSheet.h"
#include "kit/Sounds.h"
#include "model/AppModel.h"
#include "prefs/LaunchClock.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"
#include "UI/Screens/FeatureTour.h"
#include "UI/Screens/Screens.h"
#include "UI/Screens/TipHost.h"
#include "UI/Screens/WhatsNewCard.h"

#include <QAbstractButton>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <filesystem>

using namespace roza;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> openSheetIds() {
    std::vector<std::string> ids;
    for (const auto& [id, sheet] : ScreenSheet::openSheets()) ids.push_back(id);
    return ids;
}

// A fresh install's first two starts, as its guides' rules have them: the welcome; What's New, since
// onboarding is then complete and no version was seen; "Maybe later" there stores the version and
// hands on to the tour; the tour's Skip counts as seen and is the last guide of that start. The next
// start's guides step finds no release unseen and the tour seen, so the Drop box tip comes, and once
// answered nothing more. Then the other roads of the guides step: a launch before onboarding stores
// the version quietly and shows nothing, and a What's New that another sheet comes over gives way
// within its 0.4 s watch without storing anything or handing on to the tour. The coordinator is one
// per process, installed once: every road is in this one test.
TEST(ScreensGuides, AFreshInstallsFirstStartsAndTheOtherRoadsOfTheGuides) {
    qtApp();
    Sounds::shared().output = [](Sounds::Sound, float) {};
    const fs::path home = fs::temp_directory_path() / ("roza-guides-" + uuidString());
    fs::create_directories(home);
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    Screens& screens = Screens::shared();
    if (screens.installed()) GTEST_SKIP() << "the coordinator was installed earlier in this program";
    std::vector<std::string> posted;
    Screens::telemetry() = [&](const std::string&, std::string body, Telemetry::Answered) {
        posted.push_back(std::move(body));
    };
    auto model = std::make_unique<AppModel>(Prefs::open(home / "prefs.json")); // a fresh install: no file
    Prefs& prefs = *model->prefs();
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    window.resize(1000, 760);
    window.show();
    const auto nothingMore = [&](const char* when) {
        spinFor(1800); // past the 1.2 s a tip waits, and the tour's 0.14 s
        EXPECT_EQ(openSheetIds(), std::vector<std::string>{}) << when;
        EXPECT_FALSE(TipHost::shared().showing()) << when;
    };

    // The first start: the welcome, and nothing else while it shows.
    ASSERT_FALSE(LaunchClock::shared().has("whats-new")) << "the guides step ran before the install";
    screens.install(*model, window.centralWidget());
    ASSERT_TRUE(screens.welcome());
    spinFor(800);
    EXPECT_EQ(openSheetIds(), std::vector<std::string>{});
    EXPECT_FALSE(LaunchClock::shared().has("whats-new"));
    screens.welcome()->finish();
    EXPECT_EQ(prefs.value(PrefKeys::onboardingComplete), JSONValue::boolean(true));
    EXPECT_FALSE(posted.empty()) << "the welcome's events went out, sharing being allowed";
    // What's New, 0.6 s after the welcome: the running version's notes were never seen.
    ASSERT_TRUE(spinUntil([] { return bool(ScreenSheet::open("whats-new")); })) << "no What's New";
    EXPECT_TRUE(LaunchClock::shared().has("whats-new"));
    EXPECT_EQ(openSheetIds(), std::vector<std::string>{"whats-new"});
    const std::string version =
        ReleaseNote::forVersion(Screens::appVersion(), ReleaseNote::load(WhatsNewCard::releasesFolder()))->version;
    ASSERT_TRUE(screens.whatsNewCard());
    ASSERT_TRUE(screens.whatsNewCard()->laterButton()->isVisible());
    screens.whatsNewCard()->laterButton()->click(); // "Maybe later"
    EXPECT_EQ(prefs.value(PrefKeys::changelogSeenVersion), JSONValue::string(version));
    ASSERT_TRUE(spinUntil([] { return bool(ScreenSheet::open("tour")); })) << "What's New hands on to the tour";
    EXPECT_EQ(openSheetIds(), std::vector<std::string>{"tour"});
    // Skip on the tour's first page.
    FeatureTourCard* tour = screens.tourCard();
    ASSERT_TRUE(tour);
    ASSERT_TRUE(spinUntil([&] { return tour->isVisible() && tour->width() > 0; }));
    clickAt(*tour, tour->cardTransform().map(tour->parts().skip.center()));
    EXPECT_FALSE(ScreenSheet::open("tour"));
    EXPECT_EQ(prefs.value(PrefKeys::tourSeen), JSONValue::boolean(true)) << "skipping counts as seeing";
    nothingMore("after the tour, on the first start");
    EXPECT_EQ(prefs.value(PrefKeys::tipsSeen), JSONValue()) << "no tip was shown, none recorded";

    // The second start's guides step (its welcome is done, so its launch goes straight there).
    screens.offerGuides();
    ASSERT_TRUE(spinUntil([] { return TipHost::shared().showing().has_value(); })) << "no tip";
    EXPECT_EQ(TipHost::shared().showing()->id, "drop-box");
    EXPECT_EQ(openSheetIds(), std::vector<std::string>{}) << "a tip alone: no What's New, no tour";
    auto* overlay = TipHost::shared().host()->findChild<TipOverlay*>();
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(spinUntil([&] { return overlay->entrance() >= 1; }));
    clickAt(*overlay, overlay->laterRect().center()); // "Not now"
    EXPECT_EQ(prefs.value(PrefKeys::tipsSeen), JSONValue::array({JSONValue::string("drop-box")}));
    // A third start: every guide is behind it.
    screens.offerGuides();
    nothingMore("on the third start");

    // Before onboarding, with no version seen: the version is stored quietly and nothing shows.
    prefs.set(PrefKeys::onboardingComplete, JSONValue::boolean(false));
    prefs.set(PrefKeys::changelogSeenVersion, JSONValue());
    screens.offerGuides();
    EXPECT_EQ(prefs.value(PrefKeys::changelogSeenVersion), JSONValue::string(version));
    nothingMore("before onboarding");

    // An update's What's New, with the tour not yet seen: a sheet coming over it makes it give way
    // quietly within its 0.4 s watch; nothing is stored and no tour follows.
    prefs.set(PrefKeys::onboardingComplete, JSONValue::boolean(true));
    prefs.set(PrefKeys::changelogSeenVersion, JSONValue::string("0.0.1"));
    prefs.set(PrefKeys::tourSeen, JSONValue::boolean(false));
    screens.offerGuides();
    ASSERT_TRUE(spinUntil([] { return bool(ScreenSheet::open("whats-new")); }));
    auto other = ScreenSheet::present("board-import-url", &window, true, {}, new QWidget);
    ASSERT_TRUE(other);
    EXPECT_TRUE(spinUntil([] { return !ScreenSheet::open("whats-new"); })) << "What's New gave way";
    spinFor(600);
    EXPECT_EQ(openSheetIds(), std::vector<std::string>{"board-import-url"}) << "no tour follows";
    EXPECT_EQ(prefs.value(PrefKeys::changelogSeenVersion), JSONValue::string("0.0.1"));
    other->close(true);

    // In a session where no program takes keys in other apps and no tray shows (Wayland's, here), the
    // tour's capture page names the way the session captures, not a shortcut it never hears.
    {
        PretendSession wayland(true);
        screens.showTour(false, TourPage::indexOf("capture"));
        ASSERT_TRUE(spinUntil([] { return bool(ScreenSheet::open("tour")); }));
        ASSERT_TRUE(screens.tour());
        EXPECT_EQ(screens.tour()->page().line, "Capture an area or the whole screen from Roza's File menu.");
        ScreenSheet::open("tour")->close(true);
        EXPECT_TRUE(spinUntil([] { return !ScreenSheet::open("tour"); }));
    }

    // Where the desktop would hear keys in other apps (X11's) but no capture key is set, the page
    // names the menus; once a key is set, the shortcut.
    {
        PretendSession x11(false);
        const auto captureLine = [&] {
            screens.showTour(false, TourPage::indexOf("capture"));
            EXPECT_TRUE(spinUntil([] { return bool(ScreenSheet::open("tour")); }));
            const std::string line = screens.tour() ? screens.tour()->page().line : std::string();
            if (auto open = ScreenSheet::open("tour")) open->close(true);
            EXPECT_TRUE(spinUntil([] { return !ScreenSheet::open("tour"); }));
            return line;
        };
        prefs.setValues(
            {{PrefKeys::hotkeys, JSONValue::object(JSONObject())}, {PrefKeys::hotkeysOff, JSONValue::array({})}});
        EXPECT_EQ(captureLine(), "Capture an area or the whole screen from the tray or Roza's File menu.");
        JSONObject one;
        one.set("captureArea", JSONValue::string("Control+Alt+A"));
        prefs.set(PrefKeys::hotkeys, JSONValue::object(std::move(one)));
        EXPECT_EQ(captureLine(), "Capture an area, a window or the whole screen from any app with one shortcut.");
    }

    TipHost::shared().hide(false);
    Screens::telemetry() = nullptr;
    spinFor(200);
    model.reset();
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

} // namespace
