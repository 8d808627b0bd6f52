#include "app/MainWindow.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "library/LibraryStore.h"
#include "model/AppModel.h"
#include "platform/Picture.h"
#include "shell/LibraryShell.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridContainer.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/GridView.h"

#include "support/QtApp.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// The whole main window over a throw-away library, as the launch makes it; files reach it the way
// a desktop drop does: enter, move and drop events at a point of the window, delivered to the widget
// under that point and passed up to the one that takes drops.
class MainWindowDropTest : public ::testing::Test {
protected:
    fs::path home = fs::temp_directory_path() / ("roza-main-drop-" + uuidString());
    fs::path library = home / "lib";
    Environment::Override homeVar{"HOME", home.string()};
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::Override state{"XDG_STATE_HOME", (home / "state").string()};
    Environment::Override config{"XDG_CONFIG_HOME", (home / "config").string()};
    Environment::Override libraryVar{"ROZA_LIBRARY", library.string()};

    void SetUp() override {
        qtApp();
        QApplication::setQuitOnLastWindowClosed(false);
        fs::create_directories(library);
        LibraryStore(library).ensureLibrary();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    fs::path pictureAt(const std::string& name, int width, int height) {
        Picture::Pixels pixels;
        pixels.width = width;
        pixels.height = height;
        pixels.data.assign(std::size_t(width) * height * 3, 90);
        const fs::path path = home / "in" / name;
        fs::create_directories(path.parent_path());
        writeReplacing(path, *Picture::encodePNG(pixels));
        return path;
    }

    // Sends one drag event to the deepest widget under `at` (window coordinates); the application
    // hands it up to the widget that takes drops. Answers whether it was accepted.
    static bool deliver(QWidget& window, QEvent::Type type, const QPoint& at, const QMimeData& mime) {
        QWidget* under = window.childAt(at);
        if (!under) under = &window;
        const QPoint local = under->mapFrom(&window, at);
        if (type == QEvent::Drop) {
            QDropEvent event(QPointF(local), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(under, &event);
            return event.isAccepted();
        }
        if (type == QEvent::DragEnter) {
            QDragEnterEvent event(local, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(under, &event);
            return event.isAccepted();
        }
        QDragMoveEvent event(local, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(under, &event);
        return event.isAccepted();
    }
};

} // namespace

TEST_F(MainWindowDropTest, DroppedFilesAreSavedAndShowInTheGrid) {
    MainWindow window;
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.model().reading().has_value(); }));
    // The grid is inside the window middle, which lays the full view over it.
    auto* grid = window.shell().gridHost()->findChild<GridView*>();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->controller()->items.empty());

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(pictureAt("wide.png", 40, 20).string())),
                  QUrl::fromLocalFile(QString::fromStdString(pictureAt("tall.png", 20, 40).string()))});
    const QPoint middle = window.rect().center();
    EXPECT_TRUE(deliver(window, QEvent::DragEnter, middle, mime));
    EXPECT_TRUE(deliver(window, QEvent::DragMove, middle, mime));
    EXPECT_TRUE(deliver(window, QEvent::Drop, middle, mime));

    // Saved into the library's list, then shown by the grid as built cards.
    GridCanvas* canvas = grid->host()->container()->canvas();
    ASSERT_TRUE(spinUntil([&] { return grid->controller()->items.size() == 2 && canvas->built().size() == 2; }));
    // The grid, hidden while the library was empty, fills the page once it shows.
    EXPECT_EQ(canvas->width(), canvas->scrollView()->viewport()->width());
    EXPECT_GT(canvas->width(), 900);
    const std::vector<LibraryItem> saved = LibraryStore(library).readManifest().items;
    ASSERT_EQ(saved.size(), 2u);
    for (const LibraryItem& item : saved) {
        EXPECT_EQ(item.kind, "image");
        EXPECT_TRUE(fs::exists(library / "files" / item.file)) << item.file;
        EXPECT_EQ(canvas->built().count(item.id), 1u) << item.title;
    }
}
