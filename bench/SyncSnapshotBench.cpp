// Sealing and opening the snapshot of the sync checks' library (10,000 items and 30,005 changes of one
// machine, and 100,000 items and 300,005 changes): encode and decode each in 100 ms and 1 s or less,
// the 10,000-item one under 4,000,000 bytes. Its body's compression (src/base/Lzfse) side by side with
// zstd (levels 1 and 3) and xz (presets 0 and 6) compressing and decompressing the same JSON bytes:
// our encoding (LZFSE blocks) at least half zstd-3's speed and within 1.5 times its size, decoding at
// least half zstd-3's speed and at least three times xz-6's. Each size's figures are printed beside
// their references at the end.

#include "base/Lzfse.h"
#include "BenchMain.h"
#include "Figures.h"
#include "selftest/groups/SyncGroup.h"
#include "sync/SyncSnapshot.h"

#include <benchmark/benchmark.h>
#include <lzma.h>
#include <zstd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

namespace {

using namespace roza::bench;

// Makes the replica of a size once and lends the same one afterwards, so callers fetch it before
// their timed loops. The reference stays good all run long: a std::map does not move its elements
// when another size is added.
const roza::SyncReplica& library(long count) {
    static std::map<long, roza::SyncReplica> made;
    auto found = made.find(count);
    if (found == made.end()) found = made.emplace(count, roza::SelfTest::syncTestLibrary(int(count))).first;
    return found->second;
}

// The snapshot body's JSON text.
const std::string& jsonBytes(long count) {
    // The codecs' sizes and speeds compare only over the same bytes, so the text is made once per
    // size and lent by reference.
    static std::map<long, std::string> made;
    auto found = made.find(count);
    if (found == made.end())
        found =
            made.emplace(count, roza::SyncSnapshot::bodyText(library(count).entities, library(count).seen, "A")).first;
    return found->second;
}

// Packed sizes by name and item count, written by the benchmarks and read by printFigures. The
// names must match on both sides: reading an unwritten key through [] adds it with size 0.
std::map<std::pair<std::string, long>, std::size_t>& sizes() {
    static std::map<std::pair<std::string, long>, std::size_t> made;
    return made;
}

std::string zstdCompress(const std::string& bytes, int level) {
    // The bound is the most a one-shot compression of this many bytes can need, so the output
    // fits; the call returns the real length, and the string is cut to it.
    std::string out(ZSTD_compressBound(bytes.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), level));
    return out;
}

std::string xzCompress(const std::string& bytes, std::uint32_t preset) {
    std::string out(lzma_stream_buffer_bound(bytes.size()), '\0');
    std::size_t written = 0;
    // LZMA_CHECK_NONE leaves out the integrity check, so no checksum time counts in xz's figures.
    // `written` is the position to start writing at and afterwards the length, so it must begin at
    // 0.
    lzma_easy_buffer_encode(preset, LZMA_CHECK_NONE, nullptr, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                            bytes.size(), reinterpret_cast<std::uint8_t*>(out.data()), &written, out.size());
    out.resize(written);
    return out;
}

void snapshot(benchmark::State& state) {
    const long count = state.range(0);
    const roza::SyncReplica& replica = library(count);
    std::string sealed;
    for (auto _ : state)
        timeRound("snapshot encode", count,
                  [&] { sealed = roza::SyncSnapshot::encode(replica.entities, replica.seen, "A"); });
    sizes()[{"snapshot", count}] = sealed.size();
    // Decoding runs after the benchmark loop has ended, so the benchmark's own time column covers
    // encoding alone; the decode times go through timeRound only.
    std::optional<roza::SyncReplica> read;
    for (int i = 0; i < 3; ++i)
        timeRound("snapshot decode", count, [&] { read = roza::SyncSnapshot::decode(sealed, {}); });
    // An empty optional must be ruled out before it is looked into. The comparison stands outside
    // the timed rounds.
    if (!read || read->seen != replica.seen || read->entities != replica.entities)
        state.SkipWithError("the snapshot does not read back whole");
}
BENCHMARK(snapshot)->Apply(itemCounts)->Unit(benchmark::kMillisecond);

void lzfse(benchmark::State& state) {
    const long count = state.range(0);
    const std::string& bytes = jsonBytes(count);
    std::string stream;
    for (auto _ : state) timeRound("lzfse encode", count, [&] { stream = roza::Lzfse::encode(bytes); });
    sizes()[{"lzfse", count}] = stream.size();
    // The decoded bytes are let go of after each round, as the references' are kept: freeing them is
    // not decoding (the allocator hands a buffer this large back to the system at once).
    std::optional<std::string> decoded;
    // Gathers all five rounds: one wrong round keeps it false, even if later ones match.
    bool whole = true;
    for (int i = 0; i < 5; ++i)
        timeRound(
            "lzfse decode", count, [&] { decoded = roza::Lzfse::decode(stream); },
            [&] {
                // Comparing has to come before the reset, which empties the optional. An empty one
                // never equals the bytes, so a decode that gives nothing also counts as not whole.
                whole = whole && decoded == bytes;
                decoded.reset();
            });
    if (!whole) state.SkipWithError("the stream does not decode to its bytes");
}
BENCHMARK(lzfse)->Apply(itemCounts)->Unit(benchmark::kMillisecond);

void zstd(benchmark::State& state) {
    const long count = state.range(0);
    const int level = int(state.range(1));
    const std::string& bytes = jsonBytes(count);
    const std::string name = "zstd-" + std::to_string(level);
    std::string packed;
    for (auto _ : state) timeRound(name + " encode", count, [&] { packed = zstdCompress(bytes, level); });
    sizes()[{name, count}] = packed.size();
    // The output buffer is made and filled before the rounds, so they measure decompression
    // without allocating the result.
    std::string back(bytes.size(), '\0');
    for (int i = 0; i < 5; ++i)
        timeRound(name + " decode", count, [&] {
            benchmark::DoNotOptimize(ZSTD_decompress(back.data(), back.size(), packed.data(), packed.size()));
        });
}
BENCHMARK(zstd)->ArgsProduct({{10000, 100000}, {1, 3}})->Unit(benchmark::kMillisecond);

void xz(benchmark::State& state) {
    const long count = state.range(0);
    const auto preset = std::uint32_t(state.range(1));
    const std::string& bytes = jsonBytes(count);
    const std::string name = "xz-" + std::to_string(preset);
    std::string packed;
    for (auto _ : state) timeRound(name + " encode", count, [&] { packed = xzCompress(bytes, preset); });
    sizes()[{name, count}] = packed.size();
    std::string back(bytes.size(), '\0');
    for (int i = 0; i < 3; ++i)
        timeRound(name + " decode", count, [&] {
            // The call moves `in` and `out` forward from where they stand, so every round needs
            // them back at 0. The largest limit lifts the cap on the decoder's memory.
            std::uint64_t limit = UINT64_MAX;
            std::size_t in = 0, out = 0;
            benchmark::DoNotOptimize(lzma_stream_buffer_decode(
                &limit, 0, nullptr, reinterpret_cast<const std::uint8_t*>(packed.data()), &in, packed.size(),
                reinterpret_cast<std::uint8_t*>(back.data()), &out, back.size()));
        });
}
BENCHMARK(xz)->ArgsProduct({{10000, 100000}, {0, 6}})->Iterations(1)->Unit(benchmark::kMillisecond);

// Must run after the benchmarks, since it reads the times and sizes they stored. The change count
// is worked out from the items: 3 * 10,000 + 5 = 30,005.
void printFigures() {
    for (const long count : {10000L, 100000L}) {
        const double aim = count == 10000 ? 100 : 1000;
        const double encode = figure("snapshot encode", count), decode = figure("snapshot decode", count);
        const double bytes = double(sizes()[{"snapshot", count}]);
        std::printf(
            "[snapshot] %ld items, %ld changes: %.0f bytes%s; encode %.1f ms, decode %.1f ms (aim at most %.0f ms "
            "each)%s\n",
            count, 3 * count + 5, bytes, count == 10000 && bytes >= 4e6 ? "  <- not under 4,000,000" : "", encode,
            decode, aim, encode <= aim && decode <= aim ? "" : "  <- above the aim");
        const double raw = double(jsonBytes(count).size());
        std::printf("[snapshot-body] %ld items: %.0f bytes of JSON\n", count, raw);
        for (const char* name : {"lzfse", "zstd-1", "zstd-3", "xz-0", "xz-6"}) {
            const double size = double(sizes()[{name, count}]);
            const double encode = figure(std::string(name) + " encode", count);
            const double decode = figure(std::string(name) + " decode", count);
            // A name without a size or a time, such as one whose benchmark a filter left out, gets
            // no row; this also keeps zeros out of the divisions below.
            if (size <= 0 || encode <= 0 || decode <= 0) continue;
            // Bytes over milliseconds over 1,000 is megabytes a second: 5,000,000 bytes in 10 ms
            // give 500 MB/s. Both speeds count the raw JSON, not the packed bytes, so codecs with
            // different ratios can be compared.
            std::printf("[snapshot-body] %ld items: %-6s %9.0f bytes (ratio %5.2f), encode %7.1f ms (%6.0f MB/s), "
                        "decode %6.1f ms (%6.0f MB/s)\n",
                        count, name, size, raw / size, encode, raw / encode / 1e3, decode, raw / decode / 1e3);
        }
        const double ourSize = double(sizes()[{"lzfse", count}]), zstdSize = double(sizes()[{"zstd-3", count}]);
        // Over the same bytes, speed is the inverse of time, so the reference's time goes on top:
        // zstd-3 at 20 ms against LZFSE at 25 ms gives 0.8, which meets the aim of 0.5.
        const double encodeSpeed = figure("zstd-3 encode", count) / figure("lzfse encode", count);
        const double decodeSpeed = figure("zstd-3 decode", count) / figure("lzfse decode", count);
        std::printf("[snapshot-body] %ld items: LZFSE encodes at %.2fx zstd-3's speed (aim at least 0.5)%s, its size "
                    "%.2fx zstd-3's (aim at most 1.5)%s, decodes at %.2fx zstd-3's speed (aim at least 0.5)%s\n",
                    count, encodeSpeed, encodeSpeed >= 0.5 ? "" : "  <- below the aim", ourSize / zstdSize,
                    ourSize / zstdSize <= 1.5 ? "" : "  <- above the aim", decodeSpeed,
                    decodeSpeed >= 0.5 ? "" : "  <- below the aim");
        if (const double xz = figure("xz-6 decode", count); xz > 0) {
            const double againstXz = xz / figure("lzfse decode", count);
            std::printf("[snapshot-body] %ld items: LZFSE decodes at %.2fx xz-6's speed (aim at least 3)%s\n", count,
                        againstXz, againstXz >= 3 ? "" : "  <- below the aim");
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    roza::bench::runBenchmarks();
    printFigures();
    benchmark::Shutdown();
}
