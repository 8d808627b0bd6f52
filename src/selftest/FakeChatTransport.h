#pragma once

// The chat service of the built-in checks and snapshots: a transport that logs every request and
// answers it with a reply its owner chooses, and the name resolver under which the hosted services'
// hosts, and no other, resolve to one public address without any look-up.

#include "base/WebAddress.h"
#include "chat/ChatTransport.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace roza::SelfTest {

class FakeChatTransport : public ChatTransport {
public:
    struct Reply {
        int status = 200;
        std::optional<std::string> location;
        std::vector<std::string> chunks;  // sent in order, each as its UTF-8 bytes
        std::vector<std::string> raw;     // sent as they are, after the chunks
        double hangSeconds = 0;           // the body stays open this long after its pieces (cut short by a stop)
        std::optional<std::string> fails; // the send fails with this text instead of answering
    };
    using Answer = std::function<Reply(const ChatRequest& request)>;

    explicit FakeChatTransport(Answer answer) : answer_(std::move(answer)) {}

    // Logs the request, then answers it; may be called from several threads at once.
    std::variant<ChatAnswer, ChatSendFailure> send(const ChatRequest& request, double timeoutSeconds) override;
    // Every request received, in order.
    std::vector<ChatRequest> log() const;

private:
    mutable std::mutex lock_; // guards log_
    std::vector<ChatRequest> log_;
    Answer answer_;
};

// The hosts of the hosted chat services and the checks' made-up public host (kFakePublicHost).
const std::vector<std::string>& chatHosts();
// The one public address those hosts resolve to.
IPAddress chatHostAddress();
// One address for each of the chat hosts, nothing for any other host; the port is not looked at.
std::optional<std::vector<IPAddress>> resolveChatHosts(const std::string& host, int port);

} // namespace roza::SelfTest
