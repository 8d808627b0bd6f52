#include "model/AppModel.h"

#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "kit/Toasts.h"
#include "library/JournalTurn.h"
#include "library/PanelEdits.h"
#include "model/plain/LibraryEdits.h"
#include "prefs/Channel.h"
#include "support/PanelLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using namespace roza;
namespace fs = std::filesystem;

namespace {

class PanelEditTest : public ::testing::Test {
protected:
    MainLoop loop;
    test::PanelLibrary library{"a", "b", "c", "d"};
    const fs::path& folder = library.folder;
    std::unique_ptr<AppModel>& model = library.model;
    std::atomic<int> reads{0};

    void SetUp() override {
        ASSERT_TRUE(library.open(
            [this](const std::function<bool()>& done) { return loop.runUntil(done, std::chrono::seconds(60)); }));
        AppModel::beforeRead = [this](const fs::path&) { ++reads; };
    }
    void TearDown() override {
        AppModel::waitForWindowEdits(std::chrono::seconds(60));
        settle();
        AppModel::beforeRead = nullptr;
    }
    // Lets the queued edits and what they post to the main actor run.
    void settle() {
        ASSERT_TRUE(AppModel::waitForWindowEdits(std::chrono::seconds(60)));
        loop.runUntil([] { return false; }, std::chrono::milliseconds(150));
    }
    std::string listText() const { return library.listText(); }
    LibraryItem onDisk(const std::string& id) const { return library.onDisk(id); }
};

} // namespace

TEST_F(PanelEditTest, withNoLibraryNothingIsWritten) {
    model->setLibrary(std::nullopt);
    const std::string before = listText();
    bool ran = false;
    EXPECT_FALSE(model->savePanelEdit("Couldn't save the name", [&](const LibraryStore&) { ran = true; }));
    EXPECT_FALSE(model->addComment("hello", {"a"}));
    settle();
    EXPECT_FALSE(ran);
    EXPECT_EQ(listText(), before);
    EXPECT_FALSE(model->lastError());
    EXPECT_TRUE(Toasts::shared().stack().empty());
}

TEST_F(PanelEditTest, aReadOnlyLibrarySaysSoWithoutAToast) {
    Channel::BundleIdOverride native{std::string(kReadOnlyBundleId)};
    const std::string before = listText();
    EXPECT_FALSE(model->addComment("hello", {"a"}));
    settle();
    EXPECT_EQ(model->lastError(), std::optional<std::string>("Read-only in Roza. Your library is safe."));
    EXPECT_EQ(listText(), before);
    EXPECT_TRUE(Toasts::shared().stack().empty());
    EXPECT_EQ(reads, 0);
}

TEST_F(PanelEditTest, threePickedItemsGetOneCommentEachAtOneTime) {
    ASSERT_TRUE(model->addComment("For all\nthree", {"a", "b", "c"}));
    settle();
    std::optional<std::int64_t> at;
    for (const char* id : {"a", "b", "c"}) {
        const std::vector<PanelNote> notes = PanelNote::decode(onDisk(id).notes);
        ASSERT_EQ(notes.size(), 1u) << id;
        EXPECT_EQ(notes[0].text, "For all\nthree");
        ASSERT_TRUE(notes[0].at);
        if (!at) at = notes[0].at;
        EXPECT_EQ(notes[0].at, at) << id;
    }
    EXPECT_TRUE(onDisk("d").notes.empty());
    EXPECT_GE(reads, 1); // read again after the write
    ASSERT_TRUE(loop.runUntil(
        [&] {
            for (const LibraryItem& item : model->items())
                if (item.id == "a") return !item.notes.empty();
            return false;
        },
        std::chrono::seconds(60)));
}

TEST_F(PanelEditTest, aRefusedDeleteSaysTheControlsTextOnceAndWritesNothing) {
    const std::string before = listText();
    int told = 0;
    QObject::connect(model.get(), &AppModel::changed, [&](AppModel::Field field) {
        if (field == AppModel::Field::lastError && model->lastError()) ++told;
    });
    ASSERT_TRUE(model->savePanelEdit("Couldn't save the comment", [](const LibraryStore& store) {
        removeComment(0, PanelNote{"never written", std::nullopt}, "a", store);
    }));
    settle();
    EXPECT_EQ(listText(), before);
    // Told as every failed edit of the window is, on the error line the shell shows as a toast.
    EXPECT_EQ(model->lastError(),
              std::optional<std::string>("Couldn't save the comment")); // never the error's own words
    EXPECT_EQ(model->lastErrorTone(), ToastTone::error);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(Toasts::shared().stack().empty());
    EXPECT_EQ(reads, 0); // a failed write does not reload
}

TEST_F(PanelEditTest, aWindowEditAndAPanelEditOfOneItemLandInTheOrderMade) {
    auto retitle = [](const std::string& title, int pause) {
        return [title, pause](const LibraryStore& store) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            JSONObject patch;
            patch.set("title", JSONValue::string(title));
            store.updateItems({"a"}, JSONValue::object(patch));
        };
    };
    // Each pair's first edit is the slower one: on two queues side by side it would land last.
    model->writeLibrary(std::nullopt, nullptr, nullptr, retitle("From the grid", 150));
    ASSERT_TRUE(model->savePanelEdit("Couldn't save the name", retitle("From the panel", 0)));
    settle();
    EXPECT_EQ(onDisk("a").title, "From the panel");
    ASSERT_TRUE(model->savePanelEdit("Couldn't save the name", retitle("The panel again", 150)));
    model->writeLibrary(std::nullopt, nullptr, nullptr, retitle("The grid again", 0));
    settle();
    EXPECT_EQ(onDisk("a").title, "The grid again");
    EXPECT_FALSE(model->lastError());

    // A failure of either is said on the one error line, each with its own words.
    bool windowFailed = false;
    model->writeLibrary(
        "Couldn't rename the board", nullptr, [&] { windowFailed = true; },
        [](const LibraryStore&) { throw std::runtime_error("no room"); });
    settle();
    EXPECT_TRUE(windowFailed);
    EXPECT_EQ(model->lastError(), std::optional<std::string>("Couldn't rename the board"));
    model->setLastError(std::nullopt);
    ASSERT_TRUE(model->savePanelEdit("Couldn't save the name",
                                     [](const LibraryStore&) { throw std::runtime_error("no room"); }));
    settle();
    EXPECT_EQ(model->lastError(), std::optional<std::string>("Couldn't save the name"));
    EXPECT_EQ(onDisk("a").title, "The grid again");
    EXPECT_TRUE(Toasts::shared().stack().empty());
}

TEST_F(PanelEditTest, editsQueuedTogetherLandInTheOrderMade) {
    auto rename = [&](const std::string& title, int pause) {
        return model->savePanelEdit("Couldn't save the name", [title, pause](const LibraryStore& store) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            JSONObject patch;
            patch.set("title", JSONValue::string(title));
            store.updateItems({"a"}, JSONValue::object(patch));
        });
    };
    // The first is the slower one: on a queue that ran them side by side it would land last.
    ASSERT_TRUE(rename("Older", 150));
    ASSERT_TRUE(rename("Newer", 0));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(model->addComment("c" + std::to_string(i), {"b"}));
    settle();
    EXPECT_EQ(onDisk("a").title, "Newer");
    std::vector<std::string> texts;
    for (const PanelNote& note : PanelNote::decode(onDisk("b").notes)) texts.push_back(note.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"c0", "c1", "c2", "c3", "c4"}));
}

TEST_F(PanelEditTest, theThreadsEarlierAuthorIsBackAfterEachEdit) {
    std::string during;
    std::string afterWith, afterWithout, afterThrow;
    std::thread([&] {
        Journal::setThreadAuthor("sync");
        AppModel::runPanelEdit([&](const LibraryStore&) { during = Journal::threadAuthor(); }, folder);
        afterWith = Journal::threadAuthor();
        const std::exception_ptr error =
            AppModel::runPanelEdit([](const LibraryStore&) { throw std::runtime_error("no"); }, folder);
        afterThrow = error ? Journal::threadAuthor() : "nothing thrown";
        Journal::setThreadAuthor(std::nullopt);
        AppModel::runPanelEdit([](const LibraryStore&) {}, folder);
        afterWithout = Journal::threadAuthor();
    }).join();
    EXPECT_EQ(during, "panel");
    EXPECT_EQ(afterWith, "sync");
    EXPECT_EQ(afterThrow, "sync");
    EXPECT_EQ(afterWithout, "app"); // none set: the default again

    std::string queued;
    ASSERT_TRUE(model->savePanelEdit("x", [&](const LibraryStore&) { queued = Journal::threadAuthor(); }));
    settle();
    EXPECT_EQ(queued, "panel");
}

TEST_F(PanelEditTest, anEmptyIdListWritesNothingAndStillReloads) {
    const std::string before = listText();
    EXPECT_TRUE(model->addComment("nobody", {}));
    settle();
    EXPECT_EQ(listText(), before);
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(Toasts::shared().stack().empty());
}

namespace {

// The saves of the list written into `folder` while it lives: each renames a new file over it.
class ListSaves {
public:
    explicit ListSaves(const fs::path& folder) : watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // The temporary file's moves from come between: two saves are never one event.
        inotify_add_watch(watch_, folder.c_str(), IN_MOVED_TO | IN_MOVED_FROM);
    }
    ~ListSaves() { ::close(watch_); }
    int count() {
        alignas(inotify_event) char events[4096];
        for (ssize_t got; (got = ::read(watch_, events, sizeof events)) > 0;)
            for (char* at = events; at < events + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len && (event->mask & IN_MOVED_TO) && std::string(event->name) == "library.json") ++saves_;
                at += sizeof(inotify_event) + event->len;
            }
        return saves_;
    }

private:
    int watch_;
    int saves_ = 0;
};

// A change of the list that titles item `id`, noting `name` in `ran` when it runs.
std::function<bool(Manifest&)> titling(const std::string& id, const std::string& title, const std::string& name,
                                       std::vector<std::string>* ran, std::mutex* lock) {
    return [=](Manifest& manifest) {
        if (ran) {
            std::lock_guard guard(*lock);
            ran->push_back(name);
        }
        for (std::size_t at = 0; at < manifest.items.size(); ++at)
            if (std::as_const(manifest.items)[at].id == id) manifest.items.changing(at).title = title;
        return true;
    };
}

} // namespace

class ListChangeTest : public PanelEditTest {
protected:
    void SetUp() override {
        // No look at the disk while these run: the readings counted are those the saves asked for.
        AppModel::timings.look = std::chrono::minutes(10);
        PanelEditTest::SetUp();
        // The opening's own tidying of the list ends before saves are counted.
        ASSERT_TRUE(ThreadPool::utility().waitUntilIdle(std::chrono::seconds(60)));
    }
    void TearDown() override {
        PanelEditTest::TearDown();
        AppModel::timings = {};
    }
    std::string shownTitle(const std::string& id) const {
        for (const LibraryItem& item : model->items())
            if (item.id == id) return item.title;
        return {};
    }
};

// Changes that follow closely show at once and reach the disk in one save, every one of them.
TEST_F(ListChangeTest, aBurstShowsAtOnceAndIsWrittenInOneSave) {
    ListSaves saves(folder);
    int landed = 0;
    const std::vector<std::string> ids{"a", "b", "c", "d"};
    // When each change began and ended: a busy machine may hold this thread between two of them
    // longer than the quiet wait, and then the burst is rightly written in more saves.
    std::vector<std::chrono::steady_clock::time_point> began, ended;
    for (const std::string& id : ids) {
        began.push_back(std::chrono::steady_clock::now());
        model->changeList(std::nullopt, titling(id, "Burst " + id, "", nullptr, nullptr),
                          titling(id, "Burst " + id, "", nullptr, nullptr), [&] { ++landed; });
        ended.push_back(std::chrono::steady_clock::now());
        EXPECT_EQ(shownTitle(id), "Burst " + id) << "shown before its save";
        loop.runUntil([] { return false; }, std::chrono::milliseconds(30));
    }
    // Not hurried: the burst's save is written once it has been quiet a while.
    ASSERT_TRUE(loop.runUntil([&] { return landed == 4; }, std::chrono::seconds(60)));
    for (const std::string& id : ids) EXPECT_EQ(onDisk(id).title, "Burst " + id);
    // One save, and one more for each pause between changes that may have outlasted the quiet wait.
    int mostSaves = 1;
    for (std::size_t at = 1; at < ids.size(); ++at)
        if (ended[at] - began[at - 1] >= AppModel::timings.listQuiet) ++mostSaves;
    if (ended.back() - began.front() >= AppModel::timings.listLongest) mostSaves = static_cast<int>(ids.size());
    EXPECT_GE(saves.count(), 1);
    EXPECT_LE(saves.count(), mostSaves);
}

// The changes one save wrote are read back once, after the last of them landed: the reading then
// holds them all, with none left to show over it.
TEST_F(ListChangeTest, aRunWrittenInOneSaveIsReadBackOnce) {
    // The run is held until the edits are waited for, however long this thread is kept between
    // its changes.
    AppModel::timings.listQuiet = std::chrono::minutes(10);
    AppModel::timings.listLongest = std::chrono::minutes(10);
    ListSaves saves(folder);
    int landed = 0;
    const std::vector<std::string> ids{"a", "b", "c", "d"};
    for (const std::string& id : ids)
        model->changeList(std::nullopt, titling(id, "Run " + id, "", nullptr, nullptr),
                          titling(id, "Run " + id, "", nullptr, nullptr), [&] { ++landed; });
    reads = 0;
    settle();
    ASSERT_TRUE(loop.runUntil([&] { return landed == 4; }, std::chrono::seconds(60)));
    settle();
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(model->ahead().empty());
    for (const std::string& id : ids) EXPECT_EQ(shownTitle(id), "Run " + id);
}

// A panel edit between changes of the list is written between them: those before it in one save,
// then it, then those after; the last of an item's titles is the one kept.
TEST_F(ListChangeTest, aPanelEditBetweenChangesOfTheListLandsBetweenThem) {
    // Only the panel edit behind them, and the wait for the edits, end a run.
    AppModel::timings.listQuiet = std::chrono::minutes(10);
    AppModel::timings.listLongest = std::chrono::minutes(10);
    ListSaves saves(folder);
    std::vector<std::string> ran;
    std::mutex lock;
    model->changeList(std::nullopt, titling("a", "one", "", nullptr, nullptr), titling("a", "one", "l1", &ran, &lock));
    model->changeList(std::nullopt, titling("a", "two", "", nullptr, nullptr), titling("a", "two", "l2", &ran, &lock));
    ASSERT_TRUE(model->savePanelEdit("Couldn't save the name", [&](const LibraryStore& store) {
        {
            std::lock_guard guard(lock);
            ran.push_back("panel");
        }
        JSONObject patch;
        patch.set("title", JSONValue::string("panel"));
        store.updateItems({"a"}, JSONValue::object(patch));
    }));
    model->changeList(std::nullopt, titling("a", "three", "", nullptr, nullptr),
                      titling("a", "three", "l3", &ran, &lock));
    settle();
    EXPECT_EQ(ran, (std::vector<std::string>{"l1", "l2", "panel", "l3"}));
    EXPECT_EQ(onDisk("a").title, "three");
    EXPECT_EQ(saves.count(), 3);
    loop.runUntil([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_EQ(shownTitle("a"), "three");
}

// A save that fails fails every change it held: each is told, each is taken back from what is shown.
TEST_F(ListChangeTest, aFailedSaveOfABurstFailsEveryChangeItHeldAndShowsTheItemsAsBefore) {
    const std::string before = listText();
    fs::create_directories(folder / "library.json.tmp" / "in the way");
    int failed = 0, landed = 0;
    for (const char* id : {"a", "b", "c"})
        model->changeList(
            std::nullopt, titling(id, "Lost", "", nullptr, nullptr), titling(id, "Lost", "", nullptr, nullptr),
            [&] { ++landed; }, [&] { ++failed; });
    EXPECT_EQ(shownTitle("b"), "Lost");
    ASSERT_TRUE(loop.runUntil([&] { return failed == 3; }, std::chrono::seconds(60)));
    EXPECT_EQ(landed, 0);
    EXPECT_EQ(model->lastError(), std::optional<std::string>(std::string(kSaveFailedNotice)));
    EXPECT_EQ(listText(), before);
    EXPECT_TRUE(loop.runUntil(
        [&] { return shownTitle("a") == "Item a" && shownTitle("b") == "Item b" && shownTitle("c") == "Item c"; },
        std::chrono::seconds(60)));
    fs::remove_all(folder / "library.json.tmp");
}

// Waiting for the edits, as quitting does, writes a change held for what may follow at once.
TEST_F(ListChangeTest, waitingForTheEditsWritesTheHeldChangeAtOnce) {
    AppModel::timings.listQuiet = std::chrono::seconds(30);
    AppModel::timings.listLongest = std::chrono::seconds(60);
    model->changeList(std::nullopt, titling("d", "Last", "", nullptr, nullptr),
                      titling("d", "Last", "", nullptr, nullptr));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(AppModel::waitForWindowEdits(std::chrono::seconds(60)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(onDisk("d").title, "Last");
}
