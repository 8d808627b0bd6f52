// The kit's snapshot pictures: each still built afresh and drawn 1000 points wide at scale 2, as a
// snapshot run renders it, and the whole Design Tokens page (the live kit section and every token
// section). The stills draw fixed samples and no library items, so no item count enters these
// figures; each prints its aim beside it. Figures under a shared machine's load are rough.

#include "BenchMain.h"
#include "Figures.h"
#include "kit/KitStills.h"
#include "kit/OverlaySnapshot.h"
#include "shell/KitAreaStills.h"
#include "support/QtApp.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QWidget>

#include <memory>
#include <string>

namespace {

using namespace roza;

void renderStill(benchmark::State& state, const std::string& name, double aimMs) {
    qtApp();
    KitAreaStills::install();
    // A name the table does not hold renders the sheet's stills; only a missing still of the table is an error.
    bool found = name == "kit";
    for (const auto& entry : KitStillTable::entries()) found = found || entry.name == name;
    if (!found) {
        state.SkipWithError(("no still named " + name + " in this build").c_str());
        return;
    }
    for (auto _ : bench::rounds(state, name)) {
        std::unique_ptr<QWidget> view(Kit::snapshotView(name));
        const QImage picture = OverlaySnapshot::renderImage(*view, 1000);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.SetLabel("aim < " + std::to_string(int(aimMs)) + " ms a picture");
    bench::judgeStep("kit stills", "the still " + name + " rendered", name, 0, aimMs);
}

void tokenPage(benchmark::State& state) {
    qtApp();
    KitAreaStills::install();
    for (auto _ : bench::rounds(state, "token page")) {
        std::unique_ptr<QWidget> page(OverlaySnapshot::tokenPage());
        const QImage picture = OverlaySnapshot::renderImage(*page, 1000);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.SetLabel("aim < 300 ms the page");
    bench::judgeStep("kit stills", "the token page rendered", "token page", 0, 300);
}

} // namespace

#define ROZA_STILL(id, name, aim)                                                                                      \
    void id(benchmark::State& state) { renderStill(state, name, aim); }                                                \
    BENCHMARK(id)->Unit(benchmark::kMillisecond);

namespace {
ROZA_STILL(kitMenu, "kit-menu", 150)
ROZA_STILL(kitDialog, "kit-dialog", 150)
ROZA_STILL(kitCloud, "kit-cloud", 150)
ROZA_STILL(kitDrive, "kit-drive", 150)
ROZA_STILL(kitToast, "kit-toast", 150)
ROZA_STILL(kitTooltip, "kit-tooltip", 150)
ROZA_STILL(kitSegmented, "kit-segmented", 150)
ROZA_STILL(kitToolbar, "kit-toolbar", 150)
ROZA_STILL(kitCanvasColours, "kit-canvas-colours", 150)
ROZA_STILL(kitBackup, "kit-backup", 150)
ROZA_STILL(kitSync, "kit-sync", 400)
ROZA_STILL(kitSheetStills, "kit", 150)
BENCHMARK(tokenPage)->Unit(benchmark::kMillisecond);
} // namespace
ROZA_BENCHMARK_MAIN();
