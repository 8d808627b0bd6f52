/*
 * Plays many random histories of three pretend Macs sharing one pretend iCloud, and checks that
 * they end with the same library. Each run takes its choices from a generator seeded by its run
 * number, so playing a number again draws the same choices as long as the order of draws stays the
 * same. A run goes from a common start through twelve random steps to a settling phase with the
 * faults lifted, and then a fourth Mac joins. playRun adds its findings to one shared Totals, and
 * cloudKitBench turns those sums into checks after the last run.
 */
#include "base/Clock.h"
#include "base/Environment.h"
#include "desktop/RunEnd.h"
#include "selftest/CloudKitMac.h"
#include "selftest/SelfTest.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace roza::SelfTest {

namespace {

using Kind = SyncTarget::Kind;
using DeletedBoardSave = SyncRuleBook::DeletedBoardSave;

const std::string kZone = "Library \u00b7 L1";

// The sums are in different units: lostOrBack counts items, leftUnread counts Macs, and
// stillWaiting counts runs. A run in which two Macs miss a change therefore adds 2 to leftUnread.
struct Totals {
    std::int64_t changes = 0, lostOrBack = 0, leftUnread = 0, stillWaiting = 0, notesRemoved = 0, awayRuns = 0,
                 fourthDifferences = 0, snapshotRuns = 0, openedNone = 0, originalsFetched = 0, oversized = 0;
    // Holds seeds as playRun derives them, while ROZA_SYNC_CLOUDKIT_ONLY takes a run number.
    std::vector<std::uint64_t> disagreeing;
};

std::string problemText(const CloudKitSyncEngine& engine) {
    if (!engine.problem) return "nil";
    switch (*engine.problem) {
    case CloudKitSyncEngine::Problem::signedOut:
        return "signedOut";
    case CloudKitSyncEngine::Problem::accountChanged:
        return "accountChanged";
    case CloudKitSyncEngine::Problem::full:
        return "full";
    case CloudKitSyncEngine::Problem::offline:
        return "offline";
    case CloudKitSyncEngine::Problem::zoneGone:
        return "zoneGone";
    }
    // Reached only by a value outside the cases above. As the switch has no default, a compiler
    // can warn when a new problem is added without its word here.
    return "nil";
}

// Sorted, so that an index drawn from the generator picks by name and doesn't depend on the order
// in which the server lists its records.
std::vector<std::string> noteNames(PretendCloudKit& server, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& record : recordsNamed(server, kZone, prefix)) names.push_back(record.id.name);
    std::sort(names.begin(), names.end());
    return names;
}

void traceEnd(const CloudKitMac& mac) {
    std::vector<std::string> outbox, pending, cards;
    // Only the last three digits of the incarnation are kept, to keep the line short: Mac A,
    // incarnation 1234567 and counter 4 print as "A567-4".
    for (const auto& change : mac.engine->outbox)
        outbox.push_back(change.id.mac.str() + std::to_string(change.id.incarnation % 1000) + "-" +
                         std::to_string(change.id.counter));
    for (const auto& id : mac.cloud->pendingSaves()) pending.push_back(id.name);
    for (const auto& [id, card] : mac.engine->cards) {
        std::string read;
        for (const auto& [other, incarnations] : card.read)
            for (const auto& [incarnation, counter] : incarnations)
                read += (read.empty() ? "" : ", ") + other + "." + incarnation + ": " + std::to_string(counter);
        cards.push_back(card.mac + ": [" + read + "]");
    }
    RunEnd::say("TRACE end " + mac.engine->mac + ": seen " + std::to_string(mac.engine->replica.seen.size()) +
                " outbox " + traceList(outbox) + " pending " + traceList(pending) + " problem " +
                problemText(*mac.engine));
    RunEnd::say("TRACE   cards " + traceList(cards));
}

void playRun(std::int64_t run, bool tracing, Totals& totals) {
    // The product may wrap at 64 bits, but the multiplier is odd, so no two run numbers share a
    // seed. Run 0 gets seed 3.
    const std::uint64_t seed = std::uint64_t(run) * 0xA24BAED4963EE407ull + 3;
    SplitMix64 generator{seed};
    // Even runs play one rule for a deleted board and odd runs the other, so at least two
    // neighbouring runs are needed to cover both.
    const SyncRuleBook rules{run % 2 == 0 ? DeletedBoardSave::noBoard : DeletedBoardSave::bringsBoardBack};
    PretendCloudKit server;
    std::vector<std::unique_ptr<CloudKitMac>> macs;
    for (const char* id : {"A", "B", "C"}) macs.push_back(std::make_unique<CloudKitMac>(server, id, rules));
    CloudKitMac &a = *macs[0], &b = *macs[1], &c = *macs[2];

    // About one run in four puts C's clock an hour ahead, while B's is off by -3000 to 2999 in
    // every run. A's offset is not touched here.
    if (generator.next() % 4 == 0) c.offset = 3600000;
    b.offset = std::int64_t(generator.next() % 6000) - 3000;
    // Decides what steps 2 and 6 mean for the whole run: either Macs are put back to older copies
    // of their state, or notes vanish from the server. The two never mix in one run.
    const bool rollbackRun = generator.next() % 3 == 0;

    a.engine->setUp("Bench");
    makeBoardsTagsAndGroup(a, 1000);
    for (int n = 0; n < 3; ++n) {
        const std::string item = "a-start-" + std::to_string(n);
        a.edit(Kind::item, item,
               createOp({{"title", SyncValue::text("Start " + std::to_string(n))},
                         {"board", SyncValue::text("b" + std::to_string(n))},
                         {"trash", SyncValue::flag(false)}}),
               1000);
        // Items 0 and 2 get the same fingerprint, f0, and item 1 gets f1, so every run starts with
        // two items that share one.
        a.edit(Kind::item, item, {SyncOp::Machine{SyncFields{{"fingerprint", SyncValue::text(n % 2 ? "f1" : "f0")}}}},
               1000);
    }
    a.edit(Kind::thing, "n0",
           createOp({{"board", SyncValue::text("b0")}, {"x", SyncValue::number(0)}, {"y", SyncValue::number(0)}}),
           1000);
    // A's push has to come before the two syncs, as B and C get the library, the boards and the
    // first items only from what A has sent.
    a.push();
    b.sync();
    c.sync();

    // In about a third of the runs B or C sits out all twelve steps. A can't be drawn, since the
    // value is 1 or 2, and -1 matches no Mac.
    int away = -1;
    if (generator.next() % 3 == 0) away = generator.next() % 2 == 0 ? 1 : 2;

    IDSet saved, forgotten;
    std::map<std::string, std::string> copies;
    std::int64_t clock = 1000;
    for (int step = 0; step < 12; ++step) {
        // The time and the Mac are drawn before the test for the absent one, so a skipped step
        // still moves the clock and uses up two draws, but no step kind.
        clock += std::int64_t(generator.next() % 2000);
        const int picked = int(generator.next() % 3);
        if (picked == away) continue;
        CloudKitMac& mac = *macs[std::size_t(picked)];
        const int kind = int(generator.next() % 9);
        // Tracing must draw nothing from the generator, or a traced run would take another path
        // than the same run played without it.
        if (tracing) {
            std::vector<std::string> full(server.full.begin(), server.full.end());
            RunEnd::say("TRACE " + mac.engine->mac + " step " + std::to_string(kind) + " outbox " +
                        std::to_string(mac.engine->outbox.size()) + " offline " +
                        (mac.cloud->offline ? "true" : "false") + " full " + traceList(full) + " problem " +
                        problemText(*mac.engine));
        }
        const auto randomChange = [&] { randomStep(mac, clock, generator, saved, forgotten); };
        switch (kind) {
        case 0:
            mac.push();
            break;
        case 1:
            mac.sync();
            break;
        case 2:
            if (rollbackRun) {
                // The push and the conditions below come before the rollback because the restart
                // drops whatever the Mac did after the copy. Changes that had not yet gone up
                // would then exist nowhere and be counted as lost.
                mac.push();
                auto copy = copies.find(mac.engine->mac);
                if (copy != copies.end() && !mac.cloud->offline && mac.cloud->pendingSaves().empty() &&
                    !mac.engine->problem)
                    mac.restart(copy->second);
            } else if (const auto names = noteNames(server, "note-" + mac.engine->mac + "-"); !names.empty()) {
                server.remove(kZone, names[generator.below(names.size())], kTestAccount);
            }
            break;
        case 3:
            // This restart uses the state encoded at this very moment, so unlike the one in step 2
            // it takes nothing back.
            if (generator.next() % 3 == 0)
                mac.restart(mac.engine->encodeSaved());
            else
                randomChange();
            break;
        case 4:
            mac.cloud->offline = !mac.cloud->offline;
            break;
        case 5:
            // The lack of room is kept on the server for the account, not for the Mac that drew
            // the step, so it lasts until a later draw by any Mac or the end of the steps.
            if (generator.next() % 3 == 0) {
                if (server.full.empty())
                    server.full = {kTestAccount};
                else
                    server.full.clear();
            } else {
                randomChange();
            }
            break;
        case 6:
            // Keeps one copy for each Mac, the latest. A restore leaves it in place, so the same
            // copy can be put back more than once.
            if (rollbackRun)
                copies[mac.engine->mac] = mac.engine->encodeSaved();
            else
                randomChange();
            break;
        case 7:
            if (generator.next() % 2 == 0)
                mac.engine->postSnapshot(wallSeconds());
            else
                randomChange();
            break;
        default:
            randomChange();
            break;
        }
    }

    for (const auto& mac : macs) totals.changes += std::int64_t(mac->made);
    // Room and network come back before settling, since a Mac left offline or an account left full
    // would keep changes waiting and look like a sync error.
    server.full.clear();
    for (const auto& mac : macs) mac->cloud->offline = false;
    // The Macs that were present settle among themselves first. An absent one thus returns only
    // after the others have exchanged their changes and, in about half of the runs, posted
    // snapshots.
    std::vector<CloudKitMac*> present;
    for (std::size_t i = 0; i < macs.size(); ++i)
        if (int(i) != away) present.push_back(macs[i].get());
    for (int pass = 0; pass < 3; ++pass)
        for (CloudKitMac* mac : present) {
            mac->push();
            mac->sync();
        }
    if (generator.next() % 2 == 0)
        for (CloudKitMac* mac : present) {
            mac->engine->postSnapshot(wallSeconds());
            mac->push();
            mac->push();
        }
    // The order is shuffled in each pass so that settling can't lean on one fixed sequence. The
    // limit of 8 lets a run that never settles end and be counted in stillWaiting.
    for (int pass = 0; pass < 8; ++pass) {
        std::vector<CloudKitMac*> order{&a, &b, &c};
        shuffleWith(order, generator);
        for (CloudKitMac* mac : order) {
            mac->push();
            mac->sync();
        }
        if (std::all_of(macs.begin(), macs.end(), [](const auto& mac) { return mac->engine->outbox.empty(); })) break;
    }
    // In the last pass a Mac may have synced before a later one pushed, so each looks once more
    // before the views are compared.
    for (const auto& mac : macs) mac->sync();
    if (tracing) {
        for (const auto& mac : macs) traceEnd(*mac);
        RunEnd::say("TRACE notes " + traceList(noteNames(server, "note-")));
    }

    const SyncView library = a.engine->replica.view();
    if (b.engine->replica.view() != library || c.engine->replica.view() != library) totals.disagreeing.push_back(seed);
    if (std::any_of(macs.begin(), macs.end(), [](const auto& mac) { return !mac->engine->outbox.empty(); }))
        ++totals.stillWaiting;
    // An item that was saved and later forgotten is judged only by the second loop, where its
    // presence counts as having come back.
    for (const auto& id : saved)
        if (!forgotten.contains(id) && !library.items.contains(id)) ++totals.lostOrBack;
    for (const auto& id : forgotten)
        if (library.items.contains(id)) ++totals.lostOrBack;
    // Each Mac's set is part of this union, so comparing sizes is enough: an equal size means an
    // equal set.
    SyncSeen all;
    for (const auto& mac : macs) all.insert(mac->engine->replica.seen.begin(), mac->engine->replica.seen.end());
    for (const auto& mac : macs)
        if (mac->engine->replica.seen.size() != all.size()) ++totals.leftUnread;
    for (const auto& mac : macs) totals.notesRemoved += std::int64_t(mac->engine->notesRemoved);
    if (away >= 0) ++totals.awayRuns;

    const bool snapshotRun = generator.next() % 2 == 0;
    // A joiner passes over unopened only the notes their own Mac's snapshot covers (another Mac's claim
    // on them may be empty), so the drawn Mac's snapshot is followed by every other's.
    if (snapshotRun) {
        // Starts at the drawn Mac and wraps round, so that all three post once: a draw of 2 gives
        // the order C, A, B.
        const std::size_t drawn = std::size_t(generator.next() % 3);
        for (std::size_t at = 0; at < macs.size(); ++at) {
            CloudKitMac& poster = *macs[(drawn + at) % macs.size()];
            poster.engine->postSnapshot(wallSeconds());
            poster.push();
        }
    }
    // D is measured against the view and the set of changes taken before the snapshots were
    // posted, so a change added by posting or joining would count as a difference.
    CloudKitMac d(server, "D", rules);
    d.sync();
    if (d.engine->replica.view() != library || d.engine->replica.seen != all) ++totals.fourthDifferences;
    if (snapshotRun) {
        ++totals.snapshotRuns;
        if (d.engine->notesOpened == 0) ++totals.openedNone;
    }
    for (const auto& [mac, kinds] : server.fetched)
        if (auto original = kinds.find(CloudRecord::Kind::original); original != kinds.end())
            totals.originalsFetched += original->second;
    totals.oversized += server.oversized;
}

} // namespace

// A missing, unreadable or negative number gives 2000 runs, while 0 is taken as given.
std::int64_t cloudKitBenchRuns() {
    auto runs = integerIn(Environment::value("ROZA_SYNC_CLOUDKIT_RUNS"));
    return runs && *runs >= 0 ? *runs : 2000;
}

void cloudKitBench(std::int64_t runs) {
    const auto began = std::chrono::steady_clock::now();
    const auto only = integerIn(Environment::value("ROZA_SYNC_CLOUDKIT_ONLY"));
    const bool tracing = only && *only >= 0;
    // The flag is static and so shared by all pretend engines, which is why it is cleared again
    // after the runs.
    PretendSyncEngine::trace = tracing;
    Totals totals;
    if (tracing) {
        // Replaces the count the caller asked for, so that the report and the check's title speak
        // of one run.
        runs = 1;
        playRun(*only, true, totals);
    } else {
        for (std::int64_t run = 0; run < runs; ++run) playRun(run, false, totals);
    }
    PretendSyncEngine::trace = false;

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    char line[320];
    std::snprintf(
        line, sizeof line,
        "[sync] cloudkit bench: %lld runs, %lld changes, %.1f s; %lld disagreed, %lld lost or back, %lld left "
        "unread, %lld still waiting",
        static_cast<long long>(runs), static_cast<long long>(totals.changes), seconds,
        static_cast<long long>(totals.disagreeing.size()), static_cast<long long>(totals.lostOrBack),
        static_cast<long long>(totals.leftUnread), static_cast<long long>(totals.stillWaiting));
    RunEnd::say(line);
    check("cloudkit bench: all " + std::to_string(runs) +
              " runs through a pretend iCloud end with the 3 Macs identical" +
              (totals.disagreeing.empty() ? std::string()
                                          : " (first failing seed " + std::to_string(totals.disagreeing.front()) + ")"),
          totals.disagreeing.empty());
    check("cloudkit bench: 0 saves lost, 0 deleted ones back, every change read by every Mac once",
          totals.lostOrBack == 0 && totals.leftUnread == 0);
    check("cloudkit bench: every Mac's changes are confirmed read, so nothing is left waiting",
          totals.stillWaiting == 0);
    check("cloudkit bench: no record over CloudKit's 1 MB, and CKSyncEngine never fetched an original",
          totals.oversized == 0 && totals.originalsFetched == 0);
    // This check and the next also require that the events took place at all, so they need enough
    // runs to draw an absent Mac, a removed note and a snapshot.
    check("cloudkit bench: notes no Mac needs were removed (" + std::to_string(totals.notesRemoved) + "), and in " +
              std::to_string(totals.awayRuns) + " runs a Mac away a month still came back to the same library",
          totals.notesRemoved >= 1 && totals.awayRuns >= 1 && totals.lostOrBack == 0 && totals.disagreeing.empty());
    check("cloudkit bench: a fourth Mac joining at the end holds the same library every time (" +
              std::to_string(totals.fourthDifferences) + " differed); after a snapshot of everything from every Mac (" +
              std::to_string(totals.snapshotRuns) + " runs) it opened no note in " + std::to_string(totals.openedNone),
          totals.fourthDifferences == 0 && totals.openedNone == totals.snapshotRuns && totals.snapshotRuns > 0);
}

} // namespace roza::SelfTest
