#pragma once

// The seam between the chat and the network: a transport sends one request and gives the answer as
// soon as its head has arrived; the body follows as a stream of chunks that the reader pulls.

#include "chat/ChatRequest.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace roza {

// One step of an answer's body: a chunk of bytes, the end, or the failure that ended it.
struct ChatChunk {
    enum class Kind { bytes, end, failure };
    Kind kind = Kind::end;
    std::string bytes; // the chunk; for a failure, the transport's description of it

    static ChatChunk data(std::string bytes) { return {Kind::bytes, std::move(bytes)}; }
    static ChatChunk ending() { return {Kind::end, {}}; }
    static ChatChunk failed(std::string description) { return {Kind::failure, std::move(description)}; }
};

// An answer's body, read by one thread. Dropping it stops the transfer behind it.
class ChatBody {
public:
    // The largest chunk a transport hands over: a line, or this many bytes of a longer one.
    static constexpr std::size_t kChunkBytes = 16384;

    virtual ~ChatBody() = default;
    // Blocks until the next step; after the end or a failure it gives the end again.
    virtual ChatChunk next() = 0;

    // A body of these chunks, then its end, or the failure when one is given.
    static std::unique_ptr<ChatBody> fixed(std::vector<std::string> chunks,
                                           std::optional<std::string> failure = std::nullopt);
};

struct ChatAnswer {
    int status = 0;                      // the HTTP status; 0 when the answer was not HTTP
    std::optional<std::string> location; // the "Location" header
    std::unique_ptr<ChatBody> body;

    // The largest body `collectBody` gathers: a server's answer is outside input, so it is never held
    // whole past this (a refusal's text is far shorter; a longer one is read as a failure).
    static constexpr std::size_t kMostBodyBytes = 4 * 1024 * 1024;
    struct BodyFailure {
        std::string description;
    };
    // The whole body; its failure, or a failure when it runs past kMostBodyBytes.
    std::variant<std::string, BodyFailure> collectBody();
};

struct ChatSendFailure {
    std::string description; // the transport's words
};

class ChatTransport {
public:
    virtual ~ChatTransport() = default;
    // Sends the request; gives the answer once its head arrived, or why none came. The whole
    // exchange, body included, ends within `timeoutSeconds`. Blocks the calling thread.
    virtual std::variant<ChatAnswer, ChatSendFailure> send(const ChatRequest& request, double timeoutSeconds) = 0;
};

} // namespace roza
