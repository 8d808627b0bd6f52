// The board card answering keystrokes: each keystroke of a typing run over 600 boards rebuilds the
// list in the board find, places the card under its field and paints it once. The budget is 30 ms
// a keystroke.

#include "BenchMain.h"
#include "Figures.h"
#include "kit/MainWindowSlot.h"
#include "kit/pick/BoardFind.h"
#include "kit/pick/PickCard.h"
#include "support/QtApp.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void KeystrokeWithCard(benchmark::State& state) {
    QWidget window;
    window.resize(1200, 800);
    window.show();
    roza::MainWindowSlot::set(&window);
    auto* layer = new roza::PickCardLayer(&window);
    auto* field = new QWidget(&window);
    field->setGeometry(900, 200, 220, 24);
    field->show();
    layer->setBoardField(field);
    std::vector<std::string> names;
    for (int i = 0; i < 600; ++i) names.push_back("tag " + std::to_string(i));
    auto& find = roza::BoardFind::shared();
    find.open(names, std::string("tag 300"), {}, {});
    QImage canvas(300, 320, QImage::Format_ARGB32_Premultiplied);
    const char* const typing[] = {"t", "ta", "tag", "tag ", "tag 1", "tag 12", "tga 12", "tag 1", ""};
    std::size_t next = 0;
    for (auto _ : roza::bench::rounds(state, "keystroke")) {
        find.setText(typing[next]);
        QPainter painter(&canvas);
        layer->boardCard()->render(&painter);
        next = (next + 1) % std::size(typing);
    }
    find.close();
    roza::MainWindowSlot::set(nullptr);
    roza::bench::judgeStep("pick card", "a keystroke over 600 boards, the card placed and painted", "keystroke", 0, 30);
}
BENCHMARK(KeystrokeWithCard)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    roza::qtApp();
    benchmark::Initialize(&argc, argv);
    roza::bench::runBenchmarks();
    benchmark::Shutdown();
    return 0;
}
