#include "UI/Settings/plain/AIAppStatus.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "prefs/Channel.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace roza;
using App = AIAppSetup::App;
using Control = AIAppStatus::Control;

namespace {

// A throw-away home folder with the apps' settings files the test writes, and a memory of its own.
class AIAppStatusTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(home); }
    void TearDown() override { fs::remove_all(home); }

    void addEntry(App app) {
        const fs::path file = AIAppSetup::settingsPath(app, home);
        fs::create_directories(file.parent_path());
        if (AIAppSetup::usesTOML(app))
            writeReplacing(file, "[mcp_servers." + AIAppSetup::serverName() + "]\ncommand = \"roza\"\n");
        else
            writeReplacing(file, R"({"mcpServers":{")" + AIAppSetup::serverName() + R"(":{"command":"roza"}}})");
    }
    AIAppStatus read(App app, AIAccessLevel level = AIAccessLevel::look) {
        return AIAppStatus::read(app, home, memory, level, now);
    }

    fs::path home = fs::temp_directory_path() / ("roza-ai-home-" + uuidString());
    Environment::Override homeVariable{"HOME", home.string()};
    Environment::Override dataDirs{"XDG_DATA_DIRS", (home / "share").string()};
    AIAccess memory{std::nullopt};
    double now = 1'800'000'000;
};

} // namespace

TEST_F(AIAppStatusTest, anAppThatIsNotHereOffersItsPage) {
    const AIAppStatus status = read(App::claudeCode);
    EXPECT_FALSE(status.installed);
    EXPECT_EQ(status.words(now), "Not on this computer");
    EXPECT_EQ(status.control(), Control::get);
}

TEST_F(AIAppStatusTest, claudeCodeWithoutItsToolOffersTheCommand) {
    fs::create_directories(home / ".claude");
    const AIAppStatus status = read(App::claudeCode);
    EXPECT_EQ(status.words(now), "On this computer");
    EXPECT_EQ(status.control(), Control::copyCommand);
    fs::create_directories(home / ".cursor");
    EXPECT_EQ(read(App::cursor).control(), Control::connect);
}

TEST_F(AIAppStatusTest, anEntryThatWasNeverHeardFromWaitsWithTheTryItBox) {
    addEntry(App::cursor);
    const AIAppStatus status = read(App::cursor);
    EXPECT_EQ(status.words(now), "Added. Roza hasn't heard from it yet.");
    EXPECT_EQ(status.control(), Control::mark);
    EXPECT_FALSE(status.working());
    EXPECT_TRUE(status.removable());
    EXPECT_TRUE(status.showsTryIt());
}

TEST_F(AIAppStatusTest, aSeenClientIsWorkingAndItsLastQuestionIsTold) {
    addEntry(App::codex);
    memory.noteSeen("codex-mcp-client", now - 600);
    AIAppStatus status = read(App::codex);
    EXPECT_EQ(status.words(now), "Connected. Nothing asked yet.");
    EXPECT_TRUE(status.working());
    EXPECT_TRUE(status.showsTryIt());

    memory.noteAsked("codex-mcp-client", now - 30);
    status = read(App::codex);
    EXPECT_EQ(status.words(now), "Used just now");
    EXPECT_FALSE(status.showsTryIt());
    EXPECT_EQ(status.words(now + 150), "Used 3 minutes ago");
}

TEST_F(AIAppStatusTest, aLiveClientWithoutAnEntryWorksButCannotBeRemoved) {
    fs::create_directories(home / ".cursor");
    memory.noteSeen("cursor-vscode", now - 10);
    const AIAppStatus status = read(App::cursor);
    EXPECT_TRUE(status.connected);
    EXPECT_EQ(status.words(now), "Connected. Nothing asked yet.");
    EXPECT_EQ(status.control(), Control::mark);
    EXPECT_FALSE(status.removable());
}

TEST_F(AIAppStatusTest, withAccessOffEveryInstalledRowSaysOffAndKeepsItsWords) {
    addEntry(App::claude);
    const AIAppStatus status = read(App::claude, AIAccessLevel::off);
    EXPECT_EQ(status.control(), Control::off);
    EXPECT_EQ(status.words(now), "Added. Roza hasn't heard from it yet.");
    EXPECT_FALSE(status.showsTryIt());
    EXPECT_EQ(read(App::claudeCode, AIAccessLevel::off).control(), Control::get) << "not installed: still Get";
}

TEST_F(AIAppStatusTest, unreadableSettingsCountAsNoEntry) {
    fs::create_directories(home / ".cursor");
    writeReplacing(home / ".cursor" / "mcp.json", "{not json");
    EXPECT_FALSE(read(App::cursor).present);
    EXPECT_EQ(read(App::cursor).control(), Control::connect);
}

TEST(AIClients, theOtherClientsAreThoseNoneOfTheFourAppsClaims) {
    const std::vector<AIAccess::AppState> states = {
        {"Claude Desktop", 5, std::nullopt, true},
        {"Windsurf", 4, 1.0, false},
        {"Claude Code", 3, 2.0, false},
        {"Gemini CLI", 2, std::nullopt, false},
        {"Cursor", 1, std::nullopt, false},
        {"Codex", 0, std::nullopt, false},
    };
    const auto others = otherAIClients(states);
    ASSERT_EQ(others.size(), 2u);
    EXPECT_EQ(others[0].name, "Windsurf");
    EXPECT_EQ(others[1].name, "Gemini CLI");
    EXPECT_TRUE(otherAIClients({states[0], states[2]}).empty());
}
