/*
 * Puts this program's MCP server entry into the settings of AI apps or takes it out, and tells
 * whether an app is installed, set up or running. A constant table of facts supplies the paths,
 * names and searches for each app. writeServerEntry edits the JSON or TOML text in memory, keeps
 * the earlier text once as a backup and then replaces the file; for Claude Code it runs that app's
 * own tool instead. Failures come back as text for the user, and an empty optional means there is
 * nothing to report. Apart from constant tables nothing is kept between calls, so each answer is
 * read afresh from the disk and /proc.
 */
#include "bridge/AIAppSetup.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "base/JSONWriter.h"
#include "base/Text.h"
#include "platform/ChildTool.h"
#include "platform/Places.h"
#include "prefs/Channel.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>

namespace roza::AIAppSetup {

namespace fs = std::filesystem;

namespace {

// The views refer to string literals, which live as long as the program; a row made from a
// temporary string would be left dangling.
struct Facts {
    App app;
    std::string_view raw;
    std::string_view name;
    std::string_view settings; // under the home folder
    std::string_view page;
    bool restarts;
    // Desktop entries and executable names the app goes by here.
    std::vector<std::string_view> desktopEntries;
    // Compared with the file name of the running executable, capitals included. With an empty list
    // runningApp finds nothing, so restart does nothing for that app.
    std::vector<std::string_view> executables;
};

const std::vector<Facts>& table() {
    static const std::vector<Facts> facts = {
        {App::claude,
         "claude",
         "Claude",
         ".config/Claude/claude_desktop_config.json",
         "https://claude.ai/download",
         true,
         {"claude-desktop.desktop", "claude.desktop", "com.anthropic.claudefordesktop.desktop"},
         {"claude-desktop", "Claude"}},
        {App::cursor,
         "cursor",
         "Cursor",
         ".cursor/mcp.json",
         "https://cursor.com/downloads",
         false,
         {"cursor.desktop", "co.anysphere.cursor.desktop"},
         {"cursor", "Cursor"}},
        {App::claudeCode,
         "claudeCode",
         "Claude Code",
         ".claude.json",
         "https://www.anthropic.com/claude-code",
         false,
         {},
         {}},
        {App::codex, "codex", "Codex", ".codex/config.toml", "https://openai.com/codex/", true, {"codex.desktop"}, {}},
    };
    return facts;
}

const Facts& factsOf(App app) {
    for (const Facts& facts : table())
        if (facts.app == app) return facts;
    // Reached only by a value without a row. A new App needs its own row, or it would be given the
    // first row's settings path.
    return table().front();
}

bool isExecutableFile(const fs::path& path) {
    struct stat info {};
    // stat follows links, so a link to a program counts. The test for a regular file keeps out
    // folders, which can pass X_OK as well.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string couldNotRead(App app) {
    return std::string(displayName(app)) +
           "'s settings couldn't be read. Use Set up by hand \u203a Copy setup instead.";
}

std::string couldNotChange(App app, const std::string& description) {
    return "Couldn't change " + std::string(displayName(app)) + "'s settings: " + description;
}

// Lines split at line feeds, a carriage return dropped at the end of each; empty text gives none.
std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    std::size_t at = 0;
    for (;;) {
        // "a\r\nb\n" gives "a", "b" and "": a final line feed leaves an empty last line, which
        // editedTOML drops with the other trailing blanks.
        const std::size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return lines;
}

JSONValue entryObject(const std::string& command) {
    // The path and the argument are separate values, so a path with spaces needs no quoting here.
    return JSONValue::object(JSONObject::fromMembers(
        {{"args", JSONValue::array({JSONValue::string("--mcp")})}, {"command", JSONValue::string(command)}}));
}

std::string indented(const JSONValue& value) {
    JSONWriter writer(true);
    writer.writeValue(value);
    return writer.takeBytes();
}

// The TOML text with the server's block added or taken out.
std::string editedTOML(std::string_view text, bool add, const std::string& command) {
    const std::string header = "[mcp_servers." + serverName() + "]";
    // The closing dot matters: for "roza" it catches "[mcp_servers.roza.env]" but leaves
    // "[mcp_servers.roza-native]" alone.
    const std::string subTable = "[mcp_servers." + serverName() + ".";
    std::vector<std::string> kept;
    bool dropping = false;
    for (std::string& line : linesOf(text)) {
        const std::string bare = trimmedWhere(line, isSpaceOrTab);
        const bool ours = bare == header || bare.starts_with(subTable);
        // The old block goes even when adding, so adding twice leaves one block, with the latest
        // command.
        if (ours) {
            dropping = true;
            continue;
        }
        // The header of another table ends the dropping; keys, comments and blank lines before it
        // go with our block.
        if (dropping && bare.starts_with("[")) dropping = false;
        if (!dropping) kept.push_back(std::move(line));
    }
    while (!kept.empty() && trimmedWhere(kept.back(), isSpaceOrTab).empty()) kept.pop_back();
    // The block goes last, where no later key can fall into it, since a TOML table runs to the
    // next header. Trailing blanks were cut above, so repeated edits don't widen the gap.
    if (add) {
        if (!kept.empty()) kept.emplace_back();
        kept.push_back(header);
        kept.push_back("command = " + tomlString(command));
        kept.push_back("args = [\"--mcp\"]");
    }
    std::string joined;
    for (const std::string& line : kept) joined += line + "\n";
    return joined;
}

// The JSON text with the entry set or taken out, or none when the text is no JSON object.
std::optional<std::string> editedJSON(std::string_view text, bool add, const std::string& command) {
    JSONObject top;
    // Blank text counts as an empty object, which is how a missing settings file starts. Text that
    // doesn't parse gives none, and the caller then leaves the file as it is.
    if (!trimmed(text).empty()) {
        const auto parsed = JSONValue::decode(text);
        if (!parsed || !parsed->objectValue()) return std::nullopt;
        top = *parsed->objectValue();
    }
    const JSONValue* servers = top.find("mcpServers");
    JSONObject table = servers && servers->objectValue() ? *servers->objectValue() : JSONObject();
    if (add)
        table.set(serverName(), entryObject(command));
    else
        table.erase(serverName());
    // Only this member is set; the other top-level members are carried over from the parsed text.
    top.set("mcpServers", JSONValue::object(std::move(table)));
    return indented(JSONValue::object(std::move(top))) + "\n";
}

std::optional<std::string> runClaudeCode(bool add, const std::string& command, const fs::path& home,
                                         const std::optional<std::string>& tool) {
    if (!tool) return "Claude Code wasn't found. Use Copy command instead.";
    std::vector<std::string> arguments = {"mcp", add ? "add" : "remove", serverName(), "--scope", "user"};
    if (add) {
        // "--" ends the options of Claude Code's own command, so "--mcp" is kept as an argument of
        // the server rather than read as an option of the tool.
        arguments.insert(arguments.end(), {"--", command, "--mcp"});
    }
    std::vector<std::string> environment;
    std::string path;
    for (const auto& [name, value] : Environment::snapshot()) {
        // Both can lead the tool to other settings than those under `home`, so neither is
        // inherited; HOME is set anew below.
        if (name == "HOME" || name == "CLAUDE_CONFIG_DIR") continue;
        if (name == "PATH") {
            path = value;
            continue;
        }
        environment.push_back(name + "=" + value);
    }
    environment.push_back("HOME=" + home.string());
    // These folders follow the inherited PATH, so whatever the user has there is found first: "/a"
    // becomes "/a:/opt/homebrew/bin:" and so on.
    const std::string extra = "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin";
    environment.push_back("PATH=" + (path.empty() ? extra : path + ":" + extra));
    bool worked = false;
    try {
        // A tool that starts but doesn't succeed gives false, while one that can't be started
        // throws; the user gets a different message for each.
        worked = runQuietTool(*tool, arguments, 20.0, environment);
    } catch (const ToolStartError&) {
        return "Couldn't start Claude Code. Use Copy command instead.";
    }
    if (worked) return std::nullopt;
    return add ? "Claude Code didn't add Roza. Use Copy command instead." : "Claude Code didn't remove Roza.";
}

} // namespace

const std::vector<App>& allApps() {
    static const std::vector<App> apps = {App::claude, App::cursor, App::claudeCode, App::codex};
    return apps;
}

std::string_view rawValue(App app) { return factsOf(app).raw; }
std::string_view displayName(App app) { return factsOf(app).name; }
fs::path settingsPath(App app, const fs::path& home) { return home / std::string(factsOf(app).settings); }
bool usesTOML(App app) { return app == App::codex; }
bool mustRestart(App app) { return factsOf(app).restarts; }
std::string_view pageURL(App app) { return factsOf(app).page; }

std::string serverName() {
    // Separate names let the entries of two flavours stand in one settings file, and removing one
    // leaves the other.
    const Channel channel = Channel::current();
    if (channel.id == Channel::stable().id) return "roza";
    return "roza-native";
}

std::string executablePath(const fs::path& link, const fs::path& commandLine) {
    std::error_code error;
    const fs::path self = fs::read_symlink(link, error);
    if (!error) return self.string();
    // The arguments stand one after another, each ended by a NUL: the first is the text up to one.
    const std::string arguments = readFile(commandLine).value_or("");
    // c_str() ends the text at its first NUL, which leaves the program's name as it was typed at
    // the start. If neither source can be read the result is empty.
    return std::string(arguments.c_str());
}

std::optional<std::string> claudeCLIPaths() {
    const std::string home = Places::home().string();
    // Fixed places are tried rather than PATH, so the answer doesn't depend on how this program
    // was started. Copies in the home folder win over shared ones.
    for (const std::string& candidate : {home + "/.local/bin/claude", home + "/.claude/local/claude",
                                         std::string("/opt/homebrew/bin/claude"), std::string("/usr/local/bin/claude")})
        if (isExecutableFile(candidate)) return candidate;
    return std::nullopt;
}

bool isInstalled(App app) {
    const fs::path home = Places::home();
    std::error_code error;
    // Claude Code's settings file lies directly in the home folder, so the test of the parent
    // folder below would be true for everybody.
    if (app == App::claudeCode)
        return fs::exists(home / ".claude.json", error) || fs::exists(home / ".claude", error) ||
               claudeCLIPaths().has_value();
    if (fs::is_directory(settingsPath(app, home).parent_path(), error)) return true;
    std::vector<fs::path> folders = {Places::applicationSupport() / "applications"};
    std::string dirs = Environment::value("XDG_DATA_DIRS").value_or("");
    // The XDG rules name these two folders for a variable that is unset or empty.
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    for (const std::string_view dir : splitNonEmpty(dirs, ':'))
        folders.push_back(fs::path(std::string(dir)) / "applications");
    for (const fs::path& folder : folders)
        for (const std::string_view entry : factsOf(app).desktopEntries)
            if (fs::exists(folder / std::string(entry), error)) return true;
    return false;
}

// Only the entry's presence is checked, not the command in it, so an entry that names an older
// path still counts as added.
bool isAdded(App app, const fs::path& home) {
    const auto text = readFile(settingsPath(app, home));
    if (!text) return false;
    if (usesTOML(app)) {
        const std::string header = "[mcp_servers." + serverName() + "]";
        for (const std::string& line : linesOf(*text))
            if (trimmedWhere(line, isSpaceOrTab) == header) return true;
        return false;
    }
    const auto parsed = JSONValue::decode(*text);
    if (!parsed) return false;
    const JSONValue* servers = parsed->valueForKey("mcpServers");
    return servers && servers->objectValue() && servers->objectValue()->find(serverName()) != nullptr;
}

bool matches(std::string_view name, App app) {
    const std::string lower = fullLowercased(name);
    // "Code" is what parts the two Claude apps: "Claude Desktop" belongs to the desktop app and
    // "Claude Code" to the other. "Codex" holds "code" too, but without "claude" it matches
    // neither of them.
    const bool claude = lower.find("claude") != std::string::npos, code = lower.find("code") != std::string::npos;
    switch (app) {
    case App::claude:
        return lower.starts_with("claude") && !code;
    case App::cursor:
        return lower.find("cursor") != std::string::npos;
    case App::claudeCode:
        return claude && code;
    case App::codex:
        return lower.find("codex") != std::string::npos;
    }
    return false;
}

std::optional<std::string> writeServerEntry(bool add, const std::string& command, const fs::path& home,
                                            const std::optional<std::string>& claudeTool, App app) {
    if (app == App::claudeCode) return runClaudeCode(add, command, home, claudeTool);
    const fs::path file = settingsPath(app, home);
    std::error_code error;
    // A missing file may start from empty text, but one that exists and can't be read must not, or
    // its contents would be replaced by our entry alone.
    const bool existed = somethingAt(file);
    std::optional<std::string> text;
    if (existed) {
        text = readFile(file);
        if (!text || !isValidUtf8(*text)) return couldNotRead(app);
    }
    // The whole new text is ready before the disk is touched, so settings that don't parse leave
    // the folder, file and backup unchanged.
    std::string edited;
    if (usesTOML(app)) {
        edited = editedTOML(text.value_or(""), add, command);
    } else {
        auto json = editedJSON(text.value_or(""), add, command);
        if (!json) return couldNotRead(app);
        edited = std::move(*json);
    }
    fs::create_directories(file.parent_path(), error);
    if (error) return couldNotChange(app, error.message());
    try {
        const fs::path backup = file.string() + ".roza-backup";
        // Written before the file itself and only when no backup exists; a later run would
        // otherwise store our own edit over the user's earlier text. If it can't be written, the
        // throw stops the change.
        if (text && !somethingAt(backup)) writeReplacing(backup, *text);
        writeReplacing(file, edited);
    } catch (const FileError& failure) {
        return couldNotChange(app, failure.what());
    }
    return std::nullopt;
}

std::string tomlString(std::string_view text) {
    // Backslashes come first. In the other order the one put before a quote would be doubled too,
    // and the quote would end the string early.
    std::string doubled = replacingAll(text, "\\", "\\\\");
    return "\"" + replacingAll(doubled, "\"", "\\\"") + "\"";
}

std::string setupJSON() {
    // Built by the same entryObject as the automatic edit, so setting up by hand gives the same
    // entry.
    return indented(JSONValue::object(JSONObject::fromMembers(
        {{"mcpServers",
          JSONValue::object(JSONObject::fromMembers({{serverName(), entryObject(executablePath())}}))}})));
}

std::string copyCommand() {
    // This text is meant for a shell, hence the quoting; runClaudeCode passes its arguments as a
    // list and needs none.
    return "claude mcp add " + serverName() + " --scope user -- " + shellQuoted(executablePath()) + " --mcp";
}

std::string shellQuoted(std::string_view path) {
    const bool bare = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
               c == '_' || c == '-';
    });
    if (bare) return std::string(path);
    // A single quote can't be escaped inside single quotes, so the string is closed, an escaped
    // quote added and the string opened again: it's becomes 'it'\''s'. An empty path becomes ''
    // and so remains an argument.
    return "'" + replacingAll(path, "'", "'\\''") + "'";
}

std::optional<int> runningApp(App app) {
    const auto& names = factsOf(app).executables;
    if (names.empty()) return std::nullopt;
    std::error_code error;
    // If /proc can't be opened the iterator is already at its end, and the answer is none.
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        struct stat info {};
        // A process may end between the listing and these reads; it is then skipped, as are those
        // of other users.
        if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != ::geteuid()) continue;
        std::error_code unreadable;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", unreadable);
        if (unreadable) continue;
        const std::string name = exe.filename().string();
        if (std::find(names.begin(), names.end(), name) == names.end()) continue;
        // Read without a throw: a name of digits past an int's range is no process of ours.
        int number = 0;
        const auto [end, error] = std::from_chars(pid.data(), pid.data() + pid.size(), number);
        if (error == std::errc() && end == pid.data() + pid.size()) return number;
    }
    return std::nullopt;
}

std::optional<std::string> restart(App app) {
    const auto pid = runningApp(app);
    if (!pid) return std::nullopt;
    std::error_code error;
    // Read before the signal is sent, because the /proc entry disappears with the process.
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(*pid) + "/exe", error);
    if (error) return std::nullopt;
    ::kill(*pid, SIGTERM);
    bool ended = false;
    // 50 waits of 100 ms make up the 5 s. Signal 0 sends nothing and only asks whether the process
    // exists; ESRCH says it is gone, and any other error doesn't count as ended.
    for (int wait = 0; wait < 50 && !ended; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended = ::kill(*pid, 0) != 0 && errno == ESRCH;
    }
    // Nothing is started while the old process still runs. The caller gets none here, just as
    // after a restart that worked.
    if (!ended) return std::nullopt;
    try {
        launchDetached(exe.string(), {});
    } catch (const ToolStartError& failure) {
        return std::string(std::strerror(failure.code));
    }
    return std::nullopt;
}

} // namespace roza::AIAppSetup
