// The shared-folder engine on tmpfs, each figure beside a plain tool on the same bytes: three engines
// post, read and confirm 2,000 changes at 0.5 ms or less a change (beside `cp -r` of the mailbox);
// one readOthers of another engine's 20 notes changing one field of each of 10,000 items in 250 ms or
// less, and of 100,000 items in 2.5 s (beside `cp -r` of the notes); saveState with 5,000 applied
// changes in 10 ms or less (beside `cp` of engine.json); fetchOriginal of 1 GiB within 1.2 times
// `sha256sum` on it, its peak memory growing 8 MiB or less; one readOthers over three hostile
// machines' snapshots of under 200 bytes each claiming 9,999,999 of its own ids and two notes stamped
// at the top of the time range, and the next start, each growing peak memory by 100 MiB or less; and
// one readOthers over one snapshot of 1.6 MB naming a million other computers, each claiming
// 9,999,999 ids, then an idle pass, each growing peak memory by 100 MiB or less, with the card this
// computer writes afterwards; and, with 10,000 and 100,000 cards of made-up computers planted a while
// ago, each saying it wrote 9,999,999 changes, and a snapshot claiming them all, the pass that meets
// them, an idle pass after it in 20 ms and 200 ms or less (beside `du -s` of the cards), and the
// snapshot this computer posts then (beside one of its own item alone).

#include "base/Digest.h"
#include "base/Files.h"
#include "base/Lzfse.h"
#include "BenchMain.h"
#include "Figures.h"
#include "sync/FolderSyncEngine.h"
#include "sync/SyncNotes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace roza;
using namespace roza::bench;
using Kind = SyncTarget::Kind;

// A folder on tmpfs where one is mounted, so the figures are the engine's and not the disk's.
struct TmpfsFolder {
    fs::path root;
    explicit TmpfsFolder(const std::string& name) {
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        root = base / ("roza-bench-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "cloud");
    }
    ~TmpfsFolder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::unique_ptr<FolderSyncEngine> engine(const SyncMailbox& mailbox, const std::string& mac) const {
        return std::make_unique<FolderSyncEngine>(mailbox, mac, "Machine " + mac,
                                                  root / ("state-" + mac) / "engine.json");
    }
};

SyncOp titled(const std::string& title) { return {SyncOp::Create{SyncFields{{"title", SyncValue::text(title)}}}}; }

// Machine A of `mailbox`, set up, with the one item it made posted: what a hostile folder meets.
std::unique_ptr<FolderSyncEngine> oneItemPosted(const TmpfsFolder& folder, const SyncMailbox& mailbox) {
    auto a = folder.engine(mailbox, "A");
    a->setUp();
    a->addChanges({a->author.make(SyncTarget{Kind::item, "i1"}, titled("Item"), 1000, 0)}, false);
    a->postChanges();
    return a;
}

double commandMillis(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void recordMillis(const std::string& step, long count, double ms) {
    auto [at, fresh] = fastest().emplace(std::make_pair(step, count), ms);
    if (!fresh) at->second = std::min(at->second, ms);
}

void postReadConfirm(benchmark::State& state) {
    constexpr int kChanges = 2000;
    for (auto _ : state) {
        TmpfsFolder folder("folder-exchange");
        const SyncMailbox mailbox = SyncMailbox::init(folder.root / "cloud", "Bench", "b1");
        auto a = folder.engine(mailbox, "A"), b = folder.engine(mailbox, "B"), c = folder.engine(mailbox, "C");
        a->setUp();
        for (int i = 0; i < kChanges; ++i)
            a->addChanges(
                {a->author.make(SyncTarget{Kind::item, "i" + std::to_string(i)}, titled("Item"), 1000 + i, 0)}, false);
        timeRound("exchange", kChanges, [&] {
            a->postChanges();
            b->readOthers();
            c->readOthers();
            b->postChanges();
            c->postChanges();
            a->readOthers();
        });
        if (!a->outbox.empty()) state.SkipWithError("the changes were not confirmed");
        recordMillis("cp of the mailbox", kChanges,
                     commandMillis("cp -r '" + mailbox.root.string() + "' '" + (folder.root / "copy").string() + "'"));
    }
}
BENCHMARK(postReadConfirm)->Iterations(3)->Unit(benchmark::kMillisecond);

void readTwentyNotes(benchmark::State& state) {
    const long count = state.range(0);
    for (auto _ : state) {
        TmpfsFolder folder("folder-read");
        const SyncMailbox mailbox = SyncMailbox::init(folder.root / "cloud", "Bench", "b1");
        auto a = folder.engine(mailbox, "A"), b = folder.engine(mailbox, "B");
        a->setUp();
        std::vector<SyncChange> made;
        for (long i = 0; i < count; ++i)
            made.push_back(a->author.make(SyncTarget{Kind::item, "i" + std::to_string(i)}, titled("Item"), 1000, 0));
        a->addChanges(made, false);
        a->postChanges();
        b->readOthers();
        const long perNote = count / 20;
        for (long note = 0; note < 20; ++note) {
            std::vector<SyncChange> sets;
            for (long i = note * perNote; i < (note + 1) * perNote; ++i)
                sets.push_back(a->author.make(SyncTarget{Kind::item, "i" + std::to_string(i)},
                                              {SyncOp::Set{"title", SyncValue::text("Renamed " + std::to_string(i))}},
                                              2000, 0));
            a->addChanges(sets, false);
            a->postChanges();
        }
        std::size_t gained = 0;
        timeRound("readOthers", count, [&] { gained = b->readOthers(); });
        if (gained != std::size_t(count)) state.SkipWithError("not every change was read");
        recordMillis("cp of the notes", count,
                     commandMillis("cp -r '" + mailbox.notesFolder("A").string() + "' '" +
                                   (folder.root / "copy").string() + "'"));
    }
}
BENCHMARK(readTwentyNotes)->Apply(itemCounts)->Iterations(2)->Unit(benchmark::kMillisecond);

void saveState(benchmark::State& state) {
    constexpr long kApplied = 5000;
    TmpfsFolder folder("folder-save");
    const SyncMailbox mailbox = SyncMailbox::init(folder.root / "cloud", "Bench", "b1");
    auto a = folder.engine(mailbox, "A");
    std::vector<SyncChange> made;
    for (long i = 0; i < kApplied; ++i)
        made.push_back(a->author.make(SyncTarget{Kind::item, "i" + std::to_string(i)}, titled("Item"), 1000, 0));
    a->addChanges(made, true);
    for (auto _ : state) timeRound("saveState", kApplied, [&] { a->saveState(); });
    for (int i = 0; i < 5; ++i)
        recordMillis("cp of engine.json", kApplied,
                     commandMillis("cp '" + a->stateURL.string() + "' '" + (folder.root / "copy.json").string() + "'"));
}
BENCHMARK(saveState)->Iterations(20)->Unit(benchmark::kMillisecond);

void fetchOneGiB(benchmark::State& state) {
    constexpr long kBytes = 1l << 30;
    TmpfsFolder folder("folder-fetch");
    const SyncMailbox mailbox = SyncMailbox::init(folder.root / "cloud", "Bench", "b1");
    auto a = folder.engine(mailbox, "A");
    a->setUp();
    const fs::path picture = folder.root / "big.bin";
    {
        std::ofstream out(picture, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (long i = 0; i < kBytes / long(block.size()); ++i) {
            for (std::size_t j = 0; j < block.size(); j += 4096) block[j] = char(i + j);
            out.write(block.data(), std::streamsize(block.size()));
        }
    }
    const std::string fingerprint = hexLower([&] {
        Sha256Hasher hasher;
        std::ifstream in(picture, std::ios::binary);
        std::string block(1 << 20, '\0');
        while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0)
            hasher.add(std::string_view(block.data(), std::size_t(in.gcount())));
        return hasher.finish();
    }());
    a->offerOriginals({{picture, fingerprint}});
    fs::remove(picture);
    long grown = 0;
    int round = 0;
    for (auto _ : state) {
        const fs::path into = folder.root / ("into-" + std::to_string(round++));
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKilobytes("VmHWM:");
        timeRound("fetchOriginal", 1, [&] { a->fetchOriginal(fingerprint, "bin", into, "Big", false); });
        grown = std::max(grown, statusKilobytes("VmHWM:") - before);
        fs::remove_all(into);
        a->localNames.clear();
    }
    for (int i = 0; i < 2; ++i)
        recordMillis("sha256sum", 1,
                     commandMillis("sha256sum '" + mailbox.originalURL(fingerprint, "bin").string() + "' > /dev/null"));
    judgeAtMost("folder: fetchOriginal", double(grown), 8192,
                "[folder] fetchOriginal of 1 GiB: peak memory grew " + std::to_string(grown) +
                    " KiB; aim at most 8192 KiB");
}
BENCHMARK(fetchOneGiB)->Iterations(2)->Unit(benchmark::kMillisecond);

// Peak memory grown in KiB by each step of the hostile folder, the largest of the rounds.
std::map<std::string, long>& grownKiB() {
    static std::map<std::string, long> grown;
    return grown;
}

template <class Step> void measureStep(const std::string& step, Step&& run) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKilobytes("VmHWM:");
    timeRound(step, 1, run);
    long& grown = grownKiB()[step];
    grown = std::max(grown, statusKilobytes("VmHWM:") - before);
}

void hostileFolder(benchmark::State& state) {
    for (auto _ : state) {
        TmpfsFolder folder("folder-hostile");
        const SyncMailbox mailbox = SyncMailbox::init(folder.root / "cloud", "Bench", "b1");
        auto a = oneItemPosted(folder, mailbox);
        for (const std::string hostile : {"X", "Y", "Z"}) {
            const std::string body = R"({"entities":[],"mac":")" + hostile + R"(","seen":[{"incarnation":1,"mac":")" +
                                     hostile + R"(","ranges":[[1,9999999]]}],"version":1})";
            const std::string stream = Lzfse::encode(body);
            fs::create_directories(mailbox.snapshotsFolder(hostile));
            writeFresh(mailbox.snapshotsFolder(hostile) / "9999999-1-ab.snap", stream + "\n" + sha256Hex(stream));
        }
        for (const auto& [hostile, wall, logic] :
             {std::tuple<std::string, std::int64_t, std::uint32_t>{"B", INT64_MAX, 0},
              {"D", INT64_MAX - 1, UINT32_MAX}}) {
            const SyncChange change{ChangeID{hostile, 7, 1}, Stamp{wall, logic, hostile}, SyncTarget{Kind::item, "i1"},
                                    SyncOp{SyncOp::Set{"title", SyncValue::text("From " + hostile)}}};
            fs::create_directories(mailbox.notesFolder(hostile));
            writeFresh(mailbox.notesFolder(hostile) / "7-1-1-ab.note",
                       SyncNotes::make({change}, SyncNotes::kNoteLimit).front().bytes());
        }
        measureStep("hostile readOthers", [&] { a->readOthers(); });
        // Each snapshot speaks for its own machine's ids, each machine within a room of its own; the
        // notes stamped past any clock's reach are refused.
        constexpr std::size_t kHeld = 3 * 9'999'999 + 1;
        if (a->replica.seen.size() != kHeld) state.SkipWithError("the claims were not each in their own room");
        a.reset();
        measureStep("hostile start", [&] { a = folder.engine(mailbox, "A"); });
        if (a->replica.seen.size() != kHeld) state.SkipWithError("the base did not read back");
    }
}
BENCHMARK(hostileFolder)->Iterations(3)->Unit(benchmark::kMillisecond);

// The bytes of this machine's card after each round of the million-computer snapshot, the largest.
std::uintmax_t& millionCardBytes() {
    static std::uintmax_t bytes = 0;
    return bytes;
}

// The id of made-up computer `i`.
std::string madeUpComputer(long i) {
    char mac[24];
    std::snprintf(mac, sizeof mac, "m%016lx", i);
    return mac;
}

// A sealed snapshot of hostile machine X claiming 9,999,999 ids of each of `count` made-up computers.
std::string claimsOnMadeUpComputers(long count) {
    std::string body = R"({"entities":[],"mac":"X","seen":[)";
    for (long i = 0; i < count; ++i) {
        if (i > 0) body += ',';
        body += R"({"incarnation":1,"mac":")" + madeUpComputer(i) + R"(","ranges":[[1,9999999]]})";
    }
    body += R"(],"version":1})";
    const std::string stream = Lzfse::encode(body);
    return stream + "\n" + sha256Hex(stream);
}

// One sealed snapshot of a hostile machine naming a million other computers, each claiming 9,999,999
// ids: the pass that meets it, then an idle pass (reading and posting with
// nothing new), and the card this machine writes after them.
void millionComputers(benchmark::State& state) {
    const std::string sealed = claimsOnMadeUpComputers(1'000'000);
    for (auto _ : state) {
        TmpfsFolder folder("folder-million");
        const SyncMailbox mailbox = SyncMailbox::init(folder.root / "cloud", "Bench", "b1");
        auto a = oneItemPosted(folder, mailbox);
        fs::create_directories(mailbox.snapshotsFolder("X"));
        writeFresh(mailbox.snapshotsFolder("X") / "9999999-1-ab.snap", sealed);
        measureStep("million readOthers", [&] { a->readOthers(); });
        measureStep("million idle pass", [&] {
            a->readOthers();
            a->postChanges();
        });
        millionCardBytes() = std::max(millionCardBytes(), fs::file_size(a->ownCardURL()));
        // A snapshot speaks for its writer's ids only: the one change made here is all there is.
        if (a->replica.seen.size() != 1) state.SkipWithError("claims on other computers' ids were taken");
    }
    std::printf("[folder] the million-computer snapshot: %zu bytes\n", sealed.size());
}
BENCHMARK(millionComputers)->Iterations(2)->Unit(benchmark::kMillisecond);

// The bytes of the snapshot this machine posts after the planted cards, and of one of its own item
// alone, by the number of cards.
std::map<long, std::pair<std::uintmax_t, std::uintmax_t>>& plantedSnapshotBytes() {
    static std::map<long, std::pair<std::uintmax_t, std::uintmax_t>> bytes;
    return bytes;
}

// Cards of made-up computers, planted an hour ago, each saying it wrote 9,999,999 changes of its
// incarnation 1, and one sealed snapshot of another claiming all of them: the pass that meets them,
// an idle pass after it (reading and posting with nothing new), and the snapshot this machine posts.
void plantedCards(benchmark::State& state) {
    const long count = state.range(0);
    const std::string sealed = claimsOnMadeUpComputers(count);
    for (auto _ : state) {
        TmpfsFolder folder("folder-planted");
        const SyncMailbox mailbox = SyncMailbox::init(folder.root / "cloud", "Bench", "b1");
        auto a = oneItemPosted(folder, mailbox);
        const std::uintmax_t ownBytes = SyncSnapshot::encode(a->replica.entities, a->replica.seen, "A").size();
        const timespec anHourAgo{std::time(nullptr) - 3600, 0};
        const timespec times[2] = {anHourAgo, anHourAgo};
        for (long i = 0; i < count; ++i) {
            const std::string mac = madeUpComputer(i);
            const MacCard card{mac, "Planted", 1, 9'999'999, {}, 1000, std::nullopt, std::nullopt};
            writeFresh(mailbox.cardURL(mac), card.sealed());
            ::utimensat(AT_FDCWD, mailbox.cardURL(mac).c_str(), times, 0);
        }
        fs::create_directories(mailbox.snapshotsFolder("X"));
        writeFresh(mailbox.snapshotsFolder("X") / "9999999-1-ab.snap", sealed);
        timeRound("planted readOthers", count, [&] { a->readOthers(); });
        for (int round = 0; round < 3; ++round)
            timeRound("planted idle pass", count, [&] {
                a->readOthers();
                a->postChanges();
            });
        recordMillis("du -s of the cards", count,
                     commandMillis("du -s '" + mailbox.cardsFolder().string() + "' > /dev/null"));
        a->postSnapshot(double(std::time(nullptr)));
        std::uintmax_t posted = 0;
        for (const auto& entry : fs::directory_iterator(mailbox.snapshotsFolder("A")))
            if (entry.path().extension() == ".snap") posted = std::max(posted, entry.file_size());
        plantedSnapshotBytes()[count] = {posted, ownBytes};
        // A card speaks for what its computer's own notes brought here, and none did: the one change
        // made here is all there is.
        if (a->replica.seen.size() != 1) state.SkipWithError("claims on made-up computers' ids were taken");
    }
}
BENCHMARK(plantedCards)->Apply(itemCounts)->Iterations(2)->Unit(benchmark::kMillisecond);

void printHostile(const char* what, const std::string& step) {
    const double ms = figure(step, 1);
    if (ms < 0) return;
    const long grown = grownKiB()[step];
    std::printf("[folder] %s: %.1f ms, peak memory grew %ld KiB; aim at most 102400 KiB%s\n", what, ms, grown,
                grown <= 102400 ? "" : "  <- above the aim");
}

void printPerChange(const char* what, const std::string& step, long count, double aimMs) {
    const double ms = figure(step, count);
    if (ms < 0) return;
    judge(what, ms / double(count) <= aimMs, "[folder] %s: %.1f ms, %.3f ms a change; aim at most %g ms a change", what,
          ms, ms / double(count), aimMs);
}

void printWithin(const char* what, const std::string& step, long count, double aimMs, const std::string& reference) {
    const double ms = figure(step, count), ref = figure(reference, count);
    if (ms < 0) return;
    judge(what, ms <= aimMs, "[folder] %s: %.1f ms (%s %.1f ms); aim at most %g ms", what, ms, reference.c_str(), ref,
          aimMs);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    roza::bench::runBenchmarks();
    printPerChange("three engines post, read and confirm 2,000 changes", "exchange", 2000, 0.5);
    std::printf("[folder]   beside cp -r of the mailbox: %.1f ms\n", figure("cp of the mailbox", 2000));
    printWithin("readOthers of 20 notes changing 10,000 items", "readOthers", 10000, 250, "cp of the notes");
    printWithin("readOthers of 20 notes changing 100,000 items", "readOthers", 100000, 2500, "cp of the notes");
    printWithin("saveState with 5,000 applied changes", "saveState", 5000, 10, "cp of engine.json");
    printBeside("folder", "fetchOriginal of 1 GiB", "fetchOriginal", "sha256sum", "sha256sum", 1, 1.2);
    printHostile("readOthers over three snapshots claiming 9,999,999 ids each and two notes stamped at the top",
                 "hostile readOthers");
    printHostile("the next start", "hostile start");
    printHostile("readOthers over one snapshot naming a million computers", "million readOthers");
    printHostile("an idle pass after it", "million idle pass");
    std::printf("[folder] this computer's card after it: %ju bytes\n", millionCardBytes());
    for (const auto& [count, aim] : {std::pair<long, double>{10000, 20}, {100000, 200}}) {
        const std::string cards = count == 10000 ? "10,000" : "100,000";
        const std::string what = "an idle pass over " + cards + " planted cards";
        if (figure("planted idle pass", count) < 0) continue;
        std::printf("[folder] the pass that meets %s planted cards: %.1f ms\n", cards.c_str(),
                    figure("planted readOthers", count));
        printWithin(what.c_str(), "planted idle pass", count, aim, "du -s of the cards");
        const auto [posted, own] = plantedSnapshotBytes()[count];
        std::printf("[folder] the snapshot this computer posts after them: %ju bytes (one of its own item alone: "
                    "%ju bytes)\n",
                    posted, own);
    }
    benchmark::Shutdown();
    return 0;
}
