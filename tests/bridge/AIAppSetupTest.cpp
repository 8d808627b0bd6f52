/*
 * Checks how Roza's server entry is added to and removed from the settings of several AI apps, in
 * a temporary home. The same call handles every app: Claude and Cursor have a JSON file edited,
 * Codex a TOML file, and Claude Code is changed by running its own command-line tool. That call
 * returns nothing on success and a message for the user on failure. An edited file is first copied
 * to a backup beside it, and one that can't be read is left untouched. The last test covers the
 * texts offered for setting up by hand.
 */
#include "bridge/AIAppSetup.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONValue.h"

#include "library/TempLibrary.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace roza;
using AIAppSetup::App;

namespace {

namespace fs = std::filesystem;

// A missing file reads as a marker, so it can't be mistaken for an empty one, which is a valid
// result in the TOML test.
std::string read(const fs::path& file) { return readFile(file).value_or("<missing>"); }

// Makes the parent folders first, since a fresh temporary home has none of the apps' settings
// folders.
void put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    writeReplacing(file, text);
}

// Holds a space and double quotes, so a writer that forgets to escape them breaks the file it
// writes.
const std::string kCommand = R"(/opt/Roza "Native"/roza)";

} // namespace

TEST(AIAppSetup, aJSONFileKeepsEveryOtherServerAndKeyAndOneBackup) {
    TempLibrary home;
    const fs::path file = AIAppSetup::settingsPath(App::claude, home.root);
    EXPECT_EQ(file, home.root / ".config/Claude/claude_desktop_config.json");
    const std::string before =
        R"({"mcpServers":{"figma":{"command":"/x/figma","args":[]}},"globalShortcut":"Alt+Space"})";
    put(file, before);
    EXPECT_EQ(AIAppSetup::writeServerEntry(true, kCommand, home.root, std::nullopt, App::claude), std::nullopt);
    const std::string server = AIAppSetup::serverName();
    const std::string added = read(file);
    // The whole file is written anew, with sorted keys, two-space indents and a newline at the
    // end; the user's own layout is not kept, only the content.
    EXPECT_EQ(added,
              "{\n  \"globalShortcut\": \"Alt+Space\",\n  \"mcpServers\": {\n    \"figma\": {\n      \"args\": [],\n"
              "      \"command\": \"/x/figma\"\n    },\n    \"" +
                  server +
                  "\": {\n      \"args\": [\n        \"--mcp\"\n      ],\n      \"command\": \"/opt/Roza "
                  "\\\"Native\\\"/roza\"\n    }\n  }\n}\n");
    EXPECT_TRUE(AIAppSetup::isAdded(App::claude, home.root));
    EXPECT_EQ(read(file.string() + ".roza-backup"), before);
    // Adding again replaces the entry and keeps the first backup.
    EXPECT_EQ(AIAppSetup::writeServerEntry(true, "/other/roza", home.root, std::nullopt, App::claude), std::nullopt);
    EXPECT_EQ(read(file.string() + ".roza-backup"), before);
    EXPECT_NE(read(file).find("/other/roza"), std::string::npos);
    // The entry now holds /other/roza, yet it is removed with a different command: it is found by
    // the server's name alone.
    EXPECT_EQ(AIAppSetup::writeServerEntry(false, kCommand, home.root, std::nullopt, App::claude), std::nullopt);
    EXPECT_FALSE(AIAppSetup::isAdded(App::claude, home.root));
    // Compared by content, because the layout has changed since the first write and won't match
    // the original bytes.
    const auto removed = JSONValue::decode(read(file));
    ASSERT_TRUE(removed);
    EXPECT_TRUE(removed->valueForKey("mcpServers")->valueForKey("figma"));
    EXPECT_EQ(*removed->valueForKey("globalShortcut")->stringValue(), "Alt+Space");
}

TEST(AIAppSetup, filesThatCannotBeReadAreLeftAlone) {
    TempLibrary home;
    struct Case {
        App app;
        std::string text;
    };
    // Broken JSON, valid JSON whose top level isn't an object, and bytes that aren't UTF-8, in a
    // JSON string and in TOML.
    const std::vector<Case> cases = {{App::claude, "{ not json"},
                                     {App::cursor, "[1, 2]"},
                                     {App::claude, std::string("{\"a\":\"\xff\"}")},
                                     {App::codex, std::string("model = \"\xfe\"\n")}};
    for (const Case& one : cases) {
        const fs::path file = AIAppSetup::settingsPath(one.app, home.root);
        put(file, one.text);
        const auto message = AIAppSetup::writeServerEntry(true, kCommand, home.root, std::nullopt, one.app);
        // A message means refusal. It must be there before the next line reads it.
        ASSERT_TRUE(message) << one.text;
        EXPECT_EQ(*message, std::string(AIAppSetup::displayName(one.app)) +
                                "'s settings couldn't be read. Use Set up by hand \u203a Copy setup instead.");
        // Refusing comes before any writing: the bytes are as they were, and no backup has been
        // made either.
        EXPECT_EQ(read(file), one.text);
        EXPECT_FALSE(fs::exists(file.string() + ".roza-backup"));
    }
}

TEST(AIAppSetup, aMissingOrBlankFileBecomesOneWithTheEntry) {
    TempLibrary home;
    EXPECT_EQ(AIAppSetup::writeServerEntry(true, kCommand, home.root, std::nullopt, App::cursor), std::nullopt);
    EXPECT_TRUE(AIAppSetup::isAdded(App::cursor, home.root));
    // There was no file to copy, so there is no backup.
    EXPECT_FALSE(fs::exists(AIAppSetup::settingsPath(App::cursor, home.root).string() + ".roza-backup"));
    // A file of blanks counts as an empty one, not as a file that can't be read.
    put(AIAppSetup::settingsPath(App::claude, home.root), " \n ");
    // Removing an entry that isn't there still succeeds, and still writes the file, with an empty
    // server list.
    EXPECT_EQ(AIAppSetup::writeServerEntry(false, kCommand, home.root, std::nullopt, App::claude), std::nullopt);
    EXPECT_EQ(read(AIAppSetup::settingsPath(App::claude, home.root)), "{\n  \"mcpServers\": {}\n}\n");
}

TEST(AIAppSetup, tomlGetsOneBlockAndRemovingGivesTheFileBackByteForByte) {
    TempLibrary home;
    const fs::path file = AIAppSetup::settingsPath(App::codex, home.root);
    const std::string server = AIAppSetup::serverName();
    // The first line ends in CRLF and the rest in LF, to show what happens to mixed line ends.
    const std::string before = "model = \"gpt-5\"\r\n\n[mcp_servers.figma]\ncommand = \"/x/figma\"\n";
    put(file, before);
    // The CRLF has become LF, the rest stays in place, and the new block follows at the end after
    // a blank line.
    const std::string wanted = "model = \"gpt-5\"\n\n[mcp_servers.figma]\ncommand = \"/x/figma\"\n\n[mcp_servers." +
                               server + "]\ncommand = \"/opt/Roza \\\"Native\\\"/roza\"\nargs = [\"--mcp\"]\n";
    EXPECT_EQ(AIAppSetup::writeServerEntry(true, kCommand, home.root, std::nullopt, App::codex), std::nullopt);
    EXPECT_EQ(read(file), wanted);
    // Adding twice gives the same text as adding once: the old block is replaced, not joined by a
    // second.
    EXPECT_EQ(AIAppSetup::writeServerEntry(true, kCommand, home.root, std::nullopt, App::codex), std::nullopt);
    EXPECT_EQ(read(file), wanted);
    EXPECT_TRUE(AIAppSetup::isAdded(App::codex, home.root));
    EXPECT_EQ(AIAppSetup::writeServerEntry(false, kCommand, home.root, std::nullopt, App::codex), std::nullopt);
    // The blank line put before the block goes with it, but the CRLF doesn't come back; only the
    // backup still has it.
    EXPECT_EQ(read(file), "model = \"gpt-5\"\n\n[mcp_servers.figma]\ncommand = \"/x/figma\"\n");
    EXPECT_EQ(read(file.string() + ".roza-backup"), before);

    // With LF line ends throughout, adding and then removing gives back exactly the same bytes.
    const std::string plain = "model = \"gpt-5\"\n\n[mcp_servers.figma]\ncommand = \"/x/figma\"\n";
    put(file, plain);
    AIAppSetup::writeServerEntry(true, kCommand, home.root, std::nullopt, App::codex);
    AIAppSetup::writeServerEntry(false, kCommand, home.root, std::nullopt, App::codex);
    EXPECT_EQ(read(file), plain);

    // A sub-table of the block goes with it, up to the next other table.
    put(file, "[mcp_servers." + server + "]\ncommand = \"x\"\n  [mcp_servers." + server +
                  ".env]\nA = \"1\"\n[other]\nb = 2\n");
    // The sub-table's header is indented and is still recognised. The cut stops at [other], which
    // keeps its lines.
    AIAppSetup::writeServerEntry(false, kCommand, home.root, std::nullopt, App::codex);
    EXPECT_EQ(read(file), "[other]\nb = 2\n");
    put(file, "[mcp_servers." + server + "]\ncommand = \"x\"\n");
    AIAppSetup::writeServerEntry(false, kCommand, home.root, std::nullopt, App::codex);
    // When the block was all there was, the file stays, empty, rather than being deleted.
    EXPECT_EQ(read(file), "");
    EXPECT_EQ(AIAppSetup::tomlString(R"(a\b"c)"), R"("a\\b\"c")");
}

TEST(AIAppSetup, claudeCodeIsDrivenThroughItsOwnToolOnTheGivenHome) {
    TempLibrary home;
    const fs::path tool = home.root / "fake-claude";
    const fs::path said = home.root / "said";
    put(tool, "#!/bin/sh\necho \"$HOME|${CLAUDE_CONFIG_DIR-unset}|$*\" >> '" + said.string() + "'\n");
    ::chmod(tool.c_str(), 0755);
    {
        // Set for the test's own process, so the "unset" expected below proves that it isn't
        // passed on to the tool.
        const Environment::StandIn elsewhere{"CLAUDE_CONFIG_DIR", "/somewhere"};
        EXPECT_EQ(AIAppSetup::writeServerEntry(true, "/A b/Roza", home.root, tool.string(), App::claudeCode),
                  std::nullopt);
        EXPECT_EQ(AIAppSetup::writeServerEntry(false, "/A b/Roza", home.root, tool.string(), App::claudeCode),
                  std::nullopt);
    }
    const std::string server = AIAppSetup::serverName();
    // The shell's $* joins the arguments with spaces, so the path shows without quotes. The "--"
    // keeps the tool from taking --mcp as an option of its own.
    EXPECT_EQ(read(said), home.root.string() + "|unset|mcp add " + server + " --scope user -- /A b/Roza --mcp\n" +
                              home.root.string() + "|unset|mcp remove " + server + " --scope user\n");
    // Three failures, three messages: no tool known, a tool that can't be started, and one that
    // ends with a status other than zero.
    EXPECT_EQ(AIAppSetup::writeServerEntry(true, "/r", home.root, std::nullopt, App::claudeCode),
              std::optional<std::string>("Claude Code wasn't found. Use Copy command instead."));
    EXPECT_EQ(AIAppSetup::writeServerEntry(true, "/r", home.root, (home.root / "none").string(), App::claudeCode),
              std::optional<std::string>("Couldn't start Claude Code. Use Copy command instead."));
    put(tool, "#!/bin/sh\nexit 3\n");
    ::chmod(tool.c_str(), 0755);
    EXPECT_EQ(AIAppSetup::writeServerEntry(true, "/r", home.root, tool.string(), App::claudeCode),
              std::optional<std::string>("Claude Code didn't add Roza. Use Copy command instead."));
    EXPECT_EQ(AIAppSetup::writeServerEntry(false, "/r", home.root, tool.string(), App::claudeCode),
              std::optional<std::string>("Claude Code didn't remove Roza."));
    EXPECT_FALSE(AIAppSetup::isAdded(App::claudeCode, home.root));
    put(home.root / ".claude.json", "{\"mcpServers\":{\"" + server + "\":{}}}");
    EXPECT_TRUE(AIAppSetup::isAdded(App::claudeCode, home.root));
}

TEST(AIAppSetup, namesPairWithTheirRowsAndTextsForSettingUpByHand) {
    // Claude Desktop and Claude Code share a word, and Codex and ChatGPT share a service mark, but
    // each name pairs only with its own row.
    EXPECT_TRUE(AIAppSetup::matches("Claude Desktop", App::claude));
    EXPECT_FALSE(AIAppSetup::matches("Claude Desktop", App::claudeCode));
    EXPECT_TRUE(AIAppSetup::matches("Claude Code", App::claudeCode));
    EXPECT_FALSE(AIAppSetup::matches("Claude Code", App::claude));
    EXPECT_TRUE(AIAppSetup::matches("Cursor", App::cursor));
    EXPECT_FALSE(AIAppSetup::matches("Windsurf", App::cursor));
    EXPECT_TRUE(AIAppSetup::matches("Codex", App::codex));
    EXPECT_FALSE(AIAppSetup::matches("ChatGPT", App::codex));

    EXPECT_EQ(AIAppSetup::shellQuoted("/usr/bin/roza-1.0_x"), "/usr/bin/roza-1.0_x");
    EXPECT_EQ(AIAppSetup::shellQuoted("/A b/Roza"), "'/A b/Roza'");
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added,
    // and a new quote opened: '/it' then \' then 's'.
    EXPECT_EQ(AIAppSetup::shellQuoted("/it's"), "'/it'\\''s'");
    EXPECT_TRUE(
        AIAppSetup::copyCommand().starts_with("claude mcp add " + AIAppSetup::serverName() + " --scope user -- "));
    EXPECT_TRUE(AIAppSetup::copyCommand().ends_with(" --mcp"));
    const auto snippet = JSONValue::decode(AIAppSetup::setupJSON());
    ASSERT_TRUE(snippet);
    const JSONValue* entry = snippet->valueForKey("mcpServers")->valueForKey(AIAppSetup::serverName());
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry->valueForKey("command")->stringValue(), AIAppSetup::executablePath());
    // Meant for pasting, so it has no final newline, unlike the settings files written above.
    EXPECT_FALSE(AIAppSetup::setupJSON().ends_with("\n"));
    EXPECT_EQ(AIAppSetup::executablePath(), fs::read_symlink("/proc/self/exe").string());
    // Where the system does not say which file runs, the command is the first command-line argument.
    TempLibrary folder;
    // The arguments are separated by NUL bytes, so the length is given: 14 for the path, 1, 5 for
    // --mcp, 1. Without it the string would end at the first NUL.
    put(folder.root / "cmdline", std::string("/opt/roza/roza\0--mcp\0", 21));
    EXPECT_EQ(AIAppSetup::executablePath(folder.root / "no-such-link", folder.root / "cmdline"), "/opt/roza/roza");
    EXPECT_TRUE(AIAppSetup::mustRestart(App::claude) && AIAppSetup::mustRestart(App::codex));
    EXPECT_FALSE(AIAppSetup::mustRestart(App::cursor) || AIAppSetup::mustRestart(App::claudeCode));
}
