#include "sync/SyncWake.h"

#include "base/Digest.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

namespace fs = std::filesystem;
using namespace roza;
using Why = SyncWake::Why;

namespace {

// Waits on a virtual clock: what ended each and when.
struct Waits {
    VirtualClock clock;
    SyncWake wake{"/cloud/mail", {}, {"/cards/A.card"}, SyncWake::Timing{clock.nowFunction(), clock.afterFunction()}};
    std::vector<std::pair<Why, double>> ended;

    void next(std::optional<double> due = {}) {
        wake.next(due, [this](Why why) { ended.emplace_back(why, clock.now); });
    }
    static FileEventStream::Batch file(std::string path) { return {{std::move(path), false}}; }
};

} // namespace

TEST(SyncWakeTest, whatWakes) {
    SyncWake wake("/cloud/mail", {}, {SyncWake::ignoringOfCard("/cloud/mail", "/cloud/mail/cards/A.card")});
    EXPECT_EQ(wake.ignoring, std::vector<std::string>{"/cards/A.card"});
    EXPECT_EQ(SyncWake::ignoringOfCard("/cloud/mail", "/elsewhere/A.card"), "/A.card");
    const std::vector<std::tuple<const char*, bool, bool>> cases = {
        {"/cloud/mail/cards/B.card", false, true},    {"/cloud/mail/cards/A.card", false, false},
        {"/cloud/mail/oldcards/A.card", false, true}, {"/cloud/mail/notes/B/.roza-part-x1.note", false, false},
        {"/cloud/mail/notes/B/x1.note", false, true}, {"/cloud/mail/notes/B", true, false},
        {"/cloud/mail/notes/B/.hidden", false, true},
    };
    for (const auto& [path, isFolder, wakes] : cases) EXPECT_EQ(wake.wakes(path, isFolder), wakes) << path;
}

TEST(SyncWakeTest, floorDueAndLateTimers) {
    Waits w;
    const double start = w.clock.now;
    w.next();
    w.clock.runUntil(start + 29.9);
    EXPECT_TRUE(w.ended.empty());
    w.clock.runUntil(start + 30);
    ASSERT_EQ(w.ended.size(), 1u);
    EXPECT_EQ(w.ended[0], std::make_pair(Why::floor, start + 30));

    const std::vector<std::tuple<double, Why, double>> dues = {
        {5, Why::due, 5}, {40, Why::floor, 30}, {30, Why::floor, 30}, {-3, Why::due, 0}};
    for (const auto& [ahead, why, after] : dues) {
        w.ended.clear();
        const double from = w.clock.now;
        w.next(from + ahead);
        w.clock.runUntil(from + 60);
        ASSERT_EQ(w.ended.size(), 1u) << ahead;
        EXPECT_EQ(w.ended[0], std::make_pair(why, from + after)) << ahead;
    }

    // An event during a wait ends it; that wait's timer, firing later, leaves the next wait alone.
    w.ended.clear();
    const double from = w.clock.now;
    w.next();
    w.clock.runUntil(from + 10);
    w.wake.take(Waits::file("/cloud/mail/notes/B/1.note"));
    w.next(from + 35);
    w.clock.runUntil(from + 30);
    ASSERT_EQ(w.ended.size(), 1u);
    EXPECT_EQ(w.ended[0], std::make_pair(Why::changed, from + 10));
    w.clock.runUntil(from + 35);
    ASSERT_EQ(w.ended.size(), 2u);
    EXPECT_EQ(w.ended[1], std::make_pair(Why::due, from + 35));
}

TEST(SyncWakeTest, eventsWithNobodyWaitingArePendingOnce) {
    Waits w;
    const double from = w.clock.now;
    w.wake.setRecording(true);
    for (const char* path : {"/cloud/mail/a.note", "/cloud/mail/b.note", "/cloud/mail/c.note"})
        w.wake.take(Waits::file(path));
    // A batch wakes once, at its first waking event; what does not wake leaves nothing pending.
    w.wake.take({{"/cloud/mail/cards/A.card", false}, {"/cloud/mail/d", true}});
    EXPECT_EQ(w.wake.woke(), 3);
    EXPECT_EQ(w.wake.heard().size(), 5u);
    w.next();
    ASSERT_EQ(w.ended.size(), 1u);
    EXPECT_EQ(w.ended[0], std::make_pair(Why::changed, from));
    w.next();
    w.wake.take({{"/cloud/mail/cards/A.card", false}, {"/cloud/mail/n/.roza-part-1", false}});
    w.clock.runUntil(from + 30);
    ASSERT_EQ(w.ended.size(), 2u);
    EXPECT_EQ(w.ended[1], std::make_pair(Why::floor, from + 30));
    w.wake.take({{"/cloud/mail/e", true}, {"/cloud/mail/cards/B.card", false}, {"/cloud/mail/f.note", false}});
    EXPECT_EQ(w.wake.woke(), 4);
}

namespace {

// A real folder watched with inotify; the batches the stream delivers are kept.
struct Watched {
    fs::path root = fs::temp_directory_path() / ("roza-syncwake-" + uuidString());
    fs::path mail = root / "mail";

    Watched() { fs::create_directories(mail / "cards"); }
    ~Watched() {
        std::error_code error;
        fs::remove_all(root, error);
    }
    static void write(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
};

// Ends the wait at most `seconds` later on a helper thread's timer (the floor stays far away).
Why waitFor(SyncWake& wake, double seconds) {
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return wake.next(now + seconds);
}

} // namespace

TEST(SyncWakeTest, realFilesWakeButOwnCardPartsAndFoldersDoNot) {
    Watched w;
    SyncWake wake(w.mail, {}, {SyncWake::ignoringOfCard(w.mail, w.mail / "cards" / "A.card")});
    ASSERT_TRUE(wake.start());
    EXPECT_TRUE(wake.start());

    Watched::write(w.mail / "cards" / "A.card");
    Watched::write(w.mail / "notes" / "B" / ".roza-part-1.note");
    EXPECT_EQ(waitFor(wake, 0.6), Why::due);
    fs::rename(w.mail / "notes" / "B" / ".roza-part-1.note", w.mail / "notes" / "B" / "1.note");
    EXPECT_EQ(waitFor(wake, 60), Why::changed);
    // The folder "notes/B" was made after the start, and is watched too.
    Watched::write(w.mail / "notes" / "B" / "2.note");
    EXPECT_EQ(waitFor(wake, 60), Why::changed);
    EXPECT_EQ(waitFor(wake, 0.4), Why::due);
}

TEST(SyncWakeTest, foldersMovedInAndPathsThatComeLater) {
    Watched w;
    const fs::path journal = w.root / "journal" / "A";
    SyncWake wake(w.mail, {journal}, {});
    ASSERT_TRUE(wake.start());
    // A folder with a file in it, renamed in from outside the watched folders.
    Watched::write(w.root / "outside" / "deep" / "1.note");
    fs::rename(w.root / "outside", w.mail / "packs");
    EXPECT_EQ(waitFor(wake, 60), Why::changed);
    Watched::write(w.mail / "packs" / "deep" / "2.note");
    EXPECT_EQ(waitFor(wake, 60), Why::changed);
    // The journal folder did not exist at the start: it is watched once it comes.
    fs::create_directories(journal);
    EXPECT_EQ(waitFor(wake, 0.5), Why::due);
    Watched::write(journal / "changes.log");
    EXPECT_EQ(waitFor(wake, 60), Why::changed);
    EXPECT_GE(wake.stream()->watchedFolders(), 5u);
}

TEST(SyncWakeTest, anOverflowIsOneWakingEvent) {
    Watched w;
    SyncWake wake(w.mail, {}, {});
    SerialQueue queue("test");
    FileEventStream stream({w.mail}, std::chrono::milliseconds(100), queue, [](const FileEventStream::Batch&) {});
    ASSERT_TRUE(stream.start());
    // Filling the kernel's queue (16,384 events) faster than the reader empties it cannot be done
    // reliably here, so the overflow the kernel would send is handed to the stream as it reads it.
    inotify_event overflow{};
    overflow.wd = -1;
    overflow.mask = IN_Q_OVERFLOW;
    FileEventStream::Batch batch;
    stream.take(reinterpret_cast<const char*>(&overflow), sizeof overflow, batch);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0], (FileEventStream::Event{w.mail.string(), false}));
    EXPECT_TRUE(wake.wakes(batch[0].path, batch[0].isFolder));
}
