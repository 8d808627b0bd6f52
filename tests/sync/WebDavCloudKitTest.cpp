#include "sync/WebDavCloudKit.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "platform/SecretStore.h"

#include "support/RecordingCloudDelegate.h"
#include "support/TestHttpServer.h"
#include "support/WebDavServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>

namespace fs = std::filesystem;
using namespace roza;
using Kind = CloudFailure::Kind;

namespace {

// The middle dot and the spaces are there to put percent-encoding to use in every path built from
// a zone name.
const std::string kZone = "Library \u00b7 ltest";
const std::string kFiles = "Files \u00b7 ltest";

// One server and the keyring (a file of the test's own) holding its password.
struct Store {
    test::WebDavServer server;
    fs::path secrets = fs::temp_directory_path() / ("roza-webdav-secrets-" + uuidString() + ".json");
    Environment::StandIn secretsFile{"ROZA_SECRETS_FILE", secrets.string()};
    WebDavCloudKit::Place place{server.address(), server.user};
    // Runs once all members exist, so the password lands in the temporary file. It is filed under
    // place.account(), and a kit made for the same place finds it there.
    Store() { SecretStore::write(WebDavCloudKit::kSecretService, place.account(), server.password); }
    ~Store() {
        std::error_code error;
        // The overload with an error code does not throw, as a destructor requires. A file that
        // was never written is no error either.
        fs::remove(secrets, error);
    }
};

// A writer on the store: (place, mac, state).
struct Writer : RecordingWriter<WebDavCloudKit> {
    // A state taken from an earlier writer's recorder makes this one carry on where that one
    // stopped; without it the writer starts from nothing.
    Writer(const WebDavCloudKit::Place& place, std::string mac, std::optional<std::string> state = std::nullopt)
        : RecordingWriter(kFiles, place, std::move(mac), std::move(state)) {}
};

// The record belongs to "ma" whoever saves it, and its id name is built from that: "1-1-1-a.note"
// becomes "note-ma-1-1-1-a.note", the form the tests look up. Leaving the tag out says that the
// record is expected to be new.
CloudRecord note(const std::string& name, const std::string& body, std::optional<std::string> tag = std::nullopt) {
    CloudRecord record = CloudRecord::note(kZone, "ma", name, body);
    record.tag = std::move(tag);
    return record;
}

std::string bodyOf(const CloudRecord& record) {
    const std::string* body = CloudRecord::body(record);
    // A missing body turns into a text no test expects, so the comparison fails with a readable
    // message instead of following a null pointer.
    return body ? *body : "<no body>";
}

class WebDavCloudKitTest : public ::testing::Test {
protected:
    // GoogleTest skips the test body after a fatal failure here, so a missing or dead httpd gives
    // one clear message. The zones live on the server and remain after the writer that made them
    // is gone.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(test::WebDavServer::kHttpd)) << "apache2-bin is missing (scripts/deps)";
        ASSERT_TRUE(store.server.running()) << "httpd did not start";
        Writer maker(store.place, "ma");
        maker.kit.makeZone(kZone);
        maker.kit.makeZone(kFiles);
    }
    // GoogleTest builds a new fixture for each test, so every test has a server, a password file
    // and zones of its own.
    Store store;
};

} // namespace

TEST(WebDavPlaceTest, PasswordGoesOnlyOverHttpsOrToThisComputer) {
    struct Case {
        const char* address;
        bool allowed;
    };
    // HTTPS may go anywhere, plain HTTP only to the loopback names; another machine on the local
    // network does not count as this computer. A user and password inside the address are refused
    // even with HTTPS. An empty problem() means the address is allowed.
    for (const Case& c : {Case{"https://dav.example.com/roza/", true}, Case{"http://127.0.0.1:8080/roza/", true},
                          Case{"http://localhost/roza/", true}, Case{"http://[::1]:81/roza/", true},
                          Case{"http://dav.example.com/roza/", false}, Case{"http://192.168.1.4/roza/", false},
                          Case{"ftp://dav.example.com/roza/", false}, Case{"https://me:pw@dav.example.com/", false},
                          Case{"not an address", false}})
        EXPECT_EQ(!(WebDavCloudKit::Place{c.address, "me"}.problem()), c.allowed) << c.address;
}

TEST(WebDavPlaceTest, RefusedAddressSendsNothing) {
    // The refusal comes out of the fetch and not the constructor, and the request count of 0 shows
    // it came before anything was sent. The account is formed from the user and the host alone,
    // without scheme or path.
    WebDavCloudKit kit({"http://dav.example.com/roza/", "me"}, "ma");
    try {
        kit.fetchChanges();
        FAIL() << "a plain-HTTP address elsewhere was used";
    } catch (const CloudFailure& failure) {
        EXPECT_EQ(failure.kind, Kind::notAuthenticated);
    }
    EXPECT_EQ(kit.requests(), 0);
    EXPECT_EQ(kit.account(), "me@dav.example.com");
}

TEST(WebDavPlaceTest, RecordFormReadsBack) {
    CloudRecord card{{kZone, "card-m1"},
                     CloudRecord::Kind::card,
                     {{"mac", CloudField::ofText("m1")},
                      {"changes", CloudField::ofNumber(7)},
                      {"body", CloudField::ofBytes("\x01\x02\x03")}},
                     std::nullopt,
                     std::nullopt};
    // The second argument goes into the name of the asset file, so it has no effect on a record
    // without one. With no tag there is no If-Match condition either.
    const auto up = WebDavCloudKit::upload(card, "w1");
    EXPECT_EQ(up.recordPath, "zones/Library%20%C2%B7%20ltest/card-m1.rec");
    EXPECT_FALSE(up.ifMatch);
    EXPECT_FALSE(up.assetPath);
    // The weak mark W/ is dropped on reading. HTTP compares If-Match strongly, so a tag sent back
    // with that mark would never match.
    auto back = WebDavCloudKit::readRecord(up.body, "W/\"7-abc\"");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->tag, "\"7-abc\"");
    // The card was built without a tag, so the one gained by reading has to go before the two can
    // be equal.
    back->tag.reset();
    EXPECT_EQ(*back, card);
    card.asset = std::string(10, '\x09');
    card.tag = "\"7-abc\"";
    // The asset gets a path of its own beside the record, with "w2" in its name, so a new version
    // does not overwrite the file of the one before.
    const auto withFile = WebDavCloudKit::upload(card, "w2");
    EXPECT_EQ(withFile.ifMatch, "\"7-abc\"");
    EXPECT_EQ(withFile.assetPath, "zones/Library%20%C2%B7%20ltest/card-m1.w2.file");
}

TEST_F(WebDavCloudKitTest, ChangeTagsDecideEverySave) {
    Writer writer(store.place, "ma");
    auto first = writer.kit.saveRecords({note("1-1-1-a.note", "one")});
    ASSERT_TRUE(first.empty());
    const auto stored = writer.kit.fetchRecords({{kZone, "note-ma-1-1-1-a.note"}}, std::nullopt);
    ASSERT_EQ(stored.size(), 1u);
    const std::string tag = *stored.begin()->second.tag;
    EXPECT_FALSE(tag.starts_with("W/"));

    struct Case {
        const char* what;
        std::string name;
        std::optional<std::string> tag;
        std::optional<Kind> refused;
    };
    // Run in order: the second save moves the record on, so the third carries a tag now stale.
    const std::vector<Case> cases = {
        {"new record, no tag", "1-1-2-b.note", std::nullopt, std::nullopt},
        {"the stored tag", "1-1-1-a.note", tag, std::nullopt},
        {"a stale tag", "1-1-1-a.note", tag, Kind::serverRecordChanged},
        {"no tag over a stored record", "1-1-1-a.note", std::nullopt, Kind::serverRecordChanged},
        {"a tag for a record not there", "9-9-9-z.note", "\"1-1\"", Kind::unknownItem},
    };
    for (const Case& c : cases) {
        // The case's description doubles as the body, so the stored body tells which save got
        // through. After the second case it stays "the stored tag", since the two saves that
        // follow are refused.
        auto failures = writer.kit.saveRecords({note(c.name, c.what, c.tag)});
        const CloudRecord::ID id{kZone, "note-ma-" + c.name};
        if (!c.refused) {
            EXPECT_TRUE(failures.empty()) << c.what;
            continue;
        }
        // A refused save does not throw here: it comes back in a map keyed by record id, while
        // saves that went through have no entry.
        ASSERT_EQ(failures.size(), 1u) << c.what;
        EXPECT_EQ(failures.at(id).kind, *c.refused) << c.what;
        if (*c.refused == Kind::serverRecordChanged) {
            const auto now = writer.kit.fetchRecords({id}, std::nullopt);
            ASSERT_EQ(now.size(), 1u);
            // The failure carries the tag the server holds now, so the caller can merge and save
            // again without another fetch. It differs from the first tag because the second case
            // replaced the record.
            EXPECT_EQ(failures.at(id).serverTag, *now.at(id).tag) << c.what;
            EXPECT_NE(failures.at(id).serverTag, tag) << c.what;
            EXPECT_EQ(bodyOf(now.at(id)), "the stored tag") << c.what;
        }
    }
}

TEST_F(WebDavCloudKitTest, SendReachesTheOtherWriterAndADeleteAfterIt) {
    Writer ma(store.place, "ma"), mb(store.place, "mb");
    const auto sent = ma.save(note("1-1-1-a.note", "hello"));
    ASSERT_EQ(sent.saved.size(), 1u);
    ASSERT_TRUE(sent.failed.empty());
    auto fetched = mb.fetch();
    ASSERT_EQ(fetched.modified.size(), 1u);
    EXPECT_EQ(bodyOf(fetched.modified[0]), "hello");
    // Reader and writer hold the same tag for a version, so either could save over it next.
    EXPECT_EQ(fetched.modified[0].tag, sent.saved[0].tag);

    // A second save of the same record goes with the tag it was given.
    CloudRecord again = note("1-1-1-a.note", "hello again", sent.saved[0].tag);
    const auto resent = ma.save(again);
    ASSERT_TRUE(resent.failed.empty());
    EXPECT_EQ(bodyOf(mb.fetch().modified.at(0)), "hello again");

    // Only the id is queued; the deletion goes out with sendChanges and reaches the other writer
    // in the deleted list, not among the modified.
    ma.kit.addPendingDeletes({{kZone, "note-ma-1-1-1-a.note"}});
    ma.kit.sendChanges();
    fetched = mb.fetch();
    EXPECT_TRUE(fetched.modified.empty());
    ASSERT_EQ(fetched.deleted.size(), 1u);
    EXPECT_EQ(fetched.deleted[0].name, "note-ma-1-1-1-a.note");
    // Counted as a difference, because the kit's total includes the earlier fetches.
    const auto before = mb.kit.requests();
    EXPECT_TRUE(mb.fetch().deleted.empty());
    EXPECT_EQ(mb.kit.requests() - before, 1) << "an idle fetch asks the server once";

    // Started again from its last state, a writer fetches nothing it had read.
    Writer mbAgain(store.place, "mb", mb.recorder.lastState());
    const auto restarted = mbAgain.fetch();
    EXPECT_TRUE(restarted.modified.empty());
    EXPECT_TRUE(restarted.deleted.empty());
}

TEST_F(WebDavCloudKitTest, AssetsTravelBesideTheRecordAndTheOldOneGoes) {
    Writer ma(store.place, "ma"), mb(store.place, "mb");
    // One byte past the inline limit is the smallest body that has to travel as a separate asset.
    const std::string big(CloudRecord::kLargestInlineBody + 1, 'x');
    CloudRecord snapshot = CloudRecord::snapshot(kZone, "ma", 3, big);
    ASSERT_TRUE(snapshot.asset);
    const auto sent = ma.save(snapshot);
    ASSERT_EQ(sent.saved.size(), 1u);
    // The snapshot numbered 4 is the same record as number 3, so it needs the tag from the first
    // save to be let through.
    snapshot = CloudRecord::snapshot(kZone, "ma", 4, big + "y");
    snapshot.tag = sent.saved[0].tag;
    ASSERT_TRUE(ma.save(snapshot).failed.empty());

    const auto fetched = mb.fetch();
    // Two saves before the first fetch arrive as one modified record, in its latest version.
    ASSERT_EQ(fetched.modified.size(), 1u);
    EXPECT_EQ(fetched.modified[0].asset, big + "y");
    // Naming fields limits the answer to them, and the asset is left out too, so a caller can look
    // at "changes" without loading the large body.
    const auto onlyFields = mb.kit.fetchRecords({snapshot.id}, std::vector<std::string>{"changes"});
    ASSERT_EQ(onlyFields.size(), 1u);
    EXPECT_FALSE(onlyFields.at(snapshot.id).asset);
    EXPECT_EQ(onlyFields.at(snapshot.id).fields.size(), 1u);

    int files = 0;
    // Counted on the server's disk, because an asset left behind by an old version would not show
    // through the kit.
    for (const auto& entry : fs::recursive_directory_iterator(store.server.files()))
        files += entry.path().extension() == ".file";
    EXPECT_EQ(files, 1) << "the replaced version's asset is removed";

    // A refused save leaves the stored asset alone and takes its own away.
    CloudRecord stale = CloudRecord::snapshot(kZone, "ma", 5, big + "z");
    // This tag was good until the second save replaced the version it stood for.
    stale.tag = sent.saved[0].tag;
    const auto refused = mb.save(stale);
    ASSERT_EQ(refused.failed.size(), 1u);
    EXPECT_EQ(refused.failed.begin()->second.kind, Kind::serverRecordChanged);
    EXPECT_EQ(mb.kit.fetchRecords({snapshot.id}, std::nullopt).at(snapshot.id).asset, big + "y");
    files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(store.server.files()))
        files += entry.path().extension() == ".file";
    EXPECT_EQ(files, 1);
}

TEST_F(WebDavCloudKitTest, AZoneNeverMadeRefusesItsSaves) {
    Writer ma(store.place, "ma");
    const std::string other = "Library \u00b7 lother";
    CloudRecord record = CloudRecord::note(other, "ma", "1-1-1-a.note", "x");
    // The same record is saved twice: first refused because its zone was never made, then accepted
    // after makeZone with nothing else changed.
    auto sent = ma.save(record);
    ASSERT_EQ(sent.failed.size(), 1u);
    EXPECT_EQ(sent.failed.begin()->second.kind, Kind::zoneNotFound);
    ma.kit.makeZone(other);
    EXPECT_TRUE(ma.save(record).failed.empty());
    // Names that are not one plain path part never reach the server.
    EXPECT_EQ(ma.kit.saveRecords({CloudRecord::note(other, "ma", "../../x", "y")}).begin()->second.kind,
              Kind::limitExceeded);
}

TEST_F(WebDavCloudKitTest, AWrongPasswordIsNotAuthenticated) {
    // Overwrites the entry the fixture stored, before the kit is made.
    SecretStore::write(WebDavCloudKit::kSecretService, store.place.account(), "not the password");
    WebDavCloudKit kit(store.place, "ma");
    // Each way into the server is tried by itself. A refused login throws even from saveRecords,
    // unlike a conflict over one record, which that call returns in its map.
    for (const auto& operation :
         std::vector<std::function<void()>>{[&] { kit.fetchChanges(); }, [&] { kit.makeZone(kZone); },
                                            [&] { kit.saveRecords({note("1-1-1-a.note", "x")}); }}) {
        try {
            operation();
            // Records the failure and lets the loop go on to the remaining operations, where FAIL
            // would leave the test.
            ADD_FAILURE() << "a wrong password was let in";
        } catch (const CloudFailure& failure) {
            EXPECT_EQ(failure.kind, Kind::notAuthenticated);
        }
    }
}

TEST_F(WebDavCloudKitTest, AStoppedServerIsOfflineAndTheQueuedChangesWait) {
    Writer ma(store.place, "ma"), mb(store.place, "mb");
    store.server.stop();
    // The queue takes an id alone, so the record itself is laid ready in the recorder for when the
    // send asks for it.
    ma.recorder.records[{kZone, "note-ma-1-1-1-a.note"}] = note("1-1-1-a.note", "later");
    ma.kit.addPendingSaves({{kZone, "note-ma-1-1-1-a.note"}});
    try {
        ma.kit.sendChanges();
        FAIL() << "a send to a stopped server succeeded";
    } catch (const CloudFailure& failure) {
        EXPECT_EQ(failure.kind, Kind::networkUnavailable);
    }
    // The throw does not replace the report: a Sent event listing the failed save is delivered as
    // well, and that is what allows it to be queued again.
    const auto sent = ma.recorder.all<CloudEvent::Sent>().back();
    ASSERT_EQ(sent.failed.size(), 1u) << "the save is handed back to be queued again";
    EXPECT_EQ(sent.failed.begin()->second.kind, Kind::networkUnavailable);
    EXPECT_THROW(mb.kit.fetchChanges(), CloudFailure);

    ASSERT_TRUE(store.server.start());
    // Saved without a tag and accepted, so the failed send left nothing on the server.
    ASSERT_TRUE(ma.save(note("1-1-1-a.note", "later")).failed.empty());
    EXPECT_EQ(bodyOf(mb.fetch().modified.at(0)), "later");
}

TEST_F(WebDavCloudKitTest, ALogStillBeingWrittenIsNotRead) {
    Writer ma(store.place, "ma"), mb(store.place, "mb");
    // Calling saveRecords directly stores the record without announcing it, so mb hears of it
    // through the log made by hand below and in no other way.
    ma.kit.saveRecords({note("1-1-1-a.note", "x")});
    // A log without its last line feed, as a server shows a file still arriving.
    fs::create_directories(store.server.files() / "log" / "mz");
    {
        // The inner block closes the stream, so the bytes are in the file before mb fetches.
        std::ofstream out(store.server.files() / "log" / "mz" / "000000001.log");
        out << R"({"z":"Library · ltest","n":"note-ma-1-1-1-a.note"})";
    }
    EXPECT_TRUE(mb.fetch().modified.empty());
    {
        // Appending the line feed alone completes the line. The log passed over a moment ago is
        // now read, so skipping it did not mark it as done.
        std::ofstream out(store.server.files() / "log" / "mz" / "000000001.log", std::ios::app);
        out << "\n";
    }
    EXPECT_EQ(mb.fetch().modified.size(), 1u);
}

TEST_F(WebDavCloudKitTest, ARecordStoreSetUpIsTheDatabaseChosenElseTheFolder) {
    const fs::path folder = fs::temp_directory_path() / ("roza-webdav-choice-" + uuidString());
    auto chosen = makeCloudDatabase(store.place, folder, "ma", std::nullopt);
    // The cast gives null when the database is of another type, so it shows which one was chosen.
    auto* onServer = dynamic_cast<WebDavCloudKit*>(chosen.get());
    ASSERT_NE(onServer, nullptr);
    EXPECT_EQ(onServer->account(), "roza@127.0.0.1");
    // With no place given the choice falls to the folder. The temporary database lives until the
    // end of this statement, long enough for a pointer that is only compared with null.
    EXPECT_NE(dynamic_cast<FolderCloudKit*>(makeCloudDatabase(std::nullopt, folder, "ma", std::nullopt).get()),
              nullptr);
    // Choosing either store creates nothing on disk.
    EXPECT_FALSE(fs::exists(folder));
}

namespace {

// A made-up store on loopback that answers only the listings a fetch asks for: "log/" with what the
// test gives, every writer's folder empty.
struct ListingStore {
    using Answer = std::function<test::HttpReply()>;
    explicit ListingStore(Answer logs)
        : server([logs = std::move(logs)](const test::HttpExchange& exchange) -> test::HttpReply {
              if (exchange.method != "PROPFIND") return reply(404, "");
              if (exchange.target == "/dav/log/") return logs();
              // A WebDAV listing names the folder itself among its entries, so an answer holding
              // just the requested path means an empty folder.
              return reply(207, multistatus({exchange.target}));
          }) {}

    static test::HttpReply reply(int status, std::string body) {
        test::HttpReply out;
        out.status = status;
        out.headers = {{"Content-Type", "application/xml"}};
        out.body = std::move(body);
        return out;
    }
    static std::string response(const std::string& href, const std::string& etag) {
        return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:getetag>" + etag +
               "</D:getetag></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
    }
    static std::string multistatus(const std::vector<std::string>& hrefs) {
        std::string xml = R"(<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:">)";
        // Tags are numbered by position, "e0", "e1" and so on, so a path listed twice appears with
        // two different tags.
        for (std::size_t i = 0; i < hrefs.size(); ++i) xml += response(hrefs[i], "\"e" + std::to_string(i) + "\"");
        return xml + "</D:multistatus>";
    }
    // Counts requests for exactly this path; a request for a folder below it is not included.
    int asked(const std::string& target) const {
        int count = 0;
        for (const auto& exchange : server.received()) count += exchange.target == target;
        return count;
    }

    fs::path secrets = fs::temp_directory_path() / ("roza-webdav-secrets-" + uuidString() + ".json");
    Environment::StandIn secretsFile{"ROZA_SECRETS_FILE", secrets.string()};
    test::TestHttpServer server;
    WebDavCloudKit kit{{server.url("/dav/"), "me"}, "ma"};
};

} // namespace

// An answer naming one writer over and over (each time with a tag of its own) is one writer, listed once.
TEST(WebDavAnswerTest, AWriterNamedOverAndOverIsAskedAfterOnce) {
    ListingStore store([] {
        // The folder itself comes first as in a real listing, followed by mb under 500 different
        // tags and then mc, which shows that the reading goes on past the repeats.
        std::vector<std::string> hrefs{"/dav/log/"};
        for (int i = 0; i < 500; ++i) hrefs.push_back("/dav/log/mb/");
        hrefs.push_back("/dav/log/mc/");
        return ListingStore::reply(207, ListingStore::multistatus(hrefs));
    });
    store.kit.fetchChanges();
    EXPECT_EQ(store.asked("/dav/log/mb/"), 1);
    EXPECT_EQ(store.asked("/dav/log/mc/"), 1);
}

namespace {

// The most a loopback connection holds between a sender and a reader that has stopped reading: the
// reader's receive buffer and the sender's send buffer, each at the most the kernel grows it to
// (their sysctls' third figure). What a server got into the connection is what the reader took, and
// no more than this beyond it.
std::int64_t loopbackBuffering() {
    const auto largest = [](const char* path) {
        std::ifstream in(path);
        std::int64_t least = 0, usual = 0, most = 0;
        in >> least >> usual >> most;
        // A file that cannot be read leaves 0 here, which makes the allowance tighter and not
        // looser.
        return most;
    };
    return largest("/proc/sys/net/ipv4/tcp_rmem") + largest("/proc/sys/net/ipv4/tcp_wmem");
}

} // namespace

// A listing longer than a store could mean is not held whole: the reader stops at the bound (what the
// server got sent is the bound and what the connection itself holds, far below what it offered), the
// fetch fails as past a limit, and that is said once.
TEST(WebDavAnswerTest, AListingPastItsBoundIsNotHeld) {
    // Shared and atomic because the server's handler adds to it while sending, and the test reads
    // and resets it from its own thread.
    auto sent = std::make_shared<std::atomic<std::int64_t>>(0);
    constexpr std::int64_t kOffered = std::int64_t(256) << 20;
    constexpr std::int64_t kPiece = std::int64_t(1) << 20;
    ListingStore store([sent] {
        test::HttpReply reply = ListingStore::reply(207, "");
        reply.writeBody = [sent](const std::function<bool(std::string_view)>& send) {
            const std::string head = R"(<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:">)";
            // A valid entry padded with 1 MiB of spaces: the listing grows quickly while its XML
            // stays well formed, so size is what stops the reader.
            const std::string piece = ListingStore::response("/dav/log/mb/", "\"e\"") + std::string(kPiece, ' ');
            // send turns false once the reader has gone, which ends the loop well before 256 MiB.
            // A piece counts only after it was sent in full.
            if (!send(head)) return;
            while (*sent < kOffered && send(piece)) *sent += std::int64_t(piece.size());
        };
        return reply;
    });
    // Beyond the connection's buffers: the reader's own buffer and the piece the server was sending as
    // it stopped, a piece each at most.
    const std::int64_t mostSent = WebDavCloudKit::kLargestListing + loopbackBuffering() + 2 * kPiece;
    // If the buffers could swallow the whole offer, a reader without a bound would pass too, so
    // the test stops here rather than prove nothing.
    ASSERT_LT(mostSent, kOffered) << "this computer's connections hold more than the test offers past the bound";
    ::testing::internal::CaptureStderr();
    // Both rounds use the same kit: each fetch must fail, while the message may appear in the
    // captured output just once.
    for (int round = 0; round < 2; ++round) {
        try {
            store.kit.fetchChanges();
            ADD_FAILURE() << "a listing of " << *sent << " bytes was read";
        } catch (const CloudFailure& failure) {
            EXPECT_EQ(failure.kind, Kind::limitExceeded);
        }
        EXPECT_LE(*sent, mostSent);
        *sent = 0;
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::size_t at = said.find("/dav/log/");
    ASSERT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find("/dav/log/", at + 1), std::string::npos) << said;
    // Nothing from the part that did arrive is used: mb was named in it many times and is not
    // asked after.
    EXPECT_EQ(store.asked("/dav/log/mb/"), 0);
}
