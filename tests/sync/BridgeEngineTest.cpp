/*
 * Runs bridge engines on real files: engines named A and B share one mailbox folder under a
 * temporary root, so what one sends the other finds when it syncs or fetches. Each machine name
 * has its own state file, and a new engine made under the same name opens that state again. The
 * tests follow changes, originals and saved state along this way, then the failures: wrong or
 * absent bytes, a state path that cannot be written, and an engine used before `setUp`.
 */
#include "sync/BridgeEngine.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "sync/SyncFolderFiles.h"

#include <gtest/gtest.h>

#include <memory>

namespace fs = std::filesystem;
using namespace roza;
using Kind = SyncTarget::Kind;

namespace {

SyncOp titled(std::string title) { return {SyncOp::Create{SyncFields{{"title", SyncValue::text(std::move(title))}}}}; }

// A cloud folder with one library's mailbox, and bridge engines of two machines over it.
struct Cloud {
    // The random part keeps tests that run at the same time out of each other's folders.
    fs::path root = fs::temp_directory_path() / ("roza-bridgeengine-" + uuidString());
    SyncMailbox mailbox;

    Cloud() {
        fs::create_directories(root / "cloud");
        mailbox = SyncMailbox::init(root / "cloud", "Inspiration", "lib1");
    }
    ~Cloud() {
        // With an error code a failed removal is ignored; an exception leaving a destructor would
        // end the program.
        std::error_code error;
        fs::remove_all(root, error);
    }
    // Makes the engine without setting it up, which the tests of an engine before `setUp` need.
    // Without a `state` the path follows from `mac` alone.
    std::unique_ptr<FolderBridgeEngine> engine(const std::string& mac, fs::path state = {}) {
        if (state.empty()) state = root / ("state-" + mac) / "engine.json";
        return std::make_unique<FolderBridgeEngine>(
            std::make_unique<FolderSyncEngine>(mailbox, mac, "Mac " + mac, state));
    }
    // An engine with its mailbox set up.
    std::unique_ptr<FolderBridgeEngine> setUpEngine(const std::string& mac) {
        auto made = engine(mac);
        made->setUp("Inspiration");
        return made;
    }
    // Only names the path; a test that puts files there creates the folder first.
    fs::path library(const std::string& name) const { return root / name / "files"; }
    // Puts bytes into the mailbox as the original of a fingerprint, under the stored name given.
    void store(const std::string& fingerprint, const std::string& name, const std::string& bytes) const {
        // The first two characters of the fingerprint name the subfolder. Writing here goes past
        // the engines, so a test can store bytes an engine would not have sent under that name.
        const fs::path box = mailbox.root / "files" / fingerprint.substr(0, 2);
        fs::create_directories(box);
        writeReplacing(box / name, bytes);
    }
};

} // namespace

TEST(BridgeEngineTest, changesTravelBetweenTwoMachines) {
    Cloud cloud;
    auto a = cloud.setUpEngine("A");
    auto b = cloud.setUpEngine("B");

    const SyncChange made = a->make(Kind::item, "i1", titled("Hello"), 1'700'000'000'000, 10);
    EXPECT_EQ(made.id.mac, "A");
    // The maker's replica has the change at once, before anything is sent.
    EXPECT_TRUE(a->replica().seen.contains(made.id));
    a->send();
    b->sync();
    EXPECT_TRUE(b->replica().seen.contains(made.id));
    EXPECT_EQ(b->replica().view().items.at("i1").fields.at("title"), SyncValue::text("Hello"));

    // Base changes enter the replica without waiting to be posted; this machine's own others do.
    SyncChange base = made;
    // A new id makes the copy count as unseen, and another target keeps it apart from "i1".
    base.id = ChangeID{"base", 2, 1};
    base.target.id = "i2";
    SyncChange own = made;
    // The id still carries machine "A", so this is the machine's own change, with a counter not
    // seen before.
    own.id.counter = 99;
    own.target.id = "i3";
    a->take({base}, true);
    EXPECT_TRUE(a->folderEngine().outbox.empty() || a->folderEngine().outbox.back().id != base.id);
    // Counted rather than taken as 0, so the test does not depend on what `send` leaves in the
    // outbox.
    const std::size_t waiting = a->folderEngine().outbox.size();
    a->take({own}, false);
    EXPECT_EQ(a->folderEngine().outbox.size(), waiting + 1);
    EXPECT_TRUE(a->replica().seen.contains(base.id));
    a->take({own}, false);
    EXPECT_EQ(a->folderEngine().outbox.size(), waiting + 1) << "a change seen before is not taken again";
}

TEST(BridgeEngineTest, theOwnFileIsThisMachinesCardInTheWatchedFolder) {
    Cloud cloud;
    auto a = cloud.setUpEngine("A");
    EXPECT_EQ(a->watched(), cloud.mailbox.root);
    EXPECT_EQ(a->ownFile(), cloud.mailbox.root / "cards" / "A.card");
    EXPECT_TRUE(fs::exists(a->ownFile()));
}

TEST(BridgeEngineTest, originalsAreFetchedCheckedAndRemembered) {
    Cloud cloud;
    auto a = cloud.setUpEngine("A");
    auto b = cloud.setUpEngine("B");
    fs::create_directories(cloud.library("a"));
    const std::string bytes = "picture bytes";
    const std::string fingerprint = sha256Hex(bytes);
    writeReplacing(cloud.library("a") / "cat.PNG", bytes);
    EXPECT_EQ(a->sendOriginals({{cloud.library("a") / "cat.PNG", fingerprint}}), std::set<std::string>{fingerprint});

    // B has not synced: the fingerprint alone is enough to find the original. A sent "cat.PNG" and
    // B asks for "jpg", yet the name ends in ".png", so the stored extension is in lower case.
    const fs::path fetched = b->fetchOriginal(fingerprint, "jpg", cloud.library("b"), "Cat");
    EXPECT_EQ(fetched.filename(), "Cat.png") << "the stored file's extension wins over the item's format";
    EXPECT_EQ(readFile(fetched), bytes);

    // Fetched again: the remembered name, and the file there is not written again.
    writeReplacing(fetched, "edited here");
    // Neither the new name nor the edited bytes, which no longer match the fingerprint, lead to a
    // second copy.
    EXPECT_EQ(b->fetchOriginal(fingerprint, "png", cloud.library("b"), "Other name"), fetched);
    EXPECT_EQ(readFile(fetched), "edited here");

    // Bytes that do not hash to their fingerprint are refused, leaving nothing behind.
    const std::string forged = sha256Hex("something else");
    // The name claims the hash of "something else" while the content is "picture bytes".
    cloud.store(forged, forged + ".png", bytes);
    // Not created beforehand, so the check below also shows that a refused fetch leaves no empty
    // folder.
    const fs::path fresh = cloud.root / "fresh" / "files";
    // Caught by hand instead of with EXPECT_THROW, because the error's `problem` is checked as
    // well.
    try {
        b->fetchOriginal(forged, "png", fresh, "Forged");
        FAIL() << "wrong bytes were fetched";
    } catch (const FolderSyncEngine::OriginalError& error) {
        EXPECT_EQ(error.problem, FolderSyncEngine::OriginalProblem::wrongBytes);
    }
    EXPECT_FALSE(fs::exists(fresh));

    // An original stored without an extension is found under its bare fingerprint.
    const std::string bare = sha256Hex("bare");
    cloud.store(bare, bare, "bare");
    EXPECT_EQ(readFile(b->fetchOriginal(bare, "JPG", cloud.library("b"), "Bare")), "bare");

    try {
        b->fetchOriginal(sha256Hex("never posted"), "png", cloud.library("b"), "Missing");
        FAIL() << "fetched an original that is not there";
    } catch (const FolderSyncEngine::OriginalError& error) {
        EXPECT_EQ(error.problem, FolderSyncEngine::OriginalProblem::notThere);
    }
}

TEST(BridgeEngineTest, theBridgesSaveWritesOnlyWhatTheRoundsLeftUnwritten) {
    Cloud cloud;
    auto a = cloud.setUpEngine("A");
    auto b = cloud.setUpEngine("B");
    a->make(Kind::item, "i1", titled("Hello"), 1'700'000'000'000, 10);
    // A goes first, so what B sends in round one reaches A in round two, and A's answer to it
    // reaches B in that same round. After that B has nothing new to read.
    for (int round = 0; round < 2; ++round)
        for (FolderBridgeEngine* engine : {a.get(), b.get()}) {
            engine->sync();
            engine->send();
        }
    // Has to match the default path that `Cloud::engine` builds for "B".
    const fs::path state = cloud.root / "state-B" / "engine.json";
    const std::optional<std::string> settled = readFile(state);
    b->sync();
    b->send();
    // `save` gives the reason of a failure, so an empty result means that it went well.
    EXPECT_FALSE(b->save());
    EXPECT_EQ(readFile(state), settled) << "a round with nothing new, and its save, write nothing";

    fs::create_directories(cloud.library("a"));
    const std::string fingerprint = sha256Hex("picture bytes");
    writeReplacing(cloud.library("a") / "cat.png", "picture bytes");
    a->sendOriginals({{cloud.library("a") / "cat.png", fingerprint}});
    const fs::path fetched = b->fetchOriginal(fingerprint, "png", cloud.library("b"), "Cat");
    EXPECT_EQ(readFile(state), settled) << "a fetch leaves the save to its caller";
    EXPECT_FALSE(b->save());
    // The name given to the fetched file is new state, and it reaches the disk only with this
    // save.
    EXPECT_NE(readFile(state), settled);
    // The first engine is gone before another opens the same state, so the name found below can
    // only come from the file.
    b.reset();
    EXPECT_EQ(cloud.engine("B")->folderEngine().localNames.at(fingerprint), fetched.filename().string());
}

TEST(BridgeEngineTest, aStateThatCannotBeWrittenSaysWhy) {
    Cloud cloud;
    // A plain file stands where the state's folder would have to be, so the write fails even for
    // root, whom folder permissions would not stop.
    writeReplacing(cloud.root / "not-a-folder", "x");
    auto a = cloud.engine("A", cloud.root / "not-a-folder" / "engine.json");
    const auto failure = a->save();
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->empty());
    // The same call with a usable path reports nothing, so the failure above comes from the path.
    EXPECT_FALSE(cloud.engine("B")->save());
}

TEST(BridgeEngineTest, foldersTroublesAreDroppedBeforeSetUp) {
    Cloud cloud;
    auto a = cloud.engine("A");
    a->make(Kind::item, "i1", titled("Hello"), 1000, 1);
    EXPECT_NO_THROW(a->send());
    EXPECT_NO_THROW(a->sync());
    // The picture does not exist either; the empty set says that no original was sent.
    EXPECT_TRUE(a->sendOriginals({{cloud.root / "x.png", std::string(64, 'a')}}).empty());
    EXPECT_NO_THROW(a->leave());
    EXPECT_NO_THROW(a->forget("B"));
    // Unlike the calls above, posting a snapshot passes its failure on to the caller.
    EXPECT_THROW(a->postSnapshot(), std::exception);
}
