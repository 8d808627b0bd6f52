// The sync core's hot paths: applying changes to a replica, taking in a backlog of notes, building the
// view and its digest, and packing and opening notes. Each prints its aim beside the figure. The
// library-sized ones run at 10,000 and 100,000 items, and 1,000,000 when ROZA_BENCH_MILLION asks.

#include "base/Text.h"
#include "BenchMain.h"
#include "Figures.h"
#include "sync/SyncNotes.h"
#include "sync/SyncReplica.h"
#include "sync/SyncView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace roza;

namespace {

using Kind = SyncTarget::Kind;

// The library and the edits both name items through this, so an edit always lands on an item the
// library created; a different spelling in one place would leave the edits pointing at items that
// do not exist.
std::string itemID(std::int64_t n) { return "i" + std::to_string(n); }

// A library of `items` items on three boards with two tags, made by machine "A": a create, a machine
// bundle and a tag add per item, after five changes for the boards and tags (30,005 for 10,000 items).
std::vector<SyncChange> libraryChanges(std::int64_t items) {
    SyncAuthor author("A", 1);
    std::vector<SyncChange> changes;
    // Three changes per item plus three boards and two tags, so the vector never regrows:
    // 3,000,005 entries at 1,000,000 items.
    changes.reserve(static_cast<std::size_t>(items) * 3 + 5);
    std::int64_t wall = 1000;
    // The clock steps before each change, so the first is stamped 1001 and no two share a wall
    // time. At 10,000 items the last is 31,005, below the 100,000 at which the edits of "B" start.
    const auto make = [&](SyncTarget target, SyncOp op) {
        ++wall;
        return author.make(std::move(target), std::move(op), wall, wall);
    };
    // The ids b0 to b2 are the ones the items pick below with n % 3, so changing the number of
    // boards means changing that remainder too.
    for (int b = 0; b < 3; ++b) {
        SyncFields fields = {{"name", SyncValue::text("Board " + std::to_string(b))}, {"place", SyncValue::number(b)}};
        changes.push_back(make({Kind::board, "b" + std::to_string(b)}, {SyncOp::Create{fields}}));
    }
    // These make the ids t-red and t-blue, which the tag adds below and in the edits spell out by
    // hand; the spellings must stay the same.
    for (const char* tag : {"red", "blue"})
        changes.push_back(
            make({Kind::tag, std::string("t-") + tag}, {SyncOp::Create{{{"name", SyncValue::text(tag)}}}}));
    // Remainders spread the values without randomness, so every run measures the same data. Item 7
    // goes on board b1 (7 % 3), is starred (7 % 7 is 0) and gets t-red (7 is odd). Each item's
    // create comes ahead of its bundle and its tag.
    for (std::int64_t n = 0; n < items; ++n) {
        SyncFields fields = {{"title", SyncValue::text("Picture " + std::to_string(n))},
                             {"board", SyncValue::text("b" + std::to_string(n % 3))},
                             {"starred", SyncValue::flag(n % 7 == 0)},
                             {"trash", SyncValue::flag(false)}};
        changes.push_back(make({Kind::item, itemID(n)}, {SyncOp::Create{fields}}));
        SyncFields bundle = {{"fingerprint", SyncValue::text("f" + std::to_string(n))},
                             {"palette", SyncValue::text("white")}};
        changes.push_back(make({Kind::item, itemID(n)}, {SyncOp::Machine{bundle}}));
        changes.push_back(make({Kind::item, itemID(n)}, {SyncOp::TagAdd{n % 2 ? "t-red" : "t-blue"}}));
    }
    return changes;
}

// Set-up for the benchmarks that start from a finished library. It hands over one change at a time
// and runs outside their timed rounds.
SyncReplica replicaOf(const std::vector<SyncChange>& changes) {
    SyncReplica replica;
    for (const auto& change : changes) replica.apply(change);
    return replica;
}

// Edits of machine "B" spread over the items: titles, stars, comments and tags.
std::vector<SyncChange> edits(std::int64_t items, std::int64_t count, std::uint64_t incarnation = 1) {
    // The incarnation is part of each change's id, so two calls with the same incarnation would
    // make changes under the same author and incarnation again.
    SyncAuthor author("B", incarnation);
    std::vector<SyncChange> changes;
    changes.reserve(static_cast<std::size_t>(count));
    for (std::int64_t n = 0; n < count; ++n) {
        // 7919 is prime and shares no factor with the item counts used here, so the first `items`
        // edits each hit a different item in scattered order: with 10,000 items, edits 0, 1 and 2
        // go to items 0, 7919 and 5838. `items` must not be zero.
        const std::string id = itemID((n * 7919) % items);
        SyncOp op;
        // The four kinds take turns. As 4 divides the item counts, an item hit again gets the same
        // kind of edit: with 10,000 items, edits 1 and 10,001 both set the star of item 7919.
        switch (n % 4) {
        case 0:
            op = {SyncOp::Set{"title", SyncValue::text("Edit " + std::to_string(n))}};
            break;
        case 1:
            op = {SyncOp::Set{"starred", SyncValue::flag(n % 8 == 1)}};
            break;
        case 2:
            op = {SyncOp::CommentAdd{"B-" + std::to_string(n % 5), SyncValue::text("Looks good")}};
            break;
        default:
            op = {SyncOp::TagAdd{"t-red"}};
            break;
        }
        changes.push_back(author.make({Kind::item, id}, std::move(op), 100000 + n, 100000 + n));
    }
    return changes;
}

void ApplyChanges(benchmark::State& state) {
    const std::int64_t items = state.range(0);
    const std::vector<SyncChange> base = libraryChanges(items);
    // 1,000,000 changes in all, or the library's own where it makes more (at 1,000,000 items).
    const std::int64_t total = std::max<std::int64_t>(1000000, static_cast<std::int64_t>(base.size()));
    // The edits fill up what the library leaves of the total: 969,995 at 10,000 items, 699,995 at
    // 100,000 and none at 1,000,000, where the library alone makes 3,000,005 changes.
    const std::vector<SyncChange> more = edits(items, total - static_cast<std::int64_t>(base.size()));
    for (auto _ : state) {
        // Held by pointer so that the moment of its destruction can be chosen, inside the pause
        // below. Each round starts from an empty replica; a reused one would already hold every
        // change.
        auto replica = std::make_unique<SyncReplica>();
        bench::timeRound("apply", long(items), [&] {
            replica->apply(base);
            replica->apply(more);
        });
        benchmark::DoNotOptimize(replica->seen.size());
        state.PauseTiming(); // letting go of the replica is not applying
        replica.reset();
        state.ResumeTiming();
    }
    state.counters["changes/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(groupedWhole(total, "en") + " changes over " + std::to_string(items) +
                   " items; aim 1,500,000 changes/s or more");
    // The guard keeps a missing or zero figure out of the division. A fastest round of 500 ms for
    // 1,000,000 changes gives 2,000,000 changes a second; the aim is met up to about 667 ms.
    if (const double ms = bench::figure("apply", long(items)); ms > 0) {
        const double rate = double(total) / (ms / 1000);
        bench::judgeAtLeast("sync replica: apply " + std::to_string(items), rate, 1'500'000,
                            bench::lead("sync replica", long(items)) + groupedWhole(total, "en") +
                                " changes applied at " + groupedWhole(std::int64_t(rate), "en") +
                                " changes/s; aim 1,500,000 changes/s or more");
    }
}

// A backlog of `notes` notes of 100 changes each, edits of machine "B" over 10,000 items.
std::vector<std::string> backlogNotes(std::int64_t notes) {
    // 100 notes make 10,000 edits, one for each item; 2,000 notes make 200,000, so each item is
    // edited 20 times.
    const std::vector<SyncChange> backlog = edits(10000, notes * 100, 2);
    std::vector<std::string> sealed;
    for (std::int64_t n = 0; n < notes; ++n) {
        std::vector<SyncChange> run(backlog.begin() + n * 100, backlog.begin() + (n + 1) * 100);
        // Only the first piece is kept, so a run of 100 changes has to fit in one note within
        // kNoteLimit. Longer texts or longer runs must respect that, or the backlog would hold
        // fewer changes than its label says.
        sealed.push_back(SyncNotes::make(run, SyncNotes::kNoteLimit).front().bytes());
    }
    return sealed;
}

void perHundredNotes(benchmark::State& state, std::int64_t notes) {
    // The rate is hundreds of notes per second, and kInvert turns it into seconds per hundred:
    // 2,000 notes count as 20 an iteration.
    state.counters["s per 100 notes"] =
        benchmark::Counter(static_cast<double>(notes) / 100.0,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void MergeNoteBacklog(benchmark::State& state) {
    const std::int64_t notes = state.range(0);
    const SyncReplica library = replicaOf(libraryChanges(10000));
    const std::vector<std::string> sealed = backlogNotes(notes);
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy of the library for each round, made while the clock is paused. Without it,
        // later rounds would merge notes the replica had already taken in.
        auto replica = std::make_unique<SyncReplica>(library);
        state.ResumeTiming();
        bench::timeRound("merge", long(notes), [&] {
            for (const auto& note : sealed) {
                const auto changes = SyncNotes::read(note);
                replica->apply(*changes);
            }
        });
        benchmark::DoNotOptimize(replica->seen.size());
        state.PauseTiming();
        replica.reset();
        state.ResumeTiming();
    }
    perHundredNotes(state, notes);
    state.SetLabel(std::to_string(notes) + " notes of 100 changes into 10,000 items; aim 10 ms or less per 100 notes");
    // Scales the whole merge to 100 notes: 2,000 notes in 150 ms come to 7.5 ms, within the aim.
    if (const double ms = bench::figure("merge", long(notes)); ms >= 0)
        bench::judgeUnder("sync replica",
                          std::to_string(notes) + " notes of 100 changes merged into 10,000 items, per 100 notes",
                          ms * 100 / double(notes), 10);
}

// The read part of the merge above alone: opening the notes, with their digests checked.
void ReadNoteBacklog(benchmark::State& state) {
    const std::int64_t notes = state.range(0);
    const std::vector<std::string> sealed = backlogNotes(notes);
    // No named round is recorded here, so this reports a figure and a label but passes no
    // judgement of its own.
    for (auto _ : state)
        for (const auto& note : sealed) benchmark::DoNotOptimize(SyncNotes::read(note)->size());
    perHundredNotes(state, notes);
    state.SetLabel(std::to_string(notes) +
                   " notes of 100 changes read; the merge's part, whose whole aim is 10 ms or less per 100 notes");
}

void BuildView(benchmark::State& state) {
    const std::int64_t items = state.range(0);
    const SyncReplica replica = replicaOf(libraryChanges(items));
    for (auto _ : bench::rounds(state, "view", long(items))) benchmark::DoNotOptimize(replica.view().items.size());
    state.SetLabel(std::to_string(replica.seen.size()) + " changes; aim " + (items > 10000 ? "200" : "20") +
                   " ms or less");
    // Every count above 10,000 is held to the same 200 ms, 1,000,000 items included.
    bench::judgeStep("sync replica", "the view of " + std::to_string(replica.seen.size()) + " changes built", "view",
                     long(items), items > 10000 ? 200 : 20);
}

void ViewDigest(benchmark::State& state) {
    const std::int64_t items = state.range(0);
    // The view is built once, ahead of the rounds, so that only the digest is timed.
    const SyncView view = replicaOf(libraryChanges(items)).view();
    for (auto _ : bench::rounds(state, "digest", long(items))) benchmark::DoNotOptimize(view.digest());
    state.SetLabel(std::to_string(items) + " items; aim 15 ms or less at 10,000");
    if (items == 10000) bench::judgeStep("sync replica", "the view's digest", "digest", long(items), 15);
}

// Each text is 120 times five bytes, 600 in all, which over 2,000 comments gives the 1.2 MB in the
// labels. The comments fall on 50 items, 40 to each, all with different ids.
std::vector<SyncChange> noteSet() {
    std::string word;
    for (int i = 0; i < 120; ++i) word += "word ";
    SyncAuthor author("A", 1);
    std::vector<SyncChange> changes;
    for (std::int64_t i = 0; i < 2000; ++i)
        changes.push_back(author.make({Kind::item, "i" + std::to_string(i % 50)},
                                      {SyncOp::CommentAdd{"A-" + std::to_string(i), SyncValue::text(word)}}, i, i));
    return changes;
}

void MakeNotes(benchmark::State& state) {
    const std::vector<SyncChange> changes = noteSet();
    for (auto _ : bench::rounds(state, "make notes"))
        benchmark::DoNotOptimize(SyncNotes::make(changes, SyncNotes::kNoteLimit).size());
    state.SetLabel("2,000 changes, about 1.2 MB; aim 8 ms or less");
    bench::judgeStep("sync replica", "notes made of 2,000 changes, about 1.2 MB", "make notes", 0, 8);
}

void ReadNotes(benchmark::State& state) {
    const auto pieces = SyncNotes::make(noteSet(), SyncNotes::kNoteLimit);
    // All the pieces are opened in each round, however many the set was split into. Here bytes()
    // is called inside the timed loop, so its cost counts too, whereas the backlog above is turned
    // into bytes beforehand.
    for (auto _ : bench::rounds(state, "read notes"))
        for (const auto& piece : pieces) benchmark::DoNotOptimize(SyncNotes::read(piece.bytes())->size());
    state.SetLabel("2,000 changes, about 1.2 MB; aim 8 ms or less");
    bench::judgeStep("sync replica", "notes of 2,000 changes, about 1.2 MB, read", "read notes", 0, 8);
}

} // namespace

// Rounds enough to judge each on its fastest, the least disturbed by other work: an apply of its million
// changes or more takes up to a few seconds, a million items' view a few tenths.
BENCHMARK(ApplyChanges)->Apply(bench::itemCounts)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(MergeNoteBacklog)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);
// The same note counts as the merge, so each read figure can be set against its merge figure.
BENCHMARK(ReadNoteBacklog)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);
// Asks for at least three seconds of rounds instead of a fixed number, so small libraries get many
// rounds to find their fastest.
BENCHMARK(BuildView)->Apply(bench::itemCounts)->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ViewDigest)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(MakeNotes)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadNotes)->Unit(benchmark::kMillisecond);
ROZA_BENCHMARK_MAIN();
