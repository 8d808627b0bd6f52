/*
 * Builds replicas from known changes and checks that each route for carrying or joining them gives
 * the same result. syncSnapshotChecks() takes fixed cases: encoding and decoding, a damaged
 * snapshot, ranges of seen changes, merges in both directions and the splitting into notes.
 * syncBench() repeats benchRun(), where three pretend machines edit and partly hear of one another
 * before a full sync, and some runs then pass through mergeHalves(). Behind the comparisons lies
 * one rule: the same set of changes must give the same view and the same seen set, whatever their
 * order. Each bench run takes its random draws from one generator in a fixed order, so adding or
 * moving a draw changes what the later ones produce.
 */
#include "desktop/RunEnd.h"
#include "selftest/BenchMac.h"
#include "selftest/groups/SyncGroup.h"
#include "selftest/PretendMac.h"
#include "selftest/SelfTest.h"
#include "sync/SyncNotes.h"
#include "sync/SyncReplica.h"
#include "sync/SyncSnapshot.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace roza::SelfTest {

namespace {

using Kind = SyncTarget::Kind;
using DeletedBoardSave = SyncRuleBook::DeletedBoardSave;

// The values go through C varargs, so their types must match the pattern exactly: callers cast
// counts to long long and pass no std::string. Text beyond 511 characters is cut off.
std::string format(const char* pattern, auto... values) {
    char line[512];
    std::snprintf(line, sizeof line, pattern, values...);
    return line;
}

// If a name is given twice, the later value replaces the earlier one.
SyncFields fieldsOf(std::initializer_list<std::pair<const char*, SyncValue>> pairs) {
    SyncFields fields;
    for (const auto& [name, value] : pairs) fields[name] = value;
    return fields;
}

// --- the snapshot checks ----------------------------------------------------------------------------

} // namespace

SyncReplica syncTestLibrary(int items) {
    SyncReplica library;
    std::uint64_t counter = 0;
    const auto apply = [&](SyncTarget target, SyncOp op) {
        // Raised before use, so counters run from 1 without a gap, which the check for the single
        // range 1 to 30005 relies on. Wall times follow along: change 1 is stamped 1001, change
        // 30005 is stamped 31005.
        ++counter;
        library.apply(SyncChange{ChangeID{"A", 7, counter}, Stamp{std::int64_t(1000 + counter), 0, "A"},
                                 std::move(target), std::move(op)});
    };
    // Tags come first, so that each TagAdd below names a tag that exists.
    for (int k = 0; k < 5; ++k)
        apply({Kind::tag, "t" + std::to_string(k)},
              {SyncOp::Create{fieldsOf({{"name", SyncValue::text("tag " + std::to_string(k))}})}});
    const std::string source = "https://example.com/"; // 20 characters on the reserved example domain
    for (int k = 0; k < items; ++k) {
        const SyncTarget item{Kind::item, "i" + std::to_string(k)};
        apply(item, {SyncOp::Create{fieldsOf({{"title", SyncValue::text("Picture " + std::to_string(k))},
                                              {"trash", SyncValue::flag(false)},
                                              {"starred", SyncValue::flag(k % 7 == 0)},
                                              {"source", SyncValue::text(source + std::to_string(k))}})}});
        // Padding to 64 hex digits gives each item its own fingerprint: item 255 gets 62 zeros and
        // then "ff".
        apply(item, {SyncOp::Machine{fieldsOf({{"fingerprint", SyncValue::text(format("%064x", k))},
                                               {"size", SyncValue::number(k * 1000.0)}})}});
        apply(item, {SyncOp::TagAdd{"t" + std::to_string(k % 5)}});
    }
    return library;
}

namespace {

// One change written out: machine/incarnation 1/counter at wall.logic.
SyncChange written(const char* mac, std::uint64_t counter, std::int64_t wall, std::uint32_t logic, SyncTarget target,
                   SyncOp op) {
    return SyncChange{ChangeID{mac, 1, counter}, Stamp{wall, logic, mac}, std::move(target), std::move(op)};
}

// Applies the changes in the order given, starting from an empty replica under the default rules.
SyncReplica applied(const std::vector<SyncChange>& changes) {
    SyncReplica replica;
    for (const auto& change : changes) replica.apply(change);
    return replica;
}

// The yardstick is `whole`, a replica that read both lists change by change. The lists often share
// their opening changes, so `whole` reads those twice, and the repeat has to make no difference.
void mergeBothWays(const std::string& caseText, const std::vector<SyncChange>& first,
                   const std::vector<SyncChange>& second) {
    std::vector<SyncChange> all = first;
    all.insert(all.end(), second.begin(), second.end());
    const SyncReplica whole = applied(all);
    const SyncReplica a = applied(first), b = applied(second);
    // The merges work on copies because each needs the other side as it was before merging.
    SyncReplica a2 = a, b2 = b;
    a2.merge(b.entities, b.seen);
    b2.merge(a.entities, a.seen);
    const SyncView view = whole.view();
    check("sync snapshot: merged both ways, " + caseText,
          a2.view() == view && b2.view() == view && a2.seen == whole.seen);
}

void mergeCases() {
    // Counters and wall times are written out by hand. Within one case a machine and counter pair
    // must stand for one change only, while gaps between counters do no harm.
    const SyncTarget red{Kind::tag, "red"}, p{Kind::item, "p"}, board{Kind::board, "b"};
    const std::vector<SyncChange> b0 = {
        written("X", 1, 1, 0, red, {SyncOp::Create{fieldsOf({{"name", SyncValue::text("red")}})}}),
        written("X", 2, 2, 0, p, {SyncOp::Create{fieldsOf({{"title", SyncValue::text("Start")}})}})};
    // Puts the shared start, tag "red" and item "p", in front of a case's own changes.
    const auto with = [&](std::vector<SyncChange> more) {
        std::vector<SyncChange> list = b0;
        list.insert(list.end(), more.begin(), more.end());
        return list;
    };
    const SyncChange addRed = written("X", 3, 3, 0, p, {SyncOp::TagAdd{"red"}});
    // A remove lists the ids of the adds it cancels, here only X's change 3. In the second case X
    // adds the tag again as change 4, which that list does not name, so "red" stays.
    const auto removedRed = with({addRed, written("Y", 1, 4, 0, p, {SyncOp::TagRemove{"red", {addRed.id}}})});
    const SyncChange comment = written("X", 5, 6, 0, p, {SyncOp::CommentAdd{"c1", SyncValue::text("Nice")}});
    mergeBothWays("a tag removed on one Mac is gone from the other, which had only seen the add", removedRed,
                  with({addRed}));
    mergeBothWays("a tag added again where the remove hadn't seen it stays", removedRed,
                  with({addRed, written("X", 4, 5, 0, p, {SyncOp::TagAdd{"red"}})}));
    mergeBothWays("a comment removed on one Mac stays removed", with({comment}),
                  with({comment, written("Y", 2, 7, 0, p, {SyncOp::CommentRemove{"c1"}})}));
    // The edit carries the later stamp, 9 against 8, so this case would come out differently if
    // the newest change simply won.
    mergeBothWays("Delete forever beats an edit made after it", with({written("Y", 3, 8, 0, p, {SyncOp::Forget{}})}),
                  with({written("X", 6, 9, 0, p, {SyncOp::Set{"title", SyncValue::text("Later")}})}));
    // Title is decided between stamps 10 and 11, and "New" wins. Starred is set on one side only
    // and has nothing to compete with. It shares wall time 11 with the title, so its logic value 1
    // puts it after.
    mergeBothWays("the newer title wins, field by field",
                  with({written("X", 7, 10, 0, p, {SyncOp::Set{"title", SyncValue::text("Old")}})}),
                  with({written("Y", 4, 11, 0, p, {SyncOp::Set{"title", SyncValue::text("New")}}),
                        written("Y", 5, 11, 1, p, {SyncOp::Set{"starred", SyncValue::flag(true)}})}));
    // The restoring side holds nothing but the restore: no create and no remove. A merge must
    // therefore accept a restore for a board that side has never seen.
    mergeBothWays("a board removed, then restored on the other Mac, is back",
                  {written("X", 8, 12, 0, board, {SyncOp::Create{fieldsOf({{"name", SyncValue::text("Mood")}})}}),
                   written("X", 9, 13, 0, board, {SyncOp::Remove{}})},
                  {written("Y", 6, 14, 0, board, {SyncOp::Restore{}})});
    // Both machines create "p" and each adds its own fingerprint, so the merge has to settle on
    // one creator and take the machine work to match. X's create is stamped 2, Y's 16.
    mergeBothWays(
        "the machine work of the Mac that saved it counts",
        with({written("X", 10, 15, 0, p, {SyncOp::Machine{fieldsOf({{"fingerprint", SyncValue::text("f1")}})}})}),
        {written("Y", 7, 16, 0, p, {SyncOp::Create{fieldsOf({{"title", SyncValue::text("Later copy")}})}}),
         written("Y", 8, 16, 1, p, {SyncOp::Machine{fieldsOf({{"fingerprint", SyncValue::text("f2")}})}})});
}

} // namespace

void syncSnapshotChecks() {
    const SyncReplica library = syncTestLibrary(10000);
    std::string data;
    try {
        data = SyncSnapshot::encode(library.entities, library.seen, "A");
    } catch (...) {
        // Whatever the encoder throws leaves no snapshot: the check below prints 0.0 MB and fails.
        data.clear();
    }
    // An empty string means the encoder failed, so it is not decoded. The empty optional then
    // stops the condition below before it is dereferenced.
    const auto decoded = data.empty() ? std::nullopt : SyncSnapshot::decode(data, {});
    // 30,005 is 5 tags plus 3 changes for each of 10,000 items. The limit of 4,000,000 bytes
    // allows about 133 bytes a change.
    check(format("sync snapshot: a library of 10,000 items and 30,005 changes comes back whole from a %.1f MB snapshot",
                 double(data.size()) / 1e6),
          decoded && decoded->view() == library.view() && decoded->seen == library.seen && !data.empty() &&
              data.size() < 4'000'000);

    std::string cut = data;
    cutLastBytes(cut, 10);
    check("sync snapshot: one cut short or changed on the way is refused", !SyncSnapshot::decode(cut, {}));

    // The changes all come from machine "A", incarnation 7, with no counter missing, so one entry
    // holding one range is enough to describe them.
    const auto list = SyncSnapshot::seenList(library.seen);
    const std::size_t ranges = list.empty() ? 0 : list.front().ranges.size();
    check(format("sync snapshot: it lists the changes it holds as ranges (%zu for 30,005 changes)", ranges),
          list.size() == 1 && list.front().ranges == std::vector<std::vector<std::uint64_t>>{{1, 30005}});

    mergeCases();

    // Counter 14 is left out on purpose, so the run has to break there. A single note for 1 to 15
    // would claim a change that was never made.
    std::vector<SyncChange> fifteen;
    for (std::uint64_t l = 1; l <= 15; ++l)
        if (l != 14)
            fifteen.push_back(SyncChange{ChangeID{"R", 3, l},
                                         Stamp{std::int64_t(l), 0, "R"},
                                         {Kind::item, "r" + std::to_string(l)},
                                         {SyncOp::Create{}}});
    std::vector<std::vector<std::uint64_t>> counters;
    for (const auto& [incarnation, run] : SyncNotes::runs(fifteen)) {
        counters.emplace_back();
        for (const auto& change : run) counters.back().push_back(change.id.counter);
    }
    check("sync notes: changes 1 to 13 and 15 go up as two notes, so no note's name claims 14",
          counters == std::vector<std::vector<std::uint64_t>>{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {15}});

    // The names read as incarnation, first counter, last counter. The library holds 1 to 30005 of
    // incarnation 7: 10 to 20 lies inside, 30000 to 30006 reaches one past the end, and
    // incarnation 8 is unknown to it.
    check("sync snapshot: a note whose changes it holds needn't be read; one with a change it lacks must",
          SyncNotes::allSeen(library.seen, "7-10-20-x.note", "A") &&
              !SyncNotes::allSeen(library.seen, "7-30000-30006-x.note", "A") &&
              !SyncNotes::allSeen(library.seen, "8-1-1-x.note", "A"));
}

// --- the random bench -------------------------------------------------------------------------------

namespace {

// The seen sets are compared as well, because a lost change whose effect was overridden would
// leave the views equal.
bool sameAsReference(const SyncReplica& replica, const SyncReplica& reference) {
    return replica.view() == reference.view() && replica.seen == reference.seen;
}

// Deals the run's changes into two overlapping halves, joins them by four routes and compares each
// result with a replica that read everything. It draws from the run's generator, so it must come
// after the run's other draws.
bool mergeHalves(const std::vector<PretendMac*>& macs, const SyncRuleBook& rules, SplitMix64& generator) {
    std::vector<SyncChange> all;
    for (const PretendMac* mac : macs) all.insert(all.end(), mac->made.begin(), mac->made.end());
    // Both parameters are taken by value, so shuffling leaves the caller's list alone.
    const auto applyShuffled = [&](std::vector<SyncChange> changes, SyncReplica replica) {
        shuffleChanges(changes, generator);
        for (const auto& change : changes) replica.apply(change);
        return replica;
    };
    const SyncReplica reference = applyShuffled(all, SyncReplica(rules));
    std::vector<SyncChange> half1, half2;
    for (const auto& change : all) {
        // 0 puts the change in the first half only, 1 in the second only and 2 in both. So none is
        // lost, and about a third reach both halves, which makes the merges deal with changes they
        // already hold.
        const std::uint64_t d = generator.next() % 3;
        if (d != 1) half1.push_back(change);
        if (d != 0) half2.push_back(change);
    }
    const SyncReplica r1 = applyShuffled(half1, SyncReplica(rules));
    const SyncReplica r2 = applyShuffled(half2, SyncReplica(rules));
    SyncReplica ab = r1, ba = r2;
    ab.merge(r2.entities, r2.seen);
    ba.merge(r1.entities, r1.seen);
    // Merging the same half a second time must change nothing.
    SyncReplica abb = ab;
    abb.merge(r2.entities, r2.seen);
    std::optional<SyncReplica> throughSnapshot;
    try {
        throughSnapshot = SyncSnapshot::decode(SyncSnapshot::encode(r1.entities, r1.seen, "A"), rules);
    } catch (...) {
        // Whatever the encoder or the decoder throws, the halves did not come out alike: the bench's line counts it.
        return false;
    }
    if (!throughSnapshot) return false;
    // The route of a machine that starts from a snapshot and then reads changes one by one, some
    // of which the snapshot already contained.
    const SyncReplica s = applyShuffled(half2, std::move(*throughSnapshot));
    for (const SyncReplica* merged : std::initializer_list<const SyncReplica*>{&ab, &ba, &abb, &s})
        if (!sameAsReference(*merged, reference)) return false;
    return true;
}

struct BenchTotals {
    std::int64_t changes = 0;
    // Holds generator seeds, not run numbers.
    std::vector<std::uint64_t> failingSeeds;
    std::int64_t halvesChecks = 0, halvesDiffered = 0, savesLostOrBack = 0;
};

void benchRun(std::int64_t r, BenchTotals& totals) {
    // Run 0 gets seed 1. The product wraps round as unsigned arithmetic does, and the failure
    // record below repeats this formula, so the two must be changed together.
    SplitMix64 generator{std::uint64_t(r) * 0x9E3779B97F4A7C15ULL + 1};
    SyncRuleBook rules;
    // Even runs use one rule for a save onto a deleted board, odd runs the other. All three
    // machines need the same rules, or they could not end up alike.
    rules.deletedBoardSave = r % 2 == 0 ? DeletedBoardSave::noBoard : DeletedBoardSave::bringsBoardBack;
    PretendMac a("A", 1, rules), b("B", 1, rules), c("C", 1, rules);
    const std::vector<PretendMac*> macs = {&a, &b, &c};
    // One run in four puts C's clock an hour ahead, 3,600,000 ms. B's is off by -3000 to 2999 ms
    // in every run.
    if (generator.next() % 4 == 0) c.offset = 3600000;
    b.offset = std::int64_t(generator.next() % 6000) - 3000;

    const char* boardNames[] = {"Posters", "Type", "Colour"};
    for (int k = 0; k < 3; ++k)
        a.make(Kind::board, "b" + std::to_string(k),
               {SyncOp::Create{fieldsOf({{"name", SyncValue::text(boardNames[k])}, {"place", SyncValue::number(k)}})}},
               1000);
    const char* tagNames[] = {"red", "film"};
    for (int k = 0; k < 2; ++k)
        a.make(Kind::tag, "t" + std::to_string(k), {SyncOp::Create{fieldsOf({{"name", SyncValue::text(tagNames[k])}})}},
               1000);
    a.make(Kind::group, "g0", {SyncOp::Create{fieldsOf({{"name", SyncValue::text("Work")}})}}, 1000);
    for (int k = 0; k < 3; ++k) {
        const std::string id = "a-start-" + std::to_string(k);
        a.make(Kind::item, id,
               {SyncOp::Create{fieldsOf({{"title", SyncValue::text("Start " + std::to_string(k))},
                                         {"board", SyncValue::text("b" + std::to_string(k))},
                                         {"trash", SyncValue::flag(false)}})}},
               1000);
        // k % 2 gives f0, f1, f0, so items 0 and 2 start out with the same fingerprint.
        a.make(Kind::item, id,
               {SyncOp::Machine{fieldsOf({{"fingerprint", SyncValue::text("f" + std::to_string(k % 2))}})}}, 1000);
    }
    a.make(Kind::thing, "n0",
           {SyncOp::Create{
               fieldsOf({{"board", SyncValue::text("b0")}, {"x", SyncValue::number(0)}, {"y", SyncValue::number(0)}})}},
           1000);
    // Both others get A's whole start before any random step, so the edits have common boards,
    // tags and items to work on.
    b.receive(a.made, 1000);
    c.receive(a.made, 1000);

    // In one run out of five, one machine hears nothing during the steps. It still edits, and
    // catches up only in syncAll().
    PretendMac* apart = nullptr;
    if (generator.next() % 5 == 0) apart = macs[generator.next() % 3];
    IDSet saved, forgotten;
    std::int64_t t = 1000;
    for (int step = 0; step < 12; ++step) {
        t += std::int64_t(generator.next() % 2000);
        PretendMac* acting = macs[generator.next() % 3];
        // The draw comes before the test for `apart`, so it is made whichever machine is acting.
        if (generator.next() % 3 == 0 && acting != apart) {
            std::vector<SyncChange> others;
            for (PretendMac* other : macs)
                if (other != acting) others.insert(others.end(), other->made.begin(), other->made.end());
            // Delivers one change picked at random, which may arrive before changes it builds on
            // or be one the machine already has.
            if (!others.empty()) acting->receive({others[generator.below(others.size())]}, t);
        } else {
            PretendBenchMac benchMac(*acting);
            randomStep(benchMac, t, generator, saved, forgotten);
        }
    }
    for (const PretendMac* mac : macs) totals.changes += std::int64_t(mac->made.size());
    // The final sync is stamped a day (86,400,000 ms) after the last step, far beyond the hour by
    // which a clock can be ahead.
    if (!syncAll(macs, generator, t + 86400000))
        totals.failingSeeds.push_back(std::uint64_t(r) * 0x9E3779B97F4A7C15ULL + 1);
    // Runs 0, 5, 10 and so on: 12 runs make 3 of these checks.
    if (r % 5 == 0) {
        ++totals.halvesChecks;
        if (!mergeHalves(macs, rules, generator)) ++totals.halvesDiffered;
    }
    // A's view stands for all three here, since machines that disagree are already counted through
    // syncAll().
    const SyncView view = a.replica.view();
    IDSet shown;
    for (const auto& [id, item] : view.items) shown.insert(id);
    // A save must still be shown unless it was also deleted forever. The loop after it looks for
    // the opposite fault, an item deleted forever that is shown again.
    for (const auto& id : saved)
        if (!forgotten.contains(id) && !shown.contains(id)) ++totals.savesLostOrBack;
    for (const auto& id : forgotten)
        if (shown.contains(id)) ++totals.savesLostOrBack;
}

} // namespace

void syncBench(std::int64_t runs) {
    const auto start = std::chrono::steady_clock::now();
    BenchTotals totals;
    for (std::int64_t r = 0; r < runs; ++r) benchRun(r, totals);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RunEnd::say(
        format("[sync] bench: %lld runs, %lld changes, %.1f s; %zu runs disagreed, %lld saves lost or come back",
               static_cast<long long>(runs), static_cast<long long>(totals.changes), seconds,
               totals.failingSeeds.size(), static_cast<long long>(totals.savesLostOrBack)));
    std::string identical = "sync bench: all " + std::to_string(runs) + " runs end with the 3 Macs identical";
    if (!totals.failingSeeds.empty())
        identical += " (first failing seed " + std::to_string(totals.failingSeeds.front()) + ")";
    check(identical, totals.failingSeeds.empty());
    check("sync bench: no save is lost and nothing deleted forever comes back", totals.savesLostOrBack == 0);
    // With no runs at all nothing would have been compared, so a count of 0 fails instead of
    // passing.
    check("sync bench: in " + std::to_string(totals.halvesChecks) +
              " runs, two halves merged either way, twice, or through a snapshot equal every change read (" +
              std::to_string(totals.halvesDiffered) + " differed)",
          totals.halvesChecks > 0 && totals.halvesDiffered == 0);
}

} // namespace roza::SelfTest
