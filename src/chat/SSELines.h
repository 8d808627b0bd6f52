#pragma once

// Cuts the body of a streamed chat answer into text lines, one a call. It knows nothing of the
// event-stream grammar: every line, blank ones included, comes out as it stands; the engine picks
// the "data:" ones. Only a line feed ends a line (a carriage return before it is dropped), and a
// line is decoded once it is whole, so a character cut between chunks decodes as one. Used by the
// one thread that reads the answer.

#include "chat/ChatTransport.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace roza {

class SSELines {
public:
    // A server's stream is outside input, so no line is held in memory past this: a longer one fails the
    // reader.
    static constexpr std::size_t kMostLineBytes = 1024 * 1024;

    struct Step {
        enum class Kind {
            line,    // `text` is the line without its line ending
            end,     // the body ended and every line was handed out
            notText, // the line was not UTF-8, or longer than kMostLineBytes; the next call goes on after it
            failure, // the body failed; `text` is the transport's description
        };
        Kind kind = Kind::end;
        // The line, or the failure's description; valid until the next call.
        std::string_view text;
    };

    explicit SSELines(ChatBody& body) : body_(body) {}

    Step next();

private:
    Step decoded(std::size_t from, std::size_t to);
    // The bytes before `next` were handed out.
    void handedOutTo(std::size_t next);
    void dropBuffer();

    ChatBody& body_;
    std::string buffer_;
    std::string failure_;
    std::size_t start_ = 0;    // the first byte not handed out
    std::size_t scanned_ = 0;  // bytes before this hold no line feed
    std::size_t highFrom_ = 0; // bytes from start_ up to this are ASCII; the byte here (if any) is not
    bool finished_ = false;
    bool skipping_ = false; // dropping an overlong line up to its line feed
};

} // namespace roza
