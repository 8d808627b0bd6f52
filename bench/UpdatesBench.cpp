// The updater's costs: checking a 200 MiB release archive against its prehashed Minisign signature
// (beside minisign -V over the same file, when the tool is on this computer), the memory that check
// takes above the archive it is given, the diagnostics text over a full crash log, and reading a
// manifest into an offer. A library's size enters only the diagnostics text, as one number.

#include "../tests/support/MinisignSigner.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "BenchMain.h"
#include "Figures.h"
#include "platform/CrashLog.h"
#include "updates/Diagnostics.h"
#include "updates/UpdateEngine.h"
#include "updates/UpdateFeed.h"
#include "updates/UpdateSignature.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using namespace roza;
namespace fs = std::filesystem;

// Four figures share this file: archive checking, its memory peak, the diagnostics text and
// manifest reading. The archive and the signer are built on first use and live until the process
// ends, so the archive check and the outside tool work on the same bytes and the same key. Setup
// stays ahead of each timed loop, and scratch files live in a folder that goes away with its
// owner. The size is 209,715,200 bytes, or 209.7 MB where a rate divides by 1e6.
constexpr std::size_t kArchiveBytes = std::size_t(200) << 20;

// The random part of the name keeps runs at the same time apart. Removal takes an error code
// because an exception leaving a destructor would end the program.
struct Folder {
    fs::path path = fs::temp_directory_path() / ("roza-updates-bench-" + uuidString());
    Folder() { fs::create_directories(path); }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const std::string& archive() {
    static const std::string bytes = randomBytes(kArchiveBytes);
    return bytes;
}

// Signatures and public key have to come from this one object; a second signer's key would not
// match the first one's signatures.
const test::MinisignSigner& signer() {
    static const test::MinisignSigner made;
    return made;
}

// minisign -V over the archive written once, in MB/s; none without the tool.
std::optional<double> minisignRate() {
    if (!fs::exists("/usr/bin/minisign")) return std::nullopt;
    Folder folder;
    const fs::path file = folder.path / "Roza-1.2.3.app.tar.gz";
    writeFresh(file, archive());
    writeFresh(folder.path / "key.pub", signer().publicKeyFile());
    writeFresh(folder.path / "archive.minisig",
               signer().signatureFile(archive(), test::MinisignSigner::commentFor("1.2.3")));
    const std::string command = "/usr/bin/minisign -Vq -m " + file.string() + " -x " +
                                (folder.path / "archive.minisig").string() + " -p " +
                                (folder.path / "key.pub").string();
    double best = 0;
    // The best of three rounds counts, which drops rounds slowed by other work. Each time includes
    // starting the shell and the tool: 209.7 MB in 0.25 s gives about 839 MB/s.
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        // A failed run gives no figure at all, so a quick refusal can't pass for a fast check.
        if (std::system(command.c_str()) != 0) return std::nullopt;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, double(kArchiveBytes) / 1e6 / seconds);
    }
    return best;
}

void verifyArchive(benchmark::State& state) {
    // Fetched before the loop, so the archive is already in memory when the first resident size is
    // read and does not count towards the peak.
    const std::string& bytes = archive();
    const UpdateRelease release{"1.2.3", std::nullopt, "https://e.invalid/a",
                                signer().signatureText(bytes, test::MinisignSigner::commentFor("1.2.3"))};
    const std::string key = signer().publicKeyText();
    double peakMiB = 0;
    for (auto _ : state) {
        // Writing 5 here makes Linux reset the process's peak resident size to its present size.
        // Without it, VmHWM would still hold any higher peak from setup or an earlier round. The
        // temporary stream closes at the end of the statement, so the reset is done before the
        // next reading.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = bench::statusKilobytes("VmRSS:");
        const bool ok = UpdateEngine::signatureChecksOut(bytes, release, key);
        // The worst round is kept. The readings are in kilobytes: a peak 6,144 above the start
        // gives 6 MiB.
        peakMiB = std::max(peakMiB, double(bench::statusKilobytes("VmHWM:") - before) / 1024.0);
        if (!ok) state.SkipWithError("the archive did not check out");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kArchiveBytes));
    state.counters["peak_above_archive_MiB"] = peakMiB;
    // Runs after the loop, so writing the files and running the tool stay out of the measured
    // time.
    const auto reference = minisignRate();
    state.SetLabel("aim >= 800 MB/s and within 1.1x of minisign -V (" +
                   (reference ? std::to_string(int(*reference)) + " MB/s here" : std::string("not installed")) +
                   "); aim peak < 8 MiB above the archive");
}
BENCHMARK(verifyArchive)->Unit(benchmark::kMillisecond)->Iterations(5);

void diagnosticsText(benchmark::State& state) {
    Folder folder;
    const fs::path log = folder.path / "roza-crash.log";
    std::string lines;
    // Each line is 239 bytes and the loop stops once the text is within 300 bytes of the
    // threshold, so the log ends at least 62 bytes short of it: nearly full, but not over.
    while (lines.size() < CrashLog::kTrimThreshold - 300)
        lines += "[2026-12-28T04:00:00Z] crash at loop: " + std::string(200, 'x') + "\n";
    writeFresh(log, lines);
    for (auto _ : state) benchmark::DoNotOptimize(Diagnostics::text(std::size_t(state.range(0)), log).size());
    state.SetLabel("a 256 KiB log; aim < 3 ms");
}
BENCHMARK(diagnosticsText)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond);

void manifestOffer(benchmark::State& state) {
    // The entry for the running platform is spliced in after a foreign one, with a real signature
    // text. Signing happens here, once, outside the timing.
    const std::string manifest =
        R"({"version":"1.16.0","notes":"Faster search, a calmer grid and the shelf on every desktop.","pub_date":"2026-12-01T10:00:00Z","platforms":{"darwin-aarch64":{"url":"https://updates.example.invalid/Roza-1.16.0-arm.app.tar.gz","signature":"abc"},")" +
        UpdateFeed::platformMember() +
        R"(":{"url":"https://updates.example.invalid/Roza-1.16.0.app.tar.gz","signature":")" +
        signer().signatureText("x", test::MinisignSigner::commentFor("1.16.0")) + R"("}}})";
    for (auto _ : state) benchmark::DoNotOptimize(UpdateFeed::offerFromManifest(manifest, "1.15.3"));
    state.SetLabel("aim < 30 us");
}
BENCHMARK(manifestOffer)->Unit(benchmark::kMicrosecond);

} // namespace

ROZA_BENCHMARK_MAIN();
