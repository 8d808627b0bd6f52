/*
 * Gives the caption state its log line and holds the captions and summaries remembered for the
 * run, each in one map handed out by reference.
 */
#include "UI/Link/plain/VideoTalkStates.h"

#include "base/Text.h"

namespace roza {

std::string TalkCaptions::description() const {
    switch (kind) {
    case Kind::looking:
        return "still looking";
    case Kind::none:
        return "none";
    case Kind::failed:
        return "failed";
    case Kind::lines:
        break;
    }
    // `front()` on an empty vector is undefined, so a `lines` state without lines gets an empty
    // quote.
    const std::string first = lines.empty() ? std::string() : clippedCharacters(lines.front().text, 60);
    return std::to_string(lines.size()) + " lines, from \"" + first + "\"";
}

namespace VideoTalkMemory {

std::unordered_map<std::string, TalkCaptions>& captions() {
    // Made on first use and never deleted, so references to it stay valid even while statics are
    // destroyed at exit.
    static auto* const memory = new std::unordered_map<std::string, TalkCaptions>;
    return *memory;
}

std::unordered_map<std::string, RememberedSummary>& summaries() {
    static auto* const memory = new std::unordered_map<std::string, RememberedSummary>;
    return *memory;
}

} // namespace VideoTalkMemory
} // namespace roza
