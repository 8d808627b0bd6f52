/*
 * Checks that snapshots can stand in for notes: for a Mac that joins late, after records are lost
 * from iCloud, and once read notes have been removed. Each scenario has its own pretend server and
 * goes through pushes and syncs in a set order, because a change counts as read only when the
 * other Mac's card has come back. The last scenario keeps an early backup and restores it at the
 * end, when the notes made since are gone.
 */
#include "base/Clock.h"
#include "selftest/CloudKitMac.h"
#include "selftest/SelfTest.h"

#include <memory>
#include <string>

namespace roza::SelfTest {

namespace {

const std::string kZone = "Library \u00b7 L1";

// Each edit comes one millisecond after the one before, so 40 items from 1000 on end at 1039 and
// no two share a time.
void editItems(CloudKitMac& mac, const std::string& prefix, const std::string& title, int count, std::int64_t at) {
    for (int n = 0; n < count; ++n)
        mac.edit(SyncTarget::Kind::item, prefix + std::to_string(n), titledItem(title + std::to_string(n)), at + n);
}

double nowSeconds() { return double(wallMillis()) / 1000.0; }

} // namespace

void cloudKitSnapshotChecks() {
    {
        PretendCloudKit server;
        CloudKitMac a(server, "A"), b(server, "B");
        a.engine->setUp("Snap");
        editItems(a, "i", "Picture ", 40, 1000);
        a.push();
        b.sync();
        b.push();
        a.sync();
        a.engine->postSnapshot(nowSeconds());
        const CloudRecord* snapshot = storedRecord(server, kZone, "snapshot-A");
        std::int64_t changes = 0;
        // A missing record, or one without the field, leaves the count at 0, which fails the check
        // below.
        if (snapshot)
            if (auto field = snapshot->fields.find("changes"); field != snapshot->fields.end())
                changes = field->second.numberValue().value_or(0);
        check("cloudkit snapshot: it goes up as Mac A's one Snapshot record, holding 40 changes and more",
              snapshot && snapshot->kind == CloudRecord::Kind::snapshot && changes > 39);

        auto d = std::make_unique<CloudKitMac>(server, "D");
        d->sync();
        check("cloudkit snapshot: a Mac joining starts from it and opens none of the earlier notes (" +
                  std::to_string(d->engine->notesOpened) + ")",
              d->engine->notesOpened == 0 && viewMatches(*d, a) && d->engine->replica.seen == a.engine->replica.seen);

        // D has opened no note so far, so a count of 1 after this sync means that it read the new
        // note and none of the 40 earlier changes again.
        a.edit(SyncTarget::Kind::item, "i40", titledItem("After the snapshot"), 2000);
        a.push();
        d->sync();
        check("cloudkit snapshot: \u2026then only the notes after it (" + std::to_string(d->engine->notesOpened) + ")",
              d->engine->notesOpened == 1 && hasItem(*d, "i40"));

        d->restart(d->engine->encodeSaved());
        a.restart(a.engine->encodeSaved());
        check("cloudkit snapshot: both keep the whole library through a restart",
              viewMatches(*d, a) && a.engine->replica.view().items.size() == 41);

        // Only the stored record is taken away. A's next sync has to notice this and post it again
        // before E joins.
        server.remove(kZone, "snapshot-A", kTestAccount);
        a.sync();
        CloudKitMac e(server, "E");
        e.sync();
        check(
            "cloudkit snapshot: its snapshot lost from iCloud, the next look posts one again, and a Mac joining still "
            "gets everything",
            storedRecord(server, kZone, "snapshot-A") && viewMatches(e, a));
    }

    PretendCloudKit server;
    CloudKitMac x(server, "X"), y(server, "Y");
    x.engine->setUp("Quit");
    editItems(x, "q", "Q ", 10, 1000);
    x.push();
    y.sync();
    y.push();
    x.sync();
    // Offline, the snapshot can't leave, so after the restart only the saved state can tell X that
    // it is still owed.
    x.cloud->offline = true;
    x.engine->postSnapshot(nowSeconds());
    x.restart(x.engine->encodeSaved());
    x.cloud->offline = false;
    const auto notes = recordsNamed(server, kZone, "note-X-");
    // Y has read this note already, so X is not waiting to send it again. Z can get its changes
    // only from the snapshot.
    if (!notes.empty()) server.remove(kZone, notes.front().id.name, kTestAccount);
    x.sync();
    x.push();
    CloudKitMac z(server, "Z");
    z.sync();
    check("cloudkit snapshot: one still on its way when Roza quit, then a note lost: a Mac joining still gets all 10 "
          "changes",
          viewMatches(z, x) && z.engine->replica.view().items.size() == 10);
}

void cloudKitCleanUpChecks() {
    PretendCloudKit server;
    CloudKitMac a(server, "A"), b(server, "B"), c(server, "C");
    a.engine->setUp("Clean");
    a.edit(SyncTarget::Kind::item, "start", titledItem("Start"), 1000);
    a.push();
    b.sync();
    b.push();
    c.sync();
    c.push();
    a.sync();

    // Taken while all three Macs hold just the first item, so the 30 edits below are missing from
    // it.
    const std::string backup = a.engine->encodeSaved();
    c.cloud->offline = true;
    editItems(a, "i", "While C is away ", 30, 2000);
    a.push();
    b.sync();
    b.push();
    a.sync();
    a.engine->postSnapshot(double(wallMillis()) / 1000.0);
    a.push();
    // A has posted two notes by now. The first was read by B and C and may go, while the one with
    // the 30 edits must stay for C, which leaves 1.
    const std::size_t left = recordsNamed(server, kZone, "note-A-").size();
    check("cloudkit clean-up: with C away, the note every Mac read goes and the one C hasn't read stays (" +
              std::to_string(left) + " left)",
          a.engine->notesRemoved == 1 && left == 1);

    c.cloud->offline = false;
    c.sync();
    c.push();
    a.sync();
    a.push();
    check("cloudkit clean-up: C back a month later reads it, and then it goes too",
          viewMatches(c, a) && c.engine->replica.view().items.size() == 31 &&
              recordsNamed(server, kZone, "note-A-").empty());

    auto layer = std::make_shared<PretendSyncEngine>(server, "E", std::string(kTestAccount));
    CloudKitSyncEngine e("L1", "E", "Mac E", layer);
    e.sync();
    // No entry for E, or none for notes, means that nothing was downloaded. at() is reached only
    // when the kind is present, as it would throw otherwise.
    auto fetched = server.fetched.find("E");
    const bool noNoteBytes = fetched == server.fetched.end() || !fetched->second.contains(CloudRecord::Kind::note) ||
                             fetched->second.at(CloudRecord::Kind::note) == 0;
    check("cloudkit clean-up: a Mac joining after it gets every change from the snapshot, downloading no old note",
          e.replica.view() == a.engine->replica.view() && e.notesOpened == 0 && noNoteBytes);

    // The backup lacks the 30 edits and their note has been removed from the server, so they must
    // come from A's own snapshot. C, which holds all 31 items, is the measure.
    a.restart(backup);
    a.sync();
    check("cloudkit clean-up: a Mac put back from a backup gets its removed notes' changes from its snapshot",
          viewMatches(a, c));
}

} // namespace roza::SelfTest
