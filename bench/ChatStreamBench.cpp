// How fast a streamed chat answer comes apart into lines, and how soon a line from a local server
// reaches the reader. References: the event lines cut at 1 GB/s or more; a line reaches the reader
// within 1 ms (median) of being sent.

#include "BenchMain.h"
#include "chat/LiveChatTransport.h"
#include "chat/SSELines.h"
#include "Figures.h"
#include "support/TestHttpServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace roza;

namespace {

// The steady clock never steps back when the system's time is set. The sending server and the
// reader run in one process, so their readings can be subtracted from each other.
std::int64_t nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Index 7 gives data: {"choices":[{"delta":{"content":"word 7 "}}]} followed by an empty line,
// which ends a server-sent event.
std::string eventLine(int index) {
    return R"(data: {"choices":[{"delta":{"content":"word )" + std::to_string(index) +
           R"( "}}]})"
           "\n\n";
}

// The same chunks again for every round, handed out as a transport hands them over.
class RepeatedBody : public ChatBody {
public:
    // Keeps a reference and copies nothing here, so the list of chunks must outlive the body. Once
    // the list is used up, each further call of next() gives the ending.
    explicit RepeatedBody(const std::vector<std::string>& chunks) : chunks_(chunks) {}
    ChatChunk next() override {
        if (at_ == chunks_.size()) return ChatChunk::ending();
        return ChatChunk::data(chunks_[at_++]);
    }

private:
    const std::vector<std::string>& chunks_;
    std::size_t at_ = 0;
};

// Builds the whole stream and its chunks before the loop, then reads them through SSELines, so
// that neither making the text nor a network is part of the rate.
void BM_SSELinesCut(benchmark::State& state) {
    std::string whole;
    for (int i = 0; i < state.range(0); ++i) whole += eventLine(i);
    std::vector<std::string> chunks;
    // The cuts fall at fixed byte counts without regard to line ends, so a line may begin in one
    // chunk and finish in the next, and the reader has to join it. The last chunk may be shorter.
    for (std::size_t at = 0; at < whole.size(); at += ChatBody::kChunkBytes)
        chunks.push_back(whole.substr(at, ChatBody::kChunkBytes));
    std::size_t lines = 0;
    for (auto _ : bench::rounds(state, "cut", state.range(0))) {
        // Body and reader are made anew each round, because a body that has reached its end stays
        // there.
        RepeatedBody body(chunks);
        SSELines reader(body);
        for (SSELines::Step step = reader.next(); step.kind == SSELines::Step::Kind::line; step = reader.next()) {
            benchmark::DoNotOptimize(step.text.data());
            ++lines;
        }
    }
    benchmark::DoNotOptimize(lines);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * whole.size()));
    state.counters["events"] = static_cast<double>(state.range(0));
    state.counters["aim_GB_per_s"] = 1;
    // A figure of zero or less is no basis for a rate, and the check also avoids dividing by zero.
    // As an example, 5,000,000 bytes in 4 ms are 1.25 GB/s, counting a gigabyte as 1e9 bytes.
    if (const double ms = bench::figure("cut", state.range(0)); ms > 0) {
        const double gigabytesASecond = double(whole.size()) / (ms / 1000) / 1e9;
        char line[160];
        std::snprintf(line, sizeof line, "%sserver-sent events cut into lines at %.2f GB/s; aim at least 1 GB/s",
                      bench::lead("chat stream", state.range(0)).c_str(), gigabytesASecond);
        bench::judgeAtLeast("chat stream: cut " + std::to_string(state.range(0)), gigabytesASecond, 1, line);
    }
}
BENCHMARK(BM_SSELinesCut)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A local server streams 5,000 events, each stamped with the moment it was sent; the reader notes
// how long after that it got each line.
void BM_LocalStreamLineLatency(benchmark::State& state) {
    const int events = static_cast<int>(state.range(0));
    test::TestHttpServer server([events](const test::HttpExchange&) {
        test::HttpReply reply;
        reply.writeBody = [events](const std::function<bool(std::string_view)>& send) {
            for (int i = 0; i < events; ++i) {
                // One line end and no empty line after it, so each line sent carries a stamp for
                // the loop below to parse. When send returns false the stream stops early.
                if (!send("data: " + std::to_string(nowNanoseconds()) + "\n")) return;
                // The pause spreads the events out, so the figure is the delay of single lines
                // rather than of one large burst; 5,000 events take at least 250 ms.
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        };
        return reply;
    });
    LiveChatTransport transport;
    std::vector<double> latencies;
    for (auto _ : state) {
        // Only the last round's latencies are kept for the figures below.
        latencies.clear();
        auto sent = transport.send({server.url("/v1/chat/completions"), {}, "{}", {}}, 60);
        auto* answer = std::get_if<ChatAnswer>(&sent);
        if (!answer) {
            state.SkipWithError("the local server did not answer");
            return;
        }
        SSELines reader(*answer->body);
        for (SSELines::Step step = reader.next(); step.kind == SSELines::Step::Kind::line; step = reader.next()) {
            // Drops the six characters of "data: " and leaves the number. A line shorter than that
            // would make substr throw.
            const std::int64_t stamp = std::stoll(std::string(step.text.substr(6)));
            latencies.push_back(static_cast<double>(nowNanoseconds() - stamp) / 1e6);
        }
    }
    // The median, the 99th percentile and the worst are read by position, so the sort must come
    // first. With 5,000 latencies the median is at index 2500 and the 99th percentile at index
    // 4950.
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies.empty() ? -1 : latencies[latencies.size() / 2];
    const double worst = latencies.empty() ? -1 : latencies.back();
    state.counters["events"] = static_cast<double>(latencies.size());
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = latencies.empty() ? -1 : latencies[latencies.size() * 99 / 100];
    state.counters["aim_median_ms"] = 1;
    char line[200];
    std::snprintf(line, sizeof line,
                  "[chat stream] %zu events: a line reaches the reader %.3f ms after it is sent (median), %.3f ms at "
                  "worst; aim at most 1 ms",
                  latencies.size(), median, worst);
    bench::judgeAtMost("chat stream: latency", median, 1, line);
}
BENCHMARK(BM_LocalStreamLineLatency)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

ROZA_BENCHMARK_MAIN();
