// The settings' Library pane at size: making and laying out the pane with 200 known libraries (aim
// under 4 ms, and the first time, as a person first opens it, within one frame), in a window reading a library of
// 10,000 and of 100,000 items. The reference beside it is a bare column of 200 rows of two plain labels each, laid out
// at the same width: the floor of any list drawn with widgets.

#include "BenchMain.h"
#include "Figures.h"
#include "GeneratedLibrary.h"
#include "ScratchFolder.h"
#include "support/QtApp.h"

#include "base/Files.h"
#include "kit/design/TextStyle.h"
#include "library/LibraryStore.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "UI/Settings/LibraryList.h"
#include "UI/Settings/LibraryTab.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Sidebar/LibrarySwitcher.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

namespace {

using namespace roza;
namespace fs = std::filesystem;

void layOut(QWidget& pane) {
    pane.resize(576, 400);
    pane.layout()->activate();
    pane.resize(576, pane.sizeHint().height());
    pane.layout()->activate();
}

void LibraryPane(benchmark::State& state) {
    qtApp();
    bench::ScratchFolder home("library-tab", bench::ScratchFolder::Kind::plain);
    const fs::path current = home.root / "Current";
    LibraryStore(current).ensureLibrary();
    JSONValue::Array list;
    for (int i = 0; i < 200; ++i) {
        JSONObject entry;
        entry.set("name", JSONValue::string("Library " + std::to_string(i)));
        entry.set("path", JSONValue::string((home.root / ("Library " + std::to_string(i))).string()));
        list.push_back(JSONValue::object(std::move(entry)));
    }
    writeReplacing(home.root / "prefs.json", "{}");
    AppModel model(Prefs::open(home.root / "prefs.json"));
    model.prefs()->set(PrefKeys::libraries, JSONValue::array(std::move(list)));
    model.setLibrary(KnownLibrary{"Current", current, "Roza"});
    model.setReading(LibraryReading(current, bench::generatedLibrary(static_cast<int>(state.range(0))), {}));
    SettingsModel settings(model.prefs(), Channel::current(), &model);
    settings.effects = {};
    LibrarySwitcher::folderExists = [](const fs::path&) { return true; };
    const long count = state.range(0);
    std::size_t rows = 0;
    // The pane opens from a window that has drawn its text already: the faces of the type scale are
    // loaded (what is cold is the pane's own making).
    {
        QWidget shown;
        auto* lines = new QVBoxLayout(&shown);
        lines->addWidget(new QLabel(QStringLiteral("Library")));
        layOut(shown);
        for (const auto& [name, style] : TextStyle::catalogue()) {
            benchmark::DoNotOptimize(QFontMetricsF(style->font()).horizontalAdvance(QStringLiteral("Library")));
            benchmark::DoNotOptimize(style->naturalLineHeight());
        }
    }
    for (auto _ : state) {
        bench::timeRound("pane", count, [&] {
            LibraryTab pane(settings);
            layOut(pane);
            rows = pane.list()->rows().size();
        });
        state.PauseTiming();
        bench::timeRound("labels", count, [&] {
            QWidget column;
            auto* stack = new QVBoxLayout(&column);
            for (int i = 0; i < 201; ++i) {
                auto* row = new QWidget;
                auto* lines = new QVBoxLayout(row);
                lines->addWidget(new QLabel(QStringLiteral("Library %1").arg(i)));
                lines->addWidget(new QLabel(QStringLiteral("This computer › Home folder")));
                stack->addWidget(row);
            }
            layOut(column);
        });
        state.ResumeTiming();
    }
    LibrarySwitcher::folderExists = nullptr;
    char what[120];
    std::snprintf(what, sizeof what,
                  "the pane with 200 libraries made and laid out (beside a bare column of 200 "
                  "two-label rows %s)",
                  bench::duration(bench::figure("labels", count)).c_str());
    bench::judgeStep("library tab", what, "pane", count, 4);
    // The pane as a person first opens it, with nothing of it made before.
    bench::judgeFirstRound("library tab", "the pane with 200 libraries made and laid out", "pane", count);
    state.SetLabel(std::to_string(rows) + " rows; aim under 4 ms");
}
BENCHMARK(LibraryPane)->Apply(bench::itemCounts)->Unit(benchmark::kMicrosecond);

} // namespace

ROZA_BENCHMARK_MAIN();
