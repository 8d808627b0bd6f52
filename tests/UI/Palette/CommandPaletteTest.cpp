/*
 * Drives the shared palette and the model together, with no card or layer on screen. A typical
 * test puts a reading into the model, asks `CommandPalette::rows` for the rows of a text, and
 * hands those same rows to `move` and `choose`. The outcome is then read from the palette's open
 * flag and lit position, from the model's route and query, or from the ids caught by the opening
 * hook. Because the palette outlives each test, the fixture closes and shows it again at the start
 * and closes it at the end.
 */
#include "UI/Palette/CommandPalette.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/ThreadPool.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "support/QtApp.h"
#include "UI/Grid/GridController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>

using namespace roza;
namespace fs = std::filesystem;

namespace {

class CommandPaletteTest : public ::testing::Test {
protected:
    // Declared before the overrides because members are built in order and `data` takes its path
    // from this one.
    fs::path home = fs::temp_directory_path() / ("roza-palette-" + uuidString());
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::Override route{"ROZA_ROUTE", std::nullopt};
    std::unique_ptr<AppModel> model;
    CommandPalette& palette = CommandPalette::shared();
    // Taken while the fixture is being built, before `SetUp` puts its own hook in place, so
    // `TearDown` can restore what was there.
    std::function<void(const std::string&)> keptHook = GridController::openFullHook;
    std::vector<std::string> opened;

    void SetUp() override {
        qtApp();
        fs::create_directories(home / "lib");
        // The preferences must be on disk before `Prefs::open` reads them. Both recent ids exist
        // only in a reading of four or more `pictures` with the prefix "r".
        writeReplacing(home / "prefs.json", R"({"native.recent": ["r3", "r1"]})");
        model = std::make_unique<AppModel>(Prefs::open(home / "prefs.json"));
        GridController::openFullHook = [this](const std::string& id) { opened.push_back(id); };
        palette.close();
        palette.show();
    }
    void TearDown() override {
        palette.close();
        // The test's hook captures `this`, so it has to go before the fixture does.
        GridController::openFullHook = keptHook;
        model.reset();
        // With an error code given, a folder that cannot be removed does not throw out of the
        // teardown.
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
    // `count` pictures, ids `prefix` and a number, titled `word` and the number.
    static Manifest pictures(int count, const std::string& prefix, const std::string& word) {
        Manifest manifest;
        for (int i = 0; i < count; ++i) {
            LibraryItem item;
            item.id = prefix + std::to_string(i);
            item.kind = "image";
            item.title = word + " " + std::to_string(i);
            item.file = item.id + ".jpg";
            // A higher number means a later addition, so no two pictures tie on age.
            item.addedAt = std::uint64_t(1000 + i);
            manifest.items.push_back(item);
        }
        return manifest;
    }
    // Hands the reading straight to the model, with nothing read from disk, and replaces the one
    // before it.
    void showItems(int reds) { model->setReading(LibraryReading(home / "lib", pictures(reds, "r", "red"), {})); }
};

TEST_F(CommandPaletteTest, ShowStartsAfreshAndFindTogglesIt) {
    palette.setText("poster");
    palette.setLit(3);
    palette.close();
    EXPECT_FALSE(palette.isOpen());
    EXPECT_EQ(palette.text(), "poster"); // kept until the next show

    Command::perform(Command::find);
    // The text is emptied by showing, not by closing: "poster" was still there a moment ago.
    EXPECT_TRUE(palette.isOpen());
    EXPECT_EQ(palette.text(), "");
    EXPECT_EQ(palette.lit(), 0);
    Command::perform(Command::find);
    EXPECT_FALSE(palette.isOpen());
    Command::perform(Command::toggleSidebar); // not the palette's
    EXPECT_FALSE(palette.isOpen());
    palette.toggle();
    EXPECT_TRUE(palette.isOpen());
}

TEST_F(CommandPaletteTest, AnotherLetterLightsTheFirstPositionAgain) {
    palette.setText("re");
    palette.setLit(3);
    palette.setText("re"); // the same text keeps the lit row
    EXPECT_EQ(palette.lit(), 3);
    palette.setText("red");
    EXPECT_EQ(palette.lit(), 0);
}

TEST_F(CommandPaletteTest, RowsAndReturn) {
    showItems(12);
    // Blank text: the recent list, no count and so no All row.
    PaletteRows rows = CommandPalette::rows(*model, "   ");
    // The order is that of the preferences, r3 before r1, not that of the library.
    ASSERT_EQ(rows.results.size(), 2u);
    EXPECT_EQ(rows.results[0].id, "r3");
    EXPECT_EQ(rows.total, 0u);

    rows = CommandPalette::rows(*model, "red");
    // Twelve match but five are listed; `total` counts the matches, not the rows.
    EXPECT_EQ(rows.results.size(), 5u);
    EXPECT_EQ(rows.total, 12u);

    // Return on the second result opens it and closes the palette.
    palette.setText("red");
    // Position 0 is the All row, so two steps down light position 2, which is `results[1]`.
    palette.move(1, palettePositions(rows));
    palette.move(1, palettePositions(rows));
    palette.choose(*model, rows);
    EXPECT_FALSE(palette.isOpen());
    EXPECT_EQ(opened, std::vector<std::string>{rows.results[1].id});
}

TEST_F(CommandPaletteTest, ReturnOnAllRoutesTheWindowWithTheTrimmedSearch) {
    showItems(3);
    // Starting from a tag makes the later comparison with the default route mean something.
    model->setRoute(Route::tag("blue"));
    palette.setText(" red ");
    const PaletteRows rows = CommandPalette::rows(*model, palette.text());
    ASSERT_GT(rows.total, 0u);
    // Nothing moved the light, so position 0 is chosen, and with a total above zero that is the
    // All row.
    palette.choose(*model, rows);
    EXPECT_FALSE(palette.isOpen());
    EXPECT_EQ(model->route(), Route());
    EXPECT_EQ(model->query(), "red");
    EXPECT_TRUE(opened.empty());
}

TEST_F(CommandPaletteTest, ReturnWithNothingToOpenStaysOpen) {
    showItems(3);
    palette.setText("zzzq");
    const PaletteRows rows = CommandPalette::rows(*model, palette.text());
    EXPECT_EQ(rows.total, 0u);
    EXPECT_TRUE(rows.results.empty());
    // With no positions to move over, the light stays at 0 and `choose` finds nothing there, so
    // neither the query nor the open flag changes.
    palette.move(1, palettePositions(rows));
    EXPECT_EQ(palette.lit(), 0);
    palette.choose(*model, rows);
    EXPECT_TRUE(palette.isOpen());
    EXPECT_EQ(model->query(), "");
}

// A library read again from disk while every worker is busy: its own index of words cannot be made
// yet, and typed words still find its items, as in the window's own search.
TEST_F(CommandPaletteTest, TypedWordsFindTheItemsOfAReadingWhoseWordsAreStillToBeIndexed) {
    const fs::path folder = home / "disk";
    const auto write = [&](int count) {
        LibraryStore store(folder);
        store.ensureLibrary();
        store.save(pictures(count, "d", "poster"));
    };
    fs::create_directories(folder);
    write(2);
    model->setLibrary(KnownLibrary{"disk", folder, "Roza"});
    model->reloadLibrary();
    // The reload finishes later, so the test waits for the items before going on.
    ASSERT_TRUE(spinUntil([&] { return model->reading() && model->items().size() == 2; }));
    ASSERT_EQ(CommandPalette::rows(*model, "poster").total, 2u);

    // The next read fills every worker of the pool, which the index of its words would need.
    ThreadPool& pool = ThreadPool::userInitiated();
    std::promise<void> opening;
    // Each task takes its own copy of the shared future, so a single `set_value` releases them
    // all.
    const std::shared_future<void> opened = opening.get_future().share();
    std::atomic<std::size_t> holding{0};
    // Runs ahead of the read and queues one waiting task per thread of the pool. The time limit on
    // the wait keeps a task from blocking for good.
    AppModel::beforeRead = [&](const fs::path&) {
        for (std::size_t k = 0; k < pool.threadCount(); ++k)
            pool.async([&holding, opened] {
                // Counts tasks that have started, not ones merely queued, so reaching the thread
                // count means every worker is taken.
                ++holding;
                opened.wait_for(std::chrono::seconds(60));
            });
    };
    // Cleans up from a destructor because a failed ASSERT returns early. The hook goes first so no
    // further read queues tasks, then the waiting ones are released, and then the pool drains,
    // since the tasks hold a reference to the local `holding`. Being declared last, this is
    // destroyed before the locals it relies on.
    struct Opens {
        std::promise<void>& opening;
        ThreadPool& pool;
        ~Opens() {
            AppModel::beforeRead = nullptr;
            opening.set_value();
            pool.waitUntilIdle(std::chrono::seconds(60));
        }
    } opens{opening, pool};
    write(3);
    model->reloadLibrary();
    // Both conditions matter: the new items must have arrived, and the workers must still be held
    // when the rows are asked for.
    ASSERT_TRUE(spinUntil([&] { return model->items().size() == 3 && holding >= pool.threadCount(); }));
    const PaletteRows rows = CommandPalette::rows(*model, "poster");
    EXPECT_EQ(rows.total, 3u);
    EXPECT_EQ(rows.results.size(), 3u);
}

TEST_F(CommandPaletteTest, TheWindowsSearchIndexIsSharedAndFilledOnce) {
    showItems(4);
    const auto index = model->searchIndex();
    CommandPalette::rows(*model, "red");
    // Asking for rows leaves the model's index in place rather than swapping in another.
    EXPECT_EQ(model->searchIndex(), index);
    showItems(5); // a new reading drops it
    EXPECT_NE(model->searchIndex(), index);
}

} // namespace
