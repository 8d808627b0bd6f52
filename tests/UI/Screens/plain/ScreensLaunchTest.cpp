/*
 * Runs the launch sequence through its hooks on a virtual clock, so delays of many seconds pass
 * without waiting. A test sets the fields of the harness, calls install() and moves the clock;
 * each screen that would open is recorded with the seconds since the start. An unfinished welcome
 * comes at once and holds the rest back until welcomeFinished(). After that, or straight from
 * install() when the welcome was completed earlier, a 0.6 second pause leads to the library checks
 * and then to one screen.
 */
#include "UI/Screens/plain/ScreensLaunch.h"
#include "base/Digest.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// The launch sequence on a virtual clock: off-main work answers after `folderTestTakes` seconds.
struct Launch {
    VirtualClock clock;
    bool quiet = false;
    bool completed = false;
    bool stuck = false;
    std::optional<ScreensLaunch::Library> library;
    double folderTestTakes = 0.01;
    std::vector<std::pair<double, std::string>> shown;
    // Declared last so that it is destroyed first, while the clock and the fields its hooks read
    // still exist. The hooks hold a pointer to this object, so it must stay where it was built.
    std::unique_ptr<ScreensLaunch> launch;

    Launch() {
        ScreensLaunch::Hooks hooks;
        hooks.after = clock.afterFunction();
        hooks.offMain = [this](std::function<bool()> work, std::function<void(bool)> done) {
            // The work runs at once and only its answer is delayed, so the folder is judged as it
            // stands when the test begins.
            const bool answer = work();
            // The answer and the callback are captured by value because both locals are gone when
            // the clock delivers them.
            clock.afterFunction()(folderTestTakes, [done, answer] { done(answer); });
        };
        hooks.quietRun = [this] { return quiet; };
        hooks.welcomeCompleted = [this] { return completed; };
        hooks.firstLibraryStuck = [this] { return stuck; };
        hooks.libraryToCheck = [this] { return library; };
        hooks.showWelcome = [this] { note("welcome"); };
        hooks.askForLibraryFolder = [this] { note("choose-a-folder"); };
        hooks.showMissingLibrary = [this](const std::string& name) { note("missing " + name); };
        hooks.offerGuides = [this] { note("guides"); };
        launch = std::make_unique<ScreensLaunch>(std::move(hooks));
    }
    // The clock starts at 100, so runUntil(110) means ten seconds into the launch.
    void note(std::string what) { shown.emplace_back(clock.now - 100, std::move(what)); }
};

struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("roza-launch-" + uuidString());
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
};

using Shown = std::vector<std::pair<double, std::string>>;

TEST(ScreensLaunchTest, FirstRunShowsTheWelcomeAtOnceAndGoesOnAfterItFinishes) {
    Launch l;
    TempFolder folder;
    l.library = ScreensLaunch::Library{"Roza Library", folder.path};
    l.launch->install();
    l.clock.runUntil(110);
    ASSERT_EQ(l.shown, (Shown{{0, "welcome"}}));
    l.launch->welcomeFinished();
    l.clock.runUntil(120);
    ASSERT_EQ(l.shown.size(), 2u);
    EXPECT_EQ(l.shown[1].second, "guides");
    // The welcome ends at 10 seconds; the pause of 0.6 and the folder test of 0.01 bring the
    // guides at 10.61.
    EXPECT_NEAR(l.shown[1].first, 10 + 0.6 + 0.01, 1e-9);
}

TEST(ScreensLaunchTest, EachLaunchOutcomeAfterACompletedWelcome) {
    TempFolder folder;
    std::ofstream(folder.path / "plain-file") << "x";
    struct Case {
        const char* name;
        bool stuck;
        std::optional<ScreensLaunch::Library> library;
        double folderTestTakes;
        Shown expected;
    };
    // A stuck first library asks for a folder at 0.6, before any folder test and although its
    // folder exists. A test that takes 45 seconds is given up after 30, so the guides come at 30.6
    // even though that folder is gone.
    const std::vector<Case> cases = {
        {"present folder", false, ScreensLaunch::Library{"Moodboards", folder.path}, 0.01, {{0.61, "guides"}}},
        {"stuck first library",
         true,
         ScreensLaunch::Library{"Moodboards", folder.path},
         0.01,
         {{0.6, "choose-a-folder"}}},
        {"missing folder",
         false,
         ScreensLaunch::Library{"Moodboards", folder.path / "gone"},
         0.01,
         {{0.61, "missing Moodboards"}}},
        {"a file where the folder was",
         false,
         ScreensLaunch::Library{"Moodboards", folder.path / "plain-file"},
         0.01,
         {{0.61, "missing Moodboards"}}},
        {"folder test out of time",
         false,
         ScreensLaunch::Library{"Moodboards", folder.path / "gone"},
         45,
         {{30.6, "guides"}}},
        {"no library to check", false, std::nullopt, 0.01, {{0.6, "guides"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Launch l;
        l.completed = true;
        l.stuck = c.stuck;
        l.library = c.library;
        l.folderTestTakes = c.folderTestTakes;
        l.launch->install();
        // Runs 100 seconds, well past the slow answer due at 45.6. The size check below therefore
        // also shows that a late "missing" opens no second screen.
        l.clock.runUntil(200);
        ASSERT_EQ(l.shown.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(l.shown[i].second, c.expected[i].second);
            EXPECT_NEAR(l.shown[i].first, c.expected[i].first, 1e-9);
        }
    }
}

// With the welcome completed and no library, a normal run would show the guides at 0.6, so both
// rounds would show something if it were not for the quiet flag.
TEST(ScreensLaunchTest, AQuietRunShowsNothing) {
    for (bool completed : {false, true}) {
        Launch l;
        l.quiet = true;
        l.completed = completed;
        l.launch->install();
        l.clock.runUntil(200);
        EXPECT_TRUE(l.shown.empty());
    }
}

TEST(ScreensLaunchTest, MissingMeansNoFileOrAFileThatIsNoFolder) {
    TempFolder folder;
    std::ofstream(folder.path / "f") << "x";
    EXPECT_FALSE(ScreensLaunch::folderMissing(folder.path));
    EXPECT_TRUE(ScreensLaunch::folderMissing(folder.path / "f"));
    EXPECT_TRUE(ScreensLaunch::folderMissing(folder.path / "none"));
}

} // namespace
