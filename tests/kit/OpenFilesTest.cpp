// Files shown in the file manager, or opened in their program, through the desktop's opener (a test's
// own here, and no file manager service asked): an opener that ends with another status than 0 took
// nothing, and the person is told so with the path to copy and what the opener said; one that ends
// with 0 leaves nothing to say.

#include "kit/OpenLink.h"

#include "base/Files.h"
#include "desktop/FileViewer.h"
#include "desktop/OpenInBrowser.h"
#include "kit/dialogs/Dialogs.h"

#include "support/ChildProcesses.h"
#include "support/QtApp.h"
#include "support/ShortFolder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace roza {
namespace {

class OpenFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        FileViewer::fileManagerService.clear();
        Dialogs::alertInterceptor = [this](const Dialogs::AlertText& alert) {
            asked.push_back(alert);
            return false; // Close
        };
        writeReplacing(folder / "poster.png", "not really a picture");
    }
    void TearDown() override {
        Dialogs::alertInterceptor = nullptr;
        FileViewer::fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
        desktopOpener = before;
    }
    // An opener of the test's that says `said` on its errors, marks that it ran, and ends with `status`.
    void openerEnding(int status, const std::string& said) {
        const std::filesystem::path program = folder / ("opener-" + std::to_string(status));
        writeReplacing(program, "#!/bin/sh\necho \"" + said + "\" >&2\n: >\"" + ran().string() + "\"\nexit " +
                                    std::to_string(status) + "\n");
        ::chmod(program.c_str(), 0755);
        desktopOpener = program.string();
    }
    std::filesystem::path ran() const { return folder / "ran"; }

    const ShortFolder folder;
    const std::string before = desktopOpener;
    std::vector<Dialogs::AlertText> asked;
};

TEST_F(OpenFilesTest, AFolderOrFileNothingTookGivesItsPathAndWhatTheOpenerSaid) {
    struct Case {
        const char* what;
        std::function<void()> open;
        std::string title;
        std::string path;
    };
    const std::filesystem::path poster = folder / "poster.png";
    const std::vector<Case> cases = {
        {"a folder", [&] { OpenLink::showItems({poster}, nullptr); }, "Couldn't open that folder",
         folder.path().string()},
        {"a file", [&] { OpenLink::openFile(poster, nullptr); }, "Couldn't open that file", poster.string()},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        asked.clear();
        openerEnding(4, "xdg-open: no method available");
        one.open();
        ASSERT_TRUE(spinUntil([&] { return !asked.empty(); })) << "the open ended in nothing";
        EXPECT_EQ(asked[0].message.toStdString(), one.title);
        const std::string said = asked[0].informative.toStdString();
        EXPECT_NE(said.find(one.path), std::string::npos) << said;
        EXPECT_NE(said.find("no method available"), std::string::npos) << said;

        // Once the opener has run and been reaped (its end told in the same turn of the loop), and the
        // loop has settled after it, nothing was asked.
        ASSERT_TRUE(spinUntil([&] { return !hasChildNamed("opener-4"); }));
        asked.clear();
        std::filesystem::remove(ran());
        openerEnding(0, "");
        one.open();
        ASSERT_TRUE(spinUntil([&] { return std::filesystem::exists(ran()) && !hasChildNamed("opener-0"); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(asked.empty()) << "a program took it, yet the person was told none did";
    }
}

// Of files in two folders, the one nothing took is the one named, whichever file came first.
TEST_F(OpenFilesTest, TheFolderNamedIsTheOneNothingTook) {
    const std::filesystem::path other = folder / "other";
    std::filesystem::create_directories(other);
    writeReplacing(other / "sketch.png", "not really a picture either");
    const std::filesystem::path program = folder / "opener-other";
    writeReplacing(program,
                   "#!/bin/sh\ncase \"$1\" in */other) echo \"no method for it\" >&2; exit 4 ;; esac\nexit 0\n");
    ::chmod(program.c_str(), 0755);
    desktopOpener = program.string();
    OpenLink::showItems({folder / "poster.png", other / "sketch.png"}, nullptr);
    ASSERT_TRUE(spinUntil([&] { return !asked.empty(); })) << "the open ended in nothing";
    const std::string said = asked[0].informative.toStdString();
    EXPECT_NE(said.find("It is at " + other.string() + "."), std::string::npos) << said;
    EXPECT_NE(said.find("no method for it"), std::string::npos) << said;
    ASSERT_TRUE(spinUntil([&] { return !hasChildNamed("opener-other"); }));
}

} // namespace
} // namespace roza
