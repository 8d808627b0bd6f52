// The Ask AI rail's cost on the main thread. References: laying out and painting the rail at
// 340 × 800 within 4 ms; opening the title menu's card (its entries, measuring them, placing the
// card) within 2 ms. The rail draws the same whatever the library holds; the menu lists at most five
// of the twenty chats kept.

#include "BenchMain.h"
#include "Figures.h"
#include "support/QtApp.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "chat/ChatScreenState.h"
#include "kit/menu/MenuLevel.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "UI/Chat/ChatRail.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Chat/ChatTitleMenu.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <filesystem>

using namespace roza;
namespace fs = std::filesystem;

namespace {

struct Fixture {
    fs::path folder = fs::temp_directory_path() / ("roza-chat-rail-bench-" + uuidString());
    Environment::Override secrets{"ROZA_SECRETS_FILE", (folder / "secrets.json").string()};
    std::shared_ptr<Prefs> prefs;
    std::unique_ptr<ChatScreenModel> chat;
    std::unique_ptr<AppModel> app;

    Fixture() {
        qtApp();
        fs::create_directories(folder);
        prefs = Prefs::open(folder / "prefs.json");
        chat = std::make_unique<ChatScreenModel>(prefs, nullptr, ChatSessionStore(folder / "chats.json"));
        app = std::make_unique<AppModel>(prefs);
        std::vector<ChatSession> chats;
        for (int k = 0; k < 20; ++k) {
            ChatSession session{ChatScreenState::newChatId(),
                                "Posters with a lot of orange " + std::to_string(k),
                                {},
                                1736035200000.0 - k * 86400000.0};
            session.messages.push_back(ChatMessage{ChatMessage::Role::user, session.title, {}, {}, false});
            chats.push_back(std::move(session));
        }
        chat->preset(std::move(chats), ChatPhase::ready);
        chat->newChat(); // a blank chat: the starters and the composer
    }
    ~Fixture() {
        chat.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

void BM_RailLayoutAndPaint(benchmark::State& state) {
    Fixture fixture;
    ChatRail rail(*fixture.chat, *fixture.app);
    QImage picture(680, 1600, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    int width = 340;
    for (auto _ : bench::rounds(state, "rail")) {
        width = width == 340 ? 341 : 340; // a new size every time, so the layout runs
        rail.resize(width, 800);
        rail.ensurePolished();
        picture.fill(Qt::transparent);
        rail.render(&picture);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.SetLabel("reference: 4 ms at 340 x 800, scale 2");
    bench::judgeStep("chat rail", "the rail laid out and painted at 340 x 800, scale 2", "rail", 0, 4);
}
BENCHMARK(BM_RailLayoutAndPaint)->Unit(benchmark::kMillisecond);

void BM_TitleMenuOpening(benchmark::State& state) {
    Fixture fixture;
    const QRectF anchor(1000, 60, 90, 32), bounds(0, 0, 1440, 900);
    for (auto _ : bench::rounds(state, "title menu")) {
        std::vector<MenuEntry> entries = ChatTitleMenu::entries(*fixture.chat, 1736035200000.0);
        auto level =
            std::make_shared<MenuLevel>(std::move(entries), 0, nullptr, ChatTitleMenu::kWidth, ChatTitleMenu::kWidth);
        const auto placed = ChatTitleMenu::place(anchor, bounds, QSizeF(level->width(), level->layout().height));
        benchmark::DoNotOptimize(placed.frame);
    }
    state.SetLabel("reference: 2 ms for five of twenty chats");
    bench::judgeStep("chat rail", "the title menu's card opened, five of twenty chats", "title menu", 0, 2);
}
BENCHMARK(BM_TitleMenuOpening)->Unit(benchmark::kMicrosecond);

} // namespace

ROZA_BENCHMARK_MAIN();
