#include "UI/Palette/CommandPalette.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "library/LibraryReading.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "support/QtApp.h"
#include "UI/Grid/GridController.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace roza;
namespace fs = std::filesystem;

namespace {

class CommandPaletteTest : public ::testing::Test {
protected:
    fs::path home = fs::temp_directory_path() / ("roza-palette-" + uuidString());
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::Override route{"ROZA_ROUTE", std::nullopt};
    std::unique_ptr<AppModel> model;
    CommandPalette& palette = CommandPalette::shared();
    std::function<void(const std::string&)> keptHook = GridController::openFullHook;
    std::vector<std::string> opened;

    void SetUp() override {
        qtApp();
        fs::create_directories(home / "lib");
        writeReplacing(home / "prefs.json", R"({"native.recent": ["r3", "r1"]})");
        model = std::make_unique<AppModel>(Prefs::open(home / "prefs.json"));
        GridController::openFullHook = [this](const std::string& id) { opened.push_back(id); };
        palette.close();
        palette.show();
    }
    void TearDown() override {
        palette.close();
        GridController::openFullHook = keptHook;
        model.reset();
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
    void showItems(int reds) {
        Manifest manifest;
        for (int i = 0; i < reds; ++i) {
            LibraryItem item;
            item.id = "r" + std::to_string(i);
            item.kind = "image";
            item.title = "red " + std::to_string(i);
            item.file = item.id + ".jpg";
            item.addedAt = std::uint64_t(1000 + i);
            manifest.items.push_back(item);
        }
        model->setReading(LibraryReading(home / "lib", manifest, {}));
    }
};

TEST_F(CommandPaletteTest, ShowStartsAfreshAndFindTogglesIt) {
    palette.setText("poster");
    palette.setLit(3);
    palette.close();
    EXPECT_FALSE(palette.isOpen());
    EXPECT_EQ(palette.text(), "poster"); // kept until the next show

    Command::perform(Command::find);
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
    ASSERT_EQ(rows.results.size(), 2u);
    EXPECT_EQ(rows.results[0].id, "r3");
    EXPECT_EQ(rows.total, 0u);

    rows = CommandPalette::rows(*model, "red");
    EXPECT_EQ(rows.results.size(), 5u);
    EXPECT_EQ(rows.total, 12u);

    // Return on the second result opens it and closes the palette.
    palette.setText("red");
    palette.move(1, palettePositions(rows));
    palette.move(1, palettePositions(rows));
    palette.choose(*model, rows);
    EXPECT_FALSE(palette.isOpen());
    EXPECT_EQ(opened, std::vector<std::string>{rows.results[1].id});
}

TEST_F(CommandPaletteTest, ReturnOnAllRoutesTheWindowWithTheTrimmedSearch) {
    showItems(3);
    model->setRoute(Route::tag("blue"));
    palette.setText(" red ");
    const PaletteRows rows = CommandPalette::rows(*model, palette.text());
    ASSERT_GT(rows.total, 0u);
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
    palette.move(1, palettePositions(rows));
    EXPECT_EQ(palette.lit(), 0);
    palette.choose(*model, rows);
    EXPECT_TRUE(palette.isOpen());
    EXPECT_EQ(model->query(), "");
}

TEST_F(CommandPaletteTest, TheWindowsSearchIndexIsSharedAndFilledOnce) {
    showItems(4);
    const auto index = model->searchIndex();
    CommandPalette::rows(*model, "red");
    EXPECT_EQ(model->searchIndex(), index);
    showItems(5); // a new reading drops it
    EXPECT_NE(model->searchIndex(), index);
}

} // namespace
