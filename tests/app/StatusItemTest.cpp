#include "app/StatusItem.h"

#include "app/MainMenu.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "prefs/Prefs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/QtApp.h"

#include <filesystem>
#include <memory>

using namespace roza;
namespace fs = std::filesystem;
using M = Modifier;

namespace {

std::shared_ptr<Prefs> prefsWith(const fs::path& folder, const std::string& text) {
    fs::create_directories(folder);
    writeReplacing(folder / "prefs.json", text);
    return Prefs::open(folder / "prefs.json");
}

} // namespace

TEST(StatusItem, theMenuListsItsActionsWithTheHotKeysThatAreOn) {
    qtApp();
    const fs::path folder = fs::temp_directory_path() / ("roza-status-" + uuidString());
    auto prefs =
        prefsWith(folder, R"({"hotkeys":{"captureArea":"Control+Alt+Command+A","captureScreen":"Alt+Command+S"},)"
                          R"("hotkeysOff":["captureScreen"]})");
    std::unique_ptr<QMenu> menu(StatusItem::makeMenu(*prefs, "Roza", "1.0"));
    std::vector<std::string> titles;
    for (const QAction* row : menu->actions()) titles.push_back(row->isSeparator() ? "-" : row->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"New capture", "Screenshot", "Link", "Media", "-", "Open Roza",
                                                "Settings", "Quit Roza", "-", "Roza v1.0"}));
    const auto rows = menu->actions();
    EXPECT_EQ(MainMenu::keyEquivalent(rows[0]), "a");
    EXPECT_EQ(MainMenu::keyModifiers(rows[0]), (ModifierFlags{M::control, M::option, M::command}));
    EXPECT_EQ(MainMenu::keyEquivalent(rows[1]), ""); // listed as off
    EXPECT_EQ(MainMenu::keyEquivalent(rows[3]), "o");
    EXPECT_EQ(rows[6]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_FALSE(rows.back()->isEnabled());
    for (int i : {0, 1, 2, 3, 5, 6, 7})
        EXPECT_TRUE(rows[i]->data().typeId() == QMetaType::QString) << i; // command rows carry their name
    EXPECT_EQ(rows[5]->data().toString(), "open");
    fs::remove_all(folder);
}

TEST(StatusItem, theMenuStaysEightPointsInsideTheScreen) {
    EXPECT_EQ(StatusItem::menuX(500, 200, 0, 1920), 400);
    EXPECT_EQ(StatusItem::menuX(1910, 200, 0, 1920), 1712); // right edge 8 points inside
    EXPECT_EQ(StatusItem::menuX(20, 200, 0, 1920), 8);
    EXPECT_EQ(StatusItem::menuX(100, 400, 0, 300), 8); // the left bound wins
}
