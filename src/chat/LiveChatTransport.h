#pragma once

// The chat's transport over the network. Each request runs on a thread of its own: `send` returns
// when the answer's head has arrived, and the body follows as line-sized chunks (a line with its
// line feed, or 16,384 bytes of a longer one) through a queue of at most 64 chunks, the transfer
// waiting while it is full. Dropping the body stops the transfer. No proxies from the environment,
// no cookies, no cache, no redirects followed (the poster decides them); certificates verified. The
// whole exchange, from sending to the last byte, ends within the time-out.

#include "chat/ChatTransport.h"

namespace roza {

class LiveChatTransport : public ChatTransport {
public:
    // The chunks of a streamed answer waiting for their reader: past this the transfer waits for it,
    // so a stream read slower than it comes is never held whole in memory.
    static constexpr std::size_t kMostQueuedChunks = 64;

    std::variant<ChatAnswer, ChatSendFailure> send(const ChatRequest& request, double timeoutSeconds) override;
};

} // namespace roza
