// The Ask AI thread's cost on the main thread, over a library of 10,000 and 100,000 items (the found
// saves under the answers are looked up in it once, when their strips are made). References:
// relaying out a 200-message thread of 40 KB answers within 6 ms; appending a streamed piece to a
// 20 KB answer and repainting within 2 ms; a hover move over 20 history rows, with its repaint, within
// 0.5 ms. A piece is measured twice: with the window's own repaint (what Qt paints of the region the
// piece made dirty, into the window's backing store), which is what the reference is about, and with
// the whole visible thread rendered again, printed beside it as the repaint's upper bound. A layout
// at a new width lays out again only the bubbles in or near the view. The windows draw at scale 2
// (QT_SCALE_FACTOR, unless it is set already), as the figures' references are.

#include "base/Digest.h"
#include "base/Environment.h"
#include "BenchMain.h"
#include "chat/ChatScreenState.h"
#include "Figures.h"
#include "kit/ScrollThumb.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "UI/Chat/ChatHistoryList.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Chat/ChatThreadView.h"
#include "UI/Chat/GlidingRows.h"

#include "GeneratedLibrary.h"
#include "support/QtApp.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <cstdlib>

#include <filesystem>

using namespace roza;
namespace fs = std::filesystem;

namespace {

std::string words(std::size_t bytes, int seed) {
    static const char* vocabulary[] = {"poster", "orange", "Behance", "gig", "type", "study", "saved",
                                       "March",  "bottle", "label",   "the", "and",  "a",     "of"};
    std::string text;
    text.reserve(bytes + 16);
    for (int k = seed; text.size() < bytes; ++k) {
        text += vocabulary[k % 14];
        text += (k % 97 == 0) ? "\n\n" : " ";
    }
    text.resize(bytes);
    return text;
}

struct Fixture {
    fs::path folder = fs::temp_directory_path() / ("roza-chat-thread-bench-" + uuidString());
    Environment::Override secrets{"ROZA_SECRETS_FILE", (folder / "secrets.json").string()};
    std::shared_ptr<Prefs> prefs;
    std::unique_ptr<ChatScreenModel> chat;
    std::unique_ptr<AppModel> app;

    explicit Fixture(int items) {
        qtApp();
        fs::create_directories(folder);
        prefs = Prefs::open(folder / "prefs.json");
        chat = std::make_unique<ChatScreenModel>(prefs, nullptr, ChatSessionStore(folder / "chats.json"));
        app = std::make_unique<AppModel>(prefs);
        app->setReading(LibraryReading(folder, bench::generatedLibrary(items), {}));
    }
    ~Fixture() {
        chat.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Eight of the library's items, as an answer stores them.
    std::vector<JSONValue> found() const {
        std::vector<LibraryItem> items;
        for (const LibraryItem& item : app->items()) {
            if (items.size() == 8) break;
            if (item.kind == "font" || item.kind == "icon") items.push_back(item);
        }
        return ChatScreenState::foundItems(items, app->reading()->root().string());
    }
};

ChatMessage message(ChatMessage::Role role, std::string content) {
    ChatMessage m;
    m.role = role;
    m.content = std::move(content);
    return m;
}

// A thread in a window of the rail's width, shown, over a chat of these messages.
struct Thread {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ChatThreadView* view;
    QImage picture{616, 1300, QImage::Format_ARGB32_Premultiplied};

    Thread(Fixture& fixture, ChatSession chat) {
        fixture.chat->preset({std::move(chat)}, ChatPhase::ready);
        view = new ChatThreadView(*fixture.chat, *fixture.app, window.get());
        window->resize(308, 650);
        view->setGeometry(0, 0, 308, 650);
        window->show();
        picture.setDevicePixelRatio(2);
        paint();
    }
    void paint() {
        picture.fill(Qt::transparent);
        view->render(&picture);
        benchmark::DoNotOptimize(picture.constBits());
    }
};

ChatSession longThread(const Fixture& fixture) {
    ChatSession chat{ChatScreenState::newChatId(), "Posters", {}, 1736035200000.0};
    for (int k = 0; k < 100; ++k) {
        chat.messages.push_back(message(ChatMessage::Role::user, "Show me the posters I saved " + std::to_string(k)));
        ChatMessage answer = message(ChatMessage::Role::assistant, words(40 * 1024, k));
        if (k % 10 == 0) answer.items = fixture.found();
        chat.messages.push_back(std::move(answer));
    }
    return chat;
}

void BM_ThreadRelayout(benchmark::State& state) {
    Fixture fixture(int(state.range(0)));
    Thread thread(fixture, longThread(fixture));
    for (auto _ : bench::rounds(state, "relayout", state.range(0))) {
        thread.view->refresh(); // what every change of the messages runs: read, measure, place, scroll
        benchmark::DoNotOptimize(thread.view->contentHeight());
    }
    state.counters["items"] = double(state.range(0));
    state.SetLabel("reference: 6 ms for 200 messages of which 100 are 40 KB answers");
    bench::judgeStep("chat thread", "a 200-message thread of 40 KB answers laid out again", "relayout", state.range(0),
                     6);
}
BENCHMARK(BM_ThreadRelayout)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ThreadNewWidth(benchmark::State& state) {
    Fixture fixture(int(state.range(0)));
    Thread thread(fixture, longThread(fixture));
    int width = 308;
    for (auto _ : state) {
        width = width == 308 ? 320 : 308; // the rail's edge dragged
        thread.view->resize(width, 650);
        benchmark::DoNotOptimize(thread.view->contentHeight());
    }
    state.counters["items"] = double(state.range(0));
    state.SetLabel("no reference: 4 MB of answers, of which the bubbles in or near the view are wrapped again");
}
BENCHMARK(BM_ThreadNewWidth)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

ChatSession streamedChat(const Fixture& fixture) {
    ChatSession chat{ChatScreenState::newChatId(), "Posters", {}, 1736035200000.0};
    chat.messages.push_back(message(ChatMessage::Role::user, "Show me the posters I saved"));
    chat.messages.push_back(message(ChatMessage::Role::assistant, words(20 * 1024, 3)));
    chat.messages.back().items = fixture.found();
    return chat;
}

// The next piece of the streamed answer: a few words, a new paragraph every 25 of them, back to
// 20 KB every 200 pieces.
void addPiece(ChatSession& chat, const std::string& start, int& pieces) {
    if (++pieces % 200 == 0) chat.messages.back().content = start;
    chat.messages.back().content += pieces % 25 == 0 ? "\n\nAnd one more" : " gig poster, orange";
}

void BM_StreamedPiece(benchmark::State& state) {
    Fixture fixture(int(state.range(0)));
    ChatSession chat = streamedChat(fixture);
    Thread thread(fixture, chat);
    const std::string start = chat.messages.back().content;
    int pieces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        addPiece(chat, start, pieces);
        state.ResumeTiming();
        fixture.chat->preset({chat}, ChatPhase::ready); // one change of the shown chat, as a piece makes
        thread.paint();
    }
    state.counters["items"] = double(state.range(0));
    state.SetLabel("upper bound of the repaint below: the whole 308 x 650 thread rendered at scale 2 per piece");
}
BENCHMARK(BM_StreamedPiece)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Sums the area of the paint events the thread's widgets get, in the window's points.
struct PaintedArea : QObject {
    QWidget* window;
    double area = 0;
    explicit PaintedArea(QWidget* w) : window(w) { qApp->installEventFilter(this); }
    ~PaintedArea() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == window)
                for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                    area += double(rect.width()) * rect.height();
        return false;
    }
};

void BM_StreamedPieceRepaint(benchmark::State& state) {
    Fixture fixture(int(state.range(0)));
    ChatSession chat = streamedChat(fixture);
    Thread thread(fixture, chat);
    const std::string start = chat.messages.back().content;
    int pieces = 0;
    QCoreApplication::processEvents(); // the window's first paint
    double painted = 0;
    {
        // What a piece makes Qt repaint, as a share of the thread's area (a widget painted over another counts twice).
        PaintedArea area(thread.window.get());
        for (int k = 0; k < 200; ++k) {
            addPiece(chat, start, pieces);
            fixture.chat->preset({chat}, ChatPhase::ready);
            QCoreApplication::processEvents();
        }
        painted = area.area / 200 / (308.0 * 650.0);
    }
    for (auto _ : state) {
        state.PauseTiming();
        addPiece(chat, start, pieces);
        state.ResumeTiming();
        bench::timeRound("piece", state.range(0), [&] {
            fixture.chat->preset({chat}, ChatPhase::ready); // one change of the shown chat, as a piece makes
            QCoreApplication::processEvents();              // the region it made dirty, painted into the backing store
        });
    }
    state.counters["items"] = double(state.range(0));
    state.counters["painted_share"] = painted;
    state.SetLabel("reference: 2 ms for a piece added to a 20 KB answer, laid out and repainted at scale 2");
    bench::judgeStep("chat thread", "a streamed piece added to a 20 KB answer and repainted", "piece", state.range(0),
                     2);
}
BENCHMARK(BM_StreamedPieceRepaint)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_HistoryHover(benchmark::State& state) {
    Fixture fixture(int(state.range(0)));
    std::vector<ChatSession> chats;
    for (int k = 0; k < 20; ++k) {
        ChatSession session{ChatScreenState::newChatId(),
                            "Posters with a lot of orange " + std::to_string(k),
                            {},
                            1736035200000.0 - k * 43200000.0};
        session.messages.push_back(message(ChatMessage::Role::user, session.title));
        session.messages.push_back(message(ChatMessage::Role::assistant, "Here are 4 posters, 3 from Behance."));
        chats.push_back(std::move(session));
    }
    fixture.chat->preset(std::move(chats), ChatPhase::ready);
    fixture.chat->setShowingHistory(true);
    QWidget window;
    auto* history = new ChatHistoryList(*fixture.chat, &window);
    window.resize(320, 900);
    history->setGeometry(0, 0, 320, 900);
    window.show();
    GlidingRows* rows = history->rows();
    QCoreApplication::processEvents(); // the first paint of everything
    // The middle of each row in view, top to bottom: every move goes on to the next row, and so lights
    // it, glides the plate and repaints what that changed. Each move is a round of its own: timed a
    // run at a time, the moves within a row (which only steer the glide) told a few microseconds a move.
    std::vector<double> middles;
    const QRect shown = rows->visibleRegion().boundingRect();
    for (const auto& [id, frame] : rows->glide().frames())
        if (shown.contains(frame.toAlignedRect())) middles.push_back(frame.center().y());
    std::sort(middles.begin(), middles.end());
    if (middles.size() < 2) return state.SkipWithError("the history shows fewer than two rows in view");
    std::size_t next = 0;
    for (auto _ : state) {
        const double y = middles[next++ % middles.size()];
        bench::timeRound("hover", state.range(0), [&] {
            rows->hoverMoved(y);
            QCoreApplication::processEvents(); // what the move made dirty, painted into the window's backing store
        });
    }
    state.counters["items"] = double(state.range(0));
    state.SetLabel("reference: 0.5 ms for a move over 20 rows and the repaint of what it changed");
    bench::judgeStep("chat thread", "a hover move over 20 history rows, repainted", "hover", state.range(0), 0.5);
}
BENCHMARK(BM_HistoryHover)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_SCALE_FACTOR")) setenv("QT_SCALE_FACTOR", "2", 1); // before the application is made
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    roza::bench::runBenchmarks();
    benchmark::Shutdown();
    return 0;
}
