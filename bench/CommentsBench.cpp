// The panel's comments at library sizes: the item on show read from a library of 10,000 or 100,000 items
// (1,000,000 too with ROZA_BENCH_MILLION=1) with a 300-comment thread in 40 groups, grouped, dated and laid
// out (aim under 8 ms): shown for the first time (every comment's text shaped anew: each run shows another
// such item), and shown again (the item after another, or the same comments after a reading); and a
// keystroke in a draft that already fills the field's 100 points refitting it (aim under 1 ms).
// Run: build/bench/bench_CommentsBench
#include "base/Digest.h"
#include "BenchMain.h"
#include "library/PanelNote.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "UI/FullView/Viewer.h"
#include "UI/Inspector/CommentsSection.h"

#include "Figures.h"
#include "GeneratedLibrary.h"
#include "support/QtApp.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {
namespace fs = std::filesystem;
using namespace roza;

constexpr int kComments = 300, kGroups = 40;

// 40 days of comments, 7 or 8 a day a few minutes apart; one of each ten only a web address. Each
// item's texts are its own.
std::vector<JSONValue> thread(int item) {
    std::vector<JSONValue> notes;
    const std::int64_t first = 1766052300000;
    for (int i = 0; i < kComments; ++i) {
        const int day = i * kGroups / kComments;
        const std::int64_t at = first + std::int64_t(day) * 86'400'000 + std::int64_t(i) * 180'000;
        const std::string text = i % 10 == 9 ? "https://studio.invalid/board-" + std::to_string(i)
                                             : "Comment " + std::to_string(i) + " on the spring cover of " +
                                                   std::to_string(item) + ", with a few words";
        notes = PanelNote::appending(text, at, std::move(notes));
    }
    return notes;
}

struct Comments {
    fs::path root = fs::temp_directory_path() / ("roza-bench-comments-" + uuidString());
    std::unique_ptr<AppModel> model;
    std::unique_ptr<CommentsSection> section;
    std::vector<std::string> commented; // the items with a thread
    explicit Comments(int count, int threads) {
        fs::create_directories(root);
        model = std::make_unique<AppModel>(Prefs::open(root / "prefs.json"));
        Manifest manifest = bench::generatedLibrary(count);
        for (int t = 0; t < threads; ++t) {
            LibraryItem& item = manifest.items.changing(std::size_t(count / 2 + t));
            item.notes = thread(t);
            commented.push_back(item.id);
        }
        model->setReading(LibraryReading(root, std::move(manifest), {}));
        Viewer::shared().cue = [](Sounds::Event) {};
        Viewer::shared().attach(model.get());
        section = std::make_unique<CommentsSection>(*model);
        section->resize(248, 800);
        section->show();
        QCoreApplication::processEvents();
    }
    ~Comments() {
        section.reset();
        model.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

void threadLaidOut(benchmark::State& state, bool again) {
    qtApp();
    const int count = int(state.range(0));
    constexpr int kRuns = 60;
    Comments comments(count, again ? 1 : kRuns);
    if (again) comments.section->setItems({*Viewer::shared().item(comments.commented[0])});
    double total = 0, worst = 0;
    int runs = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        // Another item in between, so each run lays the whole thread out.
        comments.section->setItems({});
        const std::string& id = comments.commented[again ? 0 : std::size_t(runs) % comments.commented.size()];
        QElapsedTimer clock;
        clock.start();
        const std::optional<LibraryItem> item = Viewer::shared().item(id);
        comments.section->setItems({*item});
        benchmark::DoNotOptimize(comments.section->heightForWidth(248));
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        bench::noteRound(again ? "shown again" : "shown first", count, ms);
        total += ms;
        worst = std::max(worst, ms);
        ++runs;
        rows = comments.section->thread().size();
    }
    char what[240];
    std::snprintf(what, sizeof what,
                  "%d comments in %d groups (%zu lines and rows) grouped, dated and laid out, %s (%.3f ms mean, "
                  "%.3f ms at worst)",
                  kComments, kGroups, rows, again ? "shown again" : "shown for the first time",
                  total / std::max(runs, 1), worst);
    bench::judgeUnder("comments", what, bench::figure(again ? "shown again" : "shown first", count), 8, count,
                      std::string("thread ") + (again ? "again " : "first ") + std::to_string(count));
}
void threadShownFirst(benchmark::State& state) { threadLaidOut(state, false); }
void threadShownAgain(benchmark::State& state) { threadLaidOut(state, true); }
BENCHMARK(threadShownFirst)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);
BENCHMARK(threadShownAgain)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);

void keystrokeRefits(benchmark::State& state) {
    qtApp();
    const int count = int(state.range(0));
    Comments comments(count, 1);
    comments.section->setItems({*Viewer::shared().item(comments.commented[0])});
    CommentField* field = comments.section->field();
    QString draft;
    for (int line = 0; line < 7; ++line) draft += QStringLiteral("A line of the draft that wraps once or so\n");
    field->setText(draft);
    QCoreApplication::processEvents();
    double total = 0, worst = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        field->editor()->insertPlainText(QStringLiteral("a"));
        benchmark::DoNotOptimize(field->fieldHeight());
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        bench::noteRound("keystroke", count, ms);
        total += ms;
        worst = std::max(worst, ms);
        ++runs;
    }
    char what[240];
    std::snprintf(what, sizeof what,
                  "a keystroke in a %.0f-point draft (the field at %.0f points) (%.3f ms mean, %.3f ms at worst)",
                  field->visibleHeight(), field->fieldHeight(), total / std::max(runs, 1), worst);
    bench::judgeUnder("comments", what, bench::figure("keystroke", count), 1, count,
                      "keystroke " + std::to_string(count));
}
BENCHMARK(keystrokeRefits)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);

} // namespace

ROZA_BENCHMARK_MAIN();
