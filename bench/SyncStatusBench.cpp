// What sync says and when it looks: the status words for one set of facts in 2 µs or less; the folder
// engine's health with Google Drive's settings database to read in 1 ms or less; watching a mailbox of
// 10,000 files starts in 50 ms or less, and a file written into it ends a waiting look within 150 ms
// (the median of 100; the stream gathers events for 100 ms, its latency, which is the reference).
// Adding a library to a synced one that already holds it plans 10,404 items in 15 ms or less and
// 100,000 in 150 ms or less.

#include "base/Digest.h"
#include "BenchMain.h"
#include "Figures.h"
#include "model/plain/SyncStatusWords.h"
#include "platform/GoogleDrive.h"
#include "ScratchFolder.h"
#include "sync/FolderSyncEngine.h"
#include "sync/SyncJoin.h"
#include "sync/SyncReplica.h"
#include "sync/SyncWake.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace roza;

double millisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Arg 0: in sync, no count to write; arg 1: sending 10,404 changes, a count grouped by the locale.
void statusWords(benchmark::State& state) {
    const double now = 2'000'000'000;
    SyncFacts facts;
    facts.cloud = SyncCloud::googleDrive("designer@example.com");
    facts.on = true;
    facts.others = {
        {"MacBook Air", "a", now - 3600, now}, {"Mac Studio", "b", now - 120, now}, {"Attic", "c", {}, now}};
    if (state.range(0) == 1) facts.waiting = 10404;
    const std::string step = state.range(0) == 1 ? "words waiting" : "words";
    for (auto _ : bench::rounds(state, step)) benchmark::DoNotOptimize(SyncStatusWords::make(facts, now, "en_US"));
    state.counters["aim_us"] = 2;
    bench::judgeStep("sync status", std::string("the status words") + (state.range(0) == 1 ? ", 10,404 waiting" : ""),
                     step, 0, 0.002);
}
BENCHMARK(statusWords)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void healthWithDriveDatabase(benchmark::State& state) {
    const bench::ScratchFolder scratch("health", bench::ScratchFolder::Kind::inMemory);
    const fs::path& home = scratch.root;
    const fs::path stream = home / "Library" / "CloudStorage" / "GoogleDrive-designer@example.com" / "My Drive";
    fs::create_directories(stream);
    const fs::path driveFS = home / "Library" / "Application Support" / "Google" / "DriveFS";
    fs::create_directories(driveFS);
    sqlite3* database = nullptr;
    sqlite3_open((driveFS / "root_preference_sqlite.db").c_str(), &database);
    sqlite3_exec(database,
                 "CREATE TABLE roots (root_path TEXT, is_my_drive INTEGER);"
                 "INSERT INTO roots VALUES ('/home/ann/My Drive', 1), ('/home/ann/Photos', 0);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(database);
    GoogleDrive::installedCheck() = [] { return true; };
    GoogleDrive::runningCheck() = [] { return true; };
    {
        FolderSyncEngine engine(SyncMailbox::init(stream, "Lib", "1"), "A", "Mac A", home / "state" / "engine.json");
        engine.setUp();
        for (int i = 0; i < 5; ++i)
            engine.record(SyncTarget{SyncTarget::Kind::item, "i" + std::to_string(i)},
                          SyncOp{SyncOp::Create{SyncFields{{"title", SyncValue::text("x")}}}}, 1000, 1000);
        engine.postChanges();
        for (auto _ : bench::rounds(state, "health")) benchmark::DoNotOptimize(engine.health(home));
    }
    GoogleDrive::installedCheck() = &GoogleDrive::isInstalled;
    GoogleDrive::runningCheck() = &GoogleDrive::isRunning;
    state.counters["aim_ms"] = 1;
    bench::judgeStep("sync status", "the engine's health with the Drive database", "health", 0, 1);
}
BENCHMARK(healthWithDriveDatabase)->Unit(benchmark::kMillisecond);

void wakeInTenThousandFiles(benchmark::State& state) {
    const bench::ScratchFolder scratch("wake", bench::ScratchFolder::Kind::inMemory);
    const fs::path mail = scratch.root / "mail";
    for (int folder = 0; folder < 100; ++folder) {
        const fs::path notes = mail / "notes" / ("m" + std::to_string(folder));
        fs::create_directories(notes);
        for (int file = 0; file < 100; ++file) std::ofstream(notes / (std::to_string(file) + ".note")) << "note";
    }
    double startMillis = 0;
    std::vector<double> wakes;
    for (auto _ : state) {
        SyncWake wake(mail, {}, {SyncWake::ignoringOfCard(mail, mail / "cards" / "A.card")});
        const auto started = std::chrono::steady_clock::now();
        wake.start();
        startMillis = millisSince(started);
        wakes.clear();
        for (int round = 0; round < 100; ++round) {
            std::chrono::steady_clock::time_point written;
            std::thread writer([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                written = std::chrono::steady_clock::now();
                std::ofstream(mail / "notes" / "m7" / ("new-" + std::to_string(round) + ".note")) << "note";
            });
            const SyncWake::Why why = wake.next(std::nullopt);
            writer.join();
            if (why == SyncWake::Why::changed) wakes.push_back(millisSince(written));
        }
    }
    std::sort(wakes.begin(), wakes.end());
    state.counters["start_ms"] = startMillis;
    state.counters["start_aim_ms"] = 50;
    state.counters["wake_median_ms"] = wakes.empty() ? -1 : wakes[wakes.size() / 2];
    state.counters["wake_aim_ms"] = 150;
    state.counters["latency_ms"] = 100;
    bench::judgeUnder("sync status", "the wake over 10,000 note files started", startMillis, 50);
    if (!wakes.empty())
        bench::judgeUnder("sync status", "a new note waking the wait (the median of 100)", wakes[wakes.size() / 2],
                          150);
}
BENCHMARK(wakeInTenThousandFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

// A library of `count` items, every fifth a link, the pictures on four boards with a tag on every
// third, planned against a synced library made from it. Arg 1 = 0: the same library, every item
// already synced; 1: another library of the same size, every item added.
void planJoin(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const auto library = [&](const std::string& word) {
        std::vector<SyncJoin::LocalItem> items;
        items.reserve(static_cast<std::size_t>(count));
        for (int j = 0; j < count; ++j) {
            SyncJoin::LocalItem item;
            item.id = uuidString();
            item.title = "Item " + std::to_string(j);
            if (j % 5 == 0) {
                item.address = "https://" + word + std::to_string(j) + ".example.com/page";
            } else {
                item.fingerprint = sha256Hex(item.id);
                item.board = "Board " + std::to_string(j % 4);
                if (j % 3 == 0) item.tags = {"red"};
            }
            items.push_back(std::move(item));
        }
        return items;
    };
    const std::vector<SyncJoin::LocalItem> synced = library("site");
    const std::vector<SyncJoin::LocalItem> local = state.range(1) == 0 ? synced : library("other");
    SyncReplica replica;
    SyncAuthor author("mA0000", 1);
    for (const SyncChange& change : SyncJoin::changes(synced, {}, {}, {}, {}, author, 1000, 1000))
        replica.apply(change);
    const SyncView view = replica.view();
    std::size_t added = 0;
    const std::string step = state.range(1) == 0 ? "join synced" : "join added";
    for (auto _ : bench::rounds(state, step, count)) {
        const SyncJoin::Plan plan = SyncJoin::plan(local, view.items);
        added = plan.add.size();
        benchmark::DoNotOptimize(plan);
    }
    if (added != (state.range(1) == 0 ? 0u : local.size())) state.SkipWithError("the plan added the wrong items");
    state.counters["aim_ms"] = count > 10404 ? 150 : 15;
    bench::judgeStep("sync status",
                     std::string("the join's plan, every item ") + (state.range(1) == 0 ? "already synced" : "added"),
                     step, count, count > 10404 ? 150 : 15);
}
// 10,404 and 100,000 items, and 1,000,000 (aim as at 100,000) when ROZA_BENCH_MILLION asks.
void planJoinSizes(benchmark::internal::Benchmark* bench) {
    bench->ArgsProduct({{10404, 100000}, {0, 1}});
    if (roza::bench::millionAsked()) bench->ArgsProduct({{1000000}, {0, 1}});
}
BENCHMARK(planJoin)->Apply(planJoinSizes)->Unit(benchmark::kMillisecond);

} // namespace

ROZA_BENCHMARK_MAIN();
