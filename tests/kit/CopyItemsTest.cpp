/*
 * Runs copyItems against real files in a temporary folder, then reads back the system clipboard
 * and the latest toast. The fixture builds the folder and empties the toast stack before the test,
 * and removes the folder afterwards. The three copies share one clipboard, so their order matters:
 * the failed copy is checked against what the one before it left there.
 */
#include "kit/CopyItems.h"
#include "kit/Toasts.h"
#include "support/QtApp.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace roza {
namespace {

namespace fs = std::filesystem;

class CopyItemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        // The process id keeps test processes running at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("roza-copy-items-" + std::to_string(::getpid()));
        fs::create_directories(folder / "files");
        // The temporary stream closes at the end of the statement, so the file is on disk before
        // anything is copied.
        std::ofstream(folder / "files" / "a.jpg") << "a";
        std::ofstream(folder / "outside.png") << "b";
        while (!Toasts::shared().stack().empty()) Toasts::shared().removeOldest();
    }
    void TearDown() override { fs::remove_all(folder); }

    static LibraryItem item(std::string kind, std::string file, std::optional<std::string> url = std::nullopt) {
        LibraryItem out;
        // The id is taken from file before file is moved from below.
        out.id = file.empty() ? "link" : file;
        out.kind = std::move(kind);
        out.file = std::move(file);
        out.url = std::move(url);
        return out;
    }
    static std::vector<std::string> clipboardURLs() {
        std::vector<std::string> out;
        for (const QUrl& url : QGuiApplication::clipboard()->mimeData()->urls())
            out.push_back(url.toString().toStdString());
        return out;
    }
    std::string fileURL(const fs::path& path) const {
        return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString();
    }

    fs::path folder;
};

TEST_F(CopyItemsTest, WritesLinksAndFilesInOrderAndAnswersWhetherItWrote) {
    const LibraryReading reading(folder, Manifest{}, {});
    const std::string absolute = (folder / "outside.png").string();
    // Of four items the missing gone.jpg is skipped, which leaves three URLs and the text "Copied
    // 3". A relative name is found under files, an absolute path as it stands.
    EXPECT_TRUE(copyItems({item("link", "", std::string("https://example.com/a")), item("image", "a.jpg"),
                           item("image", "gone.jpg"), item("image", absolute)},
                          reading));
    EXPECT_EQ(clipboardURLs(), (std::vector<std::string>{"https://example.com/a", fileURL(folder / "files" / "a.jpg"),
                                                         fileURL(absolute)}));
    ASSERT_TRUE(Toasts::shared().latest());
    EXPECT_EQ(Toasts::shared().latest()->text, "Copied 3");

    // With a single item written the toast carries no number.
    EXPECT_TRUE(copyItems({item("image", "a.jpg"), item("image", "gone.jpg")}, reading));
    EXPECT_EQ(Toasts::shared().latest()->text, "Copied");

    // A missing file and a link without a URL leave nothing to write, so the answer is false and
    // the clipboard keeps a.jpg.
    EXPECT_FALSE(copyItems({item("image", "gone.jpg"), item("link", "", std::nullopt)}, reading));
    EXPECT_EQ(clipboardURLs(), (std::vector<std::string>{fileURL(folder / "files" / "a.jpg")})); // untouched
    EXPECT_EQ(Toasts::shared().latest()->text, "Couldn't copy");
    EXPECT_EQ(Toasts::shared().latest()->tone, Toasts::Tone::error);
    EXPECT_FALSE(copyItems({}, reading));
}

} // namespace
} // namespace roza
