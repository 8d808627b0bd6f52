/*
 * Replays prepared chunks as an answer's body and gathers a body pulled chunk by chunk into one
 * text, which is returned only if the body reaches its end within the size limit.
 */
#include "chat/ChatTransport.h"

#include <deque>

namespace roza {

namespace {

class FixedBody : public ChatBody {
public:
    FixedBody(std::vector<std::string> chunks, std::optional<std::string> failure)
        : chunks_(std::make_move_iterator(chunks.begin()), std::make_move_iterator(chunks.end())),
          failure_(std::move(failure)) {}

    // Chunks come out in order, an empty one included, and a failure is given only once they have
    // run out.
    ChatChunk next() override {
        if (!chunks_.empty()) {
            ChatChunk chunk = ChatChunk::data(std::move(chunks_.front()));
            chunks_.pop_front();
            return chunk;
        }
        if (failure_) {
            ChatChunk chunk = ChatChunk::failed(std::move(*failure_));
            // Clearing the failure makes it come once; later calls fall through to the end.
            failure_.reset();
            return chunk;
        }
        return ChatChunk::ending();
    }

private:
    std::deque<std::string> chunks_;
    std::optional<std::string> failure_;
};

} // namespace

std::unique_ptr<ChatBody> ChatBody::fixed(std::vector<std::string> chunks, std::optional<std::string> failure) {
    return std::make_unique<FixedBody>(std::move(chunks), std::move(failure));
}

std::variant<std::string, ChatAnswer::BodyFailure> ChatAnswer::collectBody() {
    std::string whole;
    // An answer without a body reads as empty text, not as a failure.
    if (!body) return whole;
    for (;;) {
        ChatChunk chunk = body->next();
        switch (chunk.kind) {
        case ChatChunk::Kind::end:
            return whole;
        case ChatChunk::Kind::failure:
            // The text gathered before the failure is dropped.
            return BodyFailure{std::move(chunk.bytes)};
        case ChatChunk::Kind::bytes:
            // Checked before appending, so `whole` never grows past the limit: with 4194300 bytes
            // held, a chunk of 4 still fits and one of 5 fails.
            if (whole.size() + chunk.bytes.size() > kMostBodyBytes) {
                body.reset(); // stops the transfer
                return BodyFailure{"The answer was too large."};
            }
            whole += chunk.bytes;
            break;
        }
    }
}

} // namespace roza
