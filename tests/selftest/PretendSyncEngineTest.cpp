/*
 * Exercises the pretend sync layer on its own and then under the real CloudKitSyncEngine. The
 * first tests drive the layer directly and read the events its delegate recorded: queues,
 * failures, and what a fetch brings. The later ones build several machines over one shared server,
 * where changes travel from an engine through its layer to the server and out again on another
 * machine's sync. Time moves only when a test raises a machine's wall, and a machine is restarted
 * by rebuilding both layer and engine from their saved states.
 */
#include "selftest/PretendSyncEngine.h"

#include "sync/CloudKitSyncEngine.h"

#include "support/RecordingCloudDelegate.h"

#include <gtest/gtest.h>

#include <memory>

using namespace roza;
using roza::SelfTest::PretendCloudKit;
using roza::SelfTest::PretendSyncEngine;

namespace {

const std::string kEngineZone = "Library \u00b7 l1";
const std::string kFiles = "Files \u00b7 l1";

// A delegate that hands out the records it is given and keeps every event.
struct Recorder : RecordingCloudDelegate {
    // Gives the base the Files zone as the one that fetches leave out.
    Recorder() : RecordingCloudDelegate(kFiles) {}
};

// Weighs 9 bytes when fetched whole: 4 for the field and 5 for the asset text. The byte counts
// further down rest on this.
CloudRecord recordIn(const std::string& zone, const std::string& name) {
    return {{zone, name}, CloudRecord::Kind::note, {{"mac", CloudField::ofText("A")}}, std::string("asset"), {}};
}

SyncOp titled(std::string title) { return {SyncOp::Create{SyncFields{{"title", SyncValue::text(std::move(title))}}}}; }

// One pretend machine: its layer over the shared server and its engine, made again from both saved
// states to stand for a restart.
struct Machine {
    // Held by reference, so the server must outlive the machine; the tests declare it first.
    PretendCloudKit& server;
    std::string mac;
    // Both engine clocks read this field through a captured this. Raising it moves the engine's
    // time at once, and the machine must stay at its address while its engine lives.
    std::int64_t wall = 1'700'000'000'000;
    std::shared_ptr<PretendSyncEngine> layer;
    std::unique_ptr<CloudKitSyncEngine> engine;

    Machine(PretendCloudKit& server, std::string mac) : server(server), mac(std::move(mac)) { start({}); }
    void start(std::optional<std::string> saved) {
        std::optional<std::string> layerState;
        // The layer's state is held by the old engine, so it has to be copied out before the reset
        // destroys that engine. On the first start there is no engine and the layer begins with no
        // state.
        if (engine) layerState = engine->engineState;
        engine.reset();
        layer = std::make_shared<PretendSyncEngine>(server, "Mac " + mac, "account", layerState);
        engine = std::make_unique<CloudKitSyncEngine>(
            "l1", mac, "Mac " + mac, layer, SyncRuleBook{}, std::move(saved),
            CloudKitSyncEngine::Clocks{[this] { return wall; }, [this] { return wall; }});
    }
    // The saved text is made in full before start runs, and so before the old engine is gone.
    void restart() { start(engine->encodeSaved()); }
    CloudKitSyncEngine* operator->() { return engine.get(); }
    void make(const std::string& id) { engine->make(SyncTarget::Kind::item, id, titled(id), wall, wall); }
    // The bridge's send: notes, clean-up, the card, then the send.
    void send() {
        // Nothing is posted or queued while the account check fails or the machine has not joined
        // a library.
        if (!engine->checkAccount() || !engine->joined) return;
        engine->postNotes();
        engine->removeReadNotes();
        engine->writeCard(std::nullopt);
        engine->sendNow();
    }
};

// Runs the machines in turn, sync before send. What the last machine sends in one pass can reach
// the first only in the next, so a single pass would not be enough. Four passes move each wall on
// by 244'000.
void settle(std::vector<Machine*> machines) {
    for (int pass = 0; pass < 4; ++pass)
        for (Machine* machine : machines) {
            machine->wall += 61'000;
            (*machine)->sync();
            machine->send();
        }
}

} // namespace

TEST(PretendSyncEngineTest, queuesKeepEachIdOnceAndANothingSendReportsNothing) {
    PretendCloudKit server;
    PretendSyncEngine layer(server, "Mac A", "account");
    Recorder recorder;
    layer.delegate = &recorder;
    // With empty queues a send raises no event at all, not even a state report.
    layer.sendChanges();
    EXPECT_TRUE(recorder.events.empty());
    // The same id twice in one call is queued once. The empty call after it still reports the
    // state, which makes two reports for one waiting save.
    layer.addPendingSaves({{kEngineZone, "n"}, {kEngineZone, "n"}});
    layer.addPendingSaves({});
    EXPECT_EQ(layer.pendingSaves().size(), 1u);
    EXPECT_EQ(recorder.all<CloudEvent::StateUpdate>().size(), 2u);
    EXPECT_EQ(recorder.all<CloudEvent::StateUpdate>().back().bytes,
              R"({"token":0,"pending":[{"zone":"Library · l1","name":"n"}],"deletes":[]})");

    // Saved state without "deletes" still reads.
    PretendSyncEngine again(server, "Mac A", "account", R"({"pending":[{"zone":"z","name":"n"}],"token":4})");
    EXPECT_EQ(again.token, 4);
    EXPECT_EQ(again.saves, (std::vector<CloudRecord::ID>{{"z", "n"}}));
    EXPECT_TRUE(again.deletes.empty());
}

TEST(PretendSyncEngineTest, signedOutOrOfflineEveryCallThrowsAndNothingMoves) {
    PretendCloudKit server;
    PretendSyncEngine layer(server, "Mac A", std::nullopt);
    layer.addPendingSaves({{kEngineZone, "n"}});
    // Turns a thrown CloudFailure into its kind, and a call that returns normally into nullopt, so
    // that an unexpected success fails the comparison too.
    const auto failureOf = [&](auto&& call) -> std::optional<CloudFailure::Kind> {
        try {
            call();
        } catch (const CloudFailure& failure) {
            return failure.kind;
        }
        return std::nullopt;
    };
    EXPECT_EQ(failureOf([&] { layer.sendChanges(); }), CloudFailure::Kind::notAuthenticated);
    layer.offline = true;
    // Now both signed out and offline: the missing account is reported first. Only once signed in
    // does the network failure show.
    EXPECT_EQ(failureOf([&] { layer.fetchChanges(); }), CloudFailure::Kind::notAuthenticated);
    layer.signedIn = "account";
    EXPECT_EQ(failureOf([&] { layer.makeZone(kEngineZone); }), CloudFailure::Kind::networkUnavailable);
    // The failed calls neither dropped the queued save nor made a zone on the server.
    EXPECT_EQ(layer.saves.size(), 1u);
    EXPECT_TRUE(server.database("account").zones.empty());
}

TEST(PretendSyncEngineTest, fetchesBringEachChangedRecordOnceAtItsNewestPlace) {
    PretendCloudKit server;
    PretendSyncEngine writer(server, "Mac A", "account"), reader(server, "Mac B", "account");
    Recorder writes, reads;
    writer.delegate = &writes;
    reader.delegate = &reads;
    writer.makeZone(kEngineZone);
    writer.makeZone(kFiles);
    // The delegate hands out records by id when the layer sends, so they must be in this map
    // before sendChanges.
    for (const char* name : {"a", "b", "gone"}) writes.records[{kEngineZone, name}] = recordIn(kEngineZone, name);
    writes.records[{kFiles, "file-x"}] = recordIn(kFiles, "file-x");
    writer.addPendingSaves({{kEngineZone, "a"}, {kEngineZone, "b"}, {kEngineZone, "gone"}, {kFiles, "file-x"}});
    writer.sendChanges();
    // "a" saved again over its tag, "gone" deleted.
    writes.records[{kEngineZone, "a"}].tag = writes.all<CloudEvent::Sent>().back().saved[0].tag;
    writer.addPendingSaves({{kEngineZone, "a"}});
    writer.addPendingDeletes({{kEngineZone, "gone"}});
    writer.sendChanges();
    ASSERT_TRUE(writes.all<CloudEvent::Sent>().back().failed.empty());

    reader.fetchChanges();
    auto fetched = reads.all<CloudEvent::Fetched>();
    ASSERT_EQ(fetched.size(), 1u);
    // "a" was saved first but changed last, so it comes after "b", and only once. "gone" was saved
    // and then deleted before this reader looked, so it shows up as a deletion alone.
    ASSERT_EQ(fetched[0].modified.size(), 2u);
    EXPECT_EQ(fetched[0].modified[0].id.name, "b");
    EXPECT_EQ(fetched[0].modified[1].id.name, "a");
    EXPECT_EQ(fetched[0].deleted, (std::vector<CloudRecord::ID>{{kEngineZone, "gone"}}));
    EXPECT_FALSE(server.fetched["Mac B"].empty());
    // The left-out zone never comes through a fetch, only by hand, and only the fields asked for.
    auto byHand = reader.fetchRecords({{kFiles, "file-x"}, {kFiles, "missing"}}, std::vector<std::string>{"mac"});
    // A name the server does not have is left out of the result instead of failing the call.
    ASSERT_EQ(byHand.size(), 1u);
    EXPECT_FALSE(byHand.begin()->second.asset);
    // Only "mac" was asked for, so 4 bytes count by hand and the asset none. The ordinary fetch
    // brought "a" and "b" whole, 2 * 9 = 18, with nothing for "file-x".
    EXPECT_EQ(server.fetchedByHand["Mac B"], 4);
    EXPECT_EQ(server.fetched["Mac B"][CloudRecord::Kind::note], 2 * (4 + 5));

    // Nothing new: no event, but the token and a state report.
    const auto updates = reads.all<CloudEvent::StateUpdate>().size();
    reader.fetchChanges();
    EXPECT_EQ(reads.all<CloudEvent::Fetched>().size(), 1u);
    EXPECT_EQ(reads.all<CloudEvent::StateUpdate>().size(), updates + 1);

    server.deleteZone(kEngineZone, "account");
    // The second fetch must not report the same zone deletion again.
    reader.fetchChanges();
    reader.fetchChanges();
    EXPECT_EQ(reads.all<CloudEvent::ZoneDeleted>().size(), 1u);
}

TEST(PretendSyncEngineTest, threeMachinesSettleToOneLibraryAndCleanUpTheirNotes) {
    PretendCloudKit server;
    Machine a(server, "aa"), b(server, "bb"), c(server, "cc");
    a->setUp("L");
    // The others sync once to join the library that a has set up; before that their send would do
    // nothing.
    for (Machine* machine : {&b, &c}) (*machine)->sync();
    EXPECT_TRUE(b->joined);
    a.make("x");
    b.make("y");
    c.make("z");
    a.make("w");
    // Each machine sends before it has seen the others' items, so settling has to bring together
    // changes made side by side.
    for (Machine* machine : {&a, &b, &c}) machine->send();
    settle({&a, &b, &c});
    EXPECT_EQ(a->replica.view(), b->replica.view());
    EXPECT_EQ(a->replica.view(), c->replica.view());
    EXPECT_EQ(a->replica.view().items.size(), 4u);
    for (Machine* machine : {&a, &b, &c}) EXPECT_TRUE((*machine)->outbox.empty()) << machine->mac;

    // A snapshot of a lets it clean up the notes every machine read.
    a->postSnapshot(double(a.wall) / 1000);
    ASSERT_TRUE(a->lastSnapshot);
    a.send();
    // x and w were made before the same send. One note is removed, and a has none left posted.
    EXPECT_EQ(a->notesRemoved, 1u);
    EXPECT_TRUE(a->posted.empty());

    // A machine joining now starts from the snapshot and opens none of a's covered notes.
    Machine d(server, "dd");
    d->sync();
    EXPECT_EQ(d->replica.view(), a->replica.view());
    EXPECT_EQ(server.fetched["Mac dd"][CloudRecord::Kind::original], 0);
}

TEST(PretendSyncEngineTest, aRestartedMachineCarriesOnAndSavesOverItsCardAfterLosingItsTags) {
    PretendCloudKit server;
    Machine a(server, "aa"), b(server, "bb");
    a->setUp("L");
    b->sync();
    a.make("x");
    a.send();
    a.restart();
    // x was sent before the restart but still stands in the outbox, so the saved state must have
    // carried it over.
    EXPECT_EQ(a->outbox.size(), 1u);
    a.make("y");
    a.send();
    settle({&a, &b});
    EXPECT_EQ(a->replica.view(), b->replica.view());
    EXPECT_EQ(b->replica.view().items.size(), 2u);

    // A machine that lost its whole state (restored from a backup) meets its own card as changed and
    // saves over it.
    a.engine.reset();
    // Neither the new layer nor the new engine gets a saved state, so the tag of the card already
    // on the server is lost.
    a.layer = std::make_shared<PretendSyncEngine>(server, "Mac aa", "account");
    a.engine = std::make_unique<CloudKitSyncEngine>("l1", "aa", "Mac aa", a.layer);
    // Set by hand, as an engine without saved state does not know that it belongs to a library.
    a->joined = true;
    a->writeCard(std::nullopt);
    a->sendNow();
    // After the first send the engine knows the card's tag. After the second nothing is left to go
    // out, and its tag equals the server's.
    EXPECT_TRUE(a->tags.contains("card-aa"));
    a->sendNow();
    EXPECT_TRUE(a->outgoing.empty());
    EXPECT_EQ(server.database("account").zones[kEngineZone].at("card-aa").tag, a->tags.at("card-aa"));
}

TEST(PretendSyncEngineTest, offlineChangesWaitAndGoOnceTheNetworkIsBack) {
    PretendCloudKit server;
    Machine a(server, "aa"), b(server, "bb");
    a->setUp("L");
    b->sync();
    a.layer->offline = true;
    a.make("x");
    a.send();
    // The failure ends up in problem instead of leaving send as an exception, and the change
    // counts as waiting.
    EXPECT_EQ(a->problem, CloudKitSyncEngine::Problem::offline);
    EXPECT_EQ(a->facts().waiting, 1);
    a.layer->offline = false;
    settle({&a, &b});
    EXPECT_EQ(a->problem, std::nullopt);
    EXPECT_EQ(b->replica.view(), a->replica.view());

    // Fullness is kept by account name, and both machines sign in as "account". b's change waits
    // until the mark is cleared, then goes out while settling.
    server.full.insert("account");
    b.make("y");
    b.send();
    EXPECT_EQ(b->problem, CloudKitSyncEngine::Problem::full);
    server.full.clear();
    settle({&a, &b});
    EXPECT_EQ(b->problem, std::nullopt);
    EXPECT_EQ(b->replica.view(), a->replica.view());
}
