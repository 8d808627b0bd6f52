#include "chat/SSELines.h"

#include "base/Text.h"

#include <cstring>

namespace roza {

SSELines::Step SSELines::decoded(std::size_t from, std::size_t to) {
    std::string_view line(buffer_.data() + from, to - from);
    if (!isValidUtf8(line)) return {Step::Kind::notText, {}};
    return {Step::Kind::line, std::string(line)};
}

SSELines::Step SSELines::next() {
    for (;;) {
        const char* base = buffer_.data();
        const void* feed = std::memchr(base + scanned_, '\n', buffer_.size() - scanned_);
        if (feed) {
            const std::size_t at = static_cast<const char*>(feed) - base;
            const std::size_t from = start_;
            start_ = scanned_ = at + 1;
            if (skipping_) {
                skipping_ = false;
                continue;
            }
            std::size_t to = at;
            if (to > from && buffer_[to - 1] == '\r') --to;
            if (to - from > kMostLineBytes) return {Step::Kind::notText, {}};
            return decoded(from, to);
        }
        scanned_ = buffer_.size();
        if (!skipping_ && buffer_.size() - start_ > kMostLineBytes) {
            // A line this long is never handed out: what arrives of it until its line feed is dropped.
            skipping_ = true;
            buffer_.clear();
            start_ = scanned_ = 0;
            return {Step::Kind::notText, {}};
        }
        if (skipping_) {
            buffer_.clear();
            start_ = scanned_ = 0;
        }
        if (finished_) {
            if (start_ == buffer_.size() || skipping_) {
                buffer_.clear();
                start_ = scanned_ = 0;
                skipping_ = false;
                return {Step::Kind::end, {}};
            }
            const std::size_t from = start_;
            start_ = scanned_ = buffer_.size();
            return decoded(from, buffer_.size());
        }
        // Bytes already handed out go before the next chunk lands.
        if (start_ > 0) {
            buffer_.erase(0, start_);
            scanned_ -= start_;
            start_ = 0;
        }
        ChatChunk chunk = body_.next();
        switch (chunk.kind) {
        case ChatChunk::Kind::bytes:
            buffer_ += chunk.bytes;
            break;
        case ChatChunk::Kind::end:
            finished_ = true;
            break;
        case ChatChunk::Kind::failure:
            return {Step::Kind::failure, std::move(chunk.bytes)};
        }
    }
}

} // namespace roza
