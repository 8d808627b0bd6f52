// The MCP server and its relay: search_library over the library (aim: at most 30 ms at 100,000 items,
// beside the search index's own find), recent_items with the reading kept (aim: at most 5 ms, beside
// copying the live items once), and one relay round trip, a line in to its line out, through a bridge
// on the loopback address (aim: at most 3 ms, beside a bare HTTP post of the same line).

#include "BenchMain.h"
#include "Figures.h"
#include "GeneratedLibrary.h"

#include "base/Environment.h"
#include "bridge/AIAccess.h"
#include "bridge/Bridge.h"
#include "bridge/MCPServer.h"
#include "bridge/MCPStdio.h"
#include "chat/AskSearch.h"
#include "intake/LinkPreviews.h"
#include "library/LibraryStore.h"

#include "../tests/bridge/BridgeClient.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// The process id and a counter shared by every tag keep names apart: in process 4321 a first call
// with "tools" gives roza-bench-mcp-tools-4321-0, and the next call, whatever its tag, ends in -1.
// The caller removes the folder.
fs::path freshFolder(const std::string& tag) {
    static int counter = 0;
    const fs::path folder = fs::temp_directory_path() / ("roza-bench-mcp-" + tag + "-" + std::to_string(::getpid()) +
                                                         "-" + std::to_string(counter++));
    // Process ids come round again, so a folder of this name may be left from an earlier run.
    fs::remove_all(folder);
    fs::create_directories(folder / "files");
    fs::create_directories(folder / "thumbs");
    return folder;
}

// The hooks run later, on each call of theirs, so the root is captured by value and the key is
// looked up then, not here.
MCPServer serverOver(const fs::path& root) {
    MCPServer::Hooks hooks;
    hooks.enabled = [] { return true; };
    hooks.key = [] { return AIAccess::mcpKey(false); };
    hooks.open = [root] { return MCPServer::Folder(root); };
    return MCPServer("bench", hooks);
}

// Each distinct text is parsed once, which keeps decoding out of all but the first timed call that
// uses it. Map nodes don't move, so a returned reference stays good after later insertions. The
// text must be valid JSON, as the decoded result is dereferenced unchecked.
const JSONValue& arguments(std::string_view json) {
    static std::map<std::string, JSONValue, std::less<>> parsed;
    auto found = parsed.find(json);
    if (found == parsed.end()) found = parsed.emplace(std::string(json), *JSONValue::decode(json)).first;
    return found->second;
}

void tools(benchmark::State& state) {
    const long count = state.range(0);
    const fs::path root = freshFolder("tools");
    LibraryStore(root).save(bench::generatedLibrary(static_cast<int>(count)));
    const MCPServer server = serverOver(root);
    const std::string query = R"({"query":"picture 4242 cafe"})";
    server.callTool("search_library", arguments(query)); // the reading and the search index, made once
    for (auto _ : state) {
        // Taken outside the timed steps, so "find" and "live" measure only the search and the
        // listing, as the yardsticks for the two tool calls.
        const LibraryReading reading = MCPServer::reading(root);
        bench::timeRound("find", count, [&] {
            benchmark::DoNotOptimize(AskSearch::shared().find("picture 4242 cafe", 500, reading));
        });
        bench::timeRound("search", count,
                         [&] { benchmark::DoNotOptimize(server.callTool("search_library", arguments(query))); });
        bench::timeRound("live", count, [&] { benchmark::DoNotOptimize(reading.liveItems().size()); });
        bench::timeRound("recent", count,
                         [&] { benchmark::DoNotOptimize(server.callTool("recent_items", arguments("{}"))); });
    }
    const double search = bench::figure("search", count), recent = bench::figure("recent", count);
    state.counters["search_ms"] = search;
    state.counters["recent_ms"] = recent;
    bench::judgeUnder("mcp",
                      "search_library (beside the index's find " + bench::duration(bench::figure("find", count)) + ")",
                      search, 30, count, "search_library " + std::to_string(count));
    bench::judgeUnder(
        "mcp", "recent_items (beside listing the live items " + bench::duration(bench::figure("live", count)) + ")",
        recent, 5, count, "recent_items " + std::to_string(count));
    fs::remove_all(root);
}

// A line written to in[1] is read by the relay thread from in[0], posted to the bridge, and its
// answer comes back through out[1] to out[0].
void relay(benchmark::State& state) {
    const fs::path folder = freshFolder("relay");
    Environment::set("ROZA_SECRETS_FILE", (folder / "secrets.json").string());
    const auto key = AIAccess::makeMCPKey();
    const MCPServer server = serverOver(folder);
    // On port 0: the system picks the port as the bridge starts.
    Bridge bridge(0, std::make_shared<QuietBridgeHost>("bench", true), [] { return MCPServer::Folder(); });
    // The server is held by reference; being declared before the bridge, it is destroyed after it.
    bridge.mcp = [&server](const Bridge::Request& request) { return server.handleRequest(request); };
    bridge.start();
    const std::uint16_t port = bridge.port();
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || !key) {
        state.SkipWithError("no pipes or no key");
        return;
    }
    MCPStdio::Settings settings;
    settings.address = "http://127.0.0.1:" + std::to_string(port) + "/mcp";
    // An hour, far longer than the run, so that no heartbeat falls among the timed trips.
    settings.heartbeatSeconds = 3600;
    settings.openApplication = [] {};
    // The thread borrows the pipes and settings of this frame, so it must be joined before the
    // function returns.
    std::thread running([&] { MCPStdio::relay(in[0], out[1], settings); });
    const std::string line = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    // One request is in flight at a time, so the bytes up to the newline belong to this answer,
    // even when they arrive in several reads. A short write, a closed pipe or an answer not
    // opening with id 1 counts as failure.
    const auto roundTrip = [&] {
        const std::string bytes = line + "\n";
        if (::write(in[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return false;
        std::string got;
        char chunk[4096];
        while (got.find('\n') == std::string::npos) {
            const ssize_t n = ::read(out[0], chunk, sizeof chunk);
            if (n <= 0) return false;
            got.append(chunk, static_cast<std::size_t>(n));
        }
        return got.starts_with("{\"id\":1,");
    };
    roundTrip();
    bool failed = false;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            // After one failure the short circuit sends no further lines. Trips and posts
            // alternate, so both meet the same machine load.
            bench::timeRound("relay", 0, [&] { failed = failed || !roundTrip(); });
            bench::timeRound("post", 0, [&] {
                benchmark::DoNotOptimize(MCPStdio::postOnce(line, settings.address, key, std::nullopt));
            });
        }
    }
    if (failed) state.SkipWithError("a round trip failed");
    ::close(in[1]);
    // Closing in[1] above ends the relay's input, which lets it return. Its own two ends are
    // closed only after the join, while nothing uses them any more.
    running.join();
    ::close(in[0]);
    ::close(out[0]);
    ::close(out[1]);
    const double trip = bench::figure("relay", 0);
    state.counters["round_trip_ms"] = trip;
    bench::judgeUnder("mcp",
                      "a relay round trip, line in to line out (beside a bare post " +
                          bench::duration(bench::figure("post", 0)) + ")",
                      trip, 3, 0, "relay");
    Environment::unset("ROZA_SECRETS_FILE");
    fs::remove_all(folder);
}

} // namespace

BENCHMARK(tools)->Apply(bench::itemCounts)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time, because the relay works on another thread while this one waits in read. Two
// iterations of 50 give 100 trips.
BENCHMARK(relay)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // An empty worker, set before any benchmark runs, keeps link preview work out of the timings.
    LinkPreviews::setWorker([](const fs::path&, const std::string&, bool) {});
    benchmark::Initialize(&argc, argv);
    roza::bench::runBenchmarks();
    benchmark::Shutdown();
}
