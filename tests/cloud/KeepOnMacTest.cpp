#include "cloud/KeepOnMac.h"
#include "platform/FileHere.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "base/MainActor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// A library folder: library.json, twenty pictures of 1,000 bytes in files/, a hidden marker folder,
// a hidden file and a bundle folder; some of the pictures pretended to be in the cloud.
class KeepOnMacTest : public ::testing::Test {
protected:
    fs::path root = fs::temp_directory_path() / ("roza-keep-" + uuidString());
    MainLoop loop;
    std::shared_ptr<FileHere::Pretending> before;
    KeepOnMac::Fetch fetchBefore;

    void SetUp() override {
        fs::create_directories(root / "files");
        fs::create_directories(root / ".marker");
        fs::create_directories(root / "files" / "Notes.rtfd");
        writeReplacing(root / "library.json", "{}");
        writeReplacing(root / ".marker" / "p0.jpg", "hidden");
        writeReplacing(root / "files" / ".DS_Store", "hidden");
        writeReplacing(root / "files" / "Notes.rtfd" / "p1.jpg", "inside a bundle");
        for (int i = 0; i < 20; ++i) writeReplacing(root / "files" / name(i), std::string(1000, 'x'));
        fetchBefore = KeepOnMac::currentFetch();
    }
    void TearDown() override {
        KeepOnMac::replaceFetch(fetchBefore);
        if (before) FileHere::Pretending::replaceShared(before);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    static std::string name(int i) { return "p" + std::to_string(i) + ".jpg"; }
    void pretend(int count, double delay) {
        std::set<std::string> names;
        for (int i = 0; i < count; ++i) names.insert(name(i));
        auto previous = FileHere::Pretending::replaceShared(std::make_shared<FileHere::Pretending>(true, names, delay));
        if (!before) before = previous;
    }

    struct Ran {
        std::vector<std::pair<int, int>> progress;
        std::optional<std::pair<int, bool>> finished;
        int finishedCalls = 0;
    };
    // The callbacks share ownership of ran and download, so one that comes after the 20 second
    // limit still writes to live memory.
    Ran run(std::optional<int> stopAfter = std::nullopt) {
        auto ran = std::make_shared<Ran>();
        auto download = std::make_shared<KeepOnMac::Download>();
        KeepOnMac::fetchAll(
            root, download,
            [ran, download, stopAfter](int done, int total) {
                EXPECT_TRUE(MainActor::isMainThread());
                ran->progress.emplace_back(done, total);
                if (stopAfter && done >= *stopAfter) {
                    std::lock_guard guard(download->lock);
                    download->stopped = true;
                }
            },
            [ran](int failed, bool stopped) {
                EXPECT_TRUE(MainActor::isMainThread());
                ran->finished = {failed, stopped};
                ++ran->finishedCalls;
            });
        EXPECT_TRUE(loop.runUntil([&] { return ran->finished.has_value(); }, std::chrono::seconds(20)));
        // The condition never holds, so the loop turns for the full 50 ms and a second finishing
        // call would show in finishedCalls.
        loop.runUntil([] { return false; }, std::chrono::milliseconds(50)); // nothing comes after the end
        return *ran;
    }
};

} // namespace

TEST_F(KeepOnMacTest, listsTheLibrarysOwnFilesOnly) {
    std::vector<std::string> files = regularFilesUnder(root);
    std::sort(files.begin(), files.end());
    // Twenty pictures and library.json. The files in the hidden folder and in the bundle, and the
    // hidden .DS_Store, are left out.
    ASSERT_EQ(files.size(), 21u);
    EXPECT_EQ(files.front(), (root / "files" / "p0.jpg").string());
    EXPECT_EQ(std::count(files.begin(), files.end(), (root / "library.json").string()), 1);
    for (const std::string& file : files) {
        EXPECT_EQ(file.find("/."), std::string::npos) << file;
        EXPECT_EQ(file.find(".rtfd"), std::string::npos) << file;
    }
    EXPECT_TRUE(regularFilesUnder(root / "missing").empty());
}

TEST_F(KeepOnMacTest, countsWhatIsOnlyInTheCloud) {
    pretend(12, 0.01);
    // Twelve of 21 files are away, and at 1,000 bytes each they make 12,000 bytes.
    EXPECT_EQ(KeepOnMac::count(root), (KeepOnMac::Count{12, 21, 12000}));
    pretend(0, 0.01);
    EXPECT_EQ(KeepOnMac::count(root), (KeepOnMac::Count{0, 21, 0}));
}

TEST_F(KeepOnMacTest, aRunBringsEverythingDown) {
    pretend(12, 0.02);
    const Ran ran = run();
    ASSERT_FALSE(ran.progress.empty());
    EXPECT_EQ(ran.progress.front(), std::make_pair(0, 12));
    // One report of 0 before the first file, then one for each of the 12 files.
    EXPECT_EQ(ran.progress.size(), 13u);
    int highest = 0;
    for (const auto& [done, total] : ran.progress) highest = std::max(highest, done);
    EXPECT_EQ(highest, 12);
    EXPECT_EQ(ran.finished, std::make_pair(0, false));
    EXPECT_EQ(ran.finishedCalls, 1);
    EXPECT_EQ(KeepOnMac::count(root).inCloud, 0);
}

TEST_F(KeepOnMacTest, aStopEndsTheRunEarly) {
    pretend(20, 0.01);
    auto slow = KeepOnMac::currentFetch();
    std::atomic<int> inFlight{0}, most{0};
    KeepOnMac::replaceFetch([slow, &inFlight, &most](const std::string& path) {
        const int now = ++inFlight;
        int seen = most.load();
        // A failed exchange reloads seen, so the loop ends once this thread's number is stored or
        // another thread has stored one at least as high.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Holding each fetch for 100 ms makes fetches overlap, so most shows how many ran
        // together, and leaves files not yet begun when the stop comes at 3.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const bool fine = slow(path);
        --inFlight;
        return fine;
    });
    const Ran ran = run(3);
    ASSERT_TRUE(ran.finished);
    EXPECT_TRUE(ran.finished->second);
    EXPECT_LT(ran.progress.back().first, 20);
    EXPECT_LE(most.load(), 8);
    EXPECT_GT(KeepOnMac::count(root).inCloud, 0);
}

TEST_F(KeepOnMacTest, aFailedFileIsCountedAndTheRestStillCome) {
    pretend(5, 0.01);
    auto fetch = KeepOnMac::currentFetch();
    KeepOnMac::replaceFetch(
        [fetch](const std::string& path) { return fs::path(path).filename() == "p2.jpg" ? false : fetch(path); });
    const Ran ran = run();
    EXPECT_EQ(ran.finished, std::make_pair(1, false));
    // A failed file still moves done forward, so progress reaches 5 of 5 with one failure.
    EXPECT_EQ(ran.progress.back().first, 5);
    EXPECT_EQ(KeepOnMac::count(root).inCloud, 1); // only the failed one is still away
}

TEST_F(KeepOnMacTest, nothingInTheCloudEndsAtOnce) {
    pretend(0, 0);
    const Ran ran = run();
    // An empty run still makes one report, 0 of 0.
    EXPECT_EQ(ran.progress, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(ran.finished, std::make_pair(0, false));
}

TEST_F(KeepOnMacTest, theDefaultFetchReadsAFileThatIsHere) {
    pretend(0, 0);
    FileHere::Pretending::replaceShared(std::make_shared<FileHere::Pretending>(false, std::set<std::string>{}, 0));
    EXPECT_TRUE(KeepOnMac::fetchOne((root / "files" / "p3.jpg").string()));
    writeReplacing(root / "empty", "");
    // Reading no bytes from an empty file is a success; only the missing file fails.
    EXPECT_TRUE(KeepOnMac::fetchOne((root / "empty").string()));
    EXPECT_FALSE(KeepOnMac::fetchOne((root / "nothing-here").string()));
}
