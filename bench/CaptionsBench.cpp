// What a saved video's captions cost. References: passages of 20,000 transcript segments within
// 5 ms; the summary request over 100,000 passages within 10 ms (a transcript panel opens at once in a
// browser); a stand-in watch page read to its lines within 1.5 s once the engine is warm.

#include "BenchMain.h"
#include "Figures.h"
#include "support/QtApp.h"
#include "UI/Link/CaptionReader.h"
#include "UI/Link/plain/CaptionLine.h"
#include "UI/Link/plain/VideoSummary.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <optional>

using namespace roza;

namespace {

// Times CaptionLine::passages over one list made before the loop, so building the input stays out
// of the rounds. The name "passages" given to bench::rounds is repeated in judgeStep and must stay
// the same in both.
void BM_Passages(benchmark::State& state) {
    std::vector<CaptionLine> segments;
    // Starts lie 2.5 apart, and each seventh segment ends in a full stop: indexes 6, 13, 20 and so
    // on, the first of them at 15.0.
    for (int i = 0; i < 20000; ++i)
        segments.push_back({i * 2.5, i % 7 == 6 ? "and that is where it ends." : "a few words said here"});
    for (auto _ : bench::rounds(state, "passages")) benchmark::DoNotOptimize(CaptionLine::passages(segments));
    state.counters["aim_ms"] = 5;
    bench::judgeStep("captions", "20,000 caption lines made passages", "passages", 0, 5);
}
BENCHMARK(BM_Passages)->Unit(benchmark::kMillisecond);

void BM_SummaryRequest(benchmark::State& state) {
    std::vector<CaptionLine> passages;
    for (int i = 0; i < 100000; ++i) passages.push_back({double(i), "One passage of what the video says."});
    for (auto _ : bench::rounds(state, "summary")) benchmark::DoNotOptimize(VideoSummary::request("A video", passages));
    state.counters["aim_ms"] = 10;
    bench::judgeStep("captions", "the summary request of 100,000 passages", "summary", 0, 10);
}
BENCHMARK(BM_SummaryRequest)->Unit(benchmark::kMillisecond);

// The page holds no transcript segment until its button is clicked; the click adds a single one,
// stamped 0:18. A reading that gives lines therefore covers the click as well as the load.
const std::string kWatchPage =
    "<!doctype html><script>window.ytInitialPlayerResponse = "
    "{playabilityStatus:{status:'OK'},captions:{playerCaptionsTracklistRenderer:{captionTracks:[{}]}}};</script>"
    "<body><button aria-label=\"Show transcript\" onclick=\"document.body.insertAdjacentHTML('beforeend', "
    "'<transcript-segment-view-model><div class=ytwTranscriptSegmentViewModelTimestamp>0:18</div><span "
    "class=ytAttributedStringHost>Said out loud.</span></transcript-segment-view-model>')\"></button></body>";

// Makes a new reader for each call and waits up to 30,000 ms for the callback to fill the answer.
// No answer in that time, or an answer of another kind than lines, gives false.
bool readOnce() {
    CaptionReader reader(kWatchPage);
    std::optional<CaptionAnswer> answer;
    reader.read("x", [&](CaptionAnswer given) { answer = std::move(given); });
    spinUntil([&] { return answer.has_value(); }, 30000);
    return answer && answer->kind == CaptionAnswer::Kind::lines;
}

void BM_WarmStandInReading(benchmark::State& state) {
    qtApp();
    // This untimed reading warms the engine. If it fails, SkipWithError makes the loop below run
    // zero times.
    if (!readOnce()) state.SkipWithError("the stand-in page gave no lines");
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(readOnce());
        // The library takes manual time in seconds while noteRound is given milliseconds, hence
        // the two divisors: 1,200,000,000 ns is 1.2 here and 1200 below.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        bench::noteRound("stand-in", 0, double(clock.nsecsElapsed()) / 1e6);
    }
    state.counters["aim_ms"] = 1500;
    bench::judgeStep("captions", "a warm reading of the stand-in watch page", "stand-in", 0, 1500);
}
BENCHMARK(BM_WarmStandInReading)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

ROZA_BENCHMARK_MAIN();
