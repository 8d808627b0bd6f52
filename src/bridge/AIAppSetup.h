#pragma once

// Setting up the AI apps that reach the library through the "--mcp" relay: Claude (the desktop app),
// Cursor, Claude Code and Codex. Connecting writes one MCP server entry, which starts this program
// with "--mcp", into the app's own settings (for Claude Code, through Claude Code's own command-line
// tool); removing takes that entry out and leaves everything else of the file in place. The first
// change of a file keeps its earlier text beside it under ".roza-backup". Nothing here holds state.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza::AIAppSetup {

enum class App { claude, cursor, claudeCode, codex };

const std::vector<App>& allApps();
std::string_view rawValue(App app);
std::string_view displayName(App app);
// The settings file under the home folder ("~/.claude.json" for Claude Code, only read here).
std::filesystem::path settingsPath(App app, const std::filesystem::path& home);
// Whether the settings file is TOML (Codex) rather than JSON.
bool usesTOML(App app);
// Claude and Codex read their MCP settings only when they start.
bool mustRestart(App app);
// The address of the app's page.
std::string_view pageURL(App app);

// "roza" for the stable flavour, "roza-native" for the native one.
std::string serverName();
// The running executable, the command every entry names: where `link` (/proc/self/exe) points, else
// the first argument of the command line written in `commandLine` (/proc/self/cmdline).
std::string executablePath(const std::filesystem::path& link = "/proc/self/exe",
                           const std::filesystem::path& commandLine = "/proc/self/cmdline");
// The first of ~/.local/bin/claude, ~/.claude/local/claude, /opt/homebrew/bin/claude and
// /usr/local/bin/claude that is an executable file.
std::optional<std::string> claudeCLIPaths();

// Whether the app is on this computer: its settings folder, else (Claude Code) its file or tool, else a
// desktop entry of its name in the XDG applications folders.
bool isInstalled(App app);
// Whether the app's settings under `home` already hold the server entry.
bool isAdded(App app, const std::filesystem::path& home);
// Whether an AI app's display name belongs to this app.
bool matches(std::string_view name, App app);

// Adds or removes the entry; none when it worked, else the message for the user. Blocks while it reads
// and writes the files and, for Claude Code, while the tool runs (at most 20 s): call it off the main
// thread.
std::optional<std::string> writeServerEntry(bool add, const std::string& command, const std::filesystem::path& home,
                                            const std::optional<std::string>& claudeTool, App app);

// The TOML basic string of a text: backslashes doubled, double quotes escaped, between double quotes.
std::string tomlString(std::string_view text);
// The JSON entry {"mcpServers": {<server name>: {"args": ["--mcp"], "command": <path>}}}, indented.
std::string setupJSON();
// "claude mcp add <server name> --scope user -- <path> --mcp", the path quoted for a shell.
std::string copyCommand();
// The path as it is when made only of letters, digits, "/", ".", "_" and "-"; else between single
// quotes, each single quote written '\''.
std::string shellQuoted(std::string_view path);

// The running process of this user whose executable is the app's (the desktop app), or none.
std::optional<int> runningApp(App app);
// Asks the running app to quit, waits up to 5 s and starts it again from its executable (nothing
// when it is not running or did not quit); the system's message when it could not be started again.
// Blocks: call it off the main thread.
std::optional<std::string> restart(App app);

} // namespace roza::AIAppSetup
