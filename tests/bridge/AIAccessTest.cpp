#include "bridge/AIAccess.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "platform/SecretStore.h"
#include "prefs/Channel.h"

#include "library/TempLibrary.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

namespace fs = std::filesystem;

// A secret store of the test's own.
struct SecretsFile {
    TempLibrary folder;
    Environment::StandIn file{"ROZA_SECRETS_FILE", (folder.root / "secrets.json").string()};
};

std::vector<std::string> namesOf(const std::vector<AIAccess::AppState>& states) {
    std::vector<std::string> names;
    for (const auto& state : states) names.push_back(state.name);
    return names;
}

} // namespace

TEST(AIAccessNames, clientNamesReadAsAPersonSaysThem) {
    // Case and surrounding blanks don't matter: "  cursor " gives Cursor. A name with no entry of
    // its own is kept as it came, and a blank one still gets words to show.
    const std::vector<std::pair<std::string, std::string>> cases = {{"claude-ai", "Claude Desktop"},
                                                                    {"CLAUDE-Code", "Claude Code"},
                                                                    {"  cursor ", "Cursor"},
                                                                    {"cursor-vscode", "Cursor"},
                                                                    {"my-tool", "my-tool"},
                                                                    {"", "An AI app"},
                                                                    {" \t", "An AI app"},
                                                                    {"Visual Studio Code", "VS Code"}};
    for (const auto& [client, name] : cases) EXPECT_EQ(aiAppDisplayName(client), name) << client;
    // One or two names are spelled out; four give only their count.
    EXPECT_EQ(aiAppsSummary({}), "");
    EXPECT_EQ(aiAppsSummary({"Cursor"}), "Cursor");
    EXPECT_EQ(aiAppsSummary({"Claude Desktop", "Cursor"}), "Claude Desktop and Cursor");
    EXPECT_EQ(aiAppsSummary({"a", "b", "c", "d"}), "4 AI apps");
    // The mark is looked up by the display name, not the client's own name. Codex and ChatGPT
    // share one, and an app without a mark gives none rather than a default.
    EXPECT_EQ(aiAppServiceMark("Claude Code"), std::optional<std::string>("claude"));
    EXPECT_EQ(aiAppServiceMark("Codex"), std::optional<std::string>("chatgpt"));
    EXPECT_EQ(aiAppServiceMark("ChatGPT"), std::optional<std::string>("chatgpt"));
    EXPECT_EQ(aiAppServiceMark("Gemini CLI"), std::optional<std::string>("gemini"));
    EXPECT_EQ(aiAppServiceMark("Cursor"), std::nullopt);
}

TEST(AIAccessMemory, appsAreLiveFor45SecondsAfterTheirLastSign) {
    AIAccess memory(std::nullopt);
    memory.noteSeen("claude-ai", 1000);
    memory.noteSeen("cursor", 940);
    // At 1005 Claude's sign is 5 seconds old and Cursor's 65, so only Claude is live. At 1046
    // Claude's is 46 seconds old, one too many.
    EXPECT_EQ(memory.connectedNames(1005), std::vector<std::string>{"Claude Desktop"});
    EXPECT_TRUE(memory.connectedNames(1046).empty());
    // The states hold apps that are no longer live too, latest sign first.
    EXPECT_EQ(namesOf(memory.appStates(1000)), (std::vector<std::string>{"Claude Desktop", "Cursor"}));
    // A date in the future counts as live.
    EXPECT_EQ(memory.connectedNames(900).size(), 2u);
}

TEST(AIAccessMemory, theFileIsWrittenForNewAppsThenAtMostEvery300Seconds) {
    TempLibrary folder;
    // The "support" folder doesn't exist yet, so the first write has to make it.
    const fs::path file = folder.root / "support" / "ai-apps.json";
    AIAccess memory(file);
    memory.noteSeen("cursor", 1000);
    const auto first = readFile(file);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, "{\n  \"Cursor\": {\n    \"seen\": 1000.0\n  }\n}");
    // Exactly 300 seconds after the last write is still too soon; 301 is enough.
    memory.noteSeen("cursor", 1300);
    EXPECT_EQ(readFile(file), first);
    memory.noteSeen("cursor", 1301);
    EXPECT_NE(readFile(file)->find("1301.0"), std::string::npos);
    // An ask is written at once, though the last write was only 1.5 seconds before, and it moves
    // the seen time along with it.
    memory.noteAsked("cursor", 1302.5);
    EXPECT_EQ(*readFile(file), "{\n  \"Cursor\": {\n    \"asked\": 1302.5,\n    \"seen\": 1302.5\n  }\n}");
}

TEST(AIAccessMemory, theMemorySurvivesARestartAndForgettingTakesOneApp) {
    TempLibrary folder;
    const fs::path file = folder.root / "ai-apps.json";
    {
        AIAccess memory(file);
        memory.noteSeen("claude-ai", 100);
        // "claude" and "claude-ai" are kept as two entries, Claude and Claude Desktop, though both
        // belong to the same row of the setup list.
        memory.noteSeen("claude", 101);
        memory.noteSeen("cursor", 102);
        memory.noteAsked("claude-code", 103);
    }
    {
        AIAccess restarted(file);
        const auto states = restarted.appStates(200);
        // Latest first: 103, 102, 101, 100. The names are asserted before the states are indexed
        // below.
        ASSERT_EQ(namesOf(states), (std::vector<std::string>{"Claude Code", "Cursor", "Claude", "Claude Desktop"}));
        EXPECT_EQ(states[0].asked, 103);
        EXPECT_EQ(states[1].asked, std::nullopt);
        EXPECT_EQ(states[3].seen, 100);
        // Takes both Claude and Claude Desktop but leaves Claude Code, which is another app
        // despite the shared first word.
        restarted.forget(AIAppSetup::App::claude, 300);
    }
    // Read through a new memory, so the forgetting must have reached the file and not just the
    // object that did it.
    EXPECT_EQ(namesOf(AIAccess(file).appStates(400)), (std::vector<std::string>{"Claude Code", "Cursor"}));
    AIAccess(file).forget(AIAppSetup::App::claudeCode, 500);
    EXPECT_EQ(namesOf(AIAccess(file).appStates(600)), (std::vector<std::string>{"Cursor"}));
}

TEST(AIAccessMemory, aMalformedFileReadsAsWhatItCan) {
    TempLibrary folder;
    const fs::path file = folder.root / "ai-apps.json";
    // Each entry is judged alone: B goes because its time is text, C because it isn't an object,
    // and A and D stay.
    writeReplacing(file, R"({"A":{"seen":5},"B":{"seen":"5"},"C":7,"D":{"seen":1.5,"asked":2}})");
    const auto states = AIAccess(file).appStates(10);
    ASSERT_EQ(namesOf(states), (std::vector<std::string>{"A", "D"}));
    EXPECT_EQ(states[1].asked, 2);
    // Text that doesn't parse, like a file that isn't there, gives an empty memory and no error.
    writeReplacing(file, "[not an object]");
    EXPECT_TRUE(AIAccess(file).appStates(10).empty());
    EXPECT_TRUE(AIAccess(folder.root / "missing.json").appStates(10).empty());
}

TEST(AIAccessKey, keysAreMadeOnceStoredTrimmedAndRenewed) {
    SecretsFile secrets;
    // With false the key is only looked up; with true it is made if there is none, and a stored
    // one is returned unchanged.
    EXPECT_EQ(AIAccess::mcpKey(false), std::nullopt);
    const auto made = AIAccess::mcpKey(true);
    ASSERT_TRUE(made);
    EXPECT_TRUE(AIAccess::isKeyText(*made)) << *made;
    EXPECT_EQ(AIAccess::mcpKey(false), made);
    EXPECT_EQ(AIAccess::mcpKey(true), made);
    const auto renewed = AIAccess::makeMCPKey();
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed, made);
    EXPECT_TRUE(AIAccess::isKeyText(*renewed));
    EXPECT_EQ(AIAccess::mcpKey(false), renewed);

    // The blanks around a stored key are dropped on reading. What is left isn't held to the form
    // of a made key: "roza_abc" is returned though it is far shorter.
    SecretStore::write(AIAccess::keyService(), AIAccess::kKeyAccount, "  roza_abc\n");
    EXPECT_EQ(AIAccess::mcpKey(false), std::optional<std::string>("roza_abc"));
    // A key of blanks alone counts as none, so the next call with true makes a new one.
    SecretStore::write(AIAccess::keyService(), AIAccess::kKeyAccount, " \n ");
    EXPECT_EQ(AIAccess::mcpKey(false), std::nullopt);
    const auto replaced = AIAccess::mcpKey(true);
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(AIAccess::isKeyText(*replaced));
    // The key is never written in the clear.
    EXPECT_EQ(readFile(secrets.folder.root / "secrets.json")->find(*replaced), std::string::npos);

    // Capital letters are refused even at the right length, and so is a key one character short.
    EXPECT_FALSE(AIAccess::isKeyText("roza_" + std::string(64, 'A')));
    EXPECT_FALSE(AIAccess::isKeyText("roza_" + std::string(63, 'a')));
    // The service name carries the channel's id, so channels with different ids don't share a key.
    EXPECT_EQ(AIAccess::keyService(), Channel::current().id + ".mcp");
}

// The server's key hook makes a key when none is stored (the runtime folder is emptied at logout), and
// gives the stored one after that.
TEST(AIAccessKey, theServersKeyHookMakesTheKeyWhenNoneIsStored) {
    SecretsFile secrets;
    // Without this the hook might only be handing back an older key, and the test would prove
    // nothing.
    ASSERT_EQ(AIAccess::mcpKey(false), std::nullopt);
    const MCPServer::Hooks hooks = AIAccess::serverHooks();
    const std::optional<std::string> first = hooks.key();
    ASSERT_TRUE(first);
    EXPECT_TRUE(AIAccess::isKeyText(*first));
    EXPECT_EQ(AIAccess::mcpKey(false), first);
    EXPECT_EQ(hooks.key(), first);
}

// Without a Secret Service, the key the app and its relay share lives in the user's own runtime
// folder, mode 0600; a folder others may enter is not used.
TEST(AIAccessKey, theRuntimeFileIsOnlyAFolderOfThisUsersOwn) {
    TempLibrary folder;
    // Set outright, because the mode a new folder gets depends on the umask of whoever runs the
    // test.
    fs::permissions(folder.root, fs::perms::owner_all, fs::perm_options::replace);
    const Environment::StandIn runtime{"XDG_RUNTIME_DIR", folder.root.string()};
    EXPECT_EQ(SecretStore::runtimeFile(), (folder.root / "roza-secrets.json").string());
    // Mode 0710: the group may pass through but not list the folder, and that alone is enough to
    // refuse it.
    fs::permissions(folder.root, fs::perms::owner_all | fs::perms::group_exec, fs::perm_options::replace);
    EXPECT_EQ(SecretStore::runtimeFile(), std::nullopt);
    const Environment::StandIn relative{"XDG_RUNTIME_DIR", "relative/folder"};
    EXPECT_EQ(SecretStore::runtimeFile(), std::nullopt);
}
