#include "bridge/CaptureCommands.h"

#include "base/Environment.h"
#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "base/ThreadPriority.h"
#include "library/KnownLibrary.h"
#include "prefs/Channel.h"

#include "library/TempLibrary.h"
#include "support/HeldPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

using namespace roza;

namespace {

// The upkeep with every step recorded instead of done; the main thread is the caller's.
struct RecordedUpkeep {
    std::mutex lock;
    std::vector<std::string> steps;
    std::vector<std::size_t> sharpened;
    void note(std::string step) {
        std::lock_guard guard(lock);
        steps.push_back(std::move(step));
    }

    CaptureCommands::UpkeepWork work(std::size_t swept, std::size_t madeThumbs, std::size_t toRedo,
                                     std::size_t palettes) {
        CaptureCommands::UpkeepWork work;
        work.firstPause = 0;
        work.pace = 0;
        work.sweepInbox = [this, swept] {
            note("sweep");
            return swept;
        };
        work.makeMissingThumbs = [this, madeThumbs] {
            note("thumbs");
            return std::vector<std::string>(madeThumbs, "id");
        };
        work.convertVideos = [this] { note("convert"); };
        work.thumbnailsToRedo = [this, toRedo] {
            note("redo list");
            std::vector<std::string> names;
            for (std::size_t i = 0; i < toRedo; ++i) names.push_back("file-" + std::to_string(i) + ".png");
            return names;
        };
        work.redoThumbnailFile = [](const std::string&) { return true; };
        work.recogniseText = [this](std::function<void()> wordsWritten) {
            note("words");
            wordsWritten();
            wordsWritten();
        };
        work.redoPalettes = [this, palettes] {
            note("palettes");
            return std::vector<std::string>(palettes, "id");
        };
        work.onMain = [this](std::function<void()> step) {
            note("main:");
            step();
        };
        work.reload = [this] { note("reload"); };
        work.reloadWhenIdle = [this] { note("idle reload"); };
        work.announceSharpened = [this](std::set<std::string> names) {
            std::lock_guard guard(lock);
            sharpened.push_back(names.size());
        };
        work.mark = [this](std::string_view name) { note("mark " + std::string(name)); };
        return work;
    }
};

} // namespace

TEST(CaptureUpkeep, thirteenRedoneThumbnailsAreAnnouncedInTwoBatches) {
    RecordedUpkeep upkeep;
    CaptureCommands::runUpkeep(upkeep.work(2, 0, 13, 1));
    EXPECT_EQ(upkeep.sharpened, (std::vector<std::size_t>{12, 1}));
    EXPECT_EQ(upkeep.steps, (std::vector<std::string>{"sweep", "thumbs", "convert", "main:", "reload",
                                                      "mark sweeps-done", "redo list", "words", "main:", "idle reload",
                                                      "main:", "idle reload", "palettes", "main:", "idle reload"}));
}

TEST(CaptureUpkeep, anUpkeepThatFoundNothingReloadsNothing) {
    RecordedUpkeep upkeep;
    auto work = upkeep.work(0, 0, 0, 0);
    work.recogniseText = [](std::function<void()>) {};
    CaptureCommands::runUpkeep(work);
    EXPECT_EQ(upkeep.steps,
              (std::vector<std::string>{"sweep", "thumbs", "convert", "mark sweeps-done", "redo list", "palettes"}));
    EXPECT_TRUE(upkeep.sharpened.empty());
}

TEST(CaptureUpkeep, failingStepsAreSwallowedAndTheNativeFlavourNeverSweeps) {
    RecordedUpkeep upkeep;
    auto work = upkeep.work(5, 1, 3, 0);
    work.sweeps = false;
    work.thumbnailsToRedo = []() -> std::vector<std::string> { throw std::runtime_error("unreadable"); };
    work.redoPalettes = []() -> std::vector<std::string> { throw std::runtime_error("unreadable"); };
    CaptureCommands::runUpkeep(work);
    EXPECT_EQ(upkeep.steps, (std::vector<std::string>{"thumbs", "convert", "main:", "reload", "mark sweeps-done",
                                                      "words", "main:", "idle reload", "main:", "idle reload"}));
}

// The launch's upkeep gives way to the window and the first reading of the library: its thread runs
// at background priority, and the thread that starts it keeps its own.
TEST(CaptureUpkeep, theLaunchUpkeepRunsOnAThreadOfBackgroundPriority) {
    struct Seen {
        std::mutex lock;
        std::condition_variable ended;
        std::optional<int> niceness;
        bool done = false;
    };
    const auto seen = std::make_shared<Seen>();
    CaptureCommands::UpkeepWork work;
    work.firstPause = 0;
    work.sweeps = false;
    // As the real steps do, this upkeep hands work to the shared pools from its own thread.
    work.makeMissingThumbs = [] {
        ThreadPool::userInitiated().async([] {});
        ThreadPool::utility().async([] {});
        return std::vector<std::string>();
    };
    work.convertVideos = [] {};
    work.thumbnailsToRedo = [] { return std::vector<std::string>(); };
    work.recogniseText = [](std::function<void()>) {};
    work.onMain = [](std::function<void()> step) { step(); };
    work.mark = [seen](std::string_view name) {
        if (name != "sweeps-done") return;
        std::lock_guard guard(seen->lock);
        seen->niceness = ThreadPriority::thisThreadNiceness();
    };
    work.redoPalettes = [seen] {
        std::lock_guard guard(seen->lock);
        seen->done = true;
        seen->ended.notify_all();
        return std::vector<std::string>();
    };
    const int before = ThreadPriority::thisThreadNiceness();
    CaptureCommands::startUpkeep(std::move(work));
    std::unique_lock held(seen->lock);
    ASSERT_TRUE(seen->ended.wait_for(held, std::chrono::seconds(60), [&] { return seen->done; }));
    ASSERT_TRUE(seen->niceness);
    EXPECT_GE(*seen->niceness, 10);
    EXPECT_EQ(ThreadPriority::thisThreadNiceness(), before);
    // The shared pools the upkeep gives work to were made before it lowered its thread: the ones
    // that keep their maker's priority keep the starting thread's, not the upkeep's.
    const std::pair<ThreadPool*, int> pools[] = {{&ThreadPool::userInitiated(), before},
                                                 {&ThreadPool::drawing(), before}};
    for (const auto& [pool, expected] : pools) {
        std::promise<int> niceness;
        pool->async([&niceness] { niceness.set_value(ThreadPriority::thisThreadNiceness()); });
        auto answer = niceness.get_future();
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(answer.get(), expected);
    }
}

TEST(WritableLibrary, onlyALibraryThisCopyMayChangeIsWritable) {
    TempLibrary override;
    {
        const Environment::StandIn library("ROZA_LIBRARY", override.root.string());
        EXPECT_EQ(KnownLibrary::writableLibraryRoot(), KnownLibrary::standardised(override.root));
        const Channel::BundleIdOverride native(std::string("com.gantrelle.roza.native"));
        EXPECT_EQ(KnownLibrary::writableLibraryRoot(), KnownLibrary::standardised(override.root));
    }
    const Environment::StandIn noLibrary("ROZA_LIBRARY", std::nullopt);
    const auto current = KnownLibrary::current();
    const Channel::BundleIdOverride native(std::string("com.gantrelle.roza.native"));
    EXPECT_FALSE(KnownLibrary::writableLibraryRoot());
    const Channel::BundleIdOverride stable(std::string("com.gantrelle.roza"));
    EXPECT_EQ(KnownLibrary::writableLibraryRoot(), current ? std::optional(current->path) : std::nullopt);
    const Environment::StandIn selfTest("ROZA_SELFTEST", "capture");
    EXPECT_FALSE(KnownLibrary::writableLibraryRoot());
}

TEST(CaptureNotices, aSavedItemIsAnnouncedWithItsTitleAndAPasteOfNothingSaysSo) {
    MainLoop loop;
    std::vector<std::string> shown;
    // The notice names the library the save wrote, whatever is open when it comes.
    std::vector<std::optional<std::filesystem::path>> roots;
    auto previous = setCaptureNotice(
        [&shown, &roots](const std::string& title, const std::optional<std::string>& detail,
                         const std::optional<LibraryItem>&, const std::optional<std::filesystem::path>& root) {
            shown.push_back(detail ? title + " " + *detail : title);
            roots.push_back(root);
        });
    std::vector<std::string> performed;
    auto observer = Command::observe([&performed](Command command) { performed.emplace_back(command.rawValue()); });
    LibraryItem item;
    item.title = "From Chrome";
    CaptureCommands::announceSaved(item, "/saved/into");
    CaptureCommands::announcePaste(std::nullopt, "/saved/into");
    loop.drain();
    EXPECT_EQ(shown, (std::vector<std::string>{"Saved to Roza From Chrome", "Nothing to paste"}));
    EXPECT_EQ(roots,
              (std::vector<std::optional<std::filesystem::path>>{std::filesystem::path("/saved/into"), std::nullopt}));
    EXPECT_EQ(performed, std::vector<std::string>{"reload"});
    // The capture commands' own: other commands leave this layer alone.
    CaptureCommands::perform(Command::find);
    loop.drain();
    EXPECT_EQ(shown.size(), 2u);
    setCaptureNotice(previous);
}

// When another program holds the bridge's port, the program goes on without a bridge and keeps why,
// for Settings to say.
// The bridge's first ask, whether another copy's bridge answers there, then waits for its whole time-out
// behind the main thread, which goes on meanwhile.
TEST(BridgeTrouble, aPortAnotherProgramHoldsIsKeptWithWhatNoLongerReachesRoza) {
    using namespace std::chrono_literals;
    MainLoop loop;
    // Another program's listener: it takes connections and never answers, so it is no bridge of ours.
    const HeldPort held;
    ASSERT_NE(held.port(), 0);
    const std::uint16_t port = held.port();

    EXPECT_FALSE(bridgeTrouble());
    bool started = false;
    startBridgeBehind("1.0", port, [&] { started = true; });
    // Back at once: nothing is kept before the main loop runs again.
    EXPECT_FALSE(started);
    EXPECT_FALSE(bridgeTrouble());
    ASSERT_TRUE(loop.runUntil([&] { return started; }, 30s));
    const std::optional<BridgeTrouble> trouble = bridgeTrouble();
    ASSERT_TRUE(trouble);
    EXPECT_EQ(trouble->port, port);
    EXPECT_FALSE(trouble->description.empty());
    EXPECT_TRUE(trouble->portTaken);
    EXPECT_FALSE(applicationBridge());
    const std::string text = bridgeTroubleText(*trouble);
    EXPECT_NE(text.find("port " + std::to_string(port)), std::string::npos) << text;
    EXPECT_NE(text.find("browser extension"), std::string::npos) << text;
    EXPECT_NE(text.find("Another program holds"), std::string::npos) << text;
    // A listener the system refused for another reason is not blamed on another program.
    const std::string refused = bridgeTroubleText(BridgeTrouble{port, "Permission denied", false});
    EXPECT_EQ(refused.find("Another program"), std::string::npos) << refused;
    EXPECT_NE(refused.find("port " + std::to_string(port)), std::string::npos) << refused;
    EXPECT_NE(refused.find("Permission denied"), std::string::npos) << refused;
}
