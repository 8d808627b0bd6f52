/*
 * Runs FolderCloudKit over a temporary folder where records lie under zones/<zone> and each
 * writer's numbered log files under log/<mac>. Most tests put one or two Writers on the same root,
 * so what one learns of the other has come through the disk: a send stores records and adds a log,
 * and a fetch reads the logs to find which records to load. A zone has to be made before a save
 * into it can succeed. The tests also read, plant and remove files by hand, so they fix the file
 * names and the log format as well as the results. The last test puts two CloudKitSyncEngines over
 * two kits on one root.
 */
#include "sync/FolderCloudKit.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "sync/CloudKitSyncEngine.h"
#include "sync/SyncFolderFiles.h"

#include "support/RecordingCloudDelegate.h"

#include <gtest/gtest.h>

#include <memory>

namespace fs = std::filesystem;
using namespace roza;
using Kind = CloudFailure::Kind;

namespace {

const std::string kZone = "Library \u00b7 ltest";
const std::string kFiles = "Files \u00b7 ltest";

// The network is the folder two levels above the database.
struct Place {
    // Declared before root, which is built from it: members are initialised in the order they are
    // declared.
    fs::path network = fs::temp_directory_path() / ("roza-fck-" + uuidString());
    fs::path root = network / "cloud" / "CloudKit stand-in";
    // Makes the folder above the root but not the root itself, so a kit starts with its network
    // present and no database yet.
    Place() { fs::create_directories(root.parent_path()); }
    ~Place() {
        // With an error code remove_all does not throw, which a destructor must not do. Each test
        // declares its Place first, so the folder goes only after the kits using it are destroyed.
        std::error_code error;
        fs::remove_all(network, error);
    }
};

// A writer over the folder: (root, mac, state).
struct Writer : RecordingWriter<FolderCloudKit> {
    // Without a state the writer starts as one that has read nothing. A text that does not read as
    // a state counts the same, as the "not state" writer further down shows.
    Writer(const fs::path& root, std::string mac, std::optional<std::string> state = std::nullopt)
        : RecordingWriter(kFiles, root, std::move(mac), std::move(state)) {}
};

// The tag is the version the save claims to replace; none means the record is offered as new. The
// size test counts on the one field here taking 5 bytes, so a change to it shifts that test's
// limit.
CloudRecord noteNamed(std::string name, std::optional<std::string> tag = std::nullopt, std::string zone = kZone) {
    return {{std::move(zone), std::move(name)},
            CloudRecord::Kind::note,
            {{"mac", CloudField::ofText("ma")}},
            {},
            std::move(tag)};
}

// An empty result means the record was saved, so EXPECT_FALSE(failureOf(...)) reads as "this save
// went through".
std::optional<Kind> failureOf(const std::variant<CloudRecord, CloudFailure>& result) {
    if (auto* failure = std::get_if<CloudFailure>(&result)) return failure->kind;
    return std::nullopt;
}

} // namespace

TEST(FolderCloudKitTest, changeTagsDecideEverySave) {
    Place place;
    FolderCloudKit kit(place.root, "ma");
    std::vector<FolderCloudKit::Line> lines;
    // The save into a missing zone must fail without making the zones folder as a side effect.
    EXPECT_EQ(failureOf(kit.saveRecord(noteNamed("n"), lines)), Kind::zoneNotFound);
    EXPECT_FALSE(fs::exists(place.root / "zones"));
    kit.makeZone(kZone);

    auto first = kit.saveRecord(noteNamed("n"), lines);
    ASSERT_FALSE(failureOf(first));
    const std::string tag = *std::get<CloudRecord>(first).tag;
    EXPECT_TRUE(tag.starts_with("ma-"));
    struct Case {
        std::optional<std::string> tag;
        std::optional<Kind> failure;
        std::string serverTag;
    } cases[] = {
        {std::nullopt, Kind::serverRecordChanged, tag},
        {"ma-1-made-up", Kind::serverRecordChanged, tag},
        {tag, std::nullopt, ""},
    };
    // The order of the cases matters: the one with the right tag comes last, because its success
    // gives the record a new tag, and the two refusals before it must still name the first one.
    for (const auto& c : cases) {
        auto result = kit.saveRecord(noteNamed("n", c.tag), lines);
        EXPECT_EQ(failureOf(result), c.failure) << c.tag.value_or("none");
        if (c.failure) {
            EXPECT_EQ(std::get<CloudFailure>(result).serverTag, c.serverTag);
        } else {
            EXPECT_NE(std::get<CloudRecord>(result).tag, tag);
        }
    }
    // A tag for a record that is not stored is a failure of its own, not serverRecordChanged:
    // there is no stored version to name.
    EXPECT_EQ(failureOf(kit.saveRecord(noteNamed("never", "t"), lines)), Kind::unknownItem);
    // A stored record without a tag takes saves without one and refuses one with a tag.
    writeFileInPieces(
        FolderCloudKit::Stored{{kZone, "bare"}, CloudRecord::Kind::note, {}, std::nullopt, false, {}, {}}.json(),
        place.root / "zones" / kZone / "bare.rec");
    auto tagged = kit.saveRecord(noteNamed("bare", "x"), lines);
    EXPECT_EQ(failureOf(tagged), Kind::serverRecordChanged);
    EXPECT_EQ(std::get<CloudFailure>(tagged).serverTag, "");
    EXPECT_FALSE(failureOf(kit.saveRecord(noteNamed("bare"), lines)));
    // Only saves that went through add a line: the first of "n", the one over its right tag and
    // the last of "bare". The five refused ones add none.
    EXPECT_EQ(lines.size(), 3u);
}

TEST(FolderCloudKitTest, fieldsOfAMillionBytesAreTheLimitWhateverTheAsset) {
    Place place;
    FolderCloudKit kit(place.root, "ma");
    kit.makeZone(kZone);
    std::vector<FolderCloudKit::Line> lines;
    const auto sized = [](std::size_t fieldBytes) {
        CloudRecord record = noteNamed("big"); // "mac" + "ma" is 5, "body" adds 4
        // For 1,000,000 the body gets 999,991 bytes, and the other 9 are the names and the "mac"
        // value. A size below 9 would wrap round, as the type is unsigned.
        record.fields["body"] = CloudField::ofBytes(std::string(fieldBytes - 9, 'x'));
        // Were these ten bytes counted too, the record at exactly 1,000,000 would be over the
        // limit and the first save below would fail.
        record.asset = std::string(10, 'a');
        return record;
    };
    EXPECT_FALSE(failureOf(kit.saveRecord(sized(1'000'000), lines)));
    CloudRecord over = sized(1'000'001);
    // With the stored tag in place, the size is the only thing left to refuse.
    over.tag = kit.readStored(kZone, "big")->tag;
    EXPECT_EQ(failureOf(kit.saveRecord(over, lines)), Kind::limitExceeded);
    EXPECT_EQ(kit.loadRecord(kZone, "big", true)->asset, std::string(10, 'a'));
    // Saved again without an asset, it loads without one though the old file stays.
    CloudRecord plain = noteNamed("big", kit.readStored(kZone, "big")->tag);
    EXPECT_FALSE(failureOf(kit.saveRecord(plain, lines)));
    // Whether a record has an asset is decided by the stored record, not by a file lying beside
    // it.
    EXPECT_FALSE(kit.loadRecord(kZone, "big", true)->asset);
    EXPECT_TRUE(fs::exists(place.root / "zones" / kZone / "big.file"));
    // A record whose asset cannot be read does not load.
    CloudRecord withAsset = sized(100);
    withAsset.tag = kit.readStored(kZone, "big")->tag;
    EXPECT_FALSE(failureOf(kit.saveRecord(withAsset, lines)));
    fs::remove(place.root / "zones" / kZone / "big.file");
    EXPECT_FALSE(kit.loadRecord(kZone, "big", true));
}

TEST(FolderCloudKitTest, namesThatAreNotOnePlainPathPartAreRefused) {
    Place place;
    FolderCloudKit kit(place.root, "ma");
    kit.makeZone(kZone);
    std::vector<FolderCloudKit::Line> lines;
    for (const char* name : {"", ".", "..", "../escape", "a/b", ".hidden"}) {
        EXPECT_EQ(failureOf(kit.saveRecord(noteNamed(name), lines)), Kind::limitExceeded) << name;
        // The same names as zones. They give limitExceeded where a plain but absent zone gives
        // zoneNotFound, so the name is judged before the zone is looked for.
        EXPECT_EQ(failureOf(kit.saveRecord(noteNamed("n", std::nullopt, name), lines)), Kind::limitExceeded) << name;
    }
    // The length is needed: without it the string would end at the zero byte and be the acceptable
    // name "a".
    EXPECT_EQ(failureOf(kit.saveRecord(noteNamed(std::string("a\0b", 3)), lines)), Kind::limitExceeded);
    EXPECT_THROW(kit.makeZone(".."), CloudFailure);
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(fs::exists(place.root / "escape.rec"));
    // This is where "../escape" would land if it were joined to the zone's folder.
    EXPECT_FALSE(fs::exists(place.root / "zones" / "escape.rec"));

    // A log line naming such a path is skipped; the log still counts as read.
    Writer reader(place.root, "mb");
    // A real record for the first log line to hit: zone ".." and name "zones/x/y" would join to
    // zones/../zones/x/y.rec, which is this file. An empty fetch therefore means the line was
    // skipped, not that nothing was there.
    fs::create_directories(place.root / "zones" / "x");
    writeFileInPieces(
        FolderCloudKit::Stored{{"x", "y"}, CloudRecord::Kind::note, {}, std::nullopt, false, {}, {}}.json(),
        place.root / "zones" / "x" / "y.rec");
    writeFileInPieces("{\"z\":\"..\",\"n\":\"zones/x/y\"}\n{\"z\":\"" + kZone + "\",\"n\":\"../../x/y\"}\n",
                      place.root / "log" / "ma" / "000000001.log");
    EXPECT_TRUE(reader.fetch().modified.empty());
    EXPECT_EQ(reader.kit.read.at("ma"), 1);
}

TEST(FolderCloudKitTest, savesAndDeletesReachTheOtherWriterOnce) {
    Place place;
    Writer ma(place.root, "ma"), mb(place.root, "mb");
    ma.kit.makeZone(kZone);
    auto sent = ma.save(noteNamed("card-ma"));
    ASSERT_EQ(sent.saved.size(), 1u);
    // A log line holds only the zone and name; the reader takes the record itself from the zone's
    // folder.
    EXPECT_EQ(readFile(place.root / "log" / "ma" / "000000001.log"), "{\"z\":\"" + kZone + "\",\"n\":\"card-ma\"}\n");
    auto fetched = mb.fetch();
    ASSERT_EQ(fetched.modified.size(), 1u);
    EXPECT_EQ(fetched.modified[0].tag, sent.saved[0].tag);
    // A save over a version mb has not seen is refused, naming the stored one.
    auto refused = mb.save(noteNamed("card-ma", "ma-0-old"));
    ASSERT_EQ(refused.failed.size(), 1u);
    EXPECT_EQ(refused.failed.begin()->second, CloudFailure(Kind::serverRecordChanged, *sent.saved[0].tag));

    ma.kit.addPendingDeletes({{kZone, "card-ma"}, {kZone, "never"}});
    ma.kit.sendChanges();
    // Deleting a record that was never stored counts as done for the sender, yet the other writer
    // hears only of the one that existed.
    EXPECT_EQ(ma.recorder.all<CloudEvent::Sent>().back().deleted.size(), 2u);
    fetched = mb.fetch();
    EXPECT_TRUE(fetched.modified.empty());
    EXPECT_EQ(fetched.deleted, (std::vector<CloudRecord::ID>{{kZone, "card-ma"}}));
    const auto updates = mb.recorder.all<CloudEvent::StateUpdate>().size();
    EXPECT_TRUE(mb.fetch().deleted.empty());
    // A fetch that finds nothing new still reports its state, exactly once.
    EXPECT_EQ(mb.recorder.all<CloudEvent::StateUpdate>().size(), updates + 1);
    // Its own saves come back to a writer too.
    EXPECT_EQ(ma.fetch().deleted.size(), 1u);

    // Made again from its last state, a writer fetches nothing it had read; from no state, everything.
    Writer again(place.root, "mb", mb.recorder.lastState());
    EXPECT_TRUE(again.fetch().deleted.empty());
    Writer fresh(place.root, "mb", "not state");
    EXPECT_EQ(fresh.fetch().deleted.size(), 1u);
}

TEST(FolderCloudKitTest, logsAreNumberedAfterEveryNameAndReadInNumberOrder) {
    Place place;
    Writer ma(place.root, "ma"), mb(place.root, "mb");
    ma.kit.makeZone(kZone);
    fs::create_directories(place.root / "log" / "ma");
    writeReplacing(place.root / "log" / "ma" / "000000050.tmp", "");
    ma.save(noteNamed("a"));
    EXPECT_TRUE(fs::exists(place.root / "log" / "ma" / "000000051.log"));
    // Despite its name this holds the number last used: 51 once 000000051.log is written, not 52.
    EXPECT_EQ(ma.kit.nextLog, 51);

    // 9.log before 000000010.log, and a part file never.
    const std::string lineOf = "{\"z\":\"" + kZone + "\",\"n\":\"";
    ma.save(noteNamed("b"));
    fs::create_directories(place.root / "log" / "mc");
    writeReplacing(place.root / "log" / "mc" / "9.log", lineOf + "b\"}\n");
    writeReplacing(place.root / "log" / "mc" / "000000010.log", lineOf + "a\"}\n");
    writeReplacing(place.root / "log" / "mc" / ".roza-part-000000011.log", lineOf + "c\"}\n");
    ma.save(noteNamed("c"));
    // Record "c" stays stored, but now only the part file in mc's folder names it. Had that file
    // been read, "c" would be among the names below.
    std::filesystem::remove(place.root / "log" / "ma" / "000000053.log");
    auto fetched = mb.fetch();
    std::vector<std::string> names;
    for (const auto& record : fetched.modified) names.push_back(record.id.name);
    // Two logs name each of "a" and "b", yet each comes once.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    // Sorted as text, 000000010.log would come before 9.log, and the reading would end on 9.
    EXPECT_EQ(mb.kit.read.at("mc"), 10);

    // A writer whose logs started again is read again from its first.
    fs::remove_all(place.root / "log" / "mc");
    fs::create_directories(place.root / "log" / "mc");
    // Number 1 is below the 10 already read of mc, so "c" arrives only if the reader notices that
    // the logs began again.
    writeReplacing(place.root / "log" / "mc" / "000000001.log", lineOf + "c\"}\n");
    fetched = mb.fetch();
    ASSERT_EQ(fetched.modified.size(), 1u);
    EXPECT_EQ(fetched.modified[0].id.name, "c");
}

TEST(FolderCloudKitTest, withoutTheNetworkEveryCallFailsAndQueueingStillWorks) {
    Place place;
    Writer ma(place.root, "ma");
    ma.kit.makeZone(kZone);
    fs::remove_all(place.network);
    ma.kit.addPendingSaves({{kZone, "n"}});
    EXPECT_EQ(ma.kit.pendingSaves().size(), 1u);
    const auto failureOfCall = [](auto&& call) -> std::optional<Kind> {
        try {
            call();
        } catch (const CloudFailure& failure) {
            return failure.kind;
        }
        // A call that does not throw gives no kind, which fails the comparison.
        return std::nullopt;
    };
    EXPECT_EQ(failureOfCall([&] { ma.kit.sendChanges(); }), Kind::networkUnavailable);
    EXPECT_EQ(failureOfCall([&] { ma.kit.fetchChanges(); }), Kind::networkUnavailable);
    EXPECT_EQ(failureOfCall([&] { ma.kit.makeZone(kZone); }), Kind::networkUnavailable);
    EXPECT_EQ(failureOfCall([&] { ma.kit.saveRecords({noteNamed("n")}); }), Kind::networkUnavailable);
    EXPECT_EQ(failureOfCall([&] { ma.kit.fetchRecords({{kZone, "n"}}, std::nullopt); }), Kind::networkUnavailable);
    // The failed calls must not make the folder again themselves, or the network would seem to be
    // back.
    EXPECT_FALSE(fs::exists(place.network));
    EXPECT_EQ(ma.kit.account(), "stand-in");
}

TEST(FolderCloudKitTest, sendsWithoutADelegateOrARecordDropTheSaves) {
    Place place;
    Writer ma(place.root, "ma");
    ma.kit.makeZone(kZone);
    ma.save(noteNamed("n"));
    // The same id queued twice waits once. The recorder holds no record for it, so the send drops
    // it without reporting a failure.
    ma.kit.addPendingSaves({{kZone, "unknown"}, {kZone, "unknown"}});
    EXPECT_EQ(ma.kit.pendingSaves().size(), 1u);
    ma.kit.sendChanges();
    auto sent = ma.recorder.all<CloudEvent::Sent>().back();
    EXPECT_TRUE(sent.saved.empty());
    EXPECT_TRUE(sent.failed.empty());
    EXPECT_TRUE(ma.kit.pendingSaves().empty());

    const auto events = ma.recorder.events.size();
    // Without a delegate there is no one to ask for a record's contents, so the save is dropped,
    // while a delete needs only its id and still goes out.
    ma.kit.delegate = nullptr;
    ma.kit.addPendingDeletes({{kZone, "n"}});
    ma.kit.addPendingSaves({{kZone, "m"}});
    ma.kit.sendChanges();
    EXPECT_EQ(ma.recorder.events.size(), events);
    EXPECT_FALSE(fs::exists(place.root / "zones" / kZone / "n.rec"));
    EXPECT_TRUE(ma.kit.pendingSaves().empty());
    // Log 1 told of the save of "n" and log 2 of its delete; the send between them stored nothing
    // and used no number.
    EXPECT_EQ(ma.kit.nextLog, 2);
}

TEST(FolderCloudKitTest, aLogThatCannotBeWrittenSendsItsRecordsAgain) {
    Place place;
    Writer ma(place.root, "ma"), mb(place.root, "mb");
    ma.kit.makeZone(kZone);
    ma.save(noteNamed("old"));
    // Reading up to here first means the last fetch shows only what came after the trouble.
    mb.fetch();
    // The writer's log folder is a file now: no log can go there.
    fs::remove_all(place.root / "log" / "ma");
    writeReplacing(place.root / "log" / "ma", "in the way");
    ma.recorder.records[{kZone, "new"}] = noteNamed("new");
    ma.kit.addPendingSaves({{kZone, "new"}});
    ma.kit.addPendingDeletes({{kZone, "old"}});
    testing::internal::CaptureStderr();
    ma.kit.sendChanges();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("\u2717"), std::string::npos);
    auto sent = ma.recorder.all<CloudEvent::Sent>().back();
    EXPECT_TRUE(sent.saved.empty());
    // The record did reach its zone, as its stored tag below shows, but with no log line no other
    // writer would hear of it. It is therefore reported as failed, and the delete stays queued.
    EXPECT_EQ(sent.failed.at({kZone, "new"}), CloudFailure(Kind::networkUnavailable));
    EXPECT_TRUE(sent.deleted.empty());
    EXPECT_EQ(ma.kit.deletes, (std::vector<CloudRecord::ID>{{kZone, "old"}}));

    // Once logs can be written, the record goes again (over its own new tag) and the delete is told.
    fs::remove(place.root / "log" / "ma");
    ma.recorder.records[{kZone, "new"}].tag = ma.kit.readStored(kZone, "new")->tag;
    ma.kit.addPendingSaves({{kZone, "new"}});
    // The restarted writer queues nothing itself: the waiting save and delete come to it in the
    // state. The records' contents do not, so they are copied over next.
    Writer restarted(place.root, "ma", ma.recorder.lastState());
    restarted.recorder.records = ma.recorder.records;
    restarted.kit.sendChanges();
    EXPECT_EQ(restarted.recorder.all<CloudEvent::Sent>().back().saved.size(), 1u);
    auto fetched = mb.fetch();
    EXPECT_EQ(fetched.deleted, (std::vector<CloudRecord::ID>{{kZone, "old"}}));
    ASSERT_EQ(fetched.modified.size(), 1u);
    EXPECT_EQ(fetched.modified[0].id.name, "new");
}

TEST(FolderCloudKitTest, recordsSavedDirectlyAreFoundByIdOnly) {
    Place place;
    Writer ma(place.root, "ma"), mb(place.root, "mb");
    ma.kit.makeZone(kFiles);
    CloudRecord original{{kFiles, "file-f"},
                         CloudRecord::Kind::original,
                         {{"ext", CloudField::ofText("png")}, {"size", CloudField::ofNumber(3)}},
                         std::string("abc"),
                         {}};
    EXPECT_TRUE(ma.kit.saveRecords({original}).empty());
    // Records saved directly get no log line, so a fetch of changes does not bring them.
    EXPECT_TRUE(mb.fetch().modified.empty());
    // An id that is not stored is left out of the result instead of failing the call.
    auto whole = mb.kit.fetchRecords({{kFiles, "file-f"}, {kFiles, "missing"}}, std::nullopt);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole.begin()->second.asset, "abc");
    // With a list of fields, only those come back, and the asset stays behind as well.
    auto some = mb.kit.fetchRecords({{kFiles, "file-f"}}, std::vector<std::string>{"ext"});
    EXPECT_FALSE(some.begin()->second.asset);
    EXPECT_EQ(some.begin()->second.fields.size(), 1u);
}

TEST(FolderCloudKitTest, twoEnginesSyncThroughOneFolder) {
    Place place;
    // Both engines read this one variable by reference through both of their clocks, so moving it
    // moves time for the two together.
    std::int64_t wall = 1'700'000'000'000;
    const CloudKitSyncEngine::Clocks clocks{[&] { return wall; }, [&] { return wall; }};
    auto kitA = std::make_shared<FolderCloudKit>(place.root, "ma");
    auto kitB = std::make_shared<FolderCloudKit>(place.root, "mb");
    CloudKitSyncEngine a("ltest", "aa", "Mac A", kitA, {}, std::nullopt, clocks);
    CloudKitSyncEngine b("ltest", "bb", "Mac B", kitB, {}, std::nullopt, clocks);
    a.setUp("Library");
    b.sync();
    EXPECT_TRUE(b.joined);
    const SyncOp create{SyncOp::Create{SyncFields{{"title", SyncValue::text("x")}}}};
    a.make(SyncTarget::Kind::item, "i1", create, wall, wall);
    b.make(SyncTarget::Kind::item, "i2", create, wall, wall);
    // In each pass a takes its turn before b, so what b posts or confirms in its turn reaches a
    // only in the next pass. One pass would not be enough for both to agree and for a's outbox to
    // empty.
    for (int pass = 0; pass < 3; ++pass)
        for (CloudKitSyncEngine* engine : {&a, &b}) {
            wall += 61'000;
            engine->sync();
            engine->postNotes();
            engine->writeCard(std::nullopt);
            engine->sendNow();
        }
    EXPECT_EQ(a.replica.view(), b.replica.view());
    EXPECT_EQ(a.replica.view().items.size(), 2u);
    EXPECT_TRUE(a.outbox.empty());
    EXPECT_EQ(a.problem, std::nullopt);

    // An original goes by hand and comes back checked.
    const fs::path file = place.network / "pic.png";
    writeReplacing(file, "picture");
    // The original is offered and asked for by the digest of its bytes; the name "Pic" is only
    // given when fetching, into a folder the test has not made.
    EXPECT_EQ(a.offerOriginal(file, sha256Hex("picture")).size(), 1u);
    EXPECT_EQ(readFile(b.fetchOriginal(sha256Hex("picture"), place.network / "out", "Pic")), "picture");
}
