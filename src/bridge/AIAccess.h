#pragma once

// What the program remembers of the AI apps that used its MCP server (when each was last heard from
// and last called a tool, kept in "ai-apps.json" in the flavour's support folder), the library open in
// the window (the one the server reads), the MCP access key in the user's secret store, and the
// server's hooks over all of it. One shared instance; every member may be called from any thread.

#include "bridge/AIAppSetup.h"
#include "bridge/MCPServer.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

class AIAccess {
public:
    // Dates are seconds since 1970.
    struct AppState {
        std::string name;
        double seen = 0;
        std::optional<double> asked;
        bool live = false; // heard from less than 45 s before the moment asked about
    };
    static constexpr double kLiveSeconds = 45;
    static constexpr double kRewriteSeconds = 300;

    // Over the running flavour's memory file, made on first use.
    static AIAccess& shared();
    // "ai-apps.json" in the running flavour's support folder.
    static std::filesystem::path memoryFile();

    // Reads the memory file at once (none: nothing is ever read or written).
    explicit AIAccess(std::optional<std::filesystem::path> memory);
    AIAccess(const AIAccess&) = delete;
    AIAccess& operator=(const AIAccess&) = delete;

    void setOpenLibrary(std::optional<std::filesystem::path> root);
    std::optional<std::filesystem::path> openLibrary() const;

    // A sign of life: written at once for a new app, then at most once every 300 s.
    void noteSeen(std::string_view client, double now);
    // A tool call, which is a sign of life too: always written.
    void noteAsked(std::string_view client, double now);
    void saveMemory(double now);
    // Forgets every remembered name that belongs to the app, then writes the file.
    void forget(AIAppSetup::App app, double now);

    // Latest first.
    std::vector<AppState> appStates(double now) const;
    std::vector<std::string> connectedNames(double now) const;

    // --- the access key ------------------------------------------------------------------------------

    // "roza_" and 64 lower-case hexadecimal digits of 32 random bytes.
    static std::string newKeyText();
    static bool isKeyText(std::string_view text);
    // The secret store's service of the key: the flavour's bundle id and ".mcp"; account "key".
    static std::string keyService();
    static constexpr std::string_view kKeyAccount = "key";
    // The stored key, read afresh (trimmed; blank counts as none); with `create`, a new one when none.
    static std::optional<std::string> mcpKey(bool create);
    // A new key stored in place of the old one; none when it could not be stored.
    static std::optional<std::string> makeMCPKey();

    // --- the server's hooks ----------------------------------------------------------------------------

    // The application's: the preferences read afresh per call, the stored key (made when none is
    // stored yet), the shared memory's open library, the writable library, and a reload for each
    // saved item.
    static MCPServer::Hooks serverHooks();

private:
    const std::optional<std::filesystem::path> memory_;
    mutable std::mutex lock_; // guards everything below
    std::optional<std::filesystem::path> openLibrary_;
    std::map<std::string, double> seen_;
    std::map<std::string, double> askedAt_;
    double savedAt_ = -1e300;
};

// The name an AI app gives itself, as a person says it ("claude-ai" is "Claude Desktop").
std::string aiAppDisplayName(std::string_view client);
// "", "A", "A and B", or "<count> AI apps".
std::string aiAppsSummary(const std::vector<std::string>& names);
// The chat service whose mark is drawn beside an app: "claude", "chatgpt", "gemini" or none.
std::optional<std::string> aiAppServiceMark(std::string_view name);

} // namespace roza
