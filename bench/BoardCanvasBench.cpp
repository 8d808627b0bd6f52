// The canvas file: writing and reading back a canvas of 500 placed pictures and one of 2,000 notes,
// with the size of each file in bytes as a counter.

#include "BenchMain.h"
#include "boards/BoardCanvas.h"

#include <benchmark/benchmark.h>

using namespace roza;

namespace {

BoardCanvas pictures(int count) {
    BoardCanvas canvas;
    canvas.board = "Posters";
    for (int i = 0; i < count; ++i)
        canvas.things.push_back(BoardCanvas::itemThing("3F2504E0-4F89-11D3-9A0C-0305E82C" + std::to_string(1000 + i),
                                                       {(i % 25) * 260.25, (i / 25) * 320.5, 240, 300.3}));
    return canvas;
}

BoardCanvas notes(int count) {
    BoardCanvas canvas;
    canvas.board = "Ideas";
    for (int i = 0; i < count; ++i)
        canvas.things.push_back(BoardCanvas::noteThing("gold", "Note " + std::to_string(i) + " about the layout",
                                                       {(i % 40) * 220.0, (i / 40) * 220.0, 200, 200}));
    return canvas;
}

void write(benchmark::State& state, const BoardCanvas& canvas) {
    std::size_t size = 0;
    for (auto _ : state) {
        std::string bytes = canvas.fileBytes();
        size = bytes.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(size);
}

void read(benchmark::State& state, const BoardCanvas& canvas) {
    std::string bytes = canvas.fileBytes();
    for (auto _ : state) {
        auto parsed = BoardCanvas::parse(bytes);
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void WritePictures(benchmark::State& state) { write(state, pictures(500)); }
void ReadPictures(benchmark::State& state) { read(state, pictures(500)); }
void WriteNotes(benchmark::State& state) { write(state, notes(2000)); }
void ReadNotes(benchmark::State& state) { read(state, notes(2000)); }

} // namespace

BENCHMARK(WritePictures)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadPictures)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteNotes)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadNotes)->Unit(benchmark::kMillisecond);
ROZA_BENCHMARK_MAIN();
