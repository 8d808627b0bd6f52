// The coordinator's guides over a window of its own: which guide follows which.

#include "support/QtApp.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "kit/ScreenSheet.h"
#include "model/AppModel.h"
#include "prefs/LaunchClock.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"
#include "UI/Screens/Screens.h"
#include "UI/Screens/TipHost.h"

#include <QMainWindow>

#include <gtest/gtest.h>

#include <filesystem>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// A tour closed at launch is the last guide of that launch: the tip it used to lead to waits.
TEST(ScreensGuides, NoTipFollowsTheTourItClosed) {
    qtApp();
    const fs::path home = fs::temp_directory_path() / ("roza-guides-" + uuidString());
    fs::create_directories(home);
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    Screens& screens = Screens::shared();
    if (screens.installed()) GTEST_SKIP() << "the coordinator was installed earlier in this program";
    auto model = std::make_unique<AppModel>(Prefs::open(home / "prefs.json"));
    Prefs& prefs = *model->prefs();
    // A welcome done at an earlier launch, every release's notes seen: the launch itself offers nothing.
    prefs.set(PrefKeys::welcomeCompleted, JSONValue::boolean(true));
    prefs.set(PrefKeys::onboardingComplete, JSONValue::boolean(true));
    prefs.set(PrefKeys::changelogSeenVersion, JSONValue::string("99.0.0"));
    prefs.set(PrefKeys::tourSeen, JSONValue::boolean(true));
    prefs.set(PrefKeys::tipsSeen, JSONValue::array({JSONValue::string("drop-box")}));
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    window.resize(1000, 760);
    window.show();
    ASSERT_FALSE(LaunchClock::shared().has("whats-new")) << "the guides step ran before the install";
    screens.install(*model, window.centralWidget());
    // The launch's pause and its guides step, which finds nothing due.
    ASSERT_TRUE(spinUntil([] { return LaunchClock::shared().has("whats-new"); }));
    spinFor(300);
    for (const auto& [id, sheet] : ScreenSheet::openSheets()) ADD_FAILURE() << "the launch showed " << id;
    ASSERT_FALSE(ScreenSheet::anyOpen(&window));

    // The tour, shown as the launch shows it, with the drop-box tip not seen yet.
    prefs.set(PrefKeys::tourSeen, JSONValue::boolean(false));
    prefs.set(PrefKeys::tipsSeen, JSONValue::array({}));
    screens.showTour(true, 0);
    auto tour = ScreenSheet::open("tour");
    ASSERT_TRUE(tour);
    tour->close(false);
    EXPECT_EQ(prefs.value(PrefKeys::tourSeen).boolValue(), std::optional<bool>(true));
    spinFor(1800); // past the 1.2 s a tip waits before it shows
    EXPECT_FALSE(TipHost::shared().showing());
    EXPECT_EQ(prefs.value(PrefKeys::tipsSeen), JSONValue::array({}));

    TipHost::shared().hide(false);
    model.reset();
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

} // namespace
