#pragma once

// The "--mcp" relay: the process an AI app starts to speak MCP over standard input and output. It
// posts each input line (one JSON-RPC message) to the running application's "/mcp" with the access
// key as bearer token and writes each answer as one line; it opens the application once when nothing
// answers, renews its key on a 401, and sends a heartbeat every 15 s so the application keeps
// showing the AI app as connected. It writes nothing else, and nothing to standard error.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace roza::MCPStdio {

// The connection state the reading loop and the heartbeat share.
struct Client {
    std::mutex lock;                   // guards the two fields below, never held across a post
    std::optional<std::string> value;  // the AI app's name from its "initialize", sent as "X-Roza-Client"
    std::optional<std::string> secret; // the key in use, sent as the bearer token
};

// No HTTP answer at all: status 0 and no body.
struct PostResult {
    int status = 0;
    std::optional<std::string> body;
};

// "http://127.0.0.1:<the flavour's port>/mcp".
std::string localURL();
// One POST of the line as it is. Only a listener of this user's is talked to: another user's
// listener on the port counts as no answer and gets nothing, the key included.
PostResult postOnce(std::string_view line, const std::string& address, const std::optional<std::string>& secret,
                    const std::optional<std::string>& client);
// One POST with the client's key and name; on a 401 the key is read again, and when it changed the
// line is posted once more with it.
PostResult post(std::string_view line, const std::string& address, Client& client);

// What a relay run needs; the defaults are the application's.
struct Settings {
    std::string address = localURL();
    // Opens the application (the default starts this executable with no arguments, detached).
    std::function<void()> openApplication;
    int launchTries = 30;
    double launchPause = 0.5;
    double heartbeatSeconds = 15;
    // The name the "not running" answer gives; the flavour's when empty.
    std::string flavourName;
};

// The relay over two file descriptors; returns when the input ends.
void relay(int input, int output, Settings settings);
// The process's relay over standard input and output; ends the process with status 0.
[[noreturn]] void run();

// The message a request gets when the application gave no usable answer (none for 200).
std::string refusalMessage(const PostResult& answer, std::string_view flavourName);

} // namespace roza::MCPStdio
