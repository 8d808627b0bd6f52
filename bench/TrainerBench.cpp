// The costs of learning the keys: painting the trainer's stage (the 624-point keyboard with three
// big keys in flight) at scale 2 (aim under 3 ms a frame), reading the 61-row shortcut table from
// source text in the scanner's grammar (aim under 300 µs), and laying out and painting the 720-point
// shortcuts card at scale 2 (aim under 6 ms), beside the whole sheet card with its shadow.

#include "BenchMain.h"
#include "support/QtApp.h"
#include "UI/Screens/plain/Shortcuts.h"
#include "UI/Screens/ShortcutsCard.h"
#include "UI/Screens/ShortcutTrainerCard.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <map>
#include <string>

namespace {

using namespace roza;

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The table written as the other interface keeps it: a title line per group, a line per row.
std::string tableText() {
    std::string text = "export const SHORTCUTS_FOOTNOTE = \"Capture keys can be changed in Settings.\";\n\n";
    text += "export const SHORTCUT_GROUPS = [\n";
    for (const auto& group : ShortcutGroup::all()) {
        text += "  {\n    title: " + quoted(group.title) + ",\n    items: [\n";
        for (const auto& item : group.items) {
            text += "      { label: " + quoted(item.label) + ", keys: [";
            for (std::size_t c = 0; c < item.keys.size(); ++c) {
                text += c ? ", [" : "[";
                for (std::size_t k = 0; k < item.keys[c].size(); ++k) text += (k ? ", " : "") + quoted(item.keys[c][k]);
                text += "]";
            }
            text += "]";
            if (item.note) text += ", note: " + quoted(*item.note);
            text += " },\n";
        }
        text += "    ],\n  },\n";
    }
    return text + "];\n";
}

void shortcutTableScanned(benchmark::State& state) {
    const std::string text = tableText();
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto scan = ShortcutGroup::scan(text);
        rows = 0;
        for (const auto& group : scan.groups) rows += group.items.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
    state.SetLabel("61 rows · aim < 300 µs");
}
BENCHMARK(shortcutTableScanned)->Unit(benchmark::kMicrosecond);

void trainerStagePainted(benchmark::State& state) {
    qtApp();
    // The demo on a clock of its own, run to the moment the keyboard comes up for ⇧⌘N.
    std::multimap<double, std::function<void()>> due;
    double now = 0;
    TrainerState trainer(TrainerShortcut::all(), 2, [&](double seconds, std::function<void()> work) {
        due.emplace(now + seconds, std::move(work));
    });
    TrainerStagePainter stage(trainer);
    trainer.changed = [&](const TrainerState::Change& change) { stage.changed(change, now); };
    trainer.startDemo();
    while (!due.empty() && !trainer.keyboardShown()) {
        auto next = due.begin();
        now = next->first;
        auto work = std::move(next->second);
        due.erase(next);
        work();
    }
    // Half a second on: the three big keys fly to their caps while the caps' wave spreads.
    const double drawnAt = now + 0.5;
    QImage picture(int(TrainerStagePainter::kWidth * 2), int(TrainerStageLayout::kHeight * 2),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    for (auto _ : state) {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        stage.paint(painter, drawnAt);
    }
    state.counters["moving"] = stage.moving(drawnAt) ? 1 : 0;
    state.SetLabel("624-pt keyboard, 3 keys in flight, scale 2 · aim < 3 ms");
}
BENCHMARK(trainerStagePainted)->Unit(benchmark::kMillisecond);

// The card's content, the heading, the two columns of 61 rows and the footnote: what the aim is about.
void shortcutsCardLaidOutAndPainted(benchmark::State& state) {
    qtApp();
    QImage picture(784 * 2, 1400 * 2, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    for (auto _ : state) {
        ShortcutsList list(ShortcutGroup::all());
        list.resize(720, list.heightForWidth(720));
        list.render(&picture);
    }
    state.SetLabel("720-pt card, 61 rows, scale 2 · aim < 6 ms");
}
BENCHMARK(shortcutsCardLaidOutAndPainted)->Unit(benchmark::kMillisecond);

// The whole sheet card as it first shows: its scroll area made, and the sheet's surface with the
// modal shadow around the content (the reference every sheet of the window pays).
void shortcutsSheetCardMadeAndPainted(benchmark::State& state) {
    qtApp();
    QImage picture(784 * 2, 900 * 2, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    for (auto _ : state) {
        ShortcutsCard card(ShortcutGroup::all(), [] {});
        card.resize(784, 900);
        card.render(&picture);
    }
    state.SetLabel("784 x 900 room, with the modal shadow, scale 2 · reference");
}
BENCHMARK(shortcutsSheetCardMadeAndPainted)->Unit(benchmark::kMillisecond);

} // namespace

ROZA_BENCHMARK_MAIN();
