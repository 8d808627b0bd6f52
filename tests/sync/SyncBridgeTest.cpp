/*
 * Tests the bridge between a library folder and a shared sync folder: its saved state, reading the
 * journal, posting and fetching original files, writing incoming changes into the library, and
 * whole passes between machines. Most tests build two Machines, each with its own library,
 * identity and engine but one cloud folder, so an edit travels when the first machine looks and
 * the second looks after it. Tests of the journal and of the choice of files use a bare bridge
 * over files they write themselves. The caches for the journal, identities and name ids belong to
 * the process, so the fixture clears them around each test.
 */
#include "sync/SyncBridge.h"

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/Lzfse.h"
#include "base/MainActor.h"
#include "boards/BoardCanvas.h"
#include "intake/SaveThumbnails.h"
#include "library/JournalLines.h"
#include "library/JournalReading.h"
#include "library/JournalTurn.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/NameIds.h"
#include "library/SyncIdentity.h"
#include "library/TempLibrary.h"
#include "records/SyncCoding.h"
#include "support/LoopbackWeb.h"
#include "support/TestPictures.h"
#include "sync/SyncFolderFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using namespace roza;
using Kind = SyncTarget::Kind;

namespace {

SyncValue text(std::string value) { return SyncValue::text(std::move(value)); }

// The real folder engine, with the sizes of the offers it was handed noted on the way through.
class NotingEngine final : public BridgeEngine {
public:
    explicit NotingEngine(std::unique_ptr<FolderBridgeEngine> engine) : engine_(std::move(engine)) {}
    // One entry per call of sendOriginals with the number of files in it, noted before the engine
    // answers, so batches that are refused are counted too.
    std::vector<std::size_t> offers;
    // Gives tests the concrete engine, whose outbox and author clock the interface does not offer.
    FolderBridgeEngine& folder() { return *engine_; }

    const SyncReplica& replica() const override { return engine_->replica(); }
    const SyncAuthor& author() const override { return engine_->author(); }
    const FolderSyncEngine::Clocks& clocks() const override { return engine_->clocks(); }
    void setUp(const std::string& name) override { engine_->setUp(name); }
    void take(const std::vector<SyncChange>& changes, bool asBase) override { engine_->take(changes, asBase); }
    SyncChange make(Kind kind, const std::string& id, SyncOp op, std::uint64_t wall, std::uint64_t uptime) override {
        return engine_->make(kind, id, std::move(op), wall, uptime);
    }
    void sync() override { engine_->sync(); }
    void send() override { engine_->send(); }
    bool snapshotDue(double now) const override { return engine_->snapshotDue(now); }
    void postSnapshot() override { engine_->postSnapshot(); }
    std::set<std::string> sendOriginals(const Offer& files) override {
        offers.push_back(files.size());
        return engine_->sendOriginals(files);
    }
    fs::path fetchOriginal(std::string_view fingerprint, std::string_view ext, const fs::path& folder,
                           std::string_view name) override {
        return engine_->fetchOriginal(fingerprint, ext, folder, name);
    }
    std::optional<std::string> save() override { return engine_->save(); }
    SyncFacts facts(const SyncCloud& cloud) const override { return engine_->facts(cloud); }
    void forget(const std::string& mac) override { engine_->forget(mac); }
    void leave() override { engine_->leave(); }
    void startOver(const std::string& name) override { engine_->startOver(name); }
    fs::path watched() const override { return engine_->watched(); }
    fs::path ownFile() const override { return engine_->ownFile(); }

private:
    std::unique_ptr<FolderBridgeEngine> engine_;
};

// One machine's library with its bridge over a folder engine in the shared cloud folder.
struct Machine {
    TempLibrary library;
    SyncIdentity identity;
    // Points into the engine that the bridge owns, and is valid as long as the bridge is.
    NotingEngine* engine = nullptr;
    std::unique_ptr<SyncBridge> bridge;
    // How often the bridge asked for the library to be reloaded; tests use it to see whether a
    // pass wrote the list.
    int reloads = 0;

    // Machines given the same cloud folder and libraryId share a mailbox, which makes them
    // computers of one synced library. The clocks are handed on to the engine; the tests that do
    // not care pass none.
    Machine(const fs::path& cloud, const fs::path& stateFolder, const std::string& libraryId, bool filling = false,
            FolderSyncEngine::Clocks clocks = {}) {
        // The library has to exist before its identity is asked for, since the result is used
        // without a check.
        LibraryStore(library.root).ensureLibrary();
        identity = *SyncIdentity::ofLibrary(library.root, true);
        const SyncMailbox mailbox = SyncMailbox::init(cloud, "Inspiration", libraryId);
        // Built in the same shape as the bridge's own state folder, so engine.json lies in a
        // folder below bridge.json. The test that watches both files relies on this.
        const fs::path stateDir = stateFolder / identity.library / identity.mac;
        auto folder = std::make_unique<FolderBridgeEngine>(std::make_unique<FolderSyncEngine>(
            mailbox, identity.mac, "Mac", stateDir / "engine" / "engine.json", SyncRuleBook{}, std::nullopt, clocks));
        auto noting = std::make_unique<NotingEngine>(std::move(folder));
        // Taken before the engine is moved into the bridge below; afterwards the local pointer is
        // empty.
        engine = noting.get();
        SyncBridge::Kept kept;
        kept.cloud = "icloud";
        kept.place = cloud.string();
        kept.name = "Inspiration";
        kept.filling = filling;
        bridge = std::make_unique<SyncBridge>(library.root, identity, SyncCloud::iCloud(), kept, std::move(noting),
                                              stateFolder);
        bridge->reloadLibrary = [this] { ++reloads; };
        bridge->engine().setUp("Inspiration");
        // Marks whatever the journal holds by now as read. Lines written later, by edit() or by a
        // test, are then the ones a read returns.
        bridge->kept().journal = bridge->journalEnds();
    }

    fs::path root() const { return library.root; }
    Manifest manifest() const { return Manifest::parse(readFile(root() / "library.json").value_or("")); }
    // The line is held from reading the list to saving it, so no other writer can come in between.
    // Saving through the store also puts the change in the journal, which is where send() and
    // look() pick it up.
    void edit(const std::function<void(Manifest&)>& change) const {
        LibraryLine::Guard line(root());
        const LibraryStore store(root());
        Manifest manifest = store.readManifest();
        change(manifest);
        store.save(manifest);
    }
    // The journal's new changes taken by the engine and posted.
    void send() {
        // Takes what may be sent and leaves held changes out. Reading has moved the offsets on, so
        // a second call does not send the same lines twice.
        const SyncBridge::Read read = bridge->readJournal();
        bridge->engine().take(read.send, false);
        bridge->engine().send();
    }
    // This machine's engine makes a change itself, as another machine's journal would have.
    SyncChange make(Kind kind, const std::string& id, SyncOp op) {
        // Static, so all machines of the test program share it: each change made this way is
        // stamped one millisecond after the last, whichever machine made it, and the order of
        // calls in a test is the order of the changes.
        static std::uint64_t wall = 1'700'000'000'000;
        ++wall;
        return bridge->engine().make(kind, id, std::move(op), wall, wall % 100000);
    }
    // Posts an original of these bytes: its fingerprint.
    std::string post(const std::string& bytes, const std::string& name) {
        // The file is put in the library's own folder first, since the engine is offered a path
        // and a fingerprint and not the bytes.
        const fs::path file = root() / "files" / name;
        writeReplacing(file, bytes);
        const std::string fingerprint = sha256Hex(bytes);
        bridge->engine().sendOriginals({{file, fingerprint}});
        return fingerprint;
    }
};

struct SyncBridgeTest : ::testing::Test {
    TempLibrary home;
    Environment::StandIn data{"XDG_DATA_HOME", (home.root / "data").string()};
    Environment::StandIn logs{"XDG_STATE_HOME", (home.root / "state").string()};
    fs::path cloud = home.root / "cloud";
    fs::path stateFolder = home.root / "data" / "sync";

    // Runs before and after each test, so ids and journal state learned from one temporary library
    // are not carried over to the next.
    static void forget() {
        Journal::resetState();
        SyncIdentity::forgetCached();
        NameIds::forgetCached();
    }
    void SetUp() override {
        forget();
        fs::create_directories(cloud);
    }
    void TearDown() override { forget(); }

    // With the default id, two calls give two machines of the same library.
    std::unique_ptr<Machine> machine(const std::string& libraryId = "lib1", bool filling = false,
                                     FolderSyncEngine::Clocks clocks = {}) {
        return std::make_unique<Machine>(cloud, stateFolder, libraryId, filling, std::move(clocks));
    }
    // A bridge over a library folder that only the test writes into.
    std::unique_ptr<SyncBridge> bareBridge(const fs::path& root, SyncBridge::Kept kept = {}) {
        // The identity is fixed at library "lib1" and machine "mA". Journal files for this bridge
        // therefore go under .roza-sync/journal/mA, and its state is saved under lib1/mA.
        const SyncMailbox mailbox = SyncMailbox::init(cloud, "Inspiration", "lib1");
        auto engine = std::make_unique<FolderBridgeEngine>(
            std::make_unique<FolderSyncEngine>(mailbox, "mA", "Mac", home.root / "engine" / "engine.json"));
        return std::make_unique<SyncBridge>(root, SyncIdentity{"lib1", "mA", "1"}, SyncCloud::iCloud(), std::move(kept),
                                            std::move(engine), stateFolder);
    }
};

// All of it follows from the counter: change(3) has counter 3, is stamped 1003 and targets "i3".
// That lets counters() tell which changes came back. Remove is the operation because it needs no
// fields.
SyncChange change(std::uint64_t counter, Kind kind = Kind::item) {
    return SyncChange{ChangeID{"mA", 1, counter}, Stamp{1000 + std::int64_t(counter), 0, "mA"},
                      SyncTarget{kind, "i" + std::to_string(counter)}, SyncOp{SyncOp::Remove{}}};
}
std::string line(const SyncChange& c) { return *Journal::changeLine(c) + "\n"; }
// Closes the group of changes one save wrote.
const std::string turnLine = "{\"by\":\"window\",\"wall\":5}\n";
// Marks a group as a mass move to Trash. It may stand behind the changes of its group or before
// them, as the long journal below has it, and covers the group up to the closing line.
const std::string massLine = "{\"held\":\"mass\",\"ids\":[]}\n";

// Makes a text such as "1 2", so a table can give the expected changes in order in a single word
// or two.
std::string counters(const std::vector<SyncChange>& changes) {
    std::string out;
    for (const auto& c : changes) out += (out.empty() ? "" : " ") + std::to_string(c.id.counter);
    return out;
}

// Without a hash the picture counts as one whose fingerprint has not been worked out yet.
LibraryItem picture(const std::string& id, const std::string& file, std::optional<std::string> hash) {
    LibraryItem item;
    item.id = id;
    item.kind = "image";
    item.title = "Picture " + id;
    item.file = file;
    item.bytes = 10;
    item.hash = std::move(hash);
    return item;
}

SyncOp created(std::string title) { return {SyncOp::Create{SyncFields{{"title", text(std::move(title))}}}}; }
// What a machine reports about a picture's file. The bytes need not match a real file; tests that
// check download sizes pass the true number.
SyncOp machineWork(const std::string& fingerprint, const std::string& format = "png", double bytes = 4) {
    return {SyncOp::Machine{SyncFields{{"kind", text("image")},
                                       {"format", text(format)},
                                       {"fingerprint", text(fingerprint)},
                                       {"bytes", SyncValue::number(bytes)}}}};
}

} // namespace

// MARK: - saved state

TEST_F(SyncBridgeTest, keptRoundTrips) {
    SyncBridge::Kept kept;
    kept.cloud = "drive:me@example.com";
    kept.place = "/home/me/Google Drive";
    kept.name = "Inspiration";
    // The largest unsigned 64-bit number. Sent through a double it would be rounded, so the check
    // below looks for its exact digits in the text.
    kept.journal = {{"a.jsonl", 18446744073709551615ull}, {"sub/b.jsonl", 12}};
    kept.held = {change(1), change(2)};
    kept.toPost = {{"/lib/files/a.png", std::string(64, 'a'), 9}};
    kept.coversTried = {"i1"};
    kept.canvases = {{"b1", "abc"}};
    kept.downloadLeftBytes = 9'000'000'000'000;
    const std::string encoded = kept.encode();
    // The three optional keys are left out while unset, not written as null or false.
    EXPECT_EQ(encoded.find("firstUpload"), std::string::npos);
    EXPECT_EQ(encoded.find("firstDownload"), std::string::npos);
    EXPECT_EQ(encoded.find("shared"), std::string::npos);
    EXPECT_NE(encoded.find("18446744073709551615"), std::string::npos);
    EXPECT_EQ(SyncBridge::Kept::decode(encoded), kept);

    // With the optional keys filled the same round trip must hold, so their values are written and
    // read as well.
    kept.firstUpload = SyncBridge::FirstUpload{3, 30};
    kept.firstDownload = SyncBridge::FirstUpload{4, 40};
    kept.shared = true;
    EXPECT_EQ(SyncBridge::Kept::decode(kept.encode()), kept);

    // Every key but the three optional ones is required, and of its own type.
    auto object = JSONValue::decode(SyncBridge::Kept{}.encode());
    ASSERT_TRUE(object);
    for (const char* key : {"cloud", "place", "name", "paused", "journal", "held", "toPost", "filling", "downloadLeft",
                            "downloadLeftBytes", "coversTried", "canvases"}) {
        // Each round starts again from the full object, so one key is missing or wrong at a time
        // and a failure names the key that caused it.
        JSONValue without = *object;
        without.objectValue()->erase(key);
        EXPECT_FALSE(SyncBridge::Kept::decode(without.encoded())) << "decoded without " << key;
        JSONValue wrong = *object;
        wrong.objectValue()->set(key, JSONValue::string("x"));
        // These three are texts, so an "x" under them is valid. For them only the missing key is
        // refused.
        if (std::string(key) != "cloud" && std::string(key) != "place" && std::string(key) != "name") {
            EXPECT_FALSE(SyncBridge::Kept::decode(wrong.encoded())) << "decoded a text under " << key;
        }
    }
    EXPECT_FALSE(SyncBridge::Kept::decode(R"({"cloud":"icloud"})"));
    EXPECT_FALSE(SyncBridge::Kept::decode("not json"));
}

// A save that fails is said once, however many passes fail to save (every pass writes the state,
// still in memory, again), and said again only when it fails after a save held.
TEST_F(SyncBridgeTest, aSaveThatFailsIsSaidOnceUntilOneHoldsAndWrittenAgainLater) {
    TempLibrary library;
    // The state folder cannot be made while a file stands in its place.
    fs::create_directories(stateFolder.parent_path());
    // A plain file where the state folder should be makes creating the folder fail, and so each
    // save.
    const auto block = [&] { writeReplacing(stateFolder, "in the way"); };
    block();
    auto bridge = bareBridge(library.root);
    bridge->kept().name = "Kept in memory";
    testing::internal::CaptureStderr();
    // Every round tries to save twice, by itself and again within look(), yet all of it may leave
    // one message.
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_FALSE(bridge->save());
        bridge->look();
    }
    std::string said = testing::internal::GetCapturedStderr();
    const std::string line = "[sync] ✗ Couldn't save " + (stateFolder / "lib1" / "mA" / "bridge.json").string();
    EXPECT_NE(said.find(line), std::string::npos) << said;
    // The first and the last place where the message is found are the same, so it stands there
    // exactly once.
    EXPECT_EQ(said.find(line), said.rfind(line)) << "said once: " << said;

    // With the way free the next save succeeds and writes the name set before the failures,
    // because the state stayed in memory all along.
    fs::remove(stateFolder);
    EXPECT_TRUE(bridge->save());
    auto read = SyncBridge::readKept(bridge->stateDir());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "Kept in memory");
    EXPECT_EQ(bridge->stateDir(), stateFolder / "lib1" / "mA");

    // The folder is real by now and has files in it, so it is removed with its contents before the
    // way is blocked again.
    fs::remove_all(stateFolder);
    block();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(bridge->save());
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(line), std::string::npos) << "failing again after a save held, it is said again: " << said;
}

TEST_F(SyncBridgeTest, turnsRunOneAtATimeFirstComeFirstServed) {
    // Hands the completions of the turns back to this thread; they run while runUntil below is
    // turning the loop.
    MainLoop loop;
    TempLibrary library;
    auto bridge = bareBridge(library.root);
    std::mutex lock;
    std::condition_variable wake;
    bool passMayEnd = false;
    bool passStarted = false;
    std::vector<std::string> order;
    // Stands for a long pass: it says that it has begun, then waits until the test lets it end.
    // The two commands are queued while it holds the turn.
    bridge->turn([&](SyncBridge&) {
        std::unique_lock held(lock);
        passStarted = true;
        wake.notify_all();
        wake.wait(held, [&] { return passMayEnd; }); // a pass blocked on the engine
        order.push_back("pass");
    });
    {
        // Waits until the pass is really running, so the commands meet a busy bridge and not just
        // an earlier entry in a queue.
        std::unique_lock held(lock);
        wake.wait(held, [&] { return passStarted; });
    }
    std::vector<int> completed;
    // This form of turn takes a second function that gets the result. The results 1 and 2 must
    // arrive in the order the commands were given.
    bridge->turn(std::function<int(SyncBridge&)>([&](SyncBridge&) {
                     std::lock_guard held(lock);
                     order.push_back("first command");
                     return 1;
                 }),
                 std::function<void(int)>([&](int result) { completed.push_back(result); }));
    bridge->turn(std::function<int(SyncBridge&)>([&](SyncBridge&) {
                     std::lock_guard held(lock);
                     order.push_back("second command");
                     return 2;
                 }),
                 std::function<void(int)>([&](int result) { completed.push_back(result); }));
    {
        // The flag is changed under the lock that the waiting pass checks it with, so the wake-up
        // that follows cannot be missed.
        std::lock_guard held(lock);
        EXPECT_TRUE(order.empty()) << "the commands wait for the pass";
        passMayEnd = true;
    }
    wake.notify_all();
    EXPECT_TRUE(loop.runUntil([&] { return completed.size() == 2; }, std::chrono::seconds(60)));
    EXPECT_EQ(order, (std::vector<std::string>{"pass", "first command", "second command"}));
    EXPECT_EQ(completed, (std::vector<int>{1, 2}));
}

TEST_F(SyncBridgeTest, theJournalAuthorComesBackOnEveryWayOut) {
    // The author is kept per thread. withJournalAuthor sets another one for the length of a call
    // and puts the former back, also when the call throws.
    Journal::setThreadAuthor(std::string("window"));
    EXPECT_EQ(SyncBridge::withJournalAuthor("sync", [] { return Journal::threadAuthor(); }), "sync");
    EXPECT_EQ(Journal::threadAuthor(), "window");
    EXPECT_THROW(SyncBridge::withJournalAuthor("sync", []() -> int { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_EQ(Journal::threadAuthor(), "window");
    Journal::setThreadAuthor(std::nullopt);
    SyncBridge::withJournalAuthor("sync", [] {});
    // Clearing it beforehand must lead back to no author at all, which reads as "app", and not
    // leave "sync" behind.
    EXPECT_EQ(Journal::threadAuthor(), "app") << "no author before, none after";
}

// MARK: - reading the journal

TEST_F(SyncBridgeTest, readingTheJournal) {
    // Each case writes files into the journal folder and names the changes, by counter, that a
    // read should send and those it should hold back.
    const struct {
        const char* name;
        bool shared;
        std::vector<std::pair<std::string, std::string>> files;
        std::string send, hold;
    } cases[] = {
        {"a save's changes are sent", false, {{"s.jsonl", line(change(1)) + line(change(2)) + turnLine}}, "1 2", ""},
        {"a mass move to Trash is held; the next save's changes are sent",
         false,
         {{"s.jsonl", line(change(1)) + line(change(2)) + massLine + turnLine + line(change(3)) + turnLine}},
         "3",
         "1 2"},
        {"a shared library sends a mass move too", true, {{"s.jsonl", line(change(1)) + massLine + turnLine}}, "1", ""},
        {"a mark does not cross into the next file",
         false,
         {{"a.jsonl", line(change(1)) + massLine}, {"b.jsonl", line(change(2)) + turnLine}},
         "2",
         "1"},
        {"damaged lines and other markers only end a group",
         false,
         {{"s.jsonl", line(change(1)) + "{broken\n" + "{\"held\":\"absent\"}\n" + line(change(2)) + turnLine}},
         "1 2",
         ""},
        {"files in sub-folders, in name order; others are not journal files",
         false,
         {{"z.jsonl", line(change(3))}, {"deep/a.jsonl", line(change(1))}, {"m.json", line(change(2))}},
         "1 3",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempLibrary library;
        SyncBridge::Kept kept;
        // The flag is optional in the saved state, so a library that is not shared leaves it
        // unset, as a real one would.
        if (c.shared) kept.shared = true;
        auto bridge = bareBridge(library.root, kept);
        for (const auto& [name, content] : c.files) library.write(".roza-sync/journal/mA/" + name, content);
        const SyncBridge::Read read = bridge->readJournal();
        EXPECT_EQ(counters(read.send), c.send);
        EXPECT_EQ(counters(read.hold), c.hold);
        // The first read moved the offsets to the end of each file, so the same lines must not
        // come back, held ones included.
        const SyncBridge::Read again = bridge->readJournal();
        EXPECT_TRUE(again.send.empty() && again.hold.empty()) << "read twice";
    }
}

TEST_F(SyncBridgeTest, aPartialLineWaitsAndAShorterFileStartsAgain) {
    TempLibrary library;
    auto bridge = bareBridge(library.root);
    const std::string first = line(change(1));
    const std::string second = line(change(2));
    const std::string file = ".roza-sync/journal/mA/s.jsonl";
    // The file ends ten characters into the second line, as when a read falls in the middle of a
    // write.
    library.write(file, first + second.substr(0, 10));
    EXPECT_EQ(counters(bridge->readJournal().send), "1");
    // The offset stops behind the last whole line. Had it moved to the end of the file, the rest
    // of the second line would later be read as a broken one and the change lost.
    EXPECT_EQ(bridge->kept().journal.at("s.jsonl"), first.size());
    library.write(file, first + second + turnLine);
    EXPECT_EQ(counters(bridge->readJournal().send), "2");

    // Replaced by a shorter file (restored, cut): read again from its start.
    library.write(file, line(change(7)));
    // The offset now lies past the end of the file. That is the sign that it was replaced, and
    // reading starts from its first byte again.
    EXPECT_EQ(counters(bridge->readJournal().send), "7");
    EXPECT_EQ(bridge->kept().journal.at("s.jsonl"), line(change(7)).size());

    // No journal folder: nothing, and the offsets stay.
    fs::remove_all(library.root / ".roza-sync");
    // With the folder gone the offsets must survive, so that a journal which comes back is not
    // sent a second time.
    const auto before = bridge->kept().journal;
    EXPECT_TRUE(bridge->readJournal().send.empty());
    EXPECT_EQ(bridge->kept().journal, before);
    EXPECT_TRUE(bridge->journalFiles().empty());
}

// Lines that run across the pieces the journal is read in, a mass group among them and a partial
// line at the end, in a file of some megabytes.
TEST_F(SyncBridgeTest, aLongJournalIsReadWhole) {
    TempLibrary library;
    auto bridge = bareBridge(library.root);
    std::string text;
    std::string sent, held;
    for (std::uint64_t counter = 1; counter <= 15000; ++counter) {
        // The mark stands before its group here. Changes 6001 to 6010 form the group, closed by an
        // extra line after 6010; 6011 starts an ordinary one again.
        if (counter == 6001) text += massLine;
        text += line(change(counter));
        // Keeps the expected lists in step with the text: ten counters go to the held list and the
        // other 14990 to the sent one.
        std::string& list = counter > 6000 && counter <= 6010 ? held : sent;
        list += (list.empty() ? "" : " ") + std::to_string(counter);
        if (counter % 20 == 0 || counter == 6010) text += turnLine;
    }
    const std::size_t whole = text.size();
    // Thirty characters of one more change, without a line end. It may not be read, and the offset
    // must stay at the size noted just before.
    text += line(change(15001)).substr(0, 30);
    // Makes sure the text is more than two megabytes long; a short file could fit in one piece and
    // would not test lines that run across two.
    ASSERT_GT(whole, std::size_t(2) << 20);
    library.write(".roza-sync/journal/mA/s.jsonl", text);
    const SyncBridge::Read read = bridge->readJournal();
    EXPECT_EQ(counters(read.send), sent);
    EXPECT_EQ(counters(read.hold), held);
    EXPECT_EQ(bridge->kept().journal.at("s.jsonl"), whole) << "the partial line waits";
}

// MARK: - choosing files

TEST_F(SyncBridgeTest, filesToPost) {
    TempLibrary library;
    auto bridge = bareBridge(library.root);
    const std::string hash(64, 'a');
    // One of these can be posted. The others have no file name, no fingerprint, or a name that is
    // not a plain file directly in the files folder: a way out of it, a sub-folder, or the folders
    // "." and "..".
    const std::vector<LibraryItem> items{
        picture("i1", "one.png", hash),
        picture("i2", "", hash),
        picture("i3", "three.png", std::nullopt),
        picture("i4", "../outside", hash),
        picture("i5", "sub/five.png", hash),
        picture("i6", "..", hash),
        picture("i7", ".", hash),
    };
    const auto pending = bridge->files(items, library.root);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0], (SyncBridge::Pending{(library.root / "files" / "one.png").string(), hash, 10}));

    SyncBridge::Kept shared;
    shared.shared = true;
    // In a shared library the same items give nothing to post.
    EXPECT_TRUE(bareBridge(library.root, shared)->files(items, library.root).empty());
}

TEST_F(SyncBridgeTest, newFilesQueueOnlyOnceTheyHaveAFingerprint) {
    TempLibrary library;
    Manifest manifest;
    // Both items have a fingerprint in the saved list, so the list alone does not decide. What is
    // queued depends on the changes handed over.
    manifest.items.push_back(picture("i1", "one.png", std::string(64, 'a')));
    manifest.items.push_back(picture("i2", "two.png", std::string(64, 'b')));
    LibraryStore(library.root).ensureLibrary();
    {
        LibraryLine::Guard line(library.root);
        LibraryStore(library.root).writeManifest(manifest, true);
    }
    auto bridge = bareBridge(library.root);
    // Builds the change a machine writes once it has worked out a file's fingerprint, with a value
    // the test can choose, even one of the wrong type.
    auto machine = [](const std::string& id, SyncValue fingerprint) {
        return SyncChange{ChangeID{"mA", 1, 1}, Stamp{1, 0, "mA"}, SyncTarget{Kind::item, id},
                          SyncOp{SyncOp::Machine{SyncFields{{"fingerprint", std::move(fingerprint)}}}}};
    };
    bridge->queueNewFiles({machine("i2", SyncValue::number(3))});
    EXPECT_TRUE(bridge->kept().toPost.empty()) << "a fingerprint that is a number";
    // The first change brings the fingerprint of "i2" and queues its file. The second one targets
    // "i1" but is a removal without a fingerprint, so the file of "i1" is not queued although the
    // list has its hash.
    bridge->queueNewFiles({machine("i2", text(std::string(64, 'b'))), change(1)});
    ASSERT_EQ(bridge->kept().toPost.size(), 1u);
    EXPECT_EQ(bridge->kept().toPost[0].fingerprint, std::string(64, 'b'));
}

// MARK: - original files

TEST_F(SyncBridgeTest, postingOffersInBatchesOfTwenty) {
    const struct {
        const char* name;
        int accepted; // the first this many pending files have fingerprints a mailbox takes
        bool result;
        std::vector<std::size_t> offers;
        std::size_t left;
    } cases[] = {
        {"all taken: 20, 20 and 5, and the first upload is over", 45, false, {20, 20, 5}, 0},
        {"a batch refused whole ends the step", 20, true, {20, 20}, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = machine();
        // A reference into the bridge's saved state, so after postFiles it shows what is left in
        // the queue.
        auto& toPost = a->bridge->kept().toPost;
        for (int n = 0; n < 45; ++n) {
            const std::string bytes = "file " + std::to_string(n);
            const fs::path file = a->root() / "files" / ("f" + std::to_string(n) + ".png");
            writeReplacing(file, bytes);
            // The text in place of a fingerprint is one the mailbox does not take. In the second
            // case it starts at file 20, which makes the whole second batch fail.
            toPost.push_back({file.string(), n < c.accepted ? sha256Hex(bytes) : "NOT-A-FINGERPRINT", 6});
        }
        // The queue then has 47 entries, yet the offers add up to 45: the repeated path is counted
        // once and the missing file is not offered.
        if (c.accepted == 45) {
            toPost.push_back(toPost.front()); // the same path twice: both go with it
            toPost.push_back({(a->root() / "files" / "gone.png").string(), sha256Hex("gone"), 4}); // no file: goes
        }
        a->bridge->kept().firstUpload = SyncBridge::FirstUpload{45, 270};
        // In the second case 20 files are taken and the next 20 refused. The last 5 are then not
        // offered, 25 entries stay, and the result is true because there is more to do.
        EXPECT_EQ(a->bridge->postFiles(), c.result);
        EXPECT_EQ(a->engine->offers, c.offers);
        EXPECT_EQ(toPost.size(), c.left);
        // The record of the first upload lives as long as something is left to post, and goes with
        // the last file.
        EXPECT_EQ(a->bridge->kept().firstUpload.has_value(), c.left > 0);
    }
    auto empty = machine();
    empty->bridge->kept().firstUpload = SyncBridge::FirstUpload{0, 0}; // an empty library just turned on
    EXPECT_FALSE(empty->bridge->postFiles()) << "nothing to post";
    EXPECT_FALSE(empty->bridge->kept().firstUpload) << "an empty library's first upload is over";
    EXPECT_FALSE(empty->bridge->facts().upload);
}

TEST_F(SyncBridgeTest, wishedNames) {
    // Longer than a name may be; the expected result is cut to 80 characters.
    const std::string long200(200, 'x');
    const struct {
        std::string title, name;
    } cases[] = {
        {"Moodboard: 2024/25", "Moodboard- 2024-25"},
        {"   ", "Untitled"},
        {"", "Untitled"},
        {long200, std::string(80, 'x')},
        {"\tTabbed in\t", "Tabbed in"},
        {"a\nb\x7f", "a-b-"},
        {"..", "Untitled"},
        {" ... ", "Untitled"},
        {"Caf\xc3\xa9", "Caf\xc3\xa9"},
    };
    // Covers how a title becomes a file name: slashes, colons and control characters turn into
    // dashes, blanks at the ends are cut off, letters outside ASCII stay, and a title with nothing
    // left or just dots becomes "Untitled".
    for (const auto& c : cases) EXPECT_EQ(SyncBridge::wishedName(c.title), c.name) << c.title;
}

TEST_F(SyncBridgeTest, fetchingTakesAtMostAHundredAndEachContentOnce) {
    auto a = machine();
    auto b = machine();
    std::vector<SyncApply::Waiting> waiting;
    for (int n = 0; n < 101; ++n) {
        // The bytes differ from picture to picture, so there are 101 contents. Equal bytes would
        // share a fingerprint and be fetched as one.
        const std::string fingerprint = a->post("picture " + std::to_string(n), "p" + std::to_string(n) + ".png");
        waiting.push_back({"i" + std::to_string(n), fingerprint, "png", "Picture " + std::to_string(n), 9});
    }
    // A second item with the content of the first, near the front of the list. It must not take
    // one of the hundred places, so with 102 entries the one left over is still the last.
    waiting.insert(waiting.begin() + 1, SyncApply::Waiting{"copy", waiting[0].fingerprint, "png", "Copy", 9});

    TextMap files;
    // The map is both read and filled: it takes fingerprints to stored file names, and what is
    // already in it is not fetched again. That is why the second call below brings one file.
    EXPECT_EQ(b->bridge->fetchWaiting(waiting, files), 100u);
    EXPECT_EQ(files.size(), 100u);
    EXPECT_FALSE(files.contains(waiting.back().fingerprint)) << "the 101st waits for the next pass";
    // The stored name comes from the item's title and not from the name the file had on the other
    // machine, which was p0.png.
    EXPECT_EQ(files.at(waiting[0].fingerprint), "Picture 0.png");
    EXPECT_EQ(readFile(b->root() / "files" / "Picture 0.png"), "picture 0");
    std::size_t stored = 0;
    for (const auto& entry : fs::directory_iterator(b->root() / "files")) stored += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(stored, 100u) << "a copy's content is fetched once";
    EXPECT_EQ(b->bridge->fetchWaiting(waiting, files), 1u);

    const std::string svgPrint = a->post("<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "icon.svg");
    // The colon in the title is replaced by the rule for wished names before the extension is
    // added.
    EXPECT_EQ(b->bridge->fetchWaiting({{"svg", svgPrint, "svg", "Icon: small", 40}}, files), 1u);
    EXPECT_EQ(files.at(svgPrint), "Icon- small.svg");
    EXPECT_FALSE(SaveThumbnails::existingThumbnail(b->root(), "Icon- small.svg")) << "an SVG gets no thumbnail here";
}

// The thumbnails are drawn beside the fetching; the step still ends with them all there.
TEST_F(SyncBridgeTest, everyFetchedPictureHasItsThumbnailsWhenTheStepEnds) {
    auto a = machine();
    auto b = machine();
    std::vector<SyncApply::Waiting> waiting;
    for (int n = 0; n < 12; ++n) {
        // Width and shade change with n, so the twelve pictures have twelve fingerprints. They are
        // real PNGs because thumbnails have to be drawn from them.
        const std::string fingerprint =
            a->post(test::greyPNG(40 + n, 30, std::uint8_t(10 * n)), "p" + std::to_string(n) + ".png");
        waiting.push_back({"i" + std::to_string(n), fingerprint, "png", "Picture " + std::to_string(n), 9});
    }
    TextMap files;
    ASSERT_EQ(b->bridge->fetchWaiting(waiting, files), 12u);
    for (const auto& entry : waiting) {
        const std::string& name = files.at(entry.fingerprint);
        // Both sizes are looked up by the stored name, and right after the call, with no waiting:
        // the step may not return before the drawing is done.
        EXPECT_TRUE(fs::exists(SaveThumbnails::bigThumbPath(b->root(), name))) << name;
        EXPECT_TRUE(fs::exists(SaveThumbnails::gridThumbPath(b->root(), name))) << name;
    }
}

// MARK: - applying incoming changes

TEST_F(SyncBridgeTest, anotherMachinesSaveLandsAndIsNotSentBack) {
    // The way of an ordinary edit: A saves, its journal is read and posted, B's engine takes the
    // notes in, and applyIncoming writes the result into B's list.
    auto a = machine();
    auto b = machine();
    a->edit([](Manifest& manifest) {
        LibraryItem link;
        link.id = "i1";
        link.kind = "link";
        link.title = "A page";
        link.url = "https://example.com/page";
        link.tags = {"found"};
        link.folder = "Moodboard";
        link.addedAt = 1736035200000ULL;
        manifest.items.push_back(link);
        manifest.folders.push_back("Moodboard");
        manifest.tags.push_back("found");
    });
    a->send();
    b->bridge->engine().sync();
    // False means that nothing is left waiting, not that nothing was applied.
    EXPECT_FALSE(b->bridge->applyIncoming());
    EXPECT_EQ(b->reloads, 1);
    const Manifest landed = b->manifest();
    ASSERT_EQ(landed.items.size(), 1u);
    EXPECT_EQ(landed.items[0].title, "A page");
    EXPECT_EQ(landed.items[0].url, "https://example.com/page");
    EXPECT_EQ(landed.items[0].folder, "Moodboard");
    EXPECT_EQ(landed.items[0].tags, std::vector<std::string>{"found"});
    EXPECT_EQ(landed.folders, std::vector<std::string>{"Moodboard"});
    EXPECT_EQ(landed.tags, std::vector<std::string>{"found"});
    auto idsA = NameIds::read(a->root());
    auto idsB = NameIds::read(b->root());
    ASSERT_TRUE(idsA && idsB);
    // B takes over the id that A gave the board. With an id of its own, the same board would be
    // two different ones to the engines.
    EXPECT_EQ(idsB->boards.at("Moodboard"), idsA->boards.at("Moodboard"));
    // Once all has landed, applied() equals the number of changes the replica has seen.
    EXPECT_EQ(b->bridge->applied(), std::int64_t(b->bridge->engine().replica().seen.size()));

    // Without this the change would be journalled on B as B's own and travel back to A.
    const SyncBridge::Read echo = b->bridge->readJournal();
    EXPECT_TRUE(echo.send.empty() && echo.hold.empty()) << "what sync wrote is not journalled as a change";

    // Nothing new: nothing written, no reload.
    const std::string before = readFile(b->root() / "library.json").value_or("");
    EXPECT_FALSE(b->bridge->applyIncoming());
    EXPECT_EQ(b->reloads, 1);
    // The list is compared byte by byte, so even writing the same contents in another form would
    // fail.
    EXPECT_EQ(readFile(b->root() / "library.json"), before);
}

TEST_F(SyncBridgeTest, heldDeletesStayInThisTrash) {
    auto a = machine();
    a->make(Kind::item, "i1", created("Kept"));
    ASSERT_FALSE(a->bridge->applyIncoming());
    ASSERT_FALSE(a->manifest().items.at(0).deleted);
    // Made by hand, not by the engine, so the replica does not know it. Its stamp is later than
    // that of the creation, so the move to Trash wins when the two are put together.
    const SyncChange trashed =
        SyncChange{ChangeID{a->identity.mac, 77, 1}, Stamp{1'800'000'000'000, 0, a->identity.mac},
                   SyncTarget{Kind::item, "i1"}, SyncOp{SyncOp::Set{"trash", SyncValue::flag(true)}}};
    a->bridge->kept().held = {trashed};
    // The held change is laid over the view for writing this library and is kept out of the
    // replica, so the other machines are not told.
    a->bridge->applyIncoming();
    EXPECT_TRUE(a->manifest().items.at(0).deleted);
    EXPECT_FALSE(a->bridge->engine().replica().seen.contains(trashed.id)) << "the engine's replica is not touched";
    // The replica still says that the item is not in Trash. If the held change were not laid over
    // it again, this second pass would take the item back out.
    a->bridge->applyIncoming();
    EXPECT_TRUE(a->manifest().items.at(0).deleted) << "on every pass";
}

// Notes that arrive after another machine's snapshot claimed their ids (a sync app brings files in any
// order) still reach the library: the claim, with none of the machine's notes behind it, is not
// believed, and the next pass writes what they hold into the list.
TEST_F(SyncBridgeTest, notesThatArriveAfterAClaimOnTheirIdsStillReachTheLibrary) {
    auto a = machine();
    auto h = machine();
    h->make(Kind::item, "h1", created("From H"));
    h->bridge->engine().send();
    const FolderSyncEngine& engine = h->engine->folder().folderEngine();
    // A snapshot written by hand for a machine "0". It has no entities but claims to have seen
    // changes 1 to 1000 of H's current incarnation, among them the one that made "h1".
    const std::string body = R"({"entities":[],"mac":"0","seen":[{"incarnation":)" +
                             std::to_string(engine.author.incarnation()) + R"(,"mac":")" + h->identity.mac +
                             R"(","ranges":[[1,1000]]}],"version":1})";
    const std::string stream = Lzfse::encode(body);
    const SyncMailbox mailbox = SyncMailbox::init(cloud, "Inspiration", "lib1");
    fs::create_directories(mailbox.snapshotsFolder("0"));
    // The file is the compressed body, a line end, and the SHA-256 of the compressed bytes in hex.
    writeFresh(mailbox.snapshotsFolder("0") / "1000-1-ab.snap", stream + "\n" + sha256Hex(stream));
    const fs::path aside = home.root / "notes-on-their-way";
    // Moving H's notes away leaves the claim as the first thing A gets to see.
    fs::rename(mailbox.notesFolder(h->identity.mac), aside);
    const auto titleOf = [&]() -> std::optional<std::string> {
        for (const LibraryItem& item : a->manifest().items)
            if (item.id == "h1") return item.title;
        return std::nullopt;
    };
    a->bridge->look();
    EXPECT_FALSE(titleOf());
    // Were change 1 taken as seen on the strength of the claim, the note would be skipped when it
    // does arrive.
    EXPECT_FALSE(
        a->bridge->engine().replica().seen.contains(ChangeID{h->identity.mac, engine.author.incarnation(), 1}));
    fs::rename(aside, mailbox.notesFolder(h->identity.mac));
    a->bridge->look();
    EXPECT_EQ(titleOf(), std::optional<std::string>("From H"));
}

TEST_F(SyncBridgeTest, anItemForgottenElsewhereIsRemovedWithItsFile) {
    auto b = machine();
    // The file really lies in the files folder, since the point is that it goes along with the
    // item.
    const std::string fingerprint = b->post("picture", "kept.png");
    b->edit([&](Manifest& manifest) { manifest.items.push_back(picture("i1", "kept.png", fingerprint)); });
    b->make(Kind::item, "i1", created("Picture"));
    // Both changes are made in this machine's own engine, which gives the replica a forgotten item
    // while the library still lists it, as after a sync with a machine that removed it.
    b->make(Kind::item, "i1", SyncOp{SyncOp::Forget{}});
    EXPECT_FALSE(b->bridge->applyIncoming());
    EXPECT_TRUE(b->manifest().items.empty());
    EXPECT_FALSE(fs::exists(b->root() / "files" / "kept.png"));
    EXPECT_EQ(b->reloads, 1);
}

namespace {

// A board "Old" made on one machine and landed on the other, where it has a canvas; then the first
// machine renames it "Newer" and the second takes the rename in (after `before` did its part there).
void renameOldBoard(Machine& a, Machine& b, const std::function<void()>& before = {}) {
    a.edit([](Manifest& manifest) { manifest.folders.push_back("Old"); });
    a.send();
    b.bridge->engine().sync();
    b.bridge->applyIncoming();
    // A failing ASSERT returns from the function it stands in, which is possible here because the
    // helper returns nothing.
    ASSERT_EQ(b.manifest().folders, std::vector<std::string>{"Old"});
    // Only B gets a canvas file, under the old name. Where that file ends up after the rename is
    // what both tests look at.
    b.library.write("canvas/" + BoardCanvas::fileName("Old"), BoardCanvas::jsonObject("Old", {}, JSONObject()));
    // Runs after the board has landed and before the rename is made, the one moment when a clash
    // of names can be set up on B.
    if (before) before();
    {
        LibraryLine::Guard line(a.root());
        // The new name comes first. The rename keeps the board's id, and that id is how B can tell
        // a rename from one board removed and another added.
        LibraryStore(a.root()).renameBoard("Newer", "Old", true);
    }
    a.send();
    b.bridge->engine().sync();
    b.bridge->applyIncoming();
}

} // namespace

TEST_F(SyncBridgeTest, aRenamedBoardCarriesItsCanvas) {
    auto a = machine();
    auto b = machine();
    renameOldBoard(*a, *b);
    const std::string boardId = NameIds::read(a->root())->boards.at("Newer");
    EXPECT_EQ(b->manifest().folders, std::vector<std::string>{"Newer"});
    // Both sides must name the same id. A new one on B would mean the board had been replaced, and
    // its canvas would not belong to it.
    EXPECT_EQ(NameIds::read(b->root())->boards.at("Newer"), boardId) << "the same board, under its new name";
    EXPECT_FALSE(NameIds::read(b->root())->boards.contains("Old"));
    EXPECT_TRUE(fs::exists(b->root() / "canvas" / BoardCanvas::fileName("Newer")));
    EXPECT_FALSE(fs::exists(b->root() / "canvas" / BoardCanvas::fileName("Old")));
}

TEST_F(SyncBridgeTest, aRenameOntoANameThisLibraryHasLeavesTheCanvas) {
    auto a = machine();
    auto b = machine();
    // "Newer" made here, not sent yet.
    renameOldBoard(*a, *b, [&] { b->edit([](Manifest& manifest) { manifest.folders.push_back("Newer"); }); });
    // The arriving board and the local one share the name, so the list shows it once. The canvas
    // stays in its old file, where it cannot overwrite one that belongs to the local "Newer".
    EXPECT_EQ(b->manifest().folders, std::vector<std::string>{"Newer"});
    EXPECT_TRUE(fs::exists(b->root() / "canvas" / BoardCanvas::fileName("Old"))) << "not carried onto a taken name";
}

TEST_F(SyncBridgeTest, aJoinedLibrarysFirstDownload) {
    auto a = machine();
    // Starts in the state of a library that has just joined and is still being filled.
    auto b = machine("lib1", true);
    // False here, as nothing waits, but an empty view does not end the filling; otherwise the
    // first download would be over before the first note came.
    EXPECT_FALSE(b->bridge->applyIncoming());
    EXPECT_TRUE(b->bridge->kept().filling) << "an empty view: nothing has arrived yet";

    std::vector<std::string> prints;
    for (int n = 0; n < 3; ++n) {
        const std::string id = "i" + std::to_string(n);
        const std::string bytes = "content " + std::to_string(n);
        a->make(Kind::item, id, created("Picture " + std::to_string(n)));
        a->make(Kind::item, id, machineWork(sha256Hex(bytes), "png", double(bytes.size())));
        prints.push_back(sha256Hex(bytes));
        // The first two originals are posted and the third is held back, so one item is known by
        // its fields while its file is missing.
        if (n < 2) a->post(bytes, id + ".png");
    }
    a->bridge->engine().send();
    b->bridge->engine().sync();
    const std::int64_t appliedBefore = b->bridge->applied();
    EXPECT_TRUE(b->bridge->applyIncoming()) << "fetched some, and one more waits";
    ASSERT_TRUE(b->bridge->kept().firstDownload);
    // Three files of nine bytes each ("content 0" and so on) make 27. The total is set when the
    // first items appear and counts what this same pass goes on to fetch.
    EXPECT_EQ(*b->bridge->kept().firstDownload, (SyncBridge::FirstUpload{3, 27}));
    EXPECT_EQ(b->bridge->kept().downloadLeft, 1);
    EXPECT_EQ(b->bridge->kept().downloadLeftBytes, 9);
    EXPECT_TRUE(b->bridge->kept().filling);
    EXPECT_EQ(b->manifest().items.size(), 2u) << "the one still coming waits outside the list";
    // applied() moves on when a pass starts with nothing waiting. Here an original is still
    // missing, so later passes have to look at these changes again.
    EXPECT_EQ(b->bridge->applied(), appliedBefore) << "not applied while an original waits";

    a->post("content 2", "i2.png");
    EXPECT_FALSE(b->bridge->applyIncoming());
    EXPECT_EQ(b->bridge->kept().downloadLeft, 0);
    EXPECT_FALSE(b->bridge->kept().filling);
    EXPECT_FALSE(b->bridge->kept().firstDownload);
    EXPECT_EQ(b->manifest().items.size(), 3u);
    // This pass began with a waiting original, though it ended without one. The next pass starts
    // with none and brings the number up to date.
    EXPECT_EQ(b->bridge->applied(), appliedBefore) << "it waited when the pass began";
    EXPECT_FALSE(b->bridge->applyIncoming());
    EXPECT_EQ(b->bridge->applied(), std::int64_t(b->bridge->engine().replica().seen.size()));
}

TEST_F(SyncBridgeTest, aHundredAndFiftyOriginalsComeInTwoPasses) {
    auto a = machine();
    auto b = machine();
    for (int n = 0; n < 150; ++n) {
        // Starting at 1000 gives all ids four digits, so their order as text is their order as
        // numbers.
        const std::string id = "i" + std::to_string(1000 + n);
        const std::string fingerprint = a->post("content " + std::to_string(n), id + ".png");
        a->make(Kind::item, id, created("Picture"));
        a->make(Kind::item, id, machineWork(fingerprint));
    }
    a->bridge->engine().send();
    b->bridge->engine().sync();
    // A pass fetches at most a hundred originals. True tells the caller to go on, and the second
    // pass takes the other 50.
    EXPECT_TRUE(b->bridge->applyIncoming()) << "more to come";
    EXPECT_EQ(b->manifest().items.size(), 100u);
    EXPECT_FALSE(b->bridge->applyIncoming());
    EXPECT_EQ(b->manifest().items.size(), 150u);
}

TEST_F(SyncBridgeTest, anUnreadableListChangesNothing) {
    auto b = machine("lib1", true);
    b->make(Kind::item, "i1", created("Picture"));
    b->make(Kind::item, "i1", machineWork(sha256Hex("not posted")));
    const SyncBridge::Kept before = b->bridge->kept();
    // Two ways for the list not to read: text that is not whole JSON, and, for the empty string,
    // no file at all.
    for (const std::string& content : {std::string("{\"items\": [ broken"), std::string()}) {
        if (content.empty())
            fs::remove(b->root() / "library.json");
        else
            writeReplacing(b->root() / "library.json", content);
        EXPECT_FALSE(b->bridge->applyIncoming());
        // A picture is waiting and the library is being filled, so a normal pass would note the
        // first download here. An unreadable list has to stop it before that, or the figures would
        // rest on a list that seemed empty.
        EXPECT_EQ(b->bridge->kept(), before);
        // Still the number for a library to which nothing was ever applied.
        EXPECT_EQ(b->bridge->applied(), -1);
        EXPECT_EQ(b->reloads, 0);
    }
}

// MARK: - passes, the loop and the commands

namespace {

// The reports a bridge's listener received, waited for across threads.
struct Reports {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<SyncFacts> seen;

    // The returned function keeps a pointer to this object, which must therefore live as long as
    // reports can come. The waiter is woken after the lock is released, so it can take the lock at
    // once.
    SyncBridge::Report listener() {
        return [this](const SyncFacts& facts) {
            {
                std::lock_guard held(lock);
                seen.push_back(facts);
            }
            arrived.notify_all();
        };
    }
    std::size_t count() {
        std::lock_guard held(lock);
        return seen.size();
    }
    // Whether the count reached `at_least` within `most`.
    bool waitFor(std::size_t at_least, std::chrono::milliseconds most) {
        // With a condition given, the wait returns at once if enough reports are already there,
        // and at the deadline it returns whether the condition holds.
        std::unique_lock held(lock);
        return arrived.wait_for(held, most, [&] { return seen.size() >= at_least; });
    }
};

// Asks the engine's replica and not the library's list, so it shows that an edit was read from the
// journal and taken.
bool hasItem(const Machine& machine, const std::string& id) {
    return machine.bridge->engine().replica().entities.contains(SyncTarget{Kind::item, id});
}

// A change as this machine's journal would hold it. The item's id comes from the counter, and the
// test picks the wall time to place it before or after another event.
SyncChange ownChange(const std::string& mac, std::uint64_t counter, std::int64_t wall, SyncOp op) {
    return SyncChange{ChangeID{mac, 1, counter}, Stamp{wall, 0, mac},
                      SyncTarget{Kind::item, "i" + std::to_string(counter)}, std::move(op)};
}

} // namespace

TEST_F(SyncBridgeTest, turningOnAndJoiningCarryEveryPictureBothWays) {
    auto a = machine();
    auto b = machine();
    a->edit([&](Manifest& manifest) {
        for (const std::string name : {"one", "two"}) {
            // "one picture" and "two picture" are 11 bytes each, which makes the 22 in the upload
            // figures below.
            const std::string bytes = name + std::string(" picture");
            writeReplacing(a->root() / "files" / (name + ".png"), bytes);
            LibraryItem item = picture(name, name + ".png", sha256Hex(bytes));
            item.bytes = bytes.size();
            manifest.items.push_back(item);
        }
        manifest.folders.push_back("Moodboard");
        manifest.items.changing(0).folder = "Moodboard";
        manifest.items.changing(0).tags = {"found"};
        manifest.tags.push_back("found");
    });
    // Turns sync on for the library as it stands: the present contents become the base, and the
    // originals are queued but not yet posted.
    a->bridge->start();
    EXPECT_TRUE(a->engine->folder().folderEngine().outbox.empty()) << "the base travels in the snapshot";
    EXPECT_EQ(a->bridge->kept().toPost.size(), 2u);
    // Files posted, files in all, bytes posted, bytes in all.
    EXPECT_EQ(a->bridge->facts().upload, (SyncFacts::Upload{0, 2, 0, 22}));
    EXPECT_TRUE(a->bridge->readJournal().send.empty()) << "what was saved before turning on counts as read";

    // One pass posts both originals, and with the queue empty the record of the first upload goes.
    EXPECT_FALSE(a->bridge->look());
    EXPECT_TRUE(a->bridge->kept().toPost.empty());
    EXPECT_FALSE(a->bridge->kept().firstUpload);

    // Joins from nothing: this one call takes in the base and fetches the pictures, as the checks
    // right after it show.
    b->bridge->begin(0, true);
    Manifest landed = b->manifest();
    ASSERT_EQ(landed.items.size(), 2u);
    // The stored name is taken from the landed item, since B names files after titles and not as A
    // did.
    EXPECT_EQ(readFile(b->root() / "files" / landed.items[0].file), "one picture");
    EXPECT_EQ(landed.folders, std::vector<std::string>{"Moodboard"});
    EXPECT_EQ(landed.tags, std::vector<std::string>{"found"});
    EXPECT_FALSE(b->bridge->kept().filling) << "everything came";
    EXPECT_TRUE(b->bridge->readJournal().send.empty()) << "what arrived is not journalled as a change";

    // Edits both ways.
    b->edit([](Manifest& manifest) { manifest.items.changing(1).title = "Edited on B"; });
    // The machine with the edit looks first, to post it, and the other looks second, to take it
    // in. Turned round, the edit would arrive a pass later.
    b->bridge->look();
    a->bridge->look();
    a->edit([](Manifest& manifest) { manifest.items.changing(0).title = "Edited on A"; });
    a->bridge->look();
    b->bridge->look();
    EXPECT_EQ(a->manifest().items[1].title, "Edited on B");
    EXPECT_EQ(b->manifest().items[0].title, "Edited on A");
    EXPECT_EQ(b->manifest().items[1].title, "Edited on B");
}

TEST_F(SyncBridgeTest, boardCanvasesTravelThingByThing) {
    // Gives the note a fixed id. Things are compared whole, so an id made up at random would never
    // match.
    const auto note = [](std::string id, double x) {
        BoardCanvas::Thing thing = BoardCanvas::noteThing("gold", "", {x, 0, 200, 200});
        thing.fields.set("id", JSONValue::string(std::move(id)));
        return thing;
    };
    auto a = machine();
    auto b = machine();
    a->edit([](Manifest& manifest) { manifest.folders.push_back("Moodboard"); });
    // The file is in place before sync is turned on, so the canvas travels with the base and not
    // as an edit.
    a->library.write("canvas/" + BoardCanvas::fileName("Moodboard"),
                     BoardCanvas::jsonObject("Moodboard", {note("t1", 0), note("t2", 300)}, JSONObject()));
    a->bridge->start();
    b->bridge->begin(0, true);
    // A canvas that is missing or does not read counts as one without things.
    const auto thingsOnB = [&] {
        auto read = BoardCanvas::readFile(b->root(), "Moodboard");
        return read.document ? read.document->things : std::vector<BoardCanvas::Thing>{};
    };
    EXPECT_EQ(thingsOnB(), (std::vector<BoardCanvas::Thing>{note("t1", 0), note("t2", 300)}));
    // The table of digests goes by board id, and the id is taken from A because both machines must
    // use the same one.
    EXPECT_TRUE(b->bridge->kept().canvases.contains(NameIds::read(a->root())->boards.at("Moodboard")));
    EXPECT_TRUE(b->bridge->readJournal().send.empty()) << "a canvas written by sync is not sent back";

    // One thing unchanged, one moved from 300 to 40 and one added, all in a single save.
    BoardCanvas::save(a->root(), "Moodboard", {note("t1", 0), note("t2", 40), note("t3", 600)}, JSONObject(), {},
                      std::nullopt);
    a->bridge->look();
    b->bridge->look();
    EXPECT_EQ(thingsOnB(), (std::vector<BoardCanvas::Thing>{note("t1", 0), note("t2", 40), note("t3", 600)}));

    // With the replica unchanged the boards are not digested again, yet a digest table that lost a
    // board has it recorded again.
    const std::string board = NameIds::read(a->root())->boards.at("Moodboard");
    const SyncView view = b->bridge->engine().replica().view();
    // Calls the writing step directly with the view taken above, so no pass in between can change
    // the replica.
    const auto writeOnB = [&] {
        return b->bridge->writeCanvases(*b->bridge, view, b->bridge->engine().replica().entities);
    };
    const std::string digest = b->bridge->kept().canvases.at(board);
    EXPECT_TRUE(writeOnB());
    b->bridge->kept().canvases.erase(board);
    EXPECT_TRUE(writeOnB());
    // The digest is worked out from the same things and so comes back the same.
    EXPECT_EQ(b->bridge->kept().canvases.at(board), digest);
    EXPECT_EQ(thingsOnB(), (std::vector<BoardCanvas::Thing>{note("t1", 0), note("t2", 40), note("t3", 600)}));
}

// A pass rewrites only the canvases whose things changed: one board's thing, no thing at all, a thing
// moved from one board to another.
TEST_F(SyncBridgeTest, aPassRewritesOnlyTheCanvasesWhoseThingsChanged) {
    using Things = std::vector<BoardCanvas::Thing>;
    const auto note = [](std::string id, double x) {
        BoardCanvas::Thing thing = BoardCanvas::noteThing("gold", "", {x, 0, 200, 200});
        thing.fields.set("id", JSONValue::string(std::move(id)));
        return thing;
    };
    const std::vector<std::string> boards{"Walls", "Prints", "Posters"};
    auto a = machine();
    auto b = machine();
    a->edit([&](Manifest& manifest) { manifest.folders = boards; });
    // Every board gets one note named after it, such as "Walls1", so a thing that turns up on the
    // wrong board is easy to see.
    for (const std::string& board : boards)
        a->library.write("canvas/" + BoardCanvas::fileName(board),
                         BoardCanvas::jsonObject(board, {note(board + "1", 0)}, JSONObject()));
    a->bridge->start();
    b->bridge->begin(0, true);
    const auto thingsOnB = [&](const std::string& board) {
        auto read = BoardCanvas::readFile(b->root(), board);
        return read.document ? read.document->things : Things{};
    };
    ASSERT_EQ(thingsOnB("Prints"), Things{note("Prints1", 0)});
    // Each canvas file of B as it stands on disk: a rewrite puts a new file in its place.
    const auto filesOnB = [&] {
        std::map<std::string, std::string> files;
        for (const std::string& board : boards) {
            // The file's number alone could be given out again after a rewrite, so the time of
            // change is noted with it, down to the nanosecond.
            struct stat facts {};
            ::stat(BoardCanvas::fileURL(b->root(), board).c_str(), &facts);
            files[board] = std::to_string(facts.st_ino) + ":" + std::to_string(facts.st_mtim.tv_sec) + ":" +
                           std::to_string(facts.st_mtim.tv_nsec);
        }
        return files;
    };
    // The boards whose file is no longer the one in the earlier record.
    const auto rewrittenSince = [&](const std::map<std::string, std::string>& before) {
        std::set<std::string> rewritten;
        for (const auto& [board, file] : filesOnB())
            if (before.at(board) != file) rewritten.insert(board);
        return rewritten;
    };
    // One full trip from A to B: A posts, then B takes in.
    const auto exchange = [&] {
        a->bridge->look();
        b->bridge->look();
    };

    auto before = filesOnB();
    BoardCanvas::save(a->root(), "Walls", {note("Walls1", 50)}, JSONObject(), {}, std::nullopt);
    exchange();
    EXPECT_EQ(rewrittenSince(before), std::set<std::string>{"Walls"});
    EXPECT_EQ(thingsOnB("Walls"), Things{note("Walls1", 50)});

    before = filesOnB();
    // A picture changes the replica but no canvas, so B's list must grow while all three files
    // stay as they are.
    a->edit([](Manifest& manifest) { manifest.items.push_back(picture("i1", "", std::nullopt)); });
    exchange();
    EXPECT_EQ(b->manifest().items.size(), 1u);
    EXPECT_EQ(rewrittenSince(before), std::set<std::string>{});

    before = filesOnB();
    // The note "Prints1" moves to another board under its own id. Both the board it leaves and the
    // one it joins are rewritten; "Walls" is not.
    BoardCanvas::save(a->root(), "Prints", {}, JSONObject(), {}, std::nullopt);
    BoardCanvas::save(a->root(), "Posters", {note("Posters1", 0), note("Prints1", 0)}, JSONObject(), {}, std::nullopt);
    exchange();
    EXPECT_EQ(rewrittenSince(before), (std::set<std::string>{"Posters", "Prints"}));
    EXPECT_EQ(thingsOnB("Prints"), Things{});
    EXPECT_EQ(thingsOnB("Posters"), (Things{note("Posters1", 0), note("Prints1", 0)}));
    EXPECT_EQ(thingsOnB("Walls"), Things{note("Walls1", 50)});
}

TEST_F(SyncBridgeTest, aPausedPassReadsNothingAndResumingSends) {
    auto a = machine();
    auto b = machine();
    a->bridge->setPaused(true);
    // Made while paused, so it lies in the journal unread.
    a->edit([](Manifest& manifest) { manifest.items.push_back(picture("i1", "", std::nullopt)); });
    const auto offsets = a->bridge->kept().journal;
    Reports reports;
    // Even when paused the loop gives one report, so a listener learns of the pause; after that it
    // waits.
    a->bridge->run(reports.listener());
    ASSERT_TRUE(reports.waitFor(1, std::chrono::seconds(60)));
    a->bridge->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(reports.count(), 1u) << "one report, then the loop waits";
    EXPECT_TRUE(reports.seen[0].paused);
    // Had the offsets moved on, the edit would count as read and would not be sent after resuming.
    EXPECT_EQ(a->bridge->kept().journal, offsets) << "the journal is read after resuming";
    EXPECT_FALSE(a->bridge->look());
    EXPECT_FALSE(hasItem(*a, "i1"));

    a->bridge->setPaused(false);
    // No look() in between: resuming runs a pass by itself, and that pass reads the edit from the
    // journal.
    EXPECT_TRUE(hasItem(*a, "i1"));
    b->bridge->look();
    EXPECT_EQ(b->manifest().items.size(), 1u);
}

// Whether the file at `path` is still the one `held` has open: a file written again is a new one
// moved into place, and the open one keeps its number from being given to it.
bool stillTheSameFile(int held, const fs::path& path) {
    struct stat opened = {};
    struct stat now = {};
    // False as well when nothing is at the path, so a file that was taken away counts as changed.
    return ::fstat(held, &opened) == 0 && ::stat(path.c_str(), &now) == 0 && opened.st_ino == now.st_ino;
}

TEST_F(SyncBridgeTest, aLookWithNothingNewWritesNeitherStateAndOneWithAnEditWritesBoth) {
    auto a = machine();
    auto b = machine();
    a->edit([](Manifest& manifest) { manifest.items.push_back(picture("i1", "", std::nullopt)); });
    // Two rounds let both machines take in the edit and each other's news, so that the next look
    // really finds nothing new.
    for (int round = 0; round < 2; ++round) {
        a->bridge->look();
        b->bridge->look();
    }
    const fs::path kept = a->bridge->stateDir() / "bridge.json";
    const fs::path engine = a->bridge->stateDir() / "engine" / "engine.json";
    // Both files are opened before the quiet look and stay open to the end, so the comparison is
    // with the files as they were then.
    const int keptHeld = ::open(kept.c_str(), O_RDONLY | O_CLOEXEC);
    const int engineHeld = ::open(engine.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(keptHeld, 0);
    ASSERT_GE(engineHeld, 0);
    a->bridge->look();
    EXPECT_TRUE(stillTheSameFile(keptHeld, kept));
    EXPECT_TRUE(stillTheSameFile(engineHeld, engine));

    a->edit([](Manifest& manifest) { manifest.items.push_back(picture("i2", "", std::nullopt)); });
    a->bridge->look();
    // Saving writes a new file and moves it into place, so a change of the file's number shows
    // that a save took place.
    EXPECT_FALSE(stillTheSameFile(keptHeld, kept)) << "the journal's offsets moved on";
    EXPECT_FALSE(stillTheSameFile(engineHeld, engine)) << "the edit was posted";
    ::close(keptHeld);
    ::close(engineHeld);
    // What is on disk is exactly the state in memory, not an earlier stage of it.
    EXPECT_EQ(readFile(kept), a->bridge->kept().encode());
    b->bridge->look();
    EXPECT_TRUE(hasItem(*b, "i2"));

    // A file taken away is written again at the next save, though nothing in it changed.
    fs::remove(kept);
    a->bridge->look();
    EXPECT_EQ(readFile(kept), a->bridge->kept().encode());
}

TEST_F(SyncBridgeTest, sixtyMovesToTrashAreHeldUntilSent) {
    auto a = machine();
    std::string lines;
    std::vector<SyncChange> trashed;
    for (std::uint64_t n = 1; n <= 60; ++n) {
        // Sixty changes with counters 1 to 60 on as many items, kept in a list so that their ids
        // can be looked for later.
        trashed.push_back(ownChange(a->identity.mac, n, 2000, SyncOp{SyncOp::Set{"trash", SyncValue::flag(true)}}));
        lines += line(trashed.back());
    }
    // The file goes into the journal folder of this machine's own identity. It did not exist when
    // the machine was set up, so it has no offset and is read from its start.
    a->library.write(".roza-sync/journal/" + a->identity.mac + "/held.jsonl", lines + massLine + turnLine);
    ASSERT_EQ(a->bridge->journalFolder(), a->root() / ".roza-sync" / "journal" / a->identity.mac);
    a->bridge->look();
    EXPECT_EQ(a->bridge->facts().holding, 60);
    // Held changes stay out of the replica altogether, and so cannot reach another machine through
    // a snapshot either.
    for (const SyncChange& change : trashed) ASSERT_FALSE(a->bridge->engine().replica().seen.contains(change.id));

    a->bridge->sendHeld();
    EXPECT_EQ(a->bridge->facts().holding, 0);
    EXPECT_TRUE(a->bridge->kept().held.empty());
    // They are found under the ids they had in the journal: sending held changes does not make new
    // ones of them.
    for (const SyncChange& change : trashed) EXPECT_TRUE(a->bridge->engine().replica().seen.contains(change.id));
}

TEST_F(SyncBridgeTest, theFirstUploadAndDownloadFigures) {
    auto a = machine();
    // Entries that differ in nothing, as just their number and bytes go into the figures.
    const auto entries = [](std::size_t count, std::int64_t bytes) {
        return std::vector<SyncBridge::Pending>(count, SyncBridge::Pending{"/x", "f", bytes});
    };
    const struct {
        const char* name;
        std::vector<SyncBridge::Pending> left;
        SyncFacts::Upload upload;
    } cases[] = {
        {"4 left holding 300", entries(4, 75), {6, 10, 700, 1000}},
        {"only the first 10 of 12 count", entries(12, 50), {0, 10, 500, 1000}},
        {"bytes never below 0", entries(2, 900), {8, 10, 0, 1000}},
    };
    for (const auto& c : cases) {
        a->bridge->kept().firstUpload = SyncBridge::FirstUpload{10, 1000};
        a->bridge->kept().toPost = c.left;
        EXPECT_EQ(a->bridge->makeFacts().upload, c.upload) << c.name;
    }
    // More is left than the first download began with, in files and in bytes. Both figures then
    // stop at 0 and do not go negative.
    a->bridge->kept().firstDownload = SyncBridge::FirstUpload{5, 500};
    a->bridge->kept().downloadLeft = 7;
    a->bridge->kept().downloadLeftBytes = 900;
    EXPECT_EQ(a->bridge->makeFacts().download, (SyncFacts::Upload{0, 5, 0, 500}));
}

TEST_F(SyncBridgeTest, turningOnAFolderWithoutALibraryThrowsAndReleasesTheLine) {
    // A folder that exists but has no library in it; no list has been made.
    const fs::path root = home.root / "empty";
    fs::create_directories(root);
    auto bridge = bareBridge(root);
    try {
        bridge->start();
        FAIL() << "no library";
    } catch (const SyncBridge::Problem& problem) {
        EXPECT_EQ(problem.which(), SyncBridge::Problem::Case::noLibrary);
    }
    // start() takes the line before it finds that there is no library. Left held after the throw,
    // it would block later writers.
    EXPECT_FALSE(LibraryLine::isHeld(root));
}

TEST_F(SyncBridgeTest, twoRunsMakeOneLoopThatWakesOnANoteButNotOnItsOwnCard) {
    // The waits for a pass end on its report, with deadlines far past any pass here. The quiet spells
    // that show no pass came are many times the file events' gathering (100 ms): on a slow machine
    // they only see less, never a pass that is not there. The notes are written as another machine
    // writes them, under a part name and renamed into place, so each is one event that wakes: a note
    // written under a name of its own would be two, apart in two batches when its flush is slow.
    auto a = machine();
    Reports first, second;
    // Adds up both listeners, because the first pass may end before or after the second run has
    // put its own listener in place.
    const auto reported = [&] { return first.count() + second.count(); };
    // Asks again every ten milliseconds, since the two listeners have separate conditions and one
    // wait cannot cover both.
    const auto waitForReports = [&](std::size_t at_least, std::chrono::seconds most) {
        const auto until = std::chrono::steady_clock::now() + most;
        while (reported() < at_least && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return reported() >= at_least;
    };
    const auto quietSpell = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); };

    // The second call must not start a second loop; it hands the running one a new listener.
    a->bridge->run(first.listener());
    a->bridge->run(second.listener());
    ASSERT_TRUE(waitForReports(1, std::chrono::seconds(60))) << "the first pass";
    quietSpell();
    EXPECT_EQ(reported(), 1u) << "one loop: one first pass";
    EXPECT_TRUE(a->bridge->running());
    // Either 0 or 1, depending on which listener got the first pass. The later checks count from
    // here.
    const std::size_t before = second.count();

    // A blank added to the machine's own file touches the watched folder without bringing any
    // news.
    std::ofstream(a->bridge->engine().ownFile(), std::ios::app) << " ";
    quietSpell();
    EXPECT_EQ(reported(), 1u) << "this machine's own card wakes nothing";

    // The floor's pass comes 30 seconds after the last one, 28 or more after the note.
    const auto written = std::chrono::steady_clock::now();
    writeFileInPieces("{}", a->bridge->engine().watched() / "another.note");
    // The deadline lies below the 30 seconds after which a pass comes anyway, so a report within
    // it can only be the work of the note.
    ASSERT_TRUE(waitForReports(2, std::chrono::seconds(25))) << "well before 30 seconds";
    EXPECT_LT(std::chrono::steady_clock::now() - written, std::chrono::seconds(25));
    EXPECT_EQ(second.count(), before + 1) << "the second run's listener hears it";
    quietSpell();
    EXPECT_EQ(reported(), 2u) << "one note: one pass";

    a->bridge->stop();
    EXPECT_FALSE(a->bridge->running());
    // A note that would have woken the loop while it ran.
    writeFileInPieces("{}", a->bridge->engine().watched() / "one.more");
    quietSpell();
    EXPECT_EQ(second.count(), before + 1) << "no pass after stop";
}

TEST_F(SyncBridgeTest, beginningAgainFromASharedRecordKeepsHeldChanges) {
    auto a = machine();
    const std::string mac = a->identity.mac;
    // Held already before beginning again. It is not in the journal file below, so it would be
    // lost if begin() started with an empty list.
    const SyncChange earlier = ownChange(mac, 90, 1000, SyncOp{SyncOp::Set{"trash", SyncValue::flag(true)}});
    a->bridge->kept().held = {earlier};
    // Stamped 1000, which is before the 2000 given to begin(), so it belongs to what the shared
    // record already covers. The two after it, at 5000 and 6000, come later.
    const SyncChange old = ownChange(mac, 1, 1000, created("Before"));
    const SyncChange recent = ownChange(mac, 2, 5000, created("After"));
    const SyncChange heldRecent = ownChange(mac, 3, 6000, SyncOp{SyncOp::Set{"trash", SyncValue::flag(true)}});
    a->library.write(".roza-sync/journal/" + mac + "/s.jsonl",
                     line(old) + line(recent) + turnLine + line(heldRecent) + massLine + turnLine);
    // With no offsets the whole journal counts as unread, which is the position of a library
    // opened without saved state.
    a->bridge->kept().journal.clear();
    a->bridge->begin(2000, false);
    EXPECT_FALSE(hasItem(*a, "i1")) << "stamped before the shared record";
    EXPECT_TRUE(hasItem(*a, "i2"));
    // The item is there while the journalled id is not: the engine made the change anew under an
    // id of its own and did not take the old one.
    EXPECT_FALSE(a->bridge->engine().replica().seen.contains(recent.id)) << "sent with a new stamp";
    ASSERT_EQ(a->bridge->kept().held.size(), 2u);
    // Earlier held changes stay in front of those found in the journal.
    EXPECT_EQ(a->bridge->kept().held[0].id, earlier.id);
    EXPECT_EQ(a->bridge->kept().held[1].id, heldRecent.id);
}

TEST_F(SyncBridgeTest, forgettingAMachineAndLeaving) {
    auto a = machine();
    auto b = machine();
    // A looks twice: the first time B has not yet shown itself in the shared folder, and the
    // second time A can read of it.
    a->bridge->look();
    b->bridge->look();
    a->bridge->look();
    const auto othersOf = [](const SyncFacts& facts) {
        std::vector<std::string> ids;
        for (const auto& other : facts.others) ids.push_back(other.id);
        return ids;
    };
    ASSERT_EQ(othersOf(a->bridge->facts()), std::vector<std::string>{b->identity.mac});

    Reports reports;
    a->bridge->run(reports.listener());
    ASSERT_TRUE(reports.waitFor(1, std::chrono::seconds(60)));
    a->bridge->stop();
    // stop() ends the loop, but a turn may still be under way. Waiting for it keeps the count
    // taken next from moving by itself.
    a->bridge->waitForTurns(std::chrono::seconds(60));
    const std::size_t before = reports.count();
    // The loop is stopped, so the one report that follows comes from forget() itself.
    a->bridge->forget(b->identity.mac);
    EXPECT_EQ(reports.count(), before + 1) << "the card's list updates at once";
    EXPECT_TRUE(othersOf(reports.seen.back()).empty());

    const std::string list = readFile(b->root() / "library.json").value_or("");
    ASSERT_TRUE(fs::exists(b->bridge->stateDir() / "bridge.json"));
    // An empty listener is allowed. The loop runs so that leave() can be seen to stop it.
    b->bridge->run({});
    b->bridge->leave();
    EXPECT_FALSE(b->bridge->running());
    EXPECT_FALSE(fs::exists(b->bridge->stateDir() / "bridge.json"));
    EXPECT_EQ(readFile(b->root() / "library.json").value_or(""), list) << "the library stays as it is";
    b->bridge->leave(); // a second time finds nothing to delete
    // A needs one more pass to read that B is gone; leaving changes the shared folder and not the
    // other machines directly.
    a->bridge->look();
    EXPECT_TRUE(othersOf(a->bridge->facts()).empty()) << "the others learn this machine left";
}

namespace {

// A picture with its file written into the library's files folder.
LibraryItem storedPicture(const fs::path& root, const std::string& id, const std::string& bytes) {
    // The fingerprint and the size are those of the bytes written, so the picture can really be
    // posted and fetched. The file is named after the id.
    writeReplacing(root / "files" / (id + ".png"), bytes);
    LibraryItem item = picture(id, id + ".png", sha256Hex(bytes));
    item.bytes = bytes.size();
    return item;
}

} // namespace

TEST_F(SyncBridgeTest, addingAnExistingLibraryAddsOnlyWhatIsMissing) {
    auto a = machine();
    a->edit([&](Manifest& manifest) {
        LibraryItem item = storedPicture(a->root(), "one", "one picture");
        item.folder = "Moodboard";
        manifest.items.push_back(item);
        manifest.folders.push_back("Moodboard");
    });
    a->bridge->start();
    // Posts the first picture, which makes it a synced original that the other library's copy can
    // be matched with.
    a->bridge->look();

    TempLibrary other;
    LibraryStore(other.root).ensureLibrary();
    {
        LibraryLine::Guard line(other.root);
        const LibraryStore store(other.root);
        Manifest manifest = store.readManifest();
        // Items are matched by content and not by id: this one has another id and another title
        // than the synced picture.
        manifest.items.push_back(storedPicture(other.root, "same", "one picture")); // already synced
        LibraryItem fresh = storedPicture(other.root, "fresh", "a new picture");
        fresh.folder = "moodboard"; // the synced board but for case
        manifest.items.push_back(fresh);
        manifest.items.push_back(storedPicture(other.root, "twice", "a new picture")); // a copy of it
        LibraryItem trashed = storedPicture(other.root, "trashed", "in the trash");
        trashed.deleted = true;
        manifest.items.push_back(trashed);
        manifest.folders.push_back("moodboard");
        store.save(manifest);
    }
    const std::string otherList = readFile(other.root / "library.json").value_or("");

    // One of four: "same" is already synced, "twice" repeats "fresh", and "trashed" lies in the
    // other library's Trash.
    EXPECT_EQ(a->bridge->addExisting(other.root), 1u);
    const Manifest landed = a->manifest();
    ASSERT_EQ(landed.items.size(), 2u);
    EXPECT_EQ(landed.items[1].title, "Picture fresh");
    // The board's name matches but for case, so the item goes to the existing board under its
    // spelling.
    EXPECT_EQ(landed.items[1].folder, "Moodboard") << "on the synced board";
    EXPECT_EQ(landed.folders, std::vector<std::string>{"Moodboard"}) << "no second board";
    EXPECT_EQ(readFile(other.root / "library.json").value_or(""), otherList) << "the other library is only read";
    EXPECT_TRUE(a->bridge->kept().toPost.empty()) << "its original was posted from the other folder";

    // A third library joins from nothing, which proves that the new original itself reached the
    // shared folder and not just its entry in the list.
    auto b = machine();
    b->bridge->begin(0, true);
    const Manifest joined = b->manifest();
    ASSERT_EQ(joined.items.size(), 2u);
    for (const LibraryItem& item : joined.items)
        EXPECT_EQ(readFile(b->root() / "files" / item.file),
                  item.title == "Picture fresh" ? "a new picture" : "one picture");

    // The content is known by now, so adding the same library again finds no work.
    EXPECT_EQ(a->bridge->addExisting(other.root), 0u) << "again: nothing is missing";
    EXPECT_EQ(a->bridge->addExisting(home.root / "nowhere"), 0u);
}

// After the computer has slept since it saw another computer's stamp an hour ago, the changes that
// `begin` replays for a shared folder opened without saved state, and those "Add my existing library"
// adds, are stamped now: the cap on the other's stamp counts the hour on the engine's own clock, which
// keeps counting through sleep, not on one that stopped.
TEST_F(SyncBridgeTest, changesMadeAfterASleepAreStampedNowNotAtTheCapOfAnotherComputersStamp) {
    constexpr std::int64_t hour = 3'600'000;
    // Shared with the clock functions handed to the engine, so that a new value set here is what
    // the engine reads next.
    auto wall = std::make_shared<std::int64_t>(wallMillis());
    // Long past any reading of a clock that stops while the computer sleeps.
    auto boot = std::make_shared<std::int64_t>(std::int64_t(1) << 50);
    auto a = machine("lib1", false, FolderSyncEngine::Clocks{[wall] { return *wall; }, [boot] { return *boot; }});
    FolderSyncEngine& engine = a->engine->folder().folderEngine();
    // The other computer's stamp was seen an hour ago on both clocks, and at that time it was
    // level with this one's wall time.
    engine.author.clock().observe(Stamp{*wall - hour, 0, "other"}, *boot - hour);

    const std::string mac = a->identity.mac;
    // Half an hour old, and so later than the hour-old moment given to begin(), which makes it one
    // of the changes to replay.
    const SyncChange edit = ownChange(mac, 1, *wall - hour / 2, created("Edited before the sleep"));
    a->library.write(".roza-sync/journal/" + mac + "/s.jsonl", line(edit) + turnLine);
    a->bridge->kept().journal.clear();
    a->bridge->begin(*wall - hour, false);
    const auto replayed = std::find_if(engine.outbox.begin(), engine.outbox.end(),
                                       [](const SyncChange& change) { return change.target.id == "i1"; });
    ASSERT_NE(replayed, engine.outbox.end());
    // Equal to the present wall time: neither the half hour of the edit nor the stamp from an hour
    // ago shows through.
    EXPECT_EQ(replayed->stamp.wall, *wall) << "begin's replay";

    TempLibrary other;
    LibraryStore(other.root).ensureLibrary();
    {
        LibraryLine::Guard line(other.root);
        const LibraryStore store(other.root);
        Manifest manifest = store.readManifest();
        manifest.items.push_back(storedPicture(other.root, "old", "a picture from before"));
        store.save(manifest);
    }
    *wall += 1000;
    *boot += 1000;
    // Marks where the replayed changes end in the outbox, so that the loop below looks at those
    // that addExisting made and no others.
    const std::size_t before = engine.outbox.size();
    ASSERT_EQ(a->bridge->addExisting(other.root), 1u);
    ASSERT_GT(engine.outbox.size(), before);
    for (auto added = engine.outbox.begin() + std::ptrdiff_t(before); added != engine.outbox.end(); ++added)
        EXPECT_GE(added->stamp.wall, *wall) << "added: " << added->target.id;
}

TEST_F(SyncBridgeTest, uploadingAgainAfterTheSyncFolderWasDeleted) {
    auto a = machine();
    a->edit([&](Manifest& manifest) { manifest.items.push_back(storedPicture(a->root(), "one", "one picture")); });
    a->bridge->start();
    a->bridge->look();
    // All that was ever posted is gone, while this machine's saved state still has it down as
    // sent.
    fs::remove_all(a->bridge->engine().watched());

    // Queues everything again and runs a pass, which is why the queue is empty right after it.
    EXPECT_TRUE(a->bridge->uploadAgain());
    EXPECT_TRUE(a->bridge->kept().toPost.empty()) << "every original posted again by the pass";
    // A new machine can only be filled from what now lies in the shared folder, so it shows that
    // both the list and the original are back.
    auto b = machine();
    b->bridge->begin(0, true);
    ASSERT_EQ(b->manifest().items.size(), 1u);
    EXPECT_EQ(readFile(b->root() / "files" / b->manifest().items[0].file), "one picture");

    fs::remove(a->root() / "library.json");
    const SyncBridge::Kept before = a->bridge->kept();
    // Without a readable list there is nothing to upload from. The call says so and leaves the
    // saved state as it was.
    EXPECT_FALSE(a->bridge->uploadAgain());
    EXPECT_EQ(a->bridge->kept(), before);
}

// MARK: - covers

namespace {

// A link without an address has nowhere to fetch a cover from; passing none makes such an item.
LibraryItem linkItem(const std::string& id, std::optional<std::string> url) {
    LibraryItem item;
    item.id = id;
    item.kind = "link";
    item.title = "Page " + id;
    item.url = std::move(url);
    return item;
}

// Puts a cover fetcher in place for one test.
struct FetcherInPlace {
    SyncBridge::CoverFetcher previous;
    explicit FetcherInPlace(SyncBridge::CoverFetcher fetcher)
        : previous(SyncBridge::setCoverFetcher(std::move(fetcher))) {}
    ~FetcherInPlace() { SyncBridge::setCoverFetcher(previous); }
};

} // namespace

TEST_F(SyncBridgeTest, aLinkSavedElsewhereGetsItsCoverHere) {
    // A small web server on this computer: /page names a picture as its preview, and any other
    // address is answered with a PNG. The cover is thus found by reading the page and then fetched
    // in a second request.
    test::LoopbackWeb web([](const test::HttpExchange& exchange) {
        if (exchange.target == "/page")
            return test::HttpReply{200,
                                   {{"Content-Type", "text/html; charset=utf-8"}},
                                   R"(<meta property="og:image" content="/pic.png">)"};
        return test::HttpReply{200, {{"Content-Type", "image/png"}}, test::greyPNG(12, 12)};
    });
    auto a = machine();
    auto b = machine();
    // Saved on A with no cover; it is B, where the link arrives, that the checks below look at.
    a->edit([](Manifest& manifest) { manifest.items.push_back(linkItem("l1", test::LoopbackWeb::at("/page"))); });
    a->bridge->look();
    b->bridge->look();
    const Manifest landed = b->manifest();
    ASSERT_EQ(landed.items.size(), 1u);
    ASSERT_TRUE(landed.items[0].rare().previewImage);
    // The item holds just a file name, and the picture itself has to be in the thumbs folder.
    EXPECT_TRUE(fs::exists(b->root() / "thumbs" / *landed.items[0].rare().previewImage));
    EXPECT_EQ(b->reloads, 2) << "once for the link, once for its cover";
    EXPECT_TRUE(b->bridge->readJournal().send.empty()) << "the cover's write is no change of this machine";
    EXPECT_TRUE(b->bridge->kept().coversTried.contains("l1"));
}

TEST_F(SyncBridgeTest, coversAreTriedTenAPassAndEachOnce) {
    // Guards the list of ids, so calls that come from several threads at once are still counted
    // right.
    std::mutex lock;
    std::vector<std::string> tried;
    FetcherInPlace fetcher([&](const fs::path&, const std::string& id, const std::string&) {
        std::lock_guard held(lock);
        tried.push_back(id);
        // An empty answer says that no cover was found. The id must count as tried all the same,
        // or the same ten links would be asked for in every pass.
        return std::optional<std::string>();
    });
    auto a = machine();
    a->edit([](Manifest& manifest) {
        for (int n = 0; n < 25; ++n)
            manifest.items.push_back(linkItem("l" + std::to_string(100 + n), "https://a.example/"));
        // Three items that need no attempt: one has a cover already, one is in Trash and one has
        // no address.
        LibraryItem covered = linkItem("covered", "https://a.example/");
        covered.makeRare().previewImage = "covered.jpg";
        LibraryItem trashed = linkItem("trashed", "https://a.example/");
        trashed.deleted = true;
        manifest.items.push_back(covered);
        manifest.items.push_back(trashed);
        manifest.items.push_back(linkItem("nowhere", std::nullopt));
    });
    const std::string list = readFile(a->root() / "library.json").value_or("");
    std::vector<std::size_t> perPass;
    for (int pass = 0; pass < 4; ++pass) {
        const std::size_t before = tried.size();
        a->bridge->look();
        perPass.push_back(tried.size() - before);
    }
    // Ten a pass out of 25 links gives 10, 10 and 5, and the fourth pass has nothing left to try.
    EXPECT_EQ(perPass, (std::vector<std::size_t>{10, 10, 5, 0}));
    EXPECT_EQ(std::set<std::string>(tried.begin(), tried.end()).size(), 25u) << "none twice";
    EXPECT_FALSE(std::count(tried.begin(), tried.end(), "covered") ||
                 std::count(tried.begin(), tried.end(), "trashed") ||
                 std::count(tried.begin(), tried.end(), "nowhere"));
    EXPECT_EQ(readFile(a->root() / "library.json").value_or(""), list) << "nothing found, nothing written";
    // Read back from disk, so the ids are still known as tried after the bridge is made anew.
    EXPECT_EQ(SyncBridge::readKept(a->bridge->stateDir())->coversTried.size(), 25u) << "the tried ids are saved";
}
