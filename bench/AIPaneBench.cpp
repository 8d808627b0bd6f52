// The AI settings' costs on the main thread: one 2-second tick of the AI apps card (the four app rows,
// each reading its app's settings file and the installation, and the other clients list, each a copy
// of the AI-app memory), over a home folder where every app is set up and a memory of 12 clients; and
// the key test of a paste. The pane reads no library items, so no item count enters these figures.

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "BenchMain.h"
#include "bridge/AIAccess.h"
#include "bridge/AIAppSetup.h"
#include "Figures.h"
#include "prefs/Prefs.h"
#include "support/QtApp.h"
#include "UI/Settings/AIAppRow.h"
#include "UI/Settings/AIAppsCard.h"
#include "UI/Settings/plain/ChatSettingsState.h"
#include "UI/Settings/SettingsModel.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace {

using namespace roza;
namespace fs = std::filesystem;

struct Folder {
    fs::path path = fs::temp_directory_path() / ("roza-ai-pane-bench-" + uuidString());
    Folder() { fs::create_directories(path / "home"); }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

void appsCardTick(benchmark::State& state) {
    qtApp();
    Folder folder;
    Environment::Override home("HOME", (folder.path / "home").string());
    Environment::Override data("XDG_DATA_HOME", (folder.path / "data").string());
    Environment::Override secrets("ROZA_SECRETS_FILE", (folder.path / "secrets.json").string());
    const std::string command = AIAppSetup::executablePath();
    for (AIAppSetup::App app : AIAppSetup::allApps())
        if (app != AIAppSetup::App::claudeCode) {
            fs::create_directories(AIAppSetup::settingsPath(app, folder.path / "home").parent_path());
            if (AIAppSetup::writeServerEntry(true, command, folder.path / "home", std::nullopt, app))
                state.SkipWithError("an app's settings could not be written");
        }
    writeReplacing(folder.path / "home" / ".claude.json",
                   R"({"mcpServers":{")" + AIAppSetup::serverName() + R"(":{"command":"roza"}},"projects":{}})");
    for (int i = 0; i < 12; ++i) AIAccess::shared().noteSeen("client-" + std::to_string(i), wallSeconds() - i * 60);
    auto prefs = Prefs::open(folder.path / "prefs.json");
    prefs->set(PrefKeys::aiAccess, JSONValue::boolean(true));
    SettingsModel model(prefs, Channel::current(), nullptr);
    AIAppsCard card(model, model.chat());
    if (!card.rows().front()->status().present) state.SkipWithError("Claude's entry is not read back");
    double now = wallSeconds();
    for (auto _ : bench::rounds(state, "tick")) {
        now += 2;
        card.tick(now);
    }
    state.SetLabel("aim < 2 ms a tick");
    bench::judgeStep("ai pane", "a tick of the AI apps card", "tick", 0, 2);
}
BENCHMARK(appsCardTick)->Unit(benchmark::kMillisecond);

void pastedKeyTest(benchmark::State& state) {
    const std::string pastes[] = {std::string("sk-ant-") + std::string(90, 'a') + "\n", "sk-" + std::string(48, 'b'),
                                  "AIza" + std::string(35, 'c'), "not a key at all, with spaces in it"};
    std::size_t at = 0;
    for (auto _ : bench::rounds(state, "paste")) {
        benchmark::DoNotOptimize(ChatSettingsState::keyService(pastes[at]));
        at = (at + 1) % std::size(pastes);
    }
    state.SetLabel("aim < 5 us a paste");
    bench::judgeStep("ai pane", "the key test of a paste", "paste", 0, 0.005);
}
BENCHMARK(pastedKeyTest)->Unit(benchmark::kMicrosecond);

} // namespace

ROZA_BENCHMARK_MAIN();
