// The costs of learning the keys: reading the 61-row shortcut table from source text in the
// scanner's grammar (aim under 300 µs).

#include "UI/Screens/plain/Shortcuts.h"

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
