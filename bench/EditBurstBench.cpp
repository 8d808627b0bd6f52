// A burst of ten edits in the window at library sizes (10,000 and 100,000 items; 1,000,000 with
// ROZA_BENCH_MILLION, outside CI): ten pictures saved (starred) from the grid one after the other,
// 100 ms apart, as a quick hand does, on a library folder with its journal. Printed: how many saves
// of the list were written for the ten (aim one or two: those that follow closely are written as
// one), the longest the main thread went without turning meanwhile, from the first edit until the
// last save landed and its reading was shown (aim under 16 ms), with how much of that gap the main
// thread worked itself (the rest it waited: for a processor, or for another thread), how long each
// edit took to show in the grid (at once: the main loop's next turn), and beside them one save of
// the list through the store, the floor of each save written. The burst starts once the library has
// finished opening. With ROZA_BENCH_MILLION the same burst runs again beside a load of every
// processor (a spinning process on each, at a lower priority, as a person's other work would be),
// with the same aim: the reference save is timed beside the load too. Between its steps the main
// loop sleeps until its next event, as a window's does, and its thread takes the short turns the
// program's start asks for it.
//
// Beside the burst of saves in the plain view, three more bursts, each judged the same way: five
// pictures moved to the Trash and then the same five restored (which change what the view holds),
// and ten saves in a view narrowed by a filter (images only) and in one searched by typed words.
// And three rewrites of the list by another program (as a sync from another computer writes it),
// each changing one title, judged on the longest stall alone.
// Run: build/bench/bench_EditBurstBench
#include "BenchMain.h"
#include "BusyMachine.h"
#include "Figures.h"
#include "GeneratedLibrary.h"
#include "ScratchFolder.h"
#include "support/QtApp.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "base/ThreadPool.h"
#include "base/ThreadPriority.h"
#include "library/Journal.h"
#include "library/JournalBases.h"
#include "library/KnownLibrary.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/ManifestText.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/GridView.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <time.h>

namespace {

using namespace roza;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The main loop run as a window runs it, asleep until an event comes, while the burst waits for
// what it watches: spinUntil and spinFor turn the loop without ever sleeping, and a main thread that
// never sleeps is, to the scheduler, one more busy thread beside the load, given a processor only
// in its turn. A tick every millisecond wakes the loop to look again at what is awaited.
bool idleUntil(const std::function<bool()>& done, int ms) {
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(1);
    const auto start = Clock::now();
    while (!done()) {
        if (msSince(start) > ms) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void idleFor(int ms) {
    idleUntil([] { return false; }, ms);
}

// Counts the lists written into place: each save renames a new file over the list.
class SaveCounter {
public:
    explicit SaveCounter(std::filesystem::path list) : list_(std::move(list)), last_(inode()) {
        watcher_ = std::thread([this] {
            while (!stop_) {
                const ino_t now = inode();
                if (now != 0 && now != last_) {
                    last_ = now;
                    ++saves_;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~SaveCounter() {
        stop_ = true;
        watcher_.join();
    }
    int saves() const { return saves_; }

private:
    ino_t inode() const {
        struct stat info {};
        return ::stat(list_.c_str(), &info) == 0 ? info.st_ino : 0;
    }
    std::filesystem::path list_;
    ino_t last_;
    std::atomic<int> saves_{0};
    std::atomic<bool> stop_{false};
    std::thread watcher_;
};

// The main thread's own processor time so far, in milliseconds.
double mainThreadWork() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

// The longest gap between turns of the main loop while it runs, and how much of it the main thread
// itself worked (the rest it waited for a processor, on a machine busy with other work).
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            const double work = mainThreadWork();
            const double gap = std::chrono::duration<double, std::milli>(now - last_).count();
            if (gap > longest_) {
                longest_ = gap;
                worked_ = work - lastWork_;
            }
            last_ = now;
            lastWork_ = work;
        });
        last_ = Clock::now();
        lastWork_ = mainThreadWork();
        timer_.start();
    }
    double longest() const { return longest_; }
    double worked() const { return worked_; }

private:
    QTimer timer_;
    Clock::time_point last_;
    double lastWork_ = 0;
    double longest_ = 0;
    double worked_ = 0;
};

// What a burst edits, and in which view.
enum class BurstKind { saves, trashAndRestore, filtered, words, outside };

const char* burstName(BurstKind kind) {
    switch (kind) {
    case BurstKind::saves:
        return "ten edits 100 ms apart";
    case BurstKind::trashAndRestore:
        return "five moves to the Trash then five restores, 100 ms apart";
    case BurstKind::filtered:
        return "ten edits 100 ms apart in a view of images only";
    case BurstKind::words:
        return "ten edits 100 ms apart in a view searched for \"generated picture\"";
    case BurstKind::outside:
        return "three rewrites of the list by another program, one title changed in each, each shown before the next";
    }
    return "";
}

void runBurst(benchmark::State& state, bool besideLoad, BurstKind kind = BurstKind::saves) {
    const long count = state.range(0);
    qtApp();
    // The window's thread takes the short turns the program's start asks for it.
    ThreadPriority::takeShortTurnsOnThisThread();
    bench::ScratchFolder home("edit-burst", bench::ScratchFolder::Kind::plain);
    Environment::Override data("XDG_DATA_HOME", (home.root / "support").string());
    Environment::Override places("XDG_STATE_HOME", (home.root / "state").string());
    Environment::Override route("ROZA_ROUTE", std::nullopt);
    const std::filesystem::path folder = home.root / "library";
    std::filesystem::create_directories(folder);
    LibraryStore store(folder);
    store.ensureLibrary();
    store.save(bench::generatedLibrary(int(count)));
    Journal::flushBasesAtExit();
    std::optional<bench::BusyMachine> load;
    if (besideLoad) load.emplace();
    // The reference: one save of the list through the store, with one item changed; the faster of
    // two, as the first read of a library in a process also has the journal look at its base.
    for (int round = 0; round < 2; ++round) {
        bench::timeRound("one save", count, [&] {
            LibraryLine::Guard line(folder);
            Manifest manifest = store.readManifest(true);
            manifest.items.changing(1).title = "Changed " + std::to_string(round);
            store.save(std::move(manifest));
        });
        Journal::flushBasesAtExit();
    }

    writeReplacing(home.root / "prefs.json", "{}");
    AppModel model(Prefs::open(home.root / "prefs.json"));
    model.setLibrary(KnownLibrary{"lib", folder, "Roza"});
    model.reloadLibrary();
    idleUntil([&] { return model.reading().has_value(); }, 600000);
    auto host = std::make_unique<QWidget>();
    auto* grid = new GridView(&model, host.get());
    grid->resize(1200, 800);
    // The library finished opening: its index of words made (and shown) and the search pool idle.
    idleUntil([&] { return model.searchIndex()->findsWords(); }, 600000);
    idleUntil([] { return ThreadPool::userInitiated().waitUntilIdle(std::chrono::milliseconds(0)); }, 600000);
    idleFor(1000);
    GridController* controller = GridController::current();
    if (kind == BurstKind::filtered || kind == BurstKind::words) {
        if (kind == BurstKind::filtered) {
            LibraryViewState view = model.view();
            view.kind = "image";
            model.setView(view);
        } else {
            model.setQuery("generated picture");
        }
        idleFor(1000);
        idleUntil([] { return ThreadPool::userInitiated().waitUntilIdle(std::chrono::milliseconds(0)); }, 600000);
    }

    int round = 0;
    if (kind == BurstKind::outside) {
        double longestStall = 0, stallWorked = 0, slowestShow = 0;
        for (auto _ : state) {
            // The texts another program writes, made ahead: each changes one more title.
            Manifest changed = store.readManifest(false);
            struct Rewrite {
                std::string id, title, text;
            };
            std::vector<Rewrite> rewrites;
            for (int k = 0; k < 3; ++k) {
                // A shown item (those in the Trash are not).
                const std::string id = controller->items[std::size_t(round * 3 + k) * 97 % controller->items.size()].id;
                std::size_t at = 0;
                while (changed.items[at].id != id) ++at;
                const std::string title = "Rewritten elsewhere " + std::to_string(round * 3 + k);
                changed.items.changing(at).title = title;
                rewrites.push_back({id, title, manifestText(changed, true)});
            }
            StallMeter meter;
            for (const Rewrite& rewrite : rewrites) {
                // Written on a thread of its own, as the other program does; then the window's
                // look at the folder (which the window makes every few seconds) finds it.
                std::atomic<bool> done{false};
                std::thread writer([&] {
                    writeReplacing(folder / "library.json", rewrite.text);
                    done = true;
                });
                idleUntil([&] { return done.load(); }, 600000);
                writer.join();
                const auto written = Clock::now();
                model.lookAtDisk();
                idleUntil(
                    [&] {
                        const std::optional<LibraryItem> shown = controller->item(rewrite.id);
                        return shown && shown->title == rewrite.title;
                    },
                    600000);
                slowestShow = std::max(slowestShow, msSince(written));
                idleFor(100);
            }
            idleUntil([] { return ThreadPool::userInitiated().waitUntilIdle(std::chrono::milliseconds(0)); }, 600000);
            idleFor(500);
            ++round;
            if (meter.longest() > longestStall) {
                longestStall = meter.longest();
                stallWorked = meter.worked();
            }
        }
        bench::judge("edit burst " + std::to_string(int(kind)) + " " + std::to_string(count), longestStall <= 16,
                     "[edit burst] %ld items, %s: the main thread's longest stall %.1f ms (aim under 16 ms; it "
                     "worked %.1f ms of it), each rewrite shown within %.0f ms of the window's look at the folder",
                     count, burstName(kind), longestStall, stallWorked, slowestShow);
        host.reset();
        Journal::flushBasesAtExit();
        return;
    }
    double longestStall = 0, stallWorked = 0, slowestShow = 0, lastLanded = 0;
    int saves = 0;
    for (auto _ : state) {
        // Ten shown items not saved yet, a different ten each round.
        std::vector<std::string> ids;
        for (std::size_t at = 0; at < controller->items.size() && ids.size() < 10; ++at) {
            const LibraryItem& item = controller->items[(at * 37 + std::size_t(round) * 11) % controller->items.size()];
            if (!item.starred && std::find(ids.begin(), ids.end(), item.id) == ids.end()) ids.push_back(item.id);
        }
        ++round;
        SaveCounter counter(folder / "library.json");
        StallMeter meter;
        const auto start = Clock::now();
        double showRound = 0;
        for (std::size_t k = 0; k < ids.size(); ++k) {
            const auto edited = Clock::now();
            const bool trash = kind == BurstKind::trashAndRestore;
            // The first five go to the Trash, the last five bring them back.
            const std::string& id = trash ? ids[k % 5] : ids[k];
            if (!trash)
                controller->save({id}, false);
            else if (k < 5)
                controller->moveToTrash({id});
            else
                controller->restore({id});
            // Shown once the grid's queued reading has run: the loop's next turns.
            idleUntil(
                [&] {
                    const std::optional<LibraryItem> shown = controller->item(id);
                    if (trash) return k < 5 ? !shown : shown.has_value();
                    return shown && shown->starred;
                },
                600000);
            showRound = std::max(showRound, msSince(edited));
            idleFor(100);
        }
        // Every edit shown ahead of its save has landed, as the window hears of it: the main
        // thread never waits for the queue of edits here, which beside a load would hand its
        // processor to other work.
        idleUntil([&] { return model.ahead().empty(); }, 600000);
        const double landed = msSince(start);
        // The reading of the last save shown, and what follows it (its index of words).
        idleUntil([&] { return model.seenOnDisk() == store.changeStamp(); }, 600000);
        idleFor(500);
        saves = counter.saves();
        if (meter.longest() > longestStall) {
            longestStall = meter.longest();
            stallWorked = meter.worked();
        }
        slowestShow = std::max(slowestShow, showRound);
        lastLanded = std::max(lastLanded, landed);
    }
    bench::judge("edit burst " + std::to_string(int(kind)) + (besideLoad ? " beside a load " : " ") +
                     std::to_string(count),
                 saves <= 2 && longestStall <= 16,
                 "[edit burst%s] %ld items, %s: %d saves of the list written (aim one or two), the main thread's "
                 "longest stall %.1f ms (aim under 16 ms; it worked %.1f ms of it), each edit shown within %.1f ms, "
                 "the last landed after %.0f ms; beside one save through the store %.0f ms",
                 besideLoad ? ", beside a load" : "", count, burstName(kind), saves, longestStall, stallWorked,
                 slowestShow, lastLanded, bench::figure("one save", count));
    host.reset();
    Journal::flushBasesAtExit();
}
void Burst(benchmark::State& state) { runBurst(state, false); }
void BurstBesideLoad(benchmark::State& state) { runBurst(state, true); }
void TrashBurst(benchmark::State& state) { runBurst(state, false, BurstKind::trashAndRestore); }
void FilteredBurst(benchmark::State& state) { runBurst(state, false, BurstKind::filtered); }
void WordsBurst(benchmark::State& state) { runBurst(state, false, BurstKind::words); }
void OutsideBurst(benchmark::State& state) { runBurst(state, false, BurstKind::outside); }

BENCHMARK(Burst)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(TrashBurst)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FilteredBurst)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(WordsBurst)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(OutsideBurst)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond)->Iterations(1);
// Beside a load only where a run asks for the million, outside CI.
const bool besideLoadRegistered =
    bench::millionAsked() && benchmark::RegisterBenchmark("BurstBesideLoad", BurstBesideLoad)
                                 ->Apply(bench::itemCounts)
                                 ->Unit(benchmark::kMillisecond)
                                 ->Iterations(1);

} // namespace

ROZA_BENCHMARK_MAIN();
