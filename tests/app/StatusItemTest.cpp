#include "app/StatusItem.h"

#include "app/MainMenu.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "base/ThreadPool.h"
#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "prefs/Prefs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/QtApp.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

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
    std::unique_ptr<QMenu> menu(StatusItem::makeMenu(*prefs, "Roza", "1.0", true));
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

// In a session that registers no global keys (Wayland), a key kept from another session is not shown
// against its capture: pressing it there does nothing.
TEST(StatusItem, aSessionWithoutGlobalKeysShowsNoCaptureKeys) {
    qtApp();
    const fs::path folder = fs::temp_directory_path() / ("roza-status-" + uuidString());
    auto prefs = prefsWith(folder, R"({"hotkeys":{"captureArea":"Control+Alt+A","captureScreen":"Control+Alt+S"}})");
    for (const bool keysReachOtherApps : {true, false}) {
        std::unique_ptr<QMenu> menu(StatusItem::makeMenu(*prefs, "Roza", "1.0", keysReachOtherApps));
        const auto rows = menu->actions();
        EXPECT_EQ(MainMenu::keyEquivalent(rows[0]), keysReachOtherApps ? "a" : "") << keysReachOtherApps;
        EXPECT_EQ(MainMenu::keyEquivalent(rows[1]), keysReachOtherApps ? "s" : "") << keysReachOtherApps;
        EXPECT_EQ(MainMenu::keyEquivalent(rows[3]), "o") << "Media's key is the window's own";
    }
    fs::remove_all(folder);
}

TEST(StatusItem, theMenuStaysEightPointsInsideTheScreen) {
    EXPECT_EQ(StatusItem::menuX(500, 200, 0, 1920), 400);
    EXPECT_EQ(StatusItem::menuX(1910, 200, 0, 1920), 1712); // right edge 8 points inside
    EXPECT_EQ(StatusItem::menuX(20, 200, 0, 1920), 8);
    EXPECT_EQ(StatusItem::menuX(100, 400, 0, 300), 8); // the left bound wins
}

// The menu's top stands 13 points below the icon's bottom edge in a top panel; in a bottom panel its
// bottom stands 13 points above the icon's top edge. Where the tray tells no screen, it opens below.
TEST(StatusItem, theMenuOpensThirteenPointsFromTheIcon) {
    const QRect screen(0, 0, 1920, 1080);
    EXPECT_EQ(StatusItem::menuY(QRect(1800, 0, 24, 24), 300, QRect(0, 24, 1920, 1056)), 24 + 13);
    EXPECT_EQ(StatusItem::menuY(QRect(1800, 4, 24, 20), 300, screen), 24 + 13);
    EXPECT_EQ(StatusItem::menuY(QRect(1800, 1056, 24, 24), 300, QRect(0, 0, 1920, 1056)), 1056 - 13 - 300);
    EXPECT_EQ(StatusItem::menuY(QRect(1800, 1056, 24, 24), 300, QRect()), 1080 + 13);
}

// Every row but the separators has its picture, stands 26 points high and has its title on the line's
// baseline raised 4.5 points.
TEST(StatusItem, theRowsHaveTheirPicturesAndTheirLine) {
    qtApp();
    const fs::path folder = fs::temp_directory_path() / ("roza-status-" + uuidString());
    auto prefs = prefsWith(folder, "{}");
    std::unique_ptr<QMenu> menu(StatusItem::makeMenu(*prefs, "Roza", "1.0", true));
    menu->ensurePolished();
    menu->adjustSize();
    int rows = 0;
    for (QAction* row : menu->actions()) {
        if (row->isSeparator()) continue;
        ++rows;
        EXPECT_FALSE(row->icon().isNull()) << row->text().toStdString();
        const QSize shown = row->icon().actualSize(QSize(StatusItem::rowPictureSide, StatusItem::rowPictureSide));
        EXPECT_EQ(shown, QSize(18, 18)) << row->text().toStdString();
        EXPECT_EQ(menu->actionGeometry(row).height(), 26) << row->text().toStdString();
    }
    EXPECT_EQ(rows, 8);
    // A line from 0 of a font 3.5 below its baseline: 26 − 3.5 − 4.5.
    EXPECT_DOUBLE_EQ(StatusItem::rowBaseline(0, 3.5), 18);
    EXPECT_DOUBLE_EQ(StatusItem::rowBaseline(52, 4), 52 + 17.5);
    for (const char* name : {"new-capture", "screenshot", "link", "media", "open", "settings", "quit", "version"})
        EXPECT_FALSE(StatusItem::menuIcon(name).isNull()) << name;
    EXPECT_TRUE(StatusItem::menuIcon("no-such-row").isNull());
    fs::remove_all(folder);
}

// The pictures read ahead on the pool are the files' own: the same sizes, the same pixels at one and
// at two pixels a point, and still drawn as shapes in the row's colour.
TEST(StatusItem, theRowPicturesReadAheadAreThoseOfTheFiles) {
    qtApp();
    const std::vector<std::string> names = {"new-capture", "screenshot", "link", "media",
                                            "open",        "settings",   "quit", "version"};
    std::vector<QIcon> fromFiles;
    for (const std::string& name : names) fromFiles.push_back(StatusItem::menuIcon(name));
    StatusItem::readMenuIconsAhead();
    ASSERT_TRUE(ThreadPool::utility().waitUntilIdle(std::chrono::seconds(60)));
    for (std::size_t at = 0; at < names.size(); ++at) {
        const QIcon ahead = StatusItem::menuIcon(names[at]);
        const QIcon& file = fromFiles[at];
        ASSERT_FALSE(ahead.isNull()) << names[at];
        EXPECT_TRUE(ahead.isMask()) << names[at];
        EXPECT_EQ(ahead.availableSizes(), file.availableSizes()) << names[at];
        for (const double ratio : {1.0, 2.0}) {
            const QSize side(StatusItem::rowPictureSide, StatusItem::rowPictureSide);
            const QImage a = ahead.pixmap(side, ratio).toImage();
            const QImage b = file.pixmap(side, ratio).toImage();
            EXPECT_EQ(a.size(), b.size()) << names[at];
            EXPECT_TRUE(a == b) << names[at] << " at " << ratio;
        }
    }
    EXPECT_TRUE(StatusItem::menuIcon("no-such-row").isNull());
}

// The menu opens in the desktop's look, whatever the program's own theme says.
TEST(StatusItem, theMenuOpensInTheDesktopsLook) {
    qtApp();
    const fs::path folder = fs::temp_directory_path() / ("roza-status-" + uuidString());
    auto prefs = prefsWith(folder, "{}");
    const std::optional<Appearance> own = Appearances::applicationOwn();
    for (const auto& [desktop, theme] :
         {std::pair{Appearance::dark, Appearance::light}, std::pair{Appearance::light, Appearance::dark}}) {
        Environment::Override look("ROZA_MAC_APPEARANCE", desktop == Appearance::dark ? "dark" : "light");
        Appearances::setApplicationOwn(theme);
        EXPECT_EQ(StatusItem::macAppearance(), desktop);
        std::unique_ptr<QMenu> menu(StatusItem::makeMenu(*prefs, "Roza", "1.0", true));
        StatusItem::prepareToOpen(*menu);
        const QPalette palette = menu->palette();
        EXPECT_EQ(palette.color(QPalette::Window), Colours::popover.color(desktop));
        EXPECT_EQ(palette.color(QPalette::Text), Colours::textPrimary.color(desktop));
        EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), Colours::textSecondary.color(desktop));
        EXPECT_NE(palette.color(QPalette::Window), Colours::popover.color(theme));
    }
    Appearances::setApplicationOwn(own);
    fs::remove_all(folder);
}
