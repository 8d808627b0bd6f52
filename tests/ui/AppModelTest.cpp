/*
 * Drives AppModel against real preference files and library folders, all kept under a temporary
 * home that belongs to one test. The fixture sends the data and state folders there through
 * environment overrides, writes the preferences before a model opens them, and can build a library
 * with a chosen number of items. A library read finishes away from the calling code, so a test
 * that reloads has to run the fixture's loop until the reading appears. Two tests hold a read back
 * through the static hook AppModel::beforeRead to control which read ends last.
 */
#include "app/AppModel.h"

#include "app/Prefs.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/MainActor.h"
#include "library/LibraryStore.h"

#include <gtest/gtest.h>

#include <thread>

using namespace roza;
namespace fs = std::filesystem;

namespace {

class AppModelTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, so home has to stay above the
    // overrides and prefsFile, which are built from it. The unique suffix keeps parallel or
    // repeated runs apart.
    fs::path home = fs::temp_directory_path() / ("roza-model-" + uuidString());
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::Override state{"XDG_STATE_HOME", (home / "state").string()};
    // These three start without a value so that the shell running the tests cannot decide a
    // result; a test that needs one nests its own override.
    Environment::Override inspector{"ROZA_INSPECTOR", std::nullopt};
    Environment::Override fit{"ROZA_GRID_FIT", std::nullopt};
    Environment::Override tiles{"ROZA_GRID_TILES", std::nullopt};
    fs::path prefsFile = home / "prefs.json";
    MainLoop loop;

    void SetUp() override { fs::create_directories(home); }
    void TearDown() override {
        // The hook is static and the tests' lambdas capture their locals by reference, so one left
        // in place would reach dead variables in a later test.
        AppModel::beforeRead = nullptr;
        fs::remove_all(home);
    }
    std::shared_ptr<Prefs> prefsWith(const std::string& text) {
        writeReplacing(prefsFile, text);
        return Prefs::open(prefsFile);
    }
    // Calling this again with the same name rewrites the manifest in the same folder, which is how
    // a test makes a library change on disk. Ids are the name and an index, such as "lib0".
    fs::path libraryWith(const std::string& name, int items) {
        fs::path folder = home / name;
        LibraryStore store(folder);
        fs::create_directories(folder);
        store.ensureLibrary();
        Manifest manifest;
        for (int i = 0; i < items; ++i) {
            LibraryItem item;
            item.id = name + std::to_string(i);
            item.kind = "image";
            item.title = "Item " + std::to_string(i);
            item.file = item.id + ".png";
            item.addedAt = 1000 + i;
            manifest.items.push_back(item);
        }
        store.save(manifest);
        return folder;
    }
    // The item count is part of the condition because a reading may already be there from an
    // earlier load; tests give each load a different count to tell them apart.
    bool waitForReading(AppModel& model, std::size_t items) {
        return loop.runUntil([&] { return model.reading() && model.items().size() == items; }, std::chrono::seconds(10));
    }
};

} // namespace

TEST_F(AppModelTest, panelsViewAndRecentItemsComeFromThePreferences) {
    // Saved widths are held in a range: 500 becomes 320 and 150.7 becomes 180 for the sidebar, and
    // 100 becomes 240 for the inspector. A width saved as a string counts as missing and gives the
    // default 200. The variable opens the inspector only when it is exactly "open"; "closed"
    // leaves the saved true in force, and "Open" is ignored.
    struct Case {
        const char* prefs;
        std::optional<std::string> inspectorVar;
        double sidebar, inspectorWidth;
        bool inspectorOpen;
    } cases[] = {
        {"{}", std::nullopt, 200, 280, false},
        {R"({"panelWidth.sidebar":500,"panelWidth.inspector":100})", std::nullopt, 320, 240, false},
        {R"({"panelWidth.sidebar":150.7})", std::nullopt, 180, 280, false},
        {R"({"panelWidth.sidebar":"250"})", std::nullopt, 200, 280, false},
        {R"({"native.inspectorOpen":false})", "open", 200, 280, true},
        {R"({"native.inspectorOpen":true})", "closed", 200, 280, true},
        {"{}", "Open", 200, 280, false},
    };
    for (const auto& c : cases) {
        // Has to be set before the model is built, and ends with the iteration so that the next
        // case starts clean.
        Environment::Override var{"ROZA_INSPECTOR", c.inspectorVar};
        AppModel model(prefsWith(c.prefs));
        EXPECT_EQ(model.sidebarWidth(), c.sidebar) << c.prefs;
        EXPECT_EQ(model.inspectorWidth(), c.inspectorWidth) << c.prefs;
        EXPECT_EQ(model.inspectorOpen(), c.inspectorOpen) << c.prefs;
        EXPECT_FALSE(model.sidebarCollapsed());
    }
}

TEST_F(AppModelTest, anOlderSortIsRewrittenAndTheGridOverridesAreNotSaved) {
    {
        // An unknown sort such as "size" reads as newest, and the file is corrected too, without
        // any setter being called.
        AppModel model(prefsWith(R"({"native.view":{"sort":"size","layout":"uniform","cols":7}})"));
        EXPECT_EQ(model.view().sort, LibrarySort::newest);
        EXPECT_EQ(*Prefs::fileContent(prefsFile).find("native.view")->valueForKey("sort")->stringValue(), "newest");
    }
    Environment::Override fixed{"ROZA_GRID_FIT", "fixed"};
    Environment::Override twelve{"ROZA_GRID_TILES", "12"};
    // Both overrides win over the saved view in memory: masonry turns uniform and 12 columns are
    // held to 10. The file must still say 4, or a temporary override would become the user's
    // setting.
    AppModel model(prefsWith(R"({"native.view":{"sort":"name","layout":"masonry","cols":4}})"));
    EXPECT_EQ(model.view().layout, LibraryViewState::Fit::uniform);
    EXPECT_EQ(model.view().cols, 10);
    EXPECT_EQ(Prefs::fileContent(prefsFile).find("native.view")->valueForKey("cols")->integerValue(), 4);
    // Text that is no number is passed over, so the saved 4 columns return.
    Environment::Override letters{"ROZA_GRID_TILES", "abc"};
    EXPECT_EQ(AppModel(Prefs::open(prefsFile)).view().cols, 4);
}

TEST_F(AppModelTest, recentItemsKeepTheNewestFifty) {
    // The 7 is not a string and is dropped, while its neighbours keep their order.
    AppModel model(prefsWith(R"({"native.recent":["A",7,"B"]})"));
    EXPECT_EQ(model.recentIds(), (std::vector<std::string>{"A", "B"}));
    // Noting an id that is already listed moves it to the front instead of adding it twice.
    model.noteRecent("B");
    EXPECT_EQ(model.recentIds(), (std::vector<std::string>{"B", "A"}));
    // With A and B this makes 62 distinct ids, so the oldest must fall off the end, both in memory
    // and in the file.
    for (int i = 0; i < 60; ++i) model.noteRecent("x" + std::to_string(i));
    EXPECT_EQ(model.recentIds().size(), AppModel::kRecentKept);
    EXPECT_EQ(model.recentIds().front(), "x59");
    EXPECT_EQ(Prefs::fileContent(prefsFile).find("native.recent")->arrayValue()->size(), AppModel::kRecentKept);
}

TEST_F(AppModelTest, anArrangementAlreadyInPlaceWritesNothing) {
    AppModel model(prefsWith("{}"));
    std::string before = readFile(prefsFile).value_or("");
    // These are the values a model has with empty preferences, so the file's text must not change;
    // the next call differs and is written.
    model.setGridArrangement(LibrarySort::newest, false, 5);
    EXPECT_EQ(readFile(prefsFile).value_or(""), before);
    model.setGridArrangement(LibrarySort::name, true, 7);
    EXPECT_EQ(LibraryViewState::fromSaved(*Prefs::fileContent(prefsFile).find("native.view")).cols, 7);
}

TEST_F(AppModelTest, aReloadPublishesTheReadingWithItsIndex) {
    fs::path folder = libraryWith("lib", 3);
    AppModel model(prefsWith("{}"));
    model.reloadLibrary(); // no library: nothing happens
    model.setLibrary(KnownLibrary{"lib", folder, "Roza"});
    model.reloadLibrary();
    // The reading is published through the main loop, so nothing can be checked until the loop has
    // run.
    ASSERT_TRUE(waitForReading(model, 3));
    EXPECT_TRUE(model.readMilliseconds());
    EXPECT_FALSE(model.listWasCut());
    EXPECT_FALSE(model.seenOnDisk().empty());
    EXPECT_EQ(model.searchResults().size(), 3u);
}

TEST_F(AppModelTest, aReadOfALibraryLeftBehindIsDropped) {
    fs::path a = libraryWith("a", 2), b = libraryWith("b", 5);
    AppModel model(prefsWith("{}"));
    // Atomic because the hook waits on the reading thread while the test sets it from its own.
    std::atomic<bool> release{false};
    AppModel::beforeRead = [&](const fs::path& folder) {
        // Only the read of a is held, so b is published first and the read of a ends when the
        // model has already moved on.
        if (folder == a)
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    model.setLibrary(KnownLibrary{"a", a, "Roza"});
    model.reloadLibrary();
    model.setLibrary(KnownLibrary{"b", b, "Roza"});
    model.reloadLibrary();
    ASSERT_TRUE(waitForReading(model, 5));
    const std::string seen = model.seenOnDisk();
    release = true;
    // The condition never holds, so the loop runs for the whole 300 ms and gives the late read
    // time to arrive. Checking straight after the release would pass even if that read were
    // published afterwards.
    loop.runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(model.reading()->root(), b);
    EXPECT_EQ(model.seenOnDisk(), seen);
}

TEST_F(AppModelTest, anOlderReadThatEndsLastDoesNotReplaceANewerOne) {
    fs::path folder = libraryWith("lib", 2);
    AppModel model(prefsWith("{}"));
    model.setLibrary(KnownLibrary{"lib", folder, "Roza"});
    std::atomic<int> reads{0};
    std::atomic<bool> release{false};
    AppModel::beforeRead = [&](const fs::path&) {
        // Only the first read waits; the counter lets the second one through although both are of
        // the same folder.
        if (reads++ == 0)
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    model.reloadLibrary(); // held back: it reads the two-item list
    // Gives the first read time to reach the hook and take count zero; otherwise the second reload
    // might be the one held back.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    libraryWith("lib", 4);
    model.reloadLibrary();
    ASSERT_TRUE(waitForReading(model, 4));
    release = true;
    loop.runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(model.items().size(), 4u);
}

TEST_F(AppModelTest, chipsAndClearing) {
    AppModel model(prefsWith("{}"));
    model.setRoute(Route::board("Posters"));
    model.setQuery("Red ");
    // The query is trimmed and matched without regard to case: "Red " leaves the query and becomes
    // the colour filter "red".
    EXPECT_TRUE(model.takeColourWord());
    EXPECT_EQ(model.query(), "");
    EXPECT_EQ(model.view().color, std::optional<std::string>("red"));
    ASSERT_EQ(model.chips().size(), 2u);
    // The first chip stands for the board and the second for the colour, so removing the front one
    // resets the route and leaves the filter.
    model.removeChip(model.chips().front());
    EXPECT_EQ(model.route(), Route());
    EXPECT_TRUE(model.view().color);
    model.setRoute(Route::board("Posters"));
    // The same call treats routes differently: a board stays open while its filters go, but a tag
    // route falls back to the default one.
    model.clearSearch(true);
    EXPECT_EQ(model.route(), Route::board("Posters"));
    EXPECT_FALSE(model.view().color);
    model.setRoute(Route::tag("t"));
    model.clearSearch(true);
    EXPECT_EQ(model.route(), Route());
}
