// The feedback sheet: pasting a 12-megapixel picture until its chip is drawn (aim under 120 ms: one
// scaled decode through the picture layer), and switching the card from the kinds to the writing
// screen and back, each switch built and painted at 420 × 336, scale 2 (aim under 6 ms). Beside the
// paste, the reference is one full decode of the same picture; beside the switch, one painting of
// the card unchanged. The sheet reads no library, so the item counts only label the rounds.

#include "BenchMain.h"
#include "Figures.h"
#include "support/QtApp.h"

#include "platform/Picture.h"
#include "UI/Screens/FeedbackCard.h"
#include "UI/Screens/FeedbackControls.h"

#include <QImage>
#include <QMimeData>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace roza;

// A 4000 × 3000 photograph-like JPEG: a gradient with some noise, so it does not compress to nothing.
const std::string& bigJPEG() {
    static const std::string bytes = [] {
        Picture::Pixels pixels;
        pixels.width = 4000;
        pixels.height = 3000;
        pixels.data.resize(std::size_t(4000) * 3000 * 3);
        std::uint32_t seed = 7;
        for (int y = 0; y < 3000; ++y)
            for (int x = 0; x < 4000; ++x) {
                seed = seed * 1664525u + 1013904223u;
                std::uint8_t* p = pixels.data.data() + (std::size_t(y) * 4000 + x) * 3;
                p[0] = std::uint8_t(x * 255 / 4000);
                p[1] = std::uint8_t(y * 255 / 3000);
                p[2] = std::uint8_t(seed >> 24);
            }
        return Picture::encodeJPEG(pixels, 85).value_or("");
    }();
    return bytes;
}

QImage render(FeedbackCard& card) {
    QImage image(QSize(int(FeedbackCard::kWidth + 2 * FeedbackCard::kShadowRoom) * 2,
                       int(FeedbackCard::kHeight + 2 * FeedbackCard::kShadowRoom) * 2),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    card.render(&image);
    return image;
}

void PasteBigPicture(benchmark::State& run) {
    qtApp();
    const long count = run.range(0);
    QMimeData board;
    board.setData(QStringLiteral("image/jpeg"), QByteArray::fromStdString(bigJPEG()));
    for (auto _ : run) {
        auto state = std::make_shared<FeedbackState>(nullptr);
        state->pick(FeedbackKind::idea);
        FeedbackCard card(state);
        card.resize(card.sizeHint());
        PictureTextView& view = *card.writeScreen()->textView();
        view.board = [&board] { return Pasteboard(&board); };
        bench::timeRound("paste", count, [&] {
            view.paste();
            benchmark::DoNotOptimize(render(card));
        });
        bench::timeRound("full decode", count, [&] { benchmark::DoNotOptimize(Picture::decodeData(bigJPEG())); });
        if (state->pictures().size() != 1) run.SkipWithError("the paste added no picture");
    }
}

void SwitchScreens(benchmark::State& run) {
    qtApp();
    const long count = run.range(0);
    auto state = std::make_shared<FeedbackState>(nullptr);
    state->setBody("Could a board have a cover picture that I choose myself?");
    FeedbackCard card(state);
    card.resize(card.sizeHint());
    render(card);
    for (auto _ : run) {
        bench::timeRound("switch", count, [&] {
            state->pick(FeedbackKind::idea);
            benchmark::DoNotOptimize(render(card));
        });
        bench::timeRound("switch", count, [&] {
            state->back();
            benchmark::DoNotOptimize(render(card));
        });
        bench::timeRound("paint", count, [&] { benchmark::DoNotOptimize(render(card)); });
    }
}

BENCHMARK(PasteBigPicture)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SwitchScreens)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    roza::bench::runBenchmarks();
    for (long count : {10000L, 100000L}) {
        bench::judgeStep("feedback",
                         "paste of a 12-megapixel JPEG until its chip is drawn (one full decode of it " +
                             bench::duration(bench::figure("full decode", count)) + ")",
                         "paste", count, 120);
        bench::judgeStep("feedback",
                         "switching screens, built and painted at scale 2 (one painting unchanged " +
                             bench::duration(bench::figure("paint", count)) + ")",
                         "switch", count, 6);
    }
    benchmark::Shutdown();
    return 0;
}
