/*
 * Carries JSON-RPC messages, one per line, from an input descriptor to an HTTP address and writes
 * the answers back the same way. The reading loop in relay handles one line at a time, while a
 * detached heartbeat thread posts pings beside it. Both share one Client, whose lock guards the
 * access key and the app's name. The name comes from the "initialize" message and goes out as a
 * header with each later post. The key is looked up again when a post is refused with 401.
 */
#include "bridge/MCPStdio.h"

#include "base/JSONValue.h"
#include "base/Text.h"
#include "bridge/AIAccess.h"
#include "bridge/AIAppSetup.h"
#include "bridge/MCPServer.h"
#include "platform/ChildTool.h"
#include "platform/HttpClient.h"
#include "prefs/Channel.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <variant>

namespace roza::MCPStdio {

namespace {

// The largest answer read: a picture of 1024 pixels in Base64 is well below it, and the server's
// answers are bounded far below; an answer past it is dropped rather than held.
constexpr std::int64_t kMostAnswerBytes = 64 * 1024 * 1024;

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// A write may take only part of the bytes, so the rest is offered again until none is left. An
// interrupted call is repeated; any other failure gives false, on which relay ends.
bool writeAll(int output, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(output, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Reads lines from a descriptor; the line ending is not part of a line.
class LineReader {
public:
    explicit LineReader(int input) : input_(input) {}
    // With "ab\ncd" buffered this returns "ab" and keeps "cd" for the next call. None means the
    // input has ended, or failed, with nothing left over.
    std::optional<std::string> next() {
        for (;;) {
            const std::size_t end = buffer_.find('\n', scanned_);
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                scanned_ = 0;
                if (line.ends_with('\r')) line.pop_back();
                return line;
            }
            // Everything buffered so far holds no line break, so the next search starts at the new
            // bytes and a long line is not searched from its start after each chunk.
            scanned_ = buffer_.size();
            char chunk[65536];
            const ssize_t got = ::read(input_, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            // A last line without a line break is still handed out; the call after it finds the
            // buffer empty and returns none.
            if (got <= 0) {
                if (buffer_.empty()) return std::nullopt;
                std::string line = std::move(buffer_);
                buffer_.clear();
                scanned_ = 0;
                if (line.ends_with('\r')) line.pop_back();
                return line;
            }
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

private:
    int input_;
    std::string buffer_;
    std::size_t scanned_ = 0;
};

// Returns a copy, so the lock is not held during the HTTP request that uses it.
std::optional<std::string> read(Client& client, std::optional<std::string> Client::*field) {
    std::lock_guard guard(client.lock);
    return client.*field;
}

void openThisApplication() {
    const std::string self = AIAppSetup::executablePath();
    if (self.empty()) return;
    try {
        launchDetached(self, {});
    } catch (const ToolStartError&) {
        // The request is then answered "not running".
    }
}

} // namespace

std::string localURL() { return "http://127.0.0.1:" + std::to_string(Channel::current().port) + "/mcp"; }

PostResult postOnce(std::string_view line, const std::string& address, const std::optional<std::string>& secret,
                    const std::optional<std::string>& client) {
    Http::Request request;
    request.method = "POST";
    request.url = address;
    request.timeoutSeconds = 120;
    request.maxBytes = kMostAnswerBytes;
    request.ownUserServerOnly = true;
    request.headers.emplace_back("Content-Type", "application/json");
    request.headers.emplace_back("Accept", "application/json, text/event-stream");
    if (secret) request.headers.emplace_back("Authorization", "Bearer " + *secret);
    if (client) request.headers.emplace_back("X-Roza-Client", *client);
    request.body = std::string(line);
    const Http::Result result = Http::perform(request);
    const auto* response = std::get_if<Http::Response>(&result);
    // An empty result, without a body, is how callers learn that no server answered.
    if (!response || response->status == 0) return {};
    return {response->status, response->body};
}

// Another key may have been stored since this one was read: with "A" in the client and "B" stored,
// a 401 makes the client take "B" and post once more. If none is stored, or the same one, the 401
// stands, so there is at most one repeat.
PostResult post(std::string_view line, const std::string& address, Client& client) {
    const std::optional<std::string> secret = read(client, &Client::secret);
    const std::optional<std::string> name = read(client, &Client::value);
    PostResult answer = postOnce(line, address, secret, name);
    if (!answer.body || answer.status != 401) return answer;
    const std::optional<std::string> stored = AIAccess::mcpKey(false);
    if (!stored || stored == secret) return answer;
    {
        // The lock must be released before the second post, because read takes it again.
        std::lock_guard guard(client.lock);
        client.secret = stored;
    }
    return postOnce(line, address, stored, read(client, &Client::value));
}

std::string refusalMessage(const PostResult& answer, std::string_view flavourName) {
    if (!answer.body) return "Roza is not running. Open " + std::string(flavourName) + " and try again.";
    if (answer.status == 401)
        return "Roza has no key for this app yet. Open Roza, then Settings \u203a AI, and connect it again.";
    // Only an "error" that is itself a text is used: {"error":"off"} gives "off", while an error
    // object or a body that is not JSON gives, say, "status 500".
    if (const auto parsed = JSONValue::decode(*answer.body))
        if (const JSONValue* error = parsed->valueForKey("error"); error && error->stringValue())
            return *error->stringValue();
    return "status " + std::to_string(answer.status);
}

void relay(int input, int output, Settings settings) {
    if (settings.flavourName.empty()) settings.flavourName = Channel::current().name;
    if (!settings.openApplication) settings.openApplication = openThisApplication;
    auto client = std::make_shared<Client>();
    client->secret = AIAccess::mcpKey(false);
    // The heartbeat is never waited for (the process ends while it sleeps): it holds its own share
    // of the client, and stops at its next beat once this relay has returned.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // The address and interval are copied in because the thread can outlive relay and its
    // settings.
    std::thread([client, ended, address = settings.address, every = settings.heartbeatSeconds] {
        const std::string beat = R"({"jsonrpc":"2.0","id":"heartbeat","method":"ping"})";
        for (;;) {
            pause(every);
            if (*ended) return;
            // No beat is sent until an "initialize" has given the client a name.
            if (!read(*client, &Client::value)) continue;
            post(beat, address, *client);
        }
    }).detach();
    // Set by a destructor so that each way out of relay, a failed write included, stops the
    // heartbeat.
    struct EndMark {
        std::shared_ptr<std::atomic<bool>> ended;
        ~EndMark() { *ended = true; }
    } endMark{ended};

    bool launched = false;
    LineReader lines(input);
    while (auto line = lines.next()) {
        if (trimmed(*line).empty()) continue;
        const std::optional<JSONValue> message = MCPServer::decodeMessage(*line);
        if (!message) { // a line cut short or garbled: the client learns at once, not at its time-out
            const std::string reply =
                MCPServer::messageText(MCPServer::errorMessage(JSONValue::null(), -32700, "Parse error")) + '\n';
            if (!writeAll(output, reply)) return;
            continue;
        }
        const JSONObject* members = message->objectValue();
        if (members) {
            const JSONValue* method = members->find("method");
            // The name is stored before the message is posted, so "initialize" itself already
            // carries it.
            if (method && method->stringValue() && *method->stringValue() == "initialize") {
                std::string name = "An AI app";
                const JSONValue* params = members->find("params");
                const JSONValue* info = params && params->objectValue() ? params->valueForKey("clientInfo") : nullptr;
                const JSONValue* given = info && info->objectValue() ? info->valueForKey("name") : nullptr;
                if (given && given->stringValue()) name = *given->stringValue();
                std::lock_guard guard(client->lock);
                client->value = std::move(name);
            }
        }
        PostResult answer = post(*line, settings.address, *client);
        // The application is opened at most once per relay, even if the tries then fail; later
        // unanswered messages are refused without waiting.
        if (!answer.body && !launched) {
            settings.openApplication();
            for (int attempt = 0; attempt < settings.launchTries && !answer.body; ++attempt) {
                pause(settings.launchPause);
                answer = post(*line, settings.address, *client);
            }
            launched = true;
        }
        // A notification has no "id" and a client's own response has no "method": both are posted,
        // but a reply to either would be unexpected.
        const JSONValue* id = members ? members->find("id") : nullptr;
        if (!id || !members->find("method")) continue; // not a request: nothing is written
        std::string reply;
        if (answer.body && answer.status == 200)
            reply = *answer.body;
        else
            reply = MCPServer::messageText(
                MCPServer::errorMessage(*id, -32000, refusalMessage(answer, settings.flavourName)));
        reply += '\n';
        if (!writeAll(output, reply)) return;
    }
}

void run() {
    // A closed output must end the relay quietly, and the application it opens is reaped by the system.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGCHLD, SIG_IGN);
    relay(STDIN_FILENO, STDOUT_FILENO, Settings{});
    // Ends the process without running static destructors, which the sleeping heartbeat thread
    // could otherwise overlap.
    std::_Exit(0);
}

} // namespace roza::MCPStdio
