#include "model/AppModel.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "base/MainActor.h"
#include "base/Meanings.h"
#include "base/ThreadPool.h"
#include "boards/CanvasViews.h"
#include "intake/LooksReader.h"
#include "library/JournalTurn.h"
#include "library/LibraryStore.h"
#include "library/LibraryWriteError.h"
#include "model/LinkCoverProgress.h"
#include "model/plain/LookAlikeSearch.h"
#include "model/plain/PreparedReading.h"
#include "prefs/Channel.h"
#include "prefs/LaunchClock.h"
#include "prefs/Prefs.h"
#include "support/RerunThisTest.h"
#include "support/SharedBackupSettled.h"

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <set>
#include <thread>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// Holds a background thread at one point until the test lets it go on (a minute at most).
class Gate {
public:
    void reach() {
        reached_ = true;
        opened_.wait_for(std::chrono::seconds(60));
    }
    bool reached() const { return reached_; }
    void open() { opening_.set_value(); }

private:
    std::promise<void> opening_;
    std::shared_future<void> opened_ = opening_.get_future().share();
    std::atomic<bool> reached_{false};
};

JSONValue titled(const std::string& title) {
    JSONObject patch;
    patch.set("title", JSONValue::string(title));
    return JSONValue::object(patch);
}

class AppModelTest : public ::testing::Test {
protected:
    fs::path home = fs::temp_directory_path() / ("roza-model-" + uuidString());
    Environment::StandIn data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::StandIn state{"XDG_STATE_HOME", (home / "state").string()};
    Environment::StandIn inspector{"ROZA_INSPECTOR", std::nullopt};
    Environment::StandIn fit{"ROZA_GRID_FIT", std::nullopt};
    Environment::StandIn tiles{"ROZA_GRID_TILES", std::nullopt};
    fs::path prefsFile = home / "prefs.json";
    MainLoop loop;

    void SetUp() override {
        fs::create_directories(home);
        // The tests that shorten the look want it when they set it, not up to 5/6 s later.
        AppModel::timings.lookTolerance = std::chrono::milliseconds(0);
    }
    void TearDown() override {
        // A first opening starts the shared backup state's look and search, which end here.
        EXPECT_TRUE(loop.runUntil(test::sharedBackupSettled, std::chrono::seconds(60)));
        AppModel::beforeRead = nullptr;
        AppModel::afterLookStamp = nullptr;
        AppModel::openLibrarySettings = nullptr;
        AppModel::timings = {};
        std::error_code ignored; // a background write of the last edit may still be finishing
        fs::remove_all(home, ignored);
    }
    std::shared_ptr<Prefs> prefsWith(const std::string& text) {
        writeReplacing(prefsFile, text);
        return Prefs::open(prefsFile);
    }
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
    // A shown library of two items with the board "Posters".
    fs::path shownLibrary(AppModel& model, const std::string& channel = "Roza") {
        fs::path folder = libraryWith("lib", 2);
        LibraryStore(folder).addBoard(true, "Posters", std::string("red"));
        model.setLibrary(KnownLibrary{"lib", folder, channel});
        model.reloadLibrary();
        EXPECT_TRUE(
            loop.runUntil([&] { return model.reading() && !model.folders().empty(); }, std::chrono::seconds(60)));
        return folder;
    }
    // One look at the folder, judged before this returns.
    bool lookOnce(AppModel& model) {
        model.lookAtDisk();
        return loop.runUntil([&] { return !model.lookingAtDisk(); }, std::chrono::seconds(60));
    }
    static std::string shownTitle(const AppModel& model, const std::string& id) {
        for (const LibraryItem& item : model.items())
            if (item.id == id) return item.title;
        return {};
    }
    bool waitForReading(AppModel& model, std::size_t items) {
        return loop.runUntil([&] { return model.reading() && model.items().size() == items; },
                             std::chrono::seconds(60));
    }
};

} // namespace

TEST_F(AppModelTest, panelsViewAndRecentItemsComeFromThePreferences) {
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
        Environment::StandIn var{"ROZA_INSPECTOR", c.inspectorVar};
        AppModel model(prefsWith(c.prefs));
        EXPECT_EQ(model.sidebarWidth(), c.sidebar) << c.prefs;
        EXPECT_EQ(model.inspectorWidth(), c.inspectorWidth) << c.prefs;
        EXPECT_EQ(model.inspectorOpen(), c.inspectorOpen) << c.prefs;
        EXPECT_FALSE(model.sidebarCollapsed());
    }
}

TEST_F(AppModelTest, anOlderSortIsRewrittenAndTheGridOverridesAreNotSaved) {
    {
        AppModel model(prefsWith(R"({"native.view":{"sort":"size","layout":"uniform","cols":7}})"));
        EXPECT_EQ(model.view().sort, LibrarySort::newest);
        EXPECT_EQ(*Prefs::fileContent(prefsFile).find("native.view")->valueForKey("sort")->stringValue(), "newest");
    }
    Environment::StandIn fixed{"ROZA_GRID_FIT", "fixed"};
    Environment::StandIn twelve{"ROZA_GRID_TILES", "12"};
    AppModel model(prefsWith(R"({"native.view":{"sort":"name","layout":"masonry","cols":4}})"));
    EXPECT_EQ(model.view().layout, LibraryViewState::Fit::uniform);
    EXPECT_EQ(model.view().cols, 10);
    EXPECT_EQ(Prefs::fileContent(prefsFile).find("native.view")->valueForKey("cols")->integerValue(), 4);
    Environment::StandIn letters{"ROZA_GRID_TILES", "abc"};
    EXPECT_EQ(AppModel(Prefs::open(prefsFile)).view().cols, 4);
}

TEST_F(AppModelTest, recentItemsKeepTheNewestFifty) {
    AppModel model(prefsWith(R"({"native.recent":["A",7,"B"]})"));
    EXPECT_EQ(model.recentIds(), (std::vector<std::string>{"A", "B"}));
    model.noteRecent("B");
    EXPECT_EQ(model.recentIds(), (std::vector<std::string>{"B", "A"}));
    for (int i = 0; i < 60; ++i) model.noteRecent("x" + std::to_string(i));
    EXPECT_EQ(model.recentIds().size(), AppModel::kRecentKept);
    EXPECT_EQ(model.recentIds().front(), "x59");
    EXPECT_EQ(Prefs::fileContent(prefsFile).find("native.recent")->arrayValue()->size(), AppModel::kRecentKept);
}

TEST_F(AppModelTest, anArrangementAlreadyInPlaceWritesNothing) {
    AppModel model(prefsWith("{}"));
    std::string before = readFile(prefsFile).value_or("");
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
    ASSERT_TRUE(waitForReading(model, 3));
    EXPECT_TRUE(model.readMilliseconds());
    EXPECT_FALSE(model.listWasCut());
    EXPECT_FALSE(model.seenOnDisk().empty());
    EXPECT_EQ(model.searchResults().size(), 3u);
}

// A list the store will not write over (one lone surrogate in it) shows what could be read, without a
// word and without writing anything into the library: the first change that reads it refuses, and
// sets the list aside then.
TEST_F(AppModelTest, aListThatDidNotReadWholeIsShownWithoutANoticeOrACopy) {
    fs::path folder = libraryWith("lib", 3);
    const fs::path list = folder / "library.json";
    std::string text = *readFile(list);
    const std::size_t title = text.find("Item 1");
    ASSERT_NE(title, std::string::npos);
    text.replace(title, 6, "Item \\ud800");
    writeReplacing(list, text);
    const auto namesInFolder = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    };
    const std::set<std::string> before = namesInFolder();
    AppModel model(prefsWith("{}"));
    model.setLibrary(KnownLibrary{"lib", folder, "Roza"});
    model.reloadLibrary();
    ASSERT_TRUE(loop.runUntil([&] { return model.reading() && model.listWasCut(); }, std::chrono::seconds(60)));
    model.reloadLibrary();
    ASSERT_TRUE(ThreadPool::userInitiated().waitUntilIdle(std::chrono::seconds(60)));
    loop.runUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(model.lastError()) << *model.lastError();
    EXPECT_EQ(namesInFolder(), before);
    EXPECT_EQ(readFile(list), text); // nothing was written over it

    EXPECT_TRUE(LibraryStore(folder).readManifest(false).fileUnreadable);
    bool setAside = false;
    for (const std::string& name : namesInFolder()) setAside |= name.starts_with("library.json.unreadable-");
    EXPECT_TRUE(setAside);
}

TEST_F(AppModelTest, aPublishedReadingWarmsUpTheWordMeanings) {
    Meanings::shared().releaseEmbedding();
    fs::path folder = libraryWith("lib", 1);
    AppModel model(prefsWith("{}"));
    model.setLibrary(KnownLibrary{"lib", folder, "Roza"});
    model.reloadLibrary();
    ASSERT_TRUE(waitForReading(model, 1));
    EXPECT_TRUE(loop.runUntil([] { return Meanings::shared().loaded() && LaunchClock::shared().has("meanings-ready"); },
                              std::chrono::seconds(60)));
}

TEST(AppModelCounts, theSidebarCountsLivePicturesVideosAndLinksAndEachBoard) {
    auto item = [](std::string kind, std::optional<std::string> board, bool deleted = false) {
        LibraryItem made;
        made.kind = std::move(kind);
        made.folder = std::move(board);
        made.deleted = deleted;
        return made;
    };
    const std::vector<LibraryItem> items{item("image", std::nullopt), item("video", "Posters"),
                                         item("link", std::nullopt),  item("font", std::nullopt),
                                         item("icon", "Posters"),     item("image", "Posters", true),
                                         item("image", "Type"),       item("image", "")};
    const AppModel::Counts counts = AppModel::countsOf(items);
    EXPECT_EQ(counts.all, 5u);
    // A board named with the empty text is no board for Unsorted, and counts under its own name.
    EXPECT_EQ(counts.unsorted, 3u);
    EXPECT_EQ(counts.boards, (std::map<std::string, std::size_t>{{"", 1}, {"Posters", 2}, {"Type", 1}}));
}

TEST_F(AppModelTest, aReadOfALibraryLeftBehindIsDropped) {
    fs::path a = libraryWith("a", 2), b = libraryWith("b", 5);
    AppModel model(prefsWith("{}"));
    std::atomic<bool> release{false};
    AppModel::beforeRead = [&](const fs::path& folder) {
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
        if (reads++ == 0)
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    model.reloadLibrary(); // held back: it reads the two-item list
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    libraryWith("lib", 4);
    model.reloadLibrary();
    ASSERT_TRUE(waitForReading(model, 4));
    release = true;
    loop.runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(model.items().size(), 4u);
}

// A search shown over a reading whose index of words the pool has not made yet (every worker busy)
// is answered at once, from the index of words before it, instead of the window waiting for them.
TEST_F(AppModelTest, aSearchDoesNotWaitForTheWorkersToIndexANewReadingsWords) {
    fs::path folder = libraryWith("lib", 2);
    AppModel model(prefsWith("{}"));
    model.setQuery("item");
    model.setLibrary(KnownLibrary{"lib", folder, "Roza"});
    model.reloadLibrary();
    ASSERT_TRUE(waitForReading(model, 2));
    ASSERT_TRUE(loop.runUntil([&] { return model.searchResults().size() == 2; }, std::chrono::seconds(60)));
    ASSERT_TRUE(model.searchIndex()->findsWords());
    // The next reading's read fills the pool's every worker (itself too, once it has read).
    ThreadPool& pool = ThreadPool::userInitiated();
    Gate gate;
    std::atomic<std::size_t> holding{0}, let{0};
    AppModel::beforeRead = [&](const fs::path&) {
        for (std::size_t k = 0; k < pool.threadCount(); ++k)
            pool.async([&] {
                ++holding;
                gate.reach();
                ++let;
            });
    };
    // The workers go on when the test ends, however it ends, before what they count goes.
    struct Opens {
        Gate& gate;
        ThreadPool& pool;
        ~Opens() {
            gate.open();
            pool.waitUntilIdle(std::chrono::seconds(60));
        }
    } opens{gate, pool};
    libraryWith("lib", 3);
    model.reloadLibrary();
    ASSERT_TRUE(waitForReading(model, 3));
    ASSERT_TRUE(loop.runUntil([&] { return holding >= pool.threadCount(); }, std::chrono::seconds(60)));
    EXPECT_EQ(model.searchResults().size(), 3u);
    EXPECT_EQ(let, 0u);
    EXPECT_TRUE(model.searchIndex()->findsWords());
}

TEST_F(AppModelTest, aColourWordChangesTheViewOnceAndDropsTheOldCode) {
    AppModel model(prefsWith("{}"));
    LibraryViewState view = model.view();
    view.color = "red";
    view.colorHex = "#D40924";
    model.setView(view);
    model.setQuery(" Blue ");
    int viewChanges = 0;
    QObject::connect(&model, &AppModel::changed, [&](AppModel::Field field) {
        if (field == AppModel::Field::view) ++viewChanges;
    });
    EXPECT_TRUE(model.takeColourWord());
    EXPECT_EQ(viewChanges, 1);
    EXPECT_EQ(model.view().color, std::optional<std::string>("blue"));
    EXPECT_FALSE(model.view().colorHex);
    EXPECT_EQ(model.query(), "");
}

TEST_F(AppModelTest, chipsAndClearing) {
    AppModel model(prefsWith("{}"));
    model.setRoute(Route::board("Posters"));
    model.setQuery("Red ");
    EXPECT_TRUE(model.takeColourWord());
    EXPECT_EQ(model.query(), "");
    EXPECT_EQ(model.view().color, std::optional<std::string>("red"));
    ASSERT_EQ(model.chips().size(), 2u);
    model.removeChip(model.chips().front());
    EXPECT_EQ(model.route(), Route());
    EXPECT_TRUE(model.view().color);
    model.setRoute(Route::board("Posters"));
    model.clearSearch(true);
    EXPECT_EQ(model.route(), Route::board("Posters"));
    EXPECT_FALSE(model.view().color);
    model.setRoute(Route::tag("t"));
    model.clearSearch(true);
    EXPECT_EQ(model.route(), Route());
}

TEST_F(AppModelTest, anEditShowsAtOnceAndIsUndoneOnFailureWithItsMessage) {
    struct Case {
        std::function<void()> fail;
        std::optional<std::string> failText;
        std::string message;
        ToastTone tone;
    } cases[] = {
        {[] { throw LibraryWriteError::moved(); }, "Couldn't add it", LibraryWriteError::moved().what(),
         ToastTone::error},
        {[] { throw LibraryWriteError::openElsewhere("Roza Beta"); }, std::nullopt,
         LibraryWriteError::openElsewhere("Roza Beta").what(), ToastTone::defaultTone},
        {[] { throw std::runtime_error("disk full"); }, "Couldn't add it", "Couldn't add it", ToastTone::error},
        {[] { throw std::runtime_error("disk full"); }, std::nullopt, "Couldn't save that change", ToastTone::error},
    };
    AppModel model(prefsWith("{}"));
    shownLibrary(model);
    for (const auto& c : cases) {
        model.setLastError(std::nullopt);
        model.setLastErrorTone(ToastTone::error);
        LibraryChange added = boardAddition("Prints", std::nullopt);
        std::atomic<bool> release{false};
        model.changeLibrary(c.failText, false, added.apply, added.landed, [&](const LibraryStore&) {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            c.fail();
        });
        EXPECT_EQ(model.folders(), (std::vector<std::string>{"Posters", "Prints"})) << c.message;
        release = true;
        ASSERT_TRUE(loop.runUntil([&] { return model.lastError().has_value(); }, std::chrono::seconds(60)));
        EXPECT_EQ(*model.lastError(), c.message);
        EXPECT_EQ(model.lastErrorTone(), c.tone) << c.message;
        EXPECT_TRUE(model.ahead().empty());
        ASSERT_TRUE(loop.runUntil([&] { return model.folders().size() == 1; }, std::chrono::seconds(60))) << c.message;
    }
}

TEST_F(AppModelTest, aRenameShowsThroughReadingsBeforeItLandsAndTheRouteFollows) {
    AppModel model(prefsWith("{}"));
    fs::path folder = shownLibrary(model);
    model.setRoute(Route::board("Posters"));
    std::atomic<bool> release{false};
    std::string author;
    BoardRename rename = boardRename("Posters", " Prints ", "blue");
    model.changeLibrary("Couldn't rename the board", true, rename.change.apply, rename.change.landed,
                        [&, edit = rename.change.edit](const LibraryStore& store) {
                            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                            author = Journal::threadAuthor();
                            edit(store);
                        });
    EXPECT_EQ(model.folders(), (std::vector<std::string>{"Prints"}));
    // A reading from disk that still has the old name shows the new one.
    model.reloadLibrary();
    loop.runUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(model.folders(), (std::vector<std::string>{"Prints"}));
    EXPECT_EQ(model.ahead().size(), 1u);
    release = true;
    ASSERT_TRUE(loop.runUntil([&] { return model.ahead().empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(author, "window");
    ASSERT_TRUE(
        loop.runUntil([&] { return LibraryStore(folder).readManifest().folders == std::vector<std::string>{"Prints"}; },
                      std::chrono::seconds(60)));
    EXPECT_EQ(model.reading()->manifest().folderColors.at("Prints"), "blue");

    model.renameBoard("Prints", "Type", "");
    EXPECT_EQ(model.route(), Route::board("Posters")); // the route was not on this board
    model.setRoute(Route::board("Type"));
    model.renameBoard("Type", "Layout", "");
    EXPECT_EQ(model.route(), Route::board("Layout"));
    EXPECT_EQ(model.folders(), (std::vector<std::string>{"Layout"}));
    ASSERT_TRUE(
        loop.runUntil([&] { return model.ahead().empty() && model.folders() == std::vector<std::string>{"Layout"}; },
                      std::chrono::seconds(60)));
}

// A list the person may not read shows no item, and a change is refused without writing over it. As
// root the test runs again without root's right to read any file, as a person's run would.
TEST_F(AppModelTest, aListThatMayNotBeReadIsNeverWrittenOver) {
    constexpr const char* kWithoutReadRight = "ROZA_MODEL_WITHOUT_READ_RIGHT";
    if (::geteuid() == 0 && !test::rerunInside(kWithoutReadRight)) {
        const int status = test::rerunThisTest(
            {{"setpriv", "--inh-caps=-all", "--bounding-set=-dac_override,-dac_read_search"}}, kWithoutReadRight);
        if (status == -1) GTEST_SKIP() << "this machine lets root give up no right (setpriv refused)";
        EXPECT_EQ(status, 0) << "the run without the right to read every file failed";
        return;
    }
    const fs::path folder = libraryWith("locked", 2);
    const fs::path list = folder / "library.json";
    const std::string before = readFile(list).value_or("");
    fs::permissions(list, fs::perms::owner_write, fs::perm_options::replace);
    ASSERT_FALSE(readFile(list)) << "the list can still be read";

    AppModel model(prefsWith("{}"));
    model.setLibrary(KnownLibrary{"locked", folder, "Roza"});
    model.reloadLibrary();
    ASSERT_TRUE(loop.runUntil([&] { return model.reading().has_value(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(model.reading()->manifest().fileUnreadable);
    EXPECT_TRUE(model.items().empty());
    EXPECT_TRUE(model.listWasCut());

    model.changeLibrary(boardAddition("Prints", std::nullopt));
    ASSERT_TRUE(loop.runUntil([&] { return model.lastError().has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(*model.lastError(), LibraryWriteError::unreadable().what());
    ASSERT_TRUE(AppModel::waitForWindowEdits(std::chrono::seconds(60)));
    fs::permissions(list, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    EXPECT_EQ(readFile(list).value_or(""), before);
}

TEST_F(AppModelTest, aReadOnlyLibraryIsNotWrittenUnlessTheEnvironmentNamedIt) {
    Channel::BundleIdOverride native{std::string(kReadOnlyBundleId)};
    AppModel model(prefsWith("{}"));
    fs::path folder = shownLibrary(model);
    const std::string before = readFile(folder / "library.json").value_or("");
    bool failed = false;
    model.writeLibrary(
        std::nullopt, nullptr, [&] { failed = true; },
        [](const LibraryStore& store) { store.addBoard(true, "Never", std::nullopt); });
    EXPECT_TRUE(failed);
    model.renameBoard("Posters", "Prints", "");
    EXPECT_EQ(model.lastError(), std::optional<std::string>(std::string(kReadOnlyNotice)));
    EXPECT_TRUE(model.ahead().empty());
    EXPECT_EQ(model.folders(), (std::vector<std::string>{"Posters"}));
    loop.runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(readFile(folder / "library.json").value_or(""), before);

    model.setLibrary(KnownLibrary{"lib", folder, std::string(KnownLibrary::kOverrideChannel)});
    ASSERT_TRUE(model.canWriteLibrary());
    model.renameTag("none", "x"); // a tag the library lacks: the rename finds nothing to change
    model.renameBoard("Posters", "Prints", "");
    ASSERT_TRUE(
        loop.runUntil([&] { return LibraryStore(folder).readManifest().folders == std::vector<std::string>{"Prints"}; },
                      std::chrono::seconds(60)));
    EXPECT_TRUE(loop.runUntil([&] { return model.ahead().empty(); }, std::chrono::seconds(60)));
}

TEST_F(AppModelTest, anOutsideSaveShowsWithinTheWatchPeriod) {
    AppModel::timings.look = std::chrono::milliseconds(100);
    AppModel model(prefsWith("{}"));
    fs::path folder = shownLibrary(model);
    int readings = 0;
    QObject::connect(&model, &AppModel::changed, [&](AppModel::Field field) {
        if (field == AppModel::Field::reading) ++readings;
    });
    loop.runUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(readings, 0); // nothing changed on disk: no reload
    Manifest manifest = LibraryStore(folder).readManifest(false);
    LibraryItem item = manifest.items.front();
    item.id = "outside";
    manifest.items.push_back(item);
    LibraryStore(folder).save(manifest); // another program saves the list
    EXPECT_TRUE(waitForReading(model, 3));
}

TEST_F(AppModelTest, theReadingStartedAtLaunchIsReadOnceMoreAtTheFirstLookThenNotWhileNothingChanges) {
    AppModel::timings.look = std::chrono::milliseconds(50);
    fs::path folder = libraryWith("lib", 2);
    FirstReading::shared().start(folder);
    AppModel model(prefsWith("{}"));
    std::atomic<int> reads{0};
    AppModel::beforeRead = [&](const fs::path&) { ++reads; };
    model.setLibrary(KnownLibrary{"lib", folder, "Roza"});
    model.reloadLibrary(); // takes the launch's reading
    ASSERT_TRUE(waitForReading(model, 2));
    // The launch's reading took no stamp: the first look finds one unlike it and reads once more;
    // the looks after it find the folder as it was read.
    ASSERT_TRUE(loop.runUntil([&] { return !model.seenOnDisk().empty(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(ThreadPool::userInitiated().waitUntilIdle(std::chrono::seconds(60)));
    loop.runUntil([] { return false; }, std::chrono::milliseconds(100));
    const int settled = reads;
    EXPECT_GE(settled, 2);
    loop.runUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(reads, settled);
}

// A damaged list is read once more under the same stamp, and then not again until it changes: the
// looks go on, the reloads stop, and the window's reading of it comes from the read cache.
TEST_F(AppModelTest, aListThatStaysDamagedIsNotReadAgainUntilItChanges) {
    AppModel::timings.look = std::chrono::milliseconds(50);
    AppModel model(prefsWith("{}"));
    fs::path folder = shownLibrary(model);
    std::atomic<int> reads{0}, looks{0};
    AppModel::beforeRead = [&](const fs::path&) { ++reads; };
    AppModel::afterLookStamp = [&](const fs::path&) { ++looks; };
    writeReplacing(folder / "library.json", "{\"items\": [");
    ASSERT_TRUE(loop.runUntil([&] { return model.listWasCut(); }, std::chrono::seconds(60)));
    const int afterDamage = reads;
    const int looked = looks;
    ASSERT_TRUE(loop.runUntil([&] { return looks >= looked + 6; }, std::chrono::seconds(60)));
    ASSERT_TRUE(ThreadPool::userInitiated().waitUntilIdle(std::chrono::seconds(60)));
    loop.runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_LE(reads, afterDamage + 1);
    EXPECT_EQ(LibraryReading::sharedList(folder), LibraryReading::sharedList(folder)); // kept, not parsed again
    EXPECT_EQ(model.items().size(), 2u); // the shown reading stays while the damaged one holds fewer
    libraryWith("lib", 4);
    EXPECT_TRUE(waitForReading(model, 4));
    EXPECT_FALSE(model.listWasCut());
}

// A reading that is not shown (here one kept back because its damaged list holds fewer items than
// the one shown) says its "[startup] library read" line all the same, as every prepared reading does.
TEST_F(AppModelTest, aReadingKeptBackSaysItsStartupLine) {
    AppModel model(prefsWith("{}"));
    fs::path folder = shownLibrary(model);
    ASSERT_TRUE(ThreadPool::userInitiated().waitUntilIdle(std::chrono::seconds(60)));
    ASSERT_TRUE(ThreadPool::utility().waitUntilIdle(std::chrono::seconds(60)));
    testing::internal::CaptureStdout();
    writeReplacing(folder / "library.json", "{\"items\": [");
    model.reloadLibrary();
    const bool cut = loop.runUntil([&] { return model.listWasCut(); }, std::chrono::seconds(60));
    ThreadPool::userInitiated().waitUntilIdle(std::chrono::seconds(60));
    ThreadPool::utility().waitUntilIdle(std::chrono::seconds(60));
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(cut);
    EXPECT_EQ(model.items().size(), 2u);
    EXPECT_NE(said.find("[startup] library read "), std::string::npos) << said;
    EXPECT_NE(said.find("ms, 0 items, search words "), std::string::npos) << said;
}

TEST_F(AppModelTest, aListCaughtBlankMidSaveLeavesThePicturesShowing) {
    AppModel::timings.look = std::chrono::milliseconds(50);
    AppModel model(prefsWith("{}"));
    fs::path folder = shownLibrary(model);
    writeReplacing(folder / "library.json", ""); // a save in place, caught before its first byte
    ASSERT_TRUE(loop.runUntil([&] { return model.listWasCut(); }, std::chrono::seconds(60)));
    EXPECT_EQ(model.items().size(), 2u);
    ASSERT_TRUE(model.reading());
    EXPECT_FALSE(model.reading()->manifest().fileUnreadable);
    libraryWith("lib", 4);
    EXPECT_TRUE(waitForReading(model, 4));
    EXPECT_FALSE(model.listWasCut());
}

// Where a look at the folder can fall beside a save of the window's: after the save and before it
// lands, while the reading it asked for is on its way, or begun before the save and judged after
// that reading was shown.
enum class LookFalls { beforeTheSaveLands, whileItsReadingIsOnItsWay, acrossTheSave };

const char* whereTold(LookFalls where) {
    switch (where) {
    case LookFalls::beforeTheSaveLands:
        return "before the save lands";
    case LookFalls::whileItsReadingIsOnItsWay:
        return "while its reading is on its way";
    case LookFalls::acrossTheSave:
        return "across the save";
    }
    return "";
}

// A save of the window's is shown, wherever a look falls beside it, as an edit of the window's or as
// the grid saves the list: the save asks for its reading, and a look that finds the folder unlike the
// reading shown then reads it once more.
TEST_F(AppModelTest, aSaveOfTheWindowsIsShownWhereverALookFalls) {
    AppModel::timings.look = std::chrono::minutes(10); // the folder is looked at only when asked
    const struct Case {
        LookFalls where;
        bool listChange; // saved as the grid's changes of the list are
    } cases[] = {
        {LookFalls::beforeTheSaveLands, false},
        {LookFalls::whileItsReadingIsOnItsWay, false},
        {LookFalls::whileItsReadingIsOnItsWay, true},
        {LookFalls::acrossTheSave, false},
        {LookFalls::acrossTheSave, true},
    };
    for (const Case& c : cases) {
        const LookFalls where = c.where;
        const std::string what = std::string(whereTold(where)) + (c.listChange ? ", a change of the list" : "");
        AppModel model(prefsWith("{}"));
        shownLibrary(model);
        ASSERT_TRUE(ThreadPool::utility().waitUntilIdle(std::chrono::seconds(60))); // the opening's own passes
        auto held = std::make_shared<Gate>();
        std::atomic<int> reads{0};
        AppModel::beforeRead = [&reads, held, where](const fs::path&) {
            if (reads++ == 0 && where == LookFalls::whileItsReadingIsOnItsWay) held->reach();
        };
        if (where == LookFalls::acrossTheSave) {
            AppModel::afterLookStamp = [held](const fs::path&) { held->reach(); };
            model.lookAtDisk(); // takes the folder's stamp from before the save, and is held
            ASSERT_TRUE(loop.runUntil([&] { return held->reached(); }, std::chrono::seconds(60))) << what;
        }
        bool landed = false;
        const std::string title = "Saved " + what;
        const std::string seenBefore = model.seenOnDisk();
        auto shown = [&] { return landed && shownTitle(model, "lib0") == title; };
        if (c.listChange) {
            auto retitle = [title](Manifest& manifest) {
                for (std::size_t at = 0; at < manifest.items.size(); ++at)
                    if (std::as_const(manifest.items)[at].id == "lib0") manifest.items.changing(at).title = title;
                return true;
            };
            model.changeList(std::nullopt, retitle, retitle, [&] { landed = true; });
        } else {
            model.writeLibrary(
                std::nullopt, [&] { landed = true; }, nullptr,
                [held, title, where](const LibraryStore& store) {
                    store.updateItems({"lib0"}, titled(title));
                    if (where == LookFalls::beforeTheSaveLands) held->reach();
                });
        }
        if (where == LookFalls::acrossTheSave) {
            ASSERT_TRUE(
                loop.runUntil([&] { return shown() && model.seenOnDisk() != seenBefore; }, std::chrono::seconds(60)))
                << what;
            held->open(); // judged now, after the save's reading was shown
            ASSERT_TRUE(loop.runUntil([&] { return !model.lookingAtDisk(); }, std::chrono::seconds(60))) << what;
            AppModel::afterLookStamp = nullptr;
        } else {
            ASSERT_TRUE(loop.runUntil([&] { return held->reached(); }, std::chrono::seconds(60))) << what;
            ASSERT_TRUE(lookOnce(model)) << what;
            held->open();
        }
        ASSERT_TRUE(loop.runUntil(shown, std::chrono::seconds(60))) << what;
        // Every reading asked for by now has begun (and ended): the save's and the look's.
        ASSERT_TRUE(ThreadPool::userInitiated().waitUntilIdle(std::chrono::seconds(60)));
        EXPECT_EQ(reads, 2) << what;
        AppModel::beforeRead = nullptr;
    }
}

// Another program's save that comes right after one of the window's is shown, wherever the look
// beside them falls: it is never taken for the window's own.
TEST_F(AppModelTest, anOutsideSaveRightAfterTheWindowsIsShown) {
    AppModel::timings.look = std::chrono::minutes(10);
    for (const LookFalls where : {LookFalls::beforeTheSaveLands, LookFalls::whileItsReadingIsOnItsWay}) {
        AppModel model(prefsWith("{}"));
        const fs::path folder = shownLibrary(model);
        // Another program adds an item, with its own store on its own thread.
        auto outsideSave = [folder] {
            std::thread([folder] {
                const LibraryStore store(folder);
                Manifest manifest = store.readManifest(false);
                LibraryItem item = manifest.items.front();
                item.id = "outside";
                manifest.items.push_back(item);
                store.save(manifest);
            }).join();
        };
        auto held = std::make_shared<Gate>();
        std::atomic<int> reads{0};
        AppModel::beforeRead = [&reads, held, where, outsideSave](const fs::path&) {
            if (reads++ != 0 || where != LookFalls::whileItsReadingIsOnItsWay) return;
            outsideSave();
            held->reach();
        };
        model.writeLibrary(std::nullopt, nullptr, nullptr, [held, where, outsideSave](const LibraryStore& store) {
            store.updateItems({"lib0"}, titled("Ours"));
            if (where != LookFalls::beforeTheSaveLands) return;
            outsideSave();
            held->reach();
        });
        ASSERT_TRUE(loop.runUntil([&] { return held->reached(); }, std::chrono::seconds(60))) << whereTold(where);
        ASSERT_TRUE(lookOnce(model)) << whereTold(where);
        held->open();
        // The looks go on as the window's do.
        EXPECT_TRUE(loop.runUntil(
            [&] {
                model.lookAtDisk();
                return model.items().size() == 3 && shownTitle(model, "lib0") == "Ours";
            },
            std::chrono::seconds(60)))
            << whereTold(where);
        ASSERT_TRUE(ThreadPool::userInitiated().waitUntilIdle(std::chrono::seconds(60)));
        AppModel::beforeRead = nullptr;
    }
}

// A reading that fails leaves the folder to the looks after it: the change it was to read shows at
// the next look.
TEST_F(AppModelTest, aReadingThatFailsLetsTheNextLookRead) {
    AppModel::timings.look = std::chrono::minutes(10);
    AppModel model(prefsWith("{}"));
    shownLibrary(model);
    ASSERT_TRUE(ThreadPool::utility().waitUntilIdle(std::chrono::seconds(60)));
    auto held = std::make_shared<Gate>();
    std::atomic<int> reads{0};
    AppModel::beforeRead = [&reads, held](const fs::path&) {
        if (reads++ != 0) return;
        held->reach();
        throw std::runtime_error("the list cannot be read");
    };
    bool landed = false;
    model.writeLibrary(
        std::nullopt, [&] { landed = true; }, nullptr,
        [](const LibraryStore& store) { store.updateItems({"lib0"}, titled("Saved")); });
    ASSERT_TRUE(loop.runUntil([&] { return held->reached(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(lookOnce(model)); // while the reading is on its way
    held->open();                 // and it fails
    ASSERT_TRUE(loop.runUntil([&] { return landed; }, std::chrono::seconds(60)));
    EXPECT_TRUE(loop.runUntil(
        [&] {
            model.lookAtDisk();
            return shownTitle(model, "lib0") == "Saved";
        },
        std::chrono::seconds(60)));
    ASSERT_TRUE(ThreadPool::userInitiated().waitUntilIdle(std::chrono::seconds(60)));
    EXPECT_GE(reads, 2); // the one that failed, and the looks
    AppModel::beforeRead = nullptr;
}

TEST_F(AppModelTest, aSwitchResetsWhatBelongedToTheLibraryBefore) {
    fs::path b = libraryWith("b", 5);
    AppModel model(prefsWith("{}"));
    fs::path a = shownLibrary(model);
    auto narrowed = [&] {
        model.setSelection({"lib0"});
        model.setFocusedItem("lib0");
        model.setRoute(Route::board("Posters"));
        model.setQuery("blue");
        LibraryViewState view = model.view();
        view.similar = LookAlike{"lib0", "Item 0", {"lib0", "lib1"}};
        view.cols = 7;
        model.setView(view);
    };
    narrowed();
    std::vector<AppModel::Field> order;
    QObject::connect(&model, &AppModel::changed, [&](AppModel::Field field) { order.push_back(field); });
    model.switchLibrary(KnownLibrary{"b", b, "Roza"});
    using F = AppModel::Field;
    EXPECT_EQ(order,
              (std::vector<F>{F::library, F::reading, F::selection, F::focusedItem, F::route, F::query, F::view}));
    EXPECT_FALSE(model.reading());
    EXPECT_EQ(model.cameFrom()->path, a);
    EXPECT_EQ(model.route(), Route());
    EXPECT_EQ(model.query(), "");
    EXPECT_FALSE(model.view().similar);
    EXPECT_EQ(model.view().cols, 7);
    ASSERT_TRUE(waitForReading(model, 5));

    // The library already shown: read again from scratch, the search and the narrowing stay.
    narrowed();
    model.switchLibrary(KnownLibrary{"b", b, "Roza"});
    EXPECT_FALSE(model.reading());
    EXPECT_TRUE(model.selection().empty());
    EXPECT_EQ(model.query(), "blue");
    EXPECT_TRUE(model.view().similar);
    EXPECT_EQ(model.cameFrom()->path, a);
    ASSERT_TRUE(waitForReading(model, 5));
}

TEST_F(AppModelTest, aFirstOpeningBySwitchStartsTheUpdaterAndTheBoardsViewsLastThroughSwitches) {
    const fs::path a = libraryWith("a", 1), b = libraryWith("b", 2);
    AppModel model(prefsWith("{}"));
    int checks = 0;
    model.updater().setup.feeds = [&](Updater::Track) {
        ++checks;
        return std::vector<std::string>{};
    };
    std::vector<bool> switches;
    QObject::connect(&model, &AppModel::switched, [&](bool folderChanged) { switches.push_back(folderChanged); });
    // A board's view held in memory only, as those of a library that may not be written are.
    const CanvasViews::View seen{BoardCanvas::Mode::canvas, std::nullopt, 5};
    CanvasViews::remember(seen, a, "Posters", false);
    ASSERT_EQ(CanvasViews::view(a, "Posters"), seen);
    model.switchLibrary(KnownLibrary{"a", a, "Roza"});
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(CanvasViews::view(a, "Posters"), seen);
    ASSERT_TRUE(waitForReading(model, 1));
    // A rename is a switch to the same folder; another library is a switch to another folder.
    model.switchLibrary(KnownLibrary{"renamed", a, "Roza"});
    model.switchLibrary(KnownLibrary{"b", b, "Roza"});
    EXPECT_EQ(switches, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(CanvasViews::view(a, "Posters"), seen); // its board is as it was when a comes back
    EXPECT_EQ(checks, 1);                             // the updater was started once, by the first opening
    ASSERT_TRUE(waitForReading(model, 2));
}

TEST_F(AppModelTest, goingBackFromAnOpeningWithNothingShownBeforeOpensTheLibrarySettings) {
    int opened = 0;
    AppModel::openLibrarySettings = [&] { ++opened; };
    const fs::path a = libraryWith("a", 1), b = libraryWith("b", 2);
    AppModel model(prefsWith("{}"));
    model.switchLibrary(KnownLibrary{"a", a, "Roza"});
    model.cancelOpening();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(model.library()->path, a);
    // With a library shown before, going back returns to it instead.
    ASSERT_TRUE(waitForReading(model, 1));
    model.switchLibrary(KnownLibrary{"b", b, "Roza"});
    model.cancelOpening();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(model.library()->path, a);
    ASSERT_TRUE(waitForReading(model, 1));
}

TEST_F(AppModelTest, aSlowOpeningShowsItsNoteAndGoesBack) {
    AppModel::timings.openingNote = std::chrono::milliseconds(50);
    AppModel::timings.openingStall = std::chrono::milliseconds(150);
    fs::path slow = libraryWith("slow", 1), other = libraryWith("other", 4);
    AppModel model(prefsWith("{}"));
    fs::path a = shownLibrary(model);
    std::atomic<bool> release{false};
    AppModel::beforeRead = [&](const fs::path& folder) {
        if (folder != a)
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    model.switchLibrary(KnownLibrary{"Slow", slow, "Roza"});
    ASSERT_TRUE(loop.runUntil([&] { return model.opening().has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(model.opening()->name, "Slow");
    EXPECT_TRUE(model.opening()->canGoBack);
    EXPECT_FALSE(model.opening()->cloud);
    EXPECT_FALSE(model.opening()->stalled);
    ASSERT_TRUE(loop.runUntil([&] { return model.opening() && model.opening()->stalled; }, std::chrono::seconds(60)));
    // Switching on while still opening keeps where the user came from.
    model.switchLibrary(KnownLibrary{"Other", other, "Roza"});
    EXPECT_EQ(model.cameFrom()->path, a);
    model.cancelOpening();
    EXPECT_FALSE(model.opening());
    EXPECT_EQ(model.library()->path, a);
    ASSERT_TRUE(waitForReading(model, 2));
    release = true;
    loop.runUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(model.library()->path, a);
    EXPECT_EQ(model.items().size(), 2u);
}

TEST_F(AppModelTest, aQuickOpeningShowsNoNote) {
    AppModel::timings.openingNote = std::chrono::milliseconds(300);
    AppModel model(prefsWith("{}"));
    shownLibrary(model);
    loop.runUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_FALSE(model.opening());
}

TEST_F(AppModelTest, moreLikeThisWorksOutAMissingLookOnTheSpot) {
    AppModel model(prefsWith("{}"));
    fs::path folder = shownLibrary(model);
    fs::create_directories(folder / "files");
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString((folder / "files" / "lib0.png").string())));
    const fs::path looks = LooksReader::cacheURL(folder);
    fs::remove(looks);
    model.findLookAlikes("missing"); // not in the reading: nothing
    model.findLookAlikes("lib0");
    // The searches run on the shared pool, behind what earlier tests left there: a minute on a busy machine.
    ASSERT_TRUE(loop.runUntil([&] { return model.lastError().has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(*model.lastError(), LookAlikeSearch::kStillLooking); // only its own look is known
    EXPECT_EQ(LooksReader::readPrintFile(looks).count("lib0"), 1u);
    EXPECT_FALSE(model.view().similar);

    LooksReader::appendPrints({{"lib1", LooksReader::readPrintFile(looks).at("lib0")}}, looks);
    model.setLastError(std::nullopt);
    model.findLookAlikes("lib0");
    ASSERT_TRUE(loop.runUntil([&] { return model.view().similar.has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(model.view().similar->order, (std::vector<std::string>{"lib0", "lib1"}));
    EXPECT_FALSE(model.lastError()); // both pictures' looks are known
    fs::remove(looks);
}

TEST(LinkCoverProgress, theLineCountsTheLinksUntilTheyAreDone) {
    EXPECT_EQ(LinkCoverProgress::lineFor(3, 1500, "en_US"),
              std::optional<std::string>("Getting link previews 3 of 1,500"));
    EXPECT_FALSE(LinkCoverProgress::lineFor(1500, 1500, "en_US"));
    LinkCoverProgress::shared().report("/a", 1, 2);
    EXPECT_TRUE(LinkCoverProgress::shared().line("/a"));
    // Each library's pass has its own line: another library's count is never shown for this one.
    EXPECT_FALSE(LinkCoverProgress::shared().line("/b"));
    LinkCoverProgress::shared().report("/a", 2, 2);
    EXPECT_FALSE(LinkCoverProgress::shared().line("/a"));
}
