// Landing what all machines agreed on in a library: planning a synced view over a library of 10,000
// and 100,000 items (aim 40 ms and 400 ms); applyIncoming of a view in which 10,000 items changed,
// the writes of library.json and the id catalogue included (aim 400 ms in a library of 10,000);
// applyIncoming when nothing is new, which writes nothing (aim 60 ms); and reading 50 MB of new
// journal lines (aim 300 ms). Each prints its aim beside the figure.

#include "base/Environment.h"
#include "base/Files.h"
#include "BenchMain.h"
#include "Figures.h"
#include "FolderBridge.h"
#include "library/JournalLines.h"
#include "library/LibraryStore.h"
#include "library/SyncIdentity.h"
#include "ScratchFolder.h"
#include "sync/BridgeEngine.h"
#include "sync/SyncApply.h"
#include "sync/SyncBridge.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace roza;

namespace {

using Kind = SyncTarget::Kind;

// Pads the number with zeros to eight digits: 42 gives "i00000042". The min keeps the unsigned
// subtraction from wrapping when there are more than eight digits; such a number is kept whole,
// without padding.
std::string itemID(std::int64_t n) {
    std::string digits = std::to_string(n);
    return "i" + std::string(8 - std::min<std::size_t>(8, digits.size()), '0') + digits;
}

SyncValue text(std::string value) { return SyncValue::text(std::move(value)); }

// Another machine's library of `items` links on ten boards with three tags: a create, a machine bundle
// and a tag add per item.
std::vector<SyncChange> libraryChanges(SyncAuthor& author, std::int64_t items) {
    std::vector<SyncChange> changes;
    // Three changes for each item, and 13 for the ten boards and three tags: 10,000 items make
    // 30,013 changes.
    changes.reserve(std::size_t(items) * 3 + 13);
    std::int64_t wall = 1'700'000'000'000;
    // Steps the clock before each change, so no two share a time and the times rise in the order
    // of the list.
    const auto make = [&](SyncTarget target, SyncOp op) {
        ++wall;
        changes.push_back(author.make(std::move(target), std::move(op), wall, wall));
    };
    // Boards and tags come before the items, so the board and tag an item names have already been
    // created when its changes are applied.
    for (int b = 0; b < 10; ++b)
        make({Kind::board, "b" + std::to_string(b)},
             {SyncOp::Create{{{"name", text("Board " + std::to_string(b))}, {"place", SyncValue::number(b)}}}});
    for (int t = 0; t < 3; ++t)
        make({Kind::tag, "t" + std::to_string(t)}, {SyncOp::Create{{{"name", text("tag " + std::to_string(t))}}}});
    // Items go round the boards and tags by remainder: item 42 is on board "b2" and gets "tag 0".
    // The board is named by its id, the tag by its name.
    for (std::int64_t n = 0; n < items; ++n) {
        const std::string id = itemID(n);
        // The value of addedAt is read before make steps the clock, so it is one less than the
        // time of the create that carries it.
        make({Kind::item, id}, {SyncOp::Create{{{"title", text("A page about thing " + std::to_string(n))},
                                                {"url", text("https://example.com/page/" + std::to_string(n))},
                                                {"board", text("b" + std::to_string(n % 10))},
                                                {"addedAt", SyncValue::number(double(wall))}}}});
        make({Kind::item, id}, {SyncOp::Machine{{{"kind", text("link")},
                                                 {"format", text("LINK")},
                                                 {"source", text("https://example.com/page/" + std::to_string(n))},
                                                 {"linkTitle", text("Thing " + std::to_string(n))}}}});
        make({Kind::item, id}, {SyncOp::TagAdd{"tag " + std::to_string(n % 3)}});
    }
    return changes;
}

// Applies the changes one by one, in the order given, to an empty replica.
SyncReplica replicaOf(const std::vector<SyncChange>& changes) {
    SyncReplica replica;
    for (const auto& change : changes) replica.apply(change);
    return replica;
}

void Plan(benchmark::State& state) {
    const std::int64_t items = state.range(0);
    SyncAuthor author("B", 1);
    const SyncReplica replica = replicaOf(libraryChanges(author, items));
    const SyncView view = replica.view();
    // The view and the known entities are worked out before the rounds, so only the plan itself is
    // measured.
    const SyncApply::Known known = SyncApply::known(replica.entities, {});
    // The library as it stands after the view landed once, so the plan compares every item.
    const Manifest manifest = SyncApply::plan(view, {}, Manifest{}, {}, false, known).manifest;
    // Each round plans against the same constant manifest and drops its result, so no round builds
    // on the one before.
    for (auto _ : bench::rounds(state, "plan", long(items))) {
        SyncApply::Plan plan = SyncApply::plan(view, {}, manifest, {}, false, known);
        benchmark::DoNotOptimize(plan.changed);
    }
    state.SetLabel(std::to_string(items) + " items in view and manifest; aim " + (items > 10000 ? "400" : "40") +
                   " ms or less");
    // The limit grows with the library: 40 ms at 10,000 items and 400 ms at 100,000.
    bench::judgeStep("sync apply", "the plan over the view and the manifest", "plan", long(items),
                     items > 10000 ? 400 : 40);
}

// A library on this machine with its bridge over a folder engine, the other machine's library landed.
struct Landed {
    // Members are made in this order: the scratch folder first, since the folder path and the data
    // override are derived from it. They go in reverse, so the scratch folder is removed last.
    bench::ScratchFolder scratch{"syncapply", bench::ScratchFolder::Kind::inMemory};
    fs::path folder = scratch.root;
    Environment::Override data;
    std::unique_ptr<SyncBridge> bridge;
    SyncAuthor other{"B", 7};
    // Starts well past the times libraryChanges gives, which end at 1'700'000'300'013 for 100,000
    // items, so each rename is later than the create it follows.
    std::int64_t wall = 1'800'000'000'000;

    explicit Landed(std::int64_t items) : data("XDG_DATA_HOME", (folder / "data").string()) {
        const fs::path root = folder / "library";
        fs::create_directories(root);
        // The library is made on disk before the bridge is opened over it.
        LibraryStore(root).ensureLibrary();
        bridge = bench::folderBridge(folder, root);
        // The engine takes the other machine's changes first and applyIncoming then lands them, so
        // the benchmarks start with the items already in the library and do not measure that first
        // apply.
        bridge->engine().take(libraryChanges(other, items), true);
        bridge->applyIncoming();
    }
    // The bridge goes while the data override and the scratch folder still stand.
    ~Landed() { bridge.reset(); }
    // Another machine renames `count` items.
    void renameItems(std::int64_t count, std::int64_t items, int round) {
        std::vector<SyncChange> changes;
        changes.reserve(std::size_t(count));
        for (std::int64_t n = 0; n < count; ++n) {
            ++wall;
            // The renamed items are spread evenly by a stride of items / count: 10,000 out of
            // 100,000 gives 10, so items 0, 10, 20 and so on; out of 10,000 it gives 1, so every
            // item. The count must not exceed the items, or the stride is 0 and all the changes
            // fall on item 0. The round is part of the title, so each round brings a new one.
            changes.push_back(other.make({Kind::item, itemID(n * (items / count))},
                                         {SyncOp::Set{"title", text("Renamed " + std::to_string(round))}}, wall, wall));
        }
        // Only hands the changes to the engine; the caller runs applyIncoming, so that it can time
        // the apply alone.
        bridge->engine().take(changes, true);
    }
};

// Uses the steady clock, which a change of the system time does not move.
double millisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void ApplyTenThousandChanged(benchmark::State& state) {
    const std::int64_t items = state.range(0);
    Landed landed(items);
    int round = 0;
    for (auto _ : state) {
        // Making and taking the renames happens before the clock starts, so the figure holds only
        // the apply.
        landed.renameItems(10000, items, ++round);
        const auto start = std::chrono::steady_clock::now();
        landed.bridge->applyIncoming();
        // The benchmark library wants seconds here, while noteRound is given milliseconds, the
        // unit the limit below is in.
        state.SetIterationTime(millisSince(start) / 1000.0);
        bench::noteRound("ten thousand", long(items), millisSince(start));
    }
    state.SetLabel(std::to_string(items) + " items, 10,000 changed, writes included; aim 400 ms or less" +
                   (items > 10000 ? " at 10,000 (a reference here)" : ""));
    // Only the library of 10,000 items is judged; the larger one is printed as a reference.
    if (items == 10000)
        bench::judgeStep("sync apply", "10,000 changed items applied, writes included", "ten thousand", long(items),
                         400);
}

// The word struct is needed in the return type, as the function stat hides the type of the same
// name. The facts start as zeros and stay so when the file can't be read.
struct stat statOf(const fs::path& file) {
    struct stat facts {};
    ::stat(file.c_str(), &facts);
    return facts;
}

void ApplyNothingNew(benchmark::State& state) {
    const std::int64_t items = state.range(0);
    Landed landed(items);
    const fs::path list = landed.bridge->root() / "library.json";
    // Taken after Landed has applied the first library, so that write does not count as a change.
    const auto before = statOf(list);
    for (auto _ : bench::rounds(state, "nothing new", long(items)))
        benchmark::DoNotOptimize(landed.bridge->applyIncoming());
    const auto after = statOf(list);
    // A file put in the old one's place has another inode, and a write into the same file moves
    // its modification time, so both are compared, the time down to the nanosecond.
    const bool untouched = before.st_ino == after.st_ino && before.st_mtim.tv_nsec == after.st_mtim.tv_nsec &&
                           before.st_mtim.tv_sec == after.st_mtim.tv_sec;
    state.SetLabel(std::to_string(items) + " items; " +
                   (untouched ? "library.json untouched" : "library.json WRITTEN") + "; aim 60 ms or less" +
                   (items > 10000 ? " at 10,000 (a reference here)" : "") +
                   "; after a settled apply (a bridge's first apply plans in full)");
    if (items == 10000)
        bench::judgeStep("sync apply", "an apply with nothing new after a settled one", "nothing new", long(items), 60);
    // The flag counts as 1 or 0 against a least value of 1. Unlike the time, it is judged at both
    // sizes.
    bench::judgeAtLeast("sync apply: untouched " + std::to_string(items), untouched, 1,
                        bench::lead("sync apply", long(items)) + "an apply with nothing new leaves library.json " +
                            (untouched ? "untouched" : "WRITTEN") + "; aim untouched");
}

// The same when the last apply's settled state does not hold (a bridge's first apply after a start):
// library.json's time is touched before each round, so the whole plan runs and finds nothing to write.
void ApplyNothingNewPlannedInFull(benchmark::State& state) {
    const std::int64_t items = state.range(0);
    Landed landed(items);
    const fs::path list = landed.bridge->root() / "library.json";
    // Kept for its inode alone, as the touch in each round moves the file's times.
    const auto before = statOf(list);
    for (auto _ : state) {
        ::utimensat(AT_FDCWD, list.c_str(), nullptr, 0);
        // The clock starts after the touch, so the touch is not part of the figure.
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(landed.bridge->applyIncoming());
        state.SetIterationTime(millisSince(start) / 1000.0);
        bench::noteRound("planned in full", long(items), millisSince(start));
    }
    // The modification time says nothing here, since the rounds set it themselves; the inode still
    // shows whether another file has taken the list's place.
    const bool sameFile = statOf(list).st_ino == before.st_ino;
    if (items == 10000)
        bench::judgeStep("sync apply", "an apply with nothing new, planned in full", "planned in full", long(items),
                         60);
    bench::judgeAtLeast("sync apply: not rewritten " + std::to_string(items), sameFile, 1,
                        bench::lead("sync apply", long(items)) +
                            "an apply with nothing new, planned in full, leaves library.json " +
                            (sameFile ? "not rewritten" : "WRITTEN") + "; aim not rewritten");
    state.SetLabel(std::to_string(items) + " items; " +
                   (sameFile ? "library.json not rewritten" : "library.json WRITTEN") + "; aim 60 ms or less" +
                   (items > 10000 ? " at 10,000 (a reference here)" : ""));
}

void ReadJournal(benchmark::State& state) {
    const bench::ScratchFolder scratch("syncjournal", bench::ScratchFolder::Kind::inMemory);
    const fs::path& folder = scratch.root;
    {
        // The inner block ends the bridge and then the data override before the scratch folder
        // that holds their files is removed.
        Environment::Override data("XDG_DATA_HOME", (folder / "data").string());
        const fs::path root = folder / "library";
        const SyncIdentity identity{"lbench", "mbench", "1"};
        auto engine = std::make_unique<FolderBridgeEngine>(std::make_unique<FolderSyncEngine>(
            SyncMailbox::inFolder(folder / "mail"), identity.mac, "Mac", folder / "state" / "engine.json"));
        SyncBridge bridge(root, identity, SyncCloud::iCloud(), SyncBridge::Kept{}, std::move(engine), folder / "state");
        const fs::path journal = bridge.journalFolder();
        fs::create_directories(journal);
        std::ofstream out(journal / "segment.jsonl", std::ios::binary);
        SyncAuthor author("mbench", 1);
        std::uint64_t bytes = 0;
        std::int64_t changes = 0;
        const std::string turn = "{\"by\":\"window\",\"wall\":5}\n";
        // Writes lines until they reach 50 MB, which is 52,428,800 bytes. The size is checked
        // before each change, so the file runs over by less than one change and one turn line.
        for (std::int64_t n = 0; bytes < 50ull << 20; ++n) {
            const std::string line = *Journal::changeLine(author.make(
                                         {Kind::item, itemID(n)},
                                         {SyncOp::Set{"title", text("A title of a saved page " + std::to_string(n))}},
                                         1'700'000'000'000 + n, n)) +
                                     "\n";
            out << line;
            bytes += line.size();
            ++changes;
            // A turn line follows every twentieth change, first after n = 19. It adds to the bytes
            // but not to the changes, so the label compares changes with changes.
            if (n % 20 == 19) {
                out << turn;
                bytes += turn.size();
            }
        }
        // Closing writes out what the stream still buffers; without it the rounds could read a
        // journal with its end cut off.
        out.close();
        std::size_t read = 0;
        for (auto _ : bench::rounds(state, "journal")) {
            // Forgets what the bridge kept of the journal, so each round reads the whole file
            // again and not just what was added since the round before.
            bridge.kept().journal.clear();
            read = bridge.readJournal().send.size();
            benchmark::DoNotOptimize(read);
        }
        // The shift by 20 turns bytes into whole megabytes, rounded down. The read count is that
        // of the last round.
        state.SetLabel(std::to_string(bytes >> 20) + " MB, " + std::to_string(read) + " of " + std::to_string(changes) +
                       " changes read; aim 300 ms or less");
        // The name must be the one given to the rounds above, as the figure is looked up by it.
        bench::judgeStep("sync apply", "the journal of " + std::to_string(bytes >> 20) + " MB read", "journal", 0, 300);
    }
}

} // namespace

BENCHMARK(Plan)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// Manual time, because each round has to prepare 10,000 renames that must not be measured. The
// rounds are fixed at three, so this costly preparation is not repeated as often as the library
// would choose.
BENCHMARK(ApplyTenThousandChanged)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyNothingNew)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// Manual time here too, to leave out the touch of library.json before each apply.
BENCHMARK(ApplyNothingNewPlannedInFull)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReadJournal)->Unit(benchmark::kMillisecond);
ROZA_BENCHMARK_MAIN();
