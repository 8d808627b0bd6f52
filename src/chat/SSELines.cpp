#include "chat/SSELines.h"

#include "base/Text.h"

#include <cstdint>
#include <cstring>

namespace roza {

namespace {

// The index of the first byte at or after `from` that is not ASCII, or the size.
std::size_t firstHighByte(std::string_view bytes, std::size_t from) {
    std::size_t at = from;
    for (std::uint64_t word; at + 8 <= bytes.size(); at += 8) {
        std::memcpy(&word, bytes.data() + at, 8);
        if (word & 0x8080808080808080ull) break;
    }
    while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
    return at;
}

} // namespace

void SSELines::handedOutTo(std::size_t next) {
    start_ = scanned_ = next;
    if (highFrom_ < next) highFrom_ = firstHighByte(buffer_, next);
}

void SSELines::dropBuffer() {
    buffer_.clear();
    start_ = scanned_ = highFrom_ = 0;
}

SSELines::Step SSELines::decoded(std::size_t from, std::size_t to) {
    const std::string_view line(buffer_.data() + from, to - from);
    // Most lines are ASCII, known from the one scan of each chunk; only the others are decoded.
    if (highFrom_ < to && !isValidUtf8(line)) return {Step::Kind::notText, {}};
    return {Step::Kind::line, line};
}

SSELines::Step SSELines::next() {
    for (;;) {
        const void* feed = std::memchr(buffer_.data() + scanned_, '\n', buffer_.size() - scanned_);
        if (feed) {
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(feed) - buffer_.data());
            const std::size_t from = start_;
            std::size_t to = at;
            if (to > from && buffer_[to - 1] == '\r') --to;
            if (skipping_) {
                skipping_ = false;
                handedOutTo(at + 1);
                continue;
            }
            if (to - from > kMostLineBytes) {
                handedOutTo(at + 1);
                return {Step::Kind::notText, {}};
            }
            Step step = decoded(from, to);
            handedOutTo(at + 1); // the buffer is not changed before the next call
            return step;
        }
        scanned_ = buffer_.size();
        if (!skipping_ && buffer_.size() - start_ > kMostLineBytes) {
            // A line this long is never handed out: what arrives of it until its line feed is dropped.
            skipping_ = true;
            dropBuffer();
            return {Step::Kind::notText, {}};
        }
        if (skipping_) dropBuffer();
        if (finished_) {
            if (start_ == buffer_.size() || skipping_) {
                dropBuffer();
                skipping_ = false;
                return {Step::Kind::end, {}};
            }
            const std::size_t from = start_;
            Step step = decoded(from, buffer_.size());
            handedOutTo(buffer_.size());
            return step;
        }
        // Bytes already handed out go before the next chunk lands.
        if (start_ > 0) {
            buffer_.erase(0, start_);
            scanned_ -= start_;
            highFrom_ -= start_;
            start_ = 0;
        }
        ChatChunk chunk = body_.next();
        switch (chunk.kind) {
        case ChatChunk::Kind::bytes: {
            const std::size_t before = buffer_.size();
            buffer_ += chunk.bytes;
            if (highFrom_ == before) highFrom_ = firstHighByte(buffer_, before);
            break;
        }
        case ChatChunk::Kind::end:
            finished_ = true;
            break;
        case ChatChunk::Kind::failure:
            failure_ = std::move(chunk.bytes);
            return {Step::Kind::failure, failure_};
        }
    }
}

} // namespace roza
