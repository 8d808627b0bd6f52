// Drops onto the sidebar's boards at size: one update of a board dragged over a list of 500 board
// rows, the landing line moving on every update (aim under 50 µs an update), in libraries of 10,000
// and 100,000 items; and moving 1,000 items onto a board (aim under 150 ms at 100,000), beside one
// read and save of the same library: the move is that one library write.

#include "BenchMain.h"
#include "Figures.h"
#include "GeneratedLibrary.h"
#include "ScratchFolder.h"
#include "support/QtApp.h"

#include "base/Files.h"
#include "desktop/Pasteboard.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "UI/Sidebar/SidebarView.h"

#include <QDragMoveEvent>
#include <QMimeData>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <set>

namespace {

using namespace roza;

// The library with 500 boards, every third item on one of them.
Manifest boardsLibrary(int items) {
    Manifest manifest = bench::generatedLibrary(items);
    manifest.folders.clear();
    for (int b = 0; b < 500; ++b) manifest.folders.push_back("Board " + std::to_string(b));
    for (std::size_t i = 0; i < manifest.items.size(); ++i)
        if (i % 3 == 0) manifest.items.changing(i).folder = manifest.folders[i % 500];
    return manifest;
}

void DragUpdate(benchmark::State& state) {
    qtApp();
    bench::ScratchFolder home("sidebar-drops", bench::ScratchFolder::Kind::plain);
    writeReplacing(home.root / "prefs.json", "{}");
    AppModel model(Prefs::open(home.root / "prefs.json"));
    model.setReading(LibraryReading(home.root, boardsLibrary(static_cast<int>(state.range(0))), {}));
    SidebarView view(model);
    view.resize(220, 900);
    view.show();
    QCoreApplication::processEvents();
    SidebarState::isMouseDown = [] { return true; };

    Pasteboard::Written written;
    written.strings.emplace_back(std::string(Pasteboard::stringType), "roza-board:Board 0");
    const auto data = Pasteboard::mimeData({written});
    view.state().setReordering("Board 0");
    // The rows the pointer passes over, top and bottom halves in turn: the line moves every time.
    std::vector<QPoint> points;
    for (int b = 3; b < 12; ++b) {
        const auto* row = view.placed(SidebarRowID::board("Board " + std::to_string(b)));
        if (!row) continue;
        points.emplace_back(int(row->frame.center().x()), int(row->frame.top() + 4));
        points.emplace_back(int(row->frame.center().x()), int(row->frame.top() + 24));
    }
    if (points.empty()) {
        state.SkipWithError("no board rows laid out");
        return;
    }
    QDragEnterEvent enter(points.front(), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &enter);
    std::size_t at = 0;
    for (auto _ : bench::rounds(state, "drag update", state.range(0))) {
        QDragMoveEvent move(points[at], Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &move);
        at = (at + 1) % points.size();
    }
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&view, &leave);
    view.state().endDrag();
    SidebarState::isMouseDown = [] { return false; };
    state.SetLabel("500 board rows; aim under 50 us an update");
    bench::judgeStep("sidebar drops", "an update of a drag over 500 board rows", "drag update", state.range(0), 0.05);
}
BENCHMARK(DragUpdate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void MoveItems(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    bench::ScratchFolder home("sidebar-drops", bench::ScratchFolder::Kind::plain);
    LibraryStore store(home.root);
    Manifest manifest = boardsLibrary(count);
    store.save(manifest);
    std::set<std::string> ids;
    for (int i = 0; i < 1000; ++i) ids.insert(manifest.items[std::size_t(i * (count / 1000))].id);
    int round = 0;
    for (auto _ : state) {
        // What the drop's library edit runs: one patch of the 1,000 under the library line.
        const std::string board = "Board " + std::to_string(++round % 500);
        bench::timeRound("move", count, [&] {
            LibraryLine::Guard line(store.root);
            JSONObject patch;
            patch.set("folder", JSONValue::string(board));
            store.updateItems(ids, JSONValue::object(std::move(patch)));
        });
        // The reference, outside the measured time: one read and save of the same library.
        state.PauseTiming();
        bench::timeRound("write", count, [&] {
            LibraryLine::Guard line(store.root);
            Manifest read = store.readManifest();
            read.items.changing(1).title = "Changed " + std::to_string(round);
            store.save(read);
        });
        state.ResumeTiming();
    }
    bench::printBeside("sidebar drops", "moving 1,000 items", "move", "write", "one read and save", count, 2, 3);
    if (count == 100000) bench::judgeStep("sidebar drops", "moving 1,000 items", "move", count, 150);
    state.SetLabel(count == 100000 ? "1,000 items, one library write; aim under 150 ms"
                                   : "1,000 items, one library write");
}
BENCHMARK(MoveItems)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

ROZA_BENCHMARK_MAIN();
