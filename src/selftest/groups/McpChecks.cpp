// The "mcp" group: the MCP endpoint behind a real bridge on the loopback address, reached as an AI
// app reaches it (JSON-RPC posted to /mcp with a bearer key), over a throw-away library of two
// pictures; then who connected and when, the tools, and the set-up of AI apps' settings files in a
// fake home.

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "bridge/AIAccess.h"
#include "bridge/AIAppSetup.h"
#include "bridge/Bridge.h"
#include "bridge/MCPServer.h"
#include "intake/Importer.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "platform/Places.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

// The server's key hook and rightKey() both take this constant, so the two ends agree by
// construction.
constexpr std::string_view kKey = "qorv_hebd";
// It has the length and the first five characters of the right key, so a server that compared only
// length or prefix would let it in and fail the check.
constexpr std::string_view kWrongKey = "qorv_lant";
constexpr std::string_view kPosterSource = "https://example.com/p";
// The id 1, the protocol version and the client name in this text are looked for again in
// endpointChecks(), so a change here has to be made there too.
constexpr std::string_view kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","clientInfo":{"name":"claude-code"}}})";

// What stands in for the window's settings, and what the server tells it.
struct Switches {
    // The hooks in mcp() read the two switches while the checks flip them; being atomic, they may
    // be read on another thread.
    std::atomic<bool> on{true};
    std::atomic<bool> save{false};
    std::mutex lock;
    // Holds the latest name given to the `used` hook, each call replacing the one before; read and
    // written only under `lock`.
    std::string client;
};

using Headers = std::map<std::string, std::string>;

// JSON-RPC to the endpoint as an AI app sends it; a GET carries no body.
LoopbackAnswer post(std::string_view body, const std::string& method, Headers headers, std::uint16_t port) {
    // The map is the function's own copy, so the caller's headers stay as they were, and emplace
    // keeps a Content-Type the caller has already set.
    headers.emplace("Content-Type", "application/json");
    return loopbackRequest(port, method, "/mcp", headers,
                           method == "POST" ? std::optional<std::string>(body) : std::nullopt);
}

// Walks down one key at a time and gives null as soon as a step is missing, so callers can name a
// deep path without testing each level. The pointer leads into the value passed in, which must
// outlive it; with no keys it is the value itself.
const JSONValue* path(const std::optional<JSONValue>& value, std::initializer_list<std::string_view> keys) {
    if (!value) return nullptr;
    const JSONValue* at = &*value;
    for (const std::string_view key : keys) {
        at = at->valueForKey(key);
        if (!at) return nullptr;
    }
    return at;
}

// Null is taken as "no match", so the result of path() or valueForKey() can be handed in
// unchecked.
bool isText(const JSONValue* value, std::string_view text) {
    return value && value->stringValue() && *value->stringValue() == text;
}

Headers rightKey() { return {{"Authorization", "Bearer " + std::string(kKey)}}; }

// Keeps the order in which the server lists the tools, since toolChecks() compares order as well
// as names. An answer without a tools array gives an empty list, which fails those comparisons.
std::vector<std::string> toolNames(std::uint16_t port) {
    const LoopbackAnswer answer = post(R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})", "POST", rightKey(), port);
    std::vector<std::string> names;
    const JSONValue* tools = path(answer.body, {"result", "tools"});
    if (!tools || !tools->arrayValue()) return names;
    for (const JSONValue& tool : *tools->arrayValue())
        if (const JSONValue* name = tool.valueForKey("name"); name && name->stringValue())
            names.push_back(*name->stringValue());
    return names;
}

// The name is encoded as a JSON string, but `arguments` is pasted in as it stands and must already
// be a whole JSON value, such as {} or {"id":"x"}.
std::optional<JSONValue> callTool(std::string_view name, std::string_view arguments, std::uint16_t port) {
    std::string body = R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":)";
    body += JSONValue::string(std::string(name)).encoded();
    body += R"(,"arguments":)";
    body += arguments;
    body += "}}";
    const LoopbackAnswer answer = post(body, "POST", rightKey(), port);
    const JSONValue* result = path(answer.body, {"result"});
    // An answer with no result, such as a JSON-RPC error, becomes nullopt. Otherwise the result is
    // copied out, because `answer` ends with this function.
    if (!result) return std::nullopt;
    return *result;
}

// Joins the text blocks of a tool's result with line breaks and passes over blocks without text,
// such as pictures. A missing result gives an empty string, so a check that looks for words in it
// fails.
std::string toolText(const std::optional<JSONValue>& result) {
    const JSONValue* content = path(result, {"content"});
    if (!content || !content->arrayValue()) return {};
    std::string joined;
    // A flag and not joined.empty(): after an empty first block the next one still gets its line
    // break.
    bool first = true;
    for (const JSONValue& block : *content->arrayValue()) {
        const JSONValue* text = block.valueForKey("text");
        if (!text || !text->stringValue()) continue;
        if (!first) joined += '\n';
        joined += *text->stringValue();
        first = false;
    }
    return joined;
}

// True only for a result that carries isError set to true. A call that ended in a JSON-RPC error
// has no result and counts as false here, so the checks ask for the error to be told inside the
// tool's result.
bool isError(const std::optional<JSONValue>& result) {
    const JSONValue* flag = path(result, {"isError"});
    return flag && flag->boolValue() == true;
}

// A file that can't be read and an empty file look the same here.
std::string readOrEmpty(const fs::path& file) { return readFile(file).value_or(""); }

std::optional<JSONValue> readJSON(const fs::path& file) {
    const auto text = readFile(file);
    return text ? JSONValue::decode(*text) : std::nullopt;
}

// Expects `on` to be true at the start and leaves it true for toolChecks(). The requests build on
// each other: the client name read after initialize is the one the heartbeat must then replace.
void endpointChecks(std::uint16_t port, Switches& switches) {
    check("no key is refused", post(kInitialize, "POST", {}, port).status == 401);
    check("a wrong key is refused",
          post(kInitialize, "POST", {{"Authorization", "Bearer " + std::string(kWrongKey)}}, port).status == 401);
    // The key is the right one, so only the added Origin can be the reason for the refusal, and
    // that is a 403 where a bad key gives 401.
    Headers page = rightKey();
    page["Origin"] = "https://pages.example.org";
    check("a web page's origin is refused", post(kInitialize, "POST", page, port).status == 403);
    switches.on = false;
    check("with the switch off nothing gets in", post(kInitialize, "POST", rightKey(), port).status == 403);
    // Back on before the next request, or initialize and all that follows would be refused too.
    switches.on = true;
    const LoopbackAnswer hello = post(kInitialize, "POST", rightKey(), port);
    const JSONValue* id = path(hello.body, {"id"});
    check("initialize answers with Roza and the version asked for",
          hello.status == 200 && isText(path(hello.body, {"result", "serverInfo", "name"}), "roza") &&
              isText(path(hello.body, {"result", "protocolVersion"}), "2025-06-18") && id && id->integerValue() == 1);
    // Copies the name under the lock, so the comparison works on a string the hook can no longer
    // change.
    const auto client = [&] {
        std::lock_guard guard(switches.lock);
        return switches.client;
    };
    check("the window learns who connected", client() == "claude-code");
    // The ping's body names no client and the name held so far is claude-code, so "cursor" can
    // only come from this header.
    Headers beat = rightKey();
    beat["X-Roza-Client"] = "cursor";
    post(R"({"jsonrpc":"2.0","id":"heartbeat","method":"ping"})", "POST", beat, port);
    check("a heartbeat names its app", client() == "cursor");

    // One moment serves all the memory checks below, so the ages are exact and don't depend on how
    // fast the group runs.
    const double now = wallSeconds();
    {
        // Without a file the memory starts empty. At now + 5 claude-ai was heard 5 seconds ago and
        // cursor 65, so only the first is connected, under its display name Claude Desktop, while
        // appStates() still lists both.
        AIAccess memory(std::nullopt);
        memory.noteSeen("claude-ai", now);
        memory.noteSeen("cursor", now - 60);
        check("an app heard from just now is connected, one a minute ago is not",
              memory.connectedNames(now + 5) == std::vector<std::string>{"Claude Desktop"} &&
                  memory.appStates(now).size() == 2);
        // At now + 46 the last word from claude-ai is 46 seconds old. With the check above, this
        // holds the limit to somewhere between 5 and 46 seconds.
        check("connected ends when the heartbeat stops", memory.connectedNames(now + 46).empty());
    }
    const fs::path file = Places::temporary() / ("roza-aiapps-" + uuidString() + ".json");
    {
        AIAccess first(file);
        first.noteSeen("cursor", now);
        first.noteAsked("claude-code", now);
        // `first` is still alive here, so what `restarted` finds must have been written by the
        // notes themselves and not when `first` is destroyed.
        AIAccess restarted(file);
        const auto states = restarted.appStates(now);
        // Each starts at the value that fails the check, so an app missing from the states can't
        // pass by default.
        bool cursorAsked = true, codeAsked = false;
        for (const auto& state : states) {
            if (state.name == "Cursor") cursorAsked = state.asked.has_value();
            if (state.name == "Claude Code") codeAsked = state.asked.has_value();
        }
        check("who worked and when survives Roza restarting", states.size() == 2 && !cursorAsked && codeAsked);
    }
    {
        AIAccess third(file);
        // Forgetting is followed by an explicit save, and only then does a fourth memory read the
        // file: the check is on what was stored, not on what `third` holds.
        third.forget(AIAppSetup::App::cursor, wallSeconds());
        third.saveMemory(wallSeconds());
        AIAccess fourth(file);
        std::vector<std::string> names;
        for (const auto& state : fourth.appStates(now)) names.push_back(state.name);
        check("Remove forgets that app only", names == std::vector<std::string>{"Claude Code"});
        removeQuietly(file);
    }
    using AIAppSetup::App;
    // Each row gives a name the app must answer to and a near one it must not. Claude Desktop and
    // Claude Code are tried both ways round, since they share a first word.
    const struct {
        App app;
        std::string_view answers, not_;
    } pairs[] = {{App::claude, "Claude Desktop", "Claude Code"},
                 {App::claudeCode, "Claude Code", "Claude Desktop"},
                 {App::cursor, "Cursor", "Windsurf"},
                 {App::codex, "Codex", "ChatGPT"}};
    bool rows = true;
    for (const auto& pair : pairs) {
        if (!AIAppSetup::matches(pair.answers, pair.app) || AIAppSetup::matches(pair.not_, pair.app)) {
            rows = false;
            break;
        }
    }
    check("each row only answers to its own app", rows);
    // Two names are joined with "and", three become a count, and a name that isn't known is shown
    // as it came.
    check("names read as a person says them",
          aiAppsSummary({"Claude Desktop", "Cursor"}) == "Claude Desktop and Cursor" &&
              aiAppsSummary({"a", "b", "c"}) == "3 AI apps" && aiAppDisplayName("my-tool") == "my-tool" &&
              aiAppServiceMark("Claude Code") == std::optional<std::string>("claude"));
    // The message has no id, which in JSON-RPC makes it a notification: the server takes it with
    // 202 and owes no reply.
    check("a notification is accepted with no answer",
          post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "POST", rightKey(), port).status == 202);
    check("there is no stream to open", post("", "GET", rightKey(), port).status == 405);
    const LoopbackAnswer unknown = post(R"({"jsonrpc":"2.0","id":2,"method":"nope"})", "POST", rightKey(), port);
    const JSONValue* code = path(unknown.body, {"error", "code"});
    // -32601 is JSON-RPC's code for a method not found. The check reads the body alone and leaves
    // the HTTP status open.
    check("an unknown method is a JSON-RPC error", code && code->integerValue() == -32601);
}

// Expects saving to be off at the start and turns it off again after the two saving checks. The
// expected texts rest on the two pictures mcp() saved.
void toolChecks(std::uint16_t port, Switches& switches, const std::string& posterId, const fs::path& library) {
    check("five reading tools, no saving ones while saving is off",
          toolNames(port) ==
              std::vector<std::string>{"search_library", "recent_items", "get_item", "view_item", "list_boards"});
    switches.save = true;
    const auto names = toolNames(port);
    // The size is tested first because names.size() - 2 is unsigned: with fewer than two names it
    // would wrap round to a huge index.
    check("saving adds save_link and save_image",
          names.size() >= 2 && names[names.size() - 2] == "save_link" && names.back() == "save_image");
    // Saving is switched on at this point, so the refusal has to come from the folder: the
    // `writable` hook in mcp() hands over a default-made Folder and not the test library.
    check("Roza Native saving into the real library is refused",
          isError(callTool("save_link", R"({"url":"https://example.com"})", port)));
    switches.save = false;
    const std::string found = toolText(callTool("search_library", R"({"query":"poster"})", port));
    // The empty id is ruled out first because find("") succeeds at 0 in any text, so a poster that
    // was never saved would count as found.
    check("search finds the poster and not the invoice",
          !posterId.empty() && found.find(posterId) != std::string::npos && found.find("Invoice") == std::string::npos);
    check("search by words read nowhere says nothing matches",
          toolText(callTool("search_library", R"({"query":"zzzz"})", port)).starts_with("Nothing"));
    const std::string first = toolText(callTool("recent_items", "{}", port));
    const std::string second = toolText(callTool("recent_items", "{}", port));
    const auto invoiceAt = first.find("Invoice"), posterAt = second.find("Blue poster");
    // The invoice was saved after the poster, so it must stand at the smaller offset. Both are
    // tested against npos, which as the largest size_t would otherwise pass for a poster further
    // down.
    check("recent lists both, newest first",
          invoiceAt != std::string::npos && posterAt != std::string::npos && invoiceAt < posterAt);
    const std::string idArgument = "{\"id\":" + JSONValue::string(posterId).encoded() + "}";
    const std::string details = toolText(callTool("get_item", idArgument, port));
    check("details carry the source and the file on disk",
          details.find(kPosterSource) != std::string::npos && details.find(library.string()) != std::string::npos);
    const auto view = callTool("view_item", idArgument, port);
    // Stays false unless an image block turns up. The first such block decides: it must be
    // labelled image/jpeg and decode from base64 to more than 100 bytes; the picture itself isn't
    // decoded.
    bool jpeg = false;
    if (const JSONValue* content = path(view, {"content"}); content && content->arrayValue())
        for (const JSONValue& block : *content->arrayValue()) {
            if (!isText(block.valueForKey("type"), "image")) continue;
            const JSONValue* data = block.valueForKey("data");
            const auto bytes = data && data->stringValue() ? base64Decode(*data->stringValue()) : std::nullopt;
            jpeg = isText(block.valueForKey("mimeType"), "image/jpeg") && bytes && bytes->size() > 100;
            break;
        }
    check("view_item hands over the picture as a JPEG", jpeg);
    check("an unknown id is an error, said in words", isError(callTool("get_item", R"({"id":"nope"})", port)));
    std::string counted = toolText(callTool("list_boards", "{}", port));
    // Spaces are taken out so that "items": 2 and "items":2 both match, however the server spaces
    // its JSON.
    counted.erase(std::remove(counted.begin(), counted.end(), ' '), counted.end());
    check("boards and tags are counted", counted.find("\"items\":2") != std::string::npos);
}

// Works only on settings files under `home`, whose folders it makes as it goes. Within each app
// the steps run in order, since every removal needs the entry added just before it.
void setupChecks(const fs::path& home) {
    using AIAppSetup::App;
    const std::string server = AIAppSetup::serverName();
    // The quotes in this path must be escaped in both JSON and TOML, so an entry written without
    // escaping would break the file or fail the comparison.
    const std::string fixed = R"(/Apps/Roza "Native".app/Contents/MacOS/Roza)";
    const std::string self = AIAppSetup::executablePath();
    // Handed over only for the apps that are set up through a file. The calls for Claude Code get
    // the fake script or nullopt, so this tool isn't asked to change real settings.
    const std::optional<std::string> realTool = AIAppSetup::claudeCLIPaths();
    // A folder that can't be made isn't reported here; the write after it then leaves no file and
    // the check on that app fails.
    std::error_code ignored;

    check("setup names this copy's program with --mcp", AIAppSetup::setupJSON().find("--mcp") != std::string::npos &&
                                                            AIAppSetup::copyCommand().starts_with("claude mcp add"));

    const fs::path claudeFile = AIAppSetup::settingsPath(App::claude, home);
    // Holds another server beside Roza's place and a setting outside mcpServers, so a loss at
    // either level shows.
    const std::string claudeFixture =
        R"({"mcpServers":{"figma":{"command":"/x/figma","args":[]}},"globalShortcut":"Alt+Space"})";
    fs::create_directories(claudeFile.parent_path(), ignored);
    writeQuietly(claudeFile, claudeFixture);
    // writeServerEntry() gives back words when it fails and nothing when it succeeds, hence the
    // negation.
    const bool added = !AIAppSetup::writeServerEntry(true, fixed, home, realTool, App::claude);
    const auto written = readJSON(claudeFile);
    const JSONValue* args = path(written, {"mcpServers", server, "args"});
    check("Add to Claude writes Roza in and keeps everything else",
          added && AIAppSetup::isAdded(App::claude, home) &&
              isText(path(written, {"mcpServers", server, "command"}), fixed) && args && args->arrayValue() &&
              args->arrayValue()->size() == 1 && isText(&args->arrayValue()->front(), "--mcp") &&
              isText(path(written, {"mcpServers", "figma", "command"}), "/x/figma") &&
              isText(path(written, {"globalShortcut"}), "Alt+Space"));
    // Compared with the fixture as text and not as JSON, so the copy must keep the file's exact
    // bytes.
    check("the file as it was is kept once beside it",
          readOrEmpty(claudeFile.string() + ".roza-backup") == claudeFixture);
    // The path given here differs from the one added, so removal must not depend on the two being
    // equal.
    AIAppSetup::writeServerEntry(false, self, home, realTool, App::claude);
    const auto removed = readJSON(claudeFile);
    check("Remove takes only Roza out of Claude", !AIAppSetup::isAdded(App::claude, home) &&
                                                      path(removed, {"mcpServers", "figma"}) &&
                                                      isText(path(removed, {"globalShortcut"}), "Alt+Space"));
    // Broken JSON must bring back words and leave the file byte for byte as it was, because
    // rewriting it would lose what the person had in it.
    writeQuietly(claudeFile, "{ not json");
    const bool refused = AIAppSetup::writeServerEntry(true, self, home, realTool, App::claude).has_value();
    check("a file Roza can't read is left alone, with words to act on",
          refused && readOrEmpty(claudeFile) == "{ not json");

    const fs::path cursorFile = AIAppSetup::settingsPath(App::cursor, home);
    fs::create_directories(cursorFile.parent_path(), ignored);
    writeQuietly(cursorFile, R"({"mcpServers":{"other":{"command":"x"}}})");
    AIAppSetup::writeServerEntry(true, fixed, home, realTool, App::cursor);
    check("Connect writes Roza into Cursor and keeps its other tools",
          AIAppSetup::isAdded(App::cursor, home) && readOrEmpty(cursorFile).find("other") != std::string::npos);
    AIAppSetup::writeServerEntry(false, self, home, realTool, App::cursor);
    check("Remove takes only Roza out of Cursor",
          !AIAppSetup::isAdded(App::cursor, home) && readOrEmpty(cursorFile).find("other") != std::string::npos);

    const fs::path fake = home / "fake-claude";
    const fs::path said = home / "fake-claude-said";
    // The script appends its HOME and its arguments to a log, one line a run. The >> keeps the
    // add's line when the remove runs later, and the mode set next makes the file one that can be
    // run.
    writeQuietly(fake, "#!/bin/sh\necho \"$HOME $*\" >> '" + said.string() + "'\n");
    ::chmod(fake.c_str(), 0755);
    const bool ran = !AIAppSetup::writeServerEntry(true, "/A b/Roza", home, fake.string(), App::claudeCode);
    const std::string log = readOrEmpty(said);
    // Home comes first in the logged line, which shows that the tool was started with HOME set to
    // the fake home and would have changed the settings there.
    check("Connect runs Claude Code's own add, on this home",
          ran &&
              log.find(home.string() + " mcp add " + server + " --scope user -- /A b/Roza --mcp") != std::string::npos);
    AIAppSetup::writeServerEntry(false, self, home, fake.string(), App::claudeCode);
    // Reads the log afresh, because `log` was taken before this run.
    check("Remove runs Claude Code's own remove",
          readOrEmpty(said).find("mcp remove " + server + " --scope user") != std::string::npos);
    check("no Claude Code to run says use the command instead",
          AIAppSetup::writeServerEntry(true, self, home, std::nullopt, App::claudeCode).has_value());
    // The fake script writes no settings, so the entry is put in by hand. An empty object under
    // the server's name is enough to count as added.
    writeQuietly(home / ".claude.json", "{\"mcpServers\":{" + JSONValue::string(server).encoded() + ":{}}}");
    check("Claude Code counts as added once its own file has Roza", AIAppSetup::isAdded(App::claudeCode, home));

    const fs::path codexFile = AIAppSetup::settingsPath(App::codex, home);
    const std::string codexFixture = "model = \"gpt-5\"\n\n[mcp_servers.figma]\ncommand = \"/x/figma\"\n";
    fs::create_directories(codexFile.parent_path(), ignored);
    writeQuietly(codexFile, codexFixture);
    AIAppSetup::writeServerEntry(true, fixed, home, realTool, App::codex);
    // The same entry is added a second time on purpose: the file must still hold one block.
    AIAppSetup::writeServerEntry(true, fixed, home, realTool, App::codex);
    const std::string codex = readOrEmpty(codexFile);
    const std::string header = "[mcp_servers." + server + "]";
    // Counts the pieces the header cuts the text into, one more than the times it occurs: 1 when
    // it is missing, 2 for a single block, 3 for a doubled one.
    std::size_t pieces = 1;
    for (std::size_t at = codex.find(header); at != std::string::npos; at = codex.find(header, at + header.size()))
        ++pieces;
    check("Add to Codex writes one block, twice or not, and keeps the rest",
          AIAppSetup::isAdded(App::codex, home) && pieces == 2 && codex.starts_with(codexFixture) &&
              codex.find("\ncommand = \"/Apps/Roza \\\"Native\\\".app/Contents/MacOS/Roza\"\n") != std::string::npos &&
              codex.find("\nargs = [\"--mcp\"]") != std::string::npos);
    AIAppSetup::writeServerEntry(false, self, home, realTool, App::codex);
    // The file must equal the fixture again to the byte, so the blank lines that came with the
    // block have to go as well.
    check("Remove takes only Roza out of Codex",
          !AIAppSetup::isAdded(App::codex, home) && readOrEmpty(codexFile) == codexFixture);
}

} // namespace

// Saves the two pictures first, then starts the bridge, then runs the checks over it. The set-up
// checks need no server and run while it is still up.
void mcp() {
    const fs::path library = makeTempLibrary("mcp");
    const Importer importer(library);
    const auto save = [&](const std::string& png, std::string_view title, std::string_view source) {
        try {
            // Held to the end of the try block, so it covers the thumbnail as well as the save.
            LibraryLine::Guard line(library);
            const auto saved = importer.saveData(png, sha256Hex(png), title, source, ".png", std::nullopt);
            // A thumbnail is asked for only when the save gave a picture or video whose file is
            // ready, not one still being converted.
            if (saved.item && (saved.item->kind == "image" || saved.item->kind == "video") && !saved.item->converting)
                importer.thumbnailURLForSave(saved.item->file);
        } catch (...) {
            // A failed save is let go: the checks that look for the picture fail without it.
            reportThrown("mcp: saving a test picture");
        }
    };
    // The two pictures differ in size and shade, so their bytes and digests differ too.
    save(makeGreyPNG(40, 30, 0.3), "Blue poster for the launch", kPosterSource);
    // The invoice is the newer save: it is made once the clock of the saves has moved on.
    const std::int64_t posterSaved = wallMillis();
    while (wallMillis() <= posterSaved) std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Neither title nor source contains "poster", so the search for that word must leave this one
    // out.
    save(makeGreyPNG(20, 20, 0.8), "Invoice screenshot", "Pasted");
    // Stays empty when the poster wasn't saved; toolChecks() counts that as a failure.
    std::string posterId;
    const LibraryReading saved(library); // kept: the loop reads the items it holds
    for (const LibraryItem& item : saved.manifest().items)
        if (item.title.starts_with("Blue poster")) {
            posterId = item.id;
            break;
        }

    // The hooks refer to this object, so it is declared before the server and the bridge and
    // outlives both.
    Switches switches;
    MCPServer::Hooks hooks;
    // The switch is read at each call, so a flip by the checks holds from the next request on
    // without a restart.
    hooks.enabled = [&] { return switches.on.load(); };
    hooks.canSave = [&] { return switches.save.load(); };
    hooks.key = [] { return std::optional<std::string>(kKey); };
    hooks.open = [library] { return MCPServer::Folder(library); };
    hooks.writable = [] { return MCPServer::Folder(); };
    hooks.used = [&](const std::string& client) {
        std::lock_guard guard(switches.lock);
        switches.client = client;
    };
    const MCPServer server("9.9.9", hooks);
    // On a port the system picks: a port of a fixed range could be any other program's.
    Bridge bridge(0, std::make_shared<QuietBridgeHost>("9.9.9", true), [] { return MCPServer::Folder(); });
    // Set before start(), so that the first request already finds the server. The bridge is
    // declared after the server and so is destroyed before it.
    bridge.mcp = [&server](const Bridge::Request& request) { return server.handleRequest(request); };
    try {
        bridge.start();
    } catch (const BridgeListenError&) {
        check("the AI door listens on 127.0.0.1", false);
        // Without a port none of the checks can run, so the group records one failure, clears its
        // library and ends.
        removeQuietly(library);
        return;
    }
    // Known only once the bridge has started, because it was made with port 0.
    const std::uint16_t port = bridge.port();

    endpointChecks(port, switches);
    toolChecks(port, switches, posterId, library);
    // Only a name so far: setupChecks() makes the folders in it.
    const fs::path home = Places::temporary() / ("roza-aiapps-" + uuidString());
    setupChecks(home);

    removeQuietly(home);
    // The bridge stops before the library goes, so no request can open a folder that is being
    // removed.
    bridge.cancel();
    removeQuietly(library);
}

} // namespace roza::SelfTest
