/*
 * Remembers which AI apps have used the MCP server, and when, and hands that server the callbacks
 * it works through. The hooks bring in each app's name, which is turned into a display name and
 * dated in two maps; the maps are saved as JSON and given out as sorted copies. One mutex guards
 * the maps, the open library and the time of the last save. It is released before the memory file
 * is written, and saveMemory takes it itself, so it must be called without the lock held. The
 * access key lives apart from this state, in the secret store.
 */
#include "bridge/AIAccess.h"

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONWriter.h"
#include "base/MainActor.h"
#include "base/Text.h"
#include "library/KnownLibrary.h"
#include "platform/SecretStore.h"
#include "prefs/Channel.h"
#include "prefs/Command.h"
#include "prefs/Prefs.h"

#include <algorithm>
#include <utility>

namespace roza {

namespace fs = std::filesystem;

namespace {

// `client` must be lower case: the lookup compares it with a lowercased name, so a capital here
// would never match.
struct KnownName {
    std::string_view client;
    std::string_view display;
};

// Several clients may lead to one display name, as "cursor" and "cursor-vscode" do; their dates
// then share one entry in the maps.
constexpr KnownName kKnownNames[] = {
    {"claude-code", "Claude Code"},
    {"claude-ai", "Claude Desktop"},
    {"claude", "Claude"},
    {"cursor", "Cursor"},
    {"cursor-vscode", "Cursor"},
    {"windsurf-client", "Windsurf"},
    {"windsurf", "Windsurf"},
    {"visual studio code", "VS Code"},
    {"codex-mcp-client", "Codex"},
    {"codex", "Codex"},
    {"zed", "Zed"},
    {"mcp-inspector", "MCP Inspector"},
    {"chatgpt", "ChatGPT"},
    {"gemini-cli-mcp-client", "Gemini CLI"},
    {"lm studio", "LM Studio"},
    {"raycast", "Raycast"},
};

// The flag as the preferences file holds it now: only a JSON true is true.
bool preferenceIsTrue(const FlagKey& key) {
    // Read from the file on each call, so a changed switch counts from the server's next question
    // on. A missing key is false.
    const JSONObject prefs = Prefs::fileContent(Prefs::fileURL(Channel::current()));
    const JSONValue* value = prefs.find(key.name);
    return value && value->boolValue() == true;
}

} // namespace

AIAccess& AIAccess::shared() {
    // C++ builds a function-local static once even when several threads arrive together, so the
    // memory file is read a single time for it.
    static AIAccess access(memoryFile());
    return access;
}

fs::path AIAccess::memoryFile() { return Channel::current().supportFolder() / "ai-apps.json"; }

AIAccess::AIAccess(std::optional<fs::path> memory) : memory_(std::move(memory)) {
    if (!memory_) return;
    const auto text = readFile(*memory_);
    if (!text) return;
    const auto parsed = JSONValue::decode(*text);
    if (!parsed || !parsed->objectValue()) return;
    // A date may be stored whole or with a fraction, so both kinds of JSON number are taken;
    // anything else counts as no date.
    const auto seconds = [](const JSONValue* value) -> std::optional<double> {
        if (!value) return std::nullopt;
        if (auto whole = value->integerValue()) return static_cast<double>(*whole);
        if (const JSONValue::Number* number = value->numberValue()) return number->value;
        return std::nullopt;
    };
    for (const JSONMember& member : *parsed->objectValue()) {
        // Entries are judged one by one: a damaged one is passed over and the rest are still
        // loaded.
        if (!member.value.objectValue()) continue;
        if (auto seen = seconds(member.value.valueForKey("seen"))) seen_[member.key] = *seen;
        if (auto asked = seconds(member.value.valueForKey("asked"))) askedAt_[member.key] = *asked;
    }
}

void AIAccess::setOpenLibrary(std::optional<fs::path> root) {
    std::lock_guard guard(lock_);
    openLibrary_ = std::move(root);
}

std::optional<fs::path> AIAccess::openLibrary() const {
    std::lock_guard guard(lock_);
    // The copy is made while the lock is held, so the caller can go on using it while another
    // thread sets a new library.
    return openLibrary_;
}

void AIAccess::noteSeen(std::string_view client, double now) {
    const std::string name = aiAppDisplayName(client);
    bool write = false;
    {
        std::lock_guard guard(lock_);
        // Must be asked before the assignment below, which creates the entry.
        const bool fresh = !seen_.count(name);
        seen_[name] = now;
        // After a save at 1000, a known app seen at 1300 is not written, but one seen at 1301 is.
        // The starting value of `savedAt_` lies so far back that the first sign of life in a run
        // is written.
        write = fresh || now - savedAt_ > kRewriteSeconds;
    }
    if (write) saveMemory(now);
}

void AIAccess::noteAsked(std::string_view client, double now) {
    const std::string name = aiAppDisplayName(client);
    {
        std::lock_guard guard(lock_);
        seen_[name] = now;
        askedAt_[name] = now;
    }
    saveMemory(now);
}

void AIAccess::saveMemory(double now) {
    if (!memory_) return;
    std::string text;
    {
        std::lock_guard guard(lock_);
        // Set even if the write below fails, so known apps don't cause a new attempt at each sign
        // of life.
        savedAt_ = now;
        JSONWriter writer(true);
        writer.writeObject([&](ObjectWriter& apps) {
            // `seen_` decides what is written: an asked date without a seen date under the same
            // name would be left out. noteAsked sets both for this reason.
            for (const auto& [name, seen] : seen_) {
                apps.key(name).writeObject([&](ObjectWriter& app) {
                    if (const auto asked = askedAt_.find(name); asked != askedAt_.end())
                        app.key("asked").writeNumber(asked->second);
                    app.key("seen").writeNumber(seen);
                });
            }
        });
        text = writer.takeBytes();
    }
    std::error_code ignored;
    fs::create_directories(memory_->parent_path(), ignored);
    try {
        writeReplacing(*memory_, text);
    } catch (const FileError&) {
        // The memory stays right in this run and is written again at the next occasion.
    }
}

void AIAccess::forget(AIAppSetup::App app, double now) {
    {
        std::lock_guard guard(lock_);
        for (auto entry = seen_.begin(); entry != seen_.end();) {
            if (AIAppSetup::matches(entry->first, app)) {
                // The asked date goes first, while the key in `entry` still exists. Erasing then
                // yields the next entry, so only the other branch steps forward.
                askedAt_.erase(entry->first);
                entry = seen_.erase(entry);
            } else {
                ++entry;
            }
        }
    }
    saveMemory(now);
}

std::vector<AIAccess::AppState> AIAccess::appStates(double now) const {
    std::map<std::string, double> seen, asked;
    {
        // Both maps are copied under one lock, so their dates belong together; the sorting needs
        // no lock.
        std::lock_guard guard(lock_);
        seen = seen_;
        asked = askedAt_;
    }
    std::vector<AppState> states;
    states.reserve(seen.size());
    for (const auto& [name, date] : seen) {
        // Seen 44 s ago is live, 45 s ago is not.
        AppState state{name, date, std::nullopt, now - date < kLiveSeconds};
        if (const auto found = asked.find(name); found != asked.end()) state.asked = found->second;
        states.push_back(std::move(state));
    }
    // The map gives the names in order, and a stable sort keeps that order among apps seen at the
    // same moment.
    std::stable_sort(states.begin(), states.end(),
                     [](const AppState& a, const AppState& b) { return a.seen > b.seen; });
    return states;
}

std::vector<std::string> AIAccess::connectedNames(double now) const {
    std::vector<std::string> names;
    for (const AppState& state : appStates(now))
        if (state.live) names.push_back(state.name);
    return names;
}

// --- the key -----------------------------------------------------------------------------------------

std::string AIAccess::newKeyText() { return "roza_" + hexLower(randomBytes(32)); }

bool AIAccess::isKeyText(std::string_view text) {
    // 69 is the 5 characters of the prefix plus 64 digits.
    if (text.size() != 69 || !text.starts_with("roza_")) return false;
    return std::all_of(text.begin() + 5, text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string AIAccess::keyService() { return Channel::current().id + ".mcp"; }

std::optional<std::string> AIAccess::mcpKey(bool create) {
    const auto stored = SecretStore::read(keyService(), kKeyAccount, SecretStore::Reach::thisUser);
    if (stored) {
        std::string key = trimmed(validUtf8(*stored));
        // A blank key falls through as if none were stored, so with `create` it is replaced.
        if (!key.empty()) return key;
    }
    if (!create) return std::nullopt;
    return makeMCPKey();
}

std::optional<std::string> AIAccess::makeMCPKey() {
    std::string key = newKeyText();
    // The write returns something only when it failed. The new key is then dropped, because later
    // reads of the store would not find it.
    if (SecretStore::write(keyService(), kKeyAccount, key, SecretStore::Reach::thisUser)) return std::nullopt;
    return key;
}

// --- hooks ---------------------------------------------------------------------------------------------

MCPServer::Hooks AIAccess::serverHooks() {
    // The hooks capture nothing and go through shared() or static functions, so they don't depend
    // on the lifetime of any caller.
    MCPServer::Hooks hooks;
    hooks.enabled = [] { return preferenceIsTrue(PrefKeys::aiAccess); };
    hooks.canSave = [] { return preferenceIsTrue(PrefKeys::aiAccessSave); };
    // The server asks for the key only while AI access is on, and makes one then when none is stored:
    // without a Secret Service the key lives in the runtime folder, which logging out empties, and a
    // hook that only read it would leave every AI app set up before refused after each login until
    // Settings › AI was opened. The relay, refused once, reads the new key from the store and asks again.
    hooks.key = [] { return mcpKey(true); };
    hooks.open = [] { return shared().openLibrary(); };
    hooks.writable = [] { return KnownLibrary::writableLibraryRoot(); };
    hooks.used = [](const std::string& client) { shared().noteSeen(client, wallSeconds()); };
    hooks.asked = [](const std::string& client) { shared().noteAsked(client, wallSeconds()); };
    // Posted rather than run here, so the hook returns without waiting for the reload.
    hooks.saved = [](const LibraryItem&) { MainActor::post([] { Command::perform(Command::reload); }); };
    return hooks;
}

// --- names ---------------------------------------------------------------------------------------------

std::string aiAppDisplayName(std::string_view client) {
    // " Claude-AI " becomes "Claude Desktop". An unknown name keeps its own capitals, and all
    // blank names share one entry.
    const std::string name = trimmed(client);
    if (name.empty()) return "An AI app";
    const std::string lower = fullLowercased(name);
    for (const KnownName& known : kKnownNames)
        if (lower == known.client) return std::string(known.display);
    return name;
}

std::string aiAppsSummary(const std::vector<std::string>& names) {
    if (names.empty()) return "";
    if (names.size() == 1) return names.front();
    if (names.size() == 2) return names[0] + " and " + names[1];
    return std::to_string(names.size()) + " AI apps";
}

std::optional<std::string> aiAppServiceMark(std::string_view name) {
    const std::string lower = fullLowercased(name);
    // Prefixes are enough here: "Claude Code" and "Claude Desktop" get the same mark, and Codex
    // gets ChatGPT's.
    if (lower.starts_with("claude")) return "claude";
    if (lower.starts_with("chatgpt") || lower.starts_with("codex")) return "chatgpt";
    if (lower.starts_with("gemini")) return "gemini";
    return std::nullopt;
}

} // namespace roza
