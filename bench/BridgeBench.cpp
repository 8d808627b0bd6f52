// The local bridge under load: GET "/library/folders" from four clients at once on a library of 500
// boards (aim: at least 10,000 requests a second), a 20 MB data address saved by POST "/capture"
// (aim: at most 300 ms), and the memory one 100 MiB capture takes (aim: at most 3 times its body).

#include "BenchMain.h"
#include "Figures.h"
#include "GeneratedLibrary.h"

#include "base/Digest.h"
#include "bridge/Bridge.h"
#include "intake/LinkPreviews.h"
#include "library/LibraryStore.h"
#include "platform/Picture.h"

#include "../tests/bridge/BridgeClient.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <unistd.h>

using namespace roza;
namespace fs = std::filesystem;

namespace {

fs::path freshFolder(const std::string& tag) {
    static int counter = 0;
    const fs::path folder = fs::temp_directory_path() / ("roza-bench-bridge-" + tag + "-" + std::to_string(::getpid()) +
                                                         "-" + std::to_string(counter++));
    fs::remove_all(folder);
    fs::create_directories(folder / "files");
    fs::create_directories(folder / "thumbs");
    return folder;
}

struct BenchBridge {
    fs::path root;
    // On port 0: the system picks the port as the bridge starts.
    Bridge bridge{0, std::make_shared<QuietBridgeHost>("bench", true), [this] { return root; }};
    std::uint16_t port = 0;
    explicit BenchBridge(fs::path library) : root(std::move(library)) {
        bridge.start();
        port = bridge.port();
    }
    std::string request(const std::string& method, const std::string& path, const std::string& body = {}) const {
        std::string head = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nX-Roza-Token: " + bridge.token() + "\r\n";
        if (method == "POST") head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        return test::talk(port, head + "\r\n" + body, std::chrono::seconds(60));
    }
};

std::string noisePNG(int side) {
    Picture::Pixels pixels;
    pixels.width = side;
    pixels.height = side;
    pixels.data.resize(std::size_t(side) * side * 3);
    std::mt19937 random(7);
    for (auto& byte : pixels.data) byte = static_cast<unsigned char>(random());
    return *Picture::encodePNG(pixels);
}

void folders(benchmark::State& state) {
    const long count = state.range(0);
    Manifest manifest = bench::generatedLibrary(static_cast<int>(count));
    manifest.folders.clear();
    for (int b = 0; b < 500; ++b) manifest.folders.push_back("Board " + std::to_string(b));
    const fs::path root = freshFolder("folders");
    LibraryStore(root).save(manifest);
    BenchBridge served(root);
    constexpr int kClients = 4, kEach = 5000;
    double best = 0;
    for (auto _ : state) {
        std::atomic<int> failed{0};
        const auto started = std::chrono::steady_clock::now();
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c)
            clients.emplace_back([&] {
                for (int i = 0; i < kEach; ++i)
                    if (test::statusOf(served.request("GET", "/library/folders")) != 200) ++failed;
            });
        for (auto& client : clients) client.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        best = std::max(best, kClients * kEach / seconds);
        if (failed) state.SkipWithError("a request failed");
    }
    state.counters["requests_per_s"] = best;
    std::printf("[bridge] %ld items, 500 boards: GET /library/folders %.0f requests/s from %d clients; aim at least "
                "10000%s\n",
                count, best, kClients, best >= 10000 ? "" : "  <- below the aim");
    fs::remove_all(root);
}

void capture(benchmark::State& state) {
    const std::string png = noisePNG(2300);
    const std::string body = R"({"dataUrl":"data:image/png;base64,)" + base64Encode(png) + R"(","title":"Big"})";
    double best = 1e9;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path root = freshFolder("capture");
        LibraryStore(root).ensureLibrary();
        BenchBridge served(root);
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        const std::string reply = served.request("POST", "/capture", body);
        best = std::min(best,
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        if (test::statusOf(reply) != 200) state.SkipWithError(reply.c_str());
        state.PauseTiming();
        fs::remove_all(root);
        state.ResumeTiming();
    }
    state.counters["ms"] = best;
    bench::judge("bridge: data address", best <= 300,
                 "[bridge] a %.1f MB data address saved in %.1f ms; aim at most 300 ms", body.size() / 1e6, best);
}

void capturePeak(benchmark::State& state) {
    // A film of 74 MiB: its data address makes a body of almost 100 MiB.
    std::string film(74 * 1024 * 1024, '\0');
    std::mt19937 random(3);
    for (auto& byte : film) byte = static_cast<char>(random());
    std::string body = R"({"dataUrl":"data:video/mp4;base64,)" + base64Encode(film) + R"(","title":"Long"})";
    film.clear();
    film.shrink_to_fit();
    const double bodyMiB = body.size() / 1048576.0;
    double peakMiB = 0;
    for (auto _ : state) {
        const fs::path root = freshFolder("peak");
        LibraryStore(root).ensureLibrary();
        BenchBridge served(root);
        // The request the client holds is made first and counted out: the bridge's share is what grows.
        const std::string bytes = "POST /capture HTTP/1.1\r\nX-Roza-Token: " + served.bridge.token() +
                                  "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = bench::statusKilobytes("VmRSS:");
        const std::string reply = test::talk(served.port, bytes, std::chrono::seconds(60));
        const long peak = bench::statusKilobytes("VmHWM:");
        peakMiB = std::max(peakMiB, (peak - before) / 1024.0);
        if (test::statusOf(reply) != 200) state.SkipWithError(reply.c_str());
        fs::remove_all(root);
    }
    state.counters["peak_MiB"] = peakMiB;
    bench::judge("bridge: capture peak", peakMiB <= 3 * bodyMiB,
                 "[bridge] one %.0f MiB capture: peak %.0f MiB, %.2fx its body; aim at most 3x", bodyMiB, peakMiB,
                 peakMiB / bodyMiB);
}

} // namespace

BENCHMARK(folders)->Arg(10000)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(capture)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(capturePeak)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    LinkPreviews::setWorker([](const fs::path&, const std::string&, bool) {});
    benchmark::Initialize(&argc, argv);
    roza::bench::runBenchmarks();
    benchmark::Shutdown();
}
