#pragma once

// The states the video talk panel draws, and the two memories of the program's run that let a video
// opened again show its captions and finished summary at once. Main thread only for the memories.

#include "UI/Link/plain/CaptionLine.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace roza {

struct TalkCaptions {
    enum class Kind { lines, looking, none, failed };
    Kind kind = Kind::looking;
    std::vector<CaptionLine> lines; // non-empty for `lines`

    static TalkCaptions looking() { return {}; }
    static TalkCaptions none() { return {Kind::none, {}}; }
    static TalkCaptions failed() { return {Kind::failed, {}}; }
    static TalkCaptions of(std::vector<CaptionLine> lines) { return {Kind::lines, std::move(lines)}; }
    bool operator==(const TalkCaptions&) const = default;

    // One line for logs: "still looking", "none", "failed", or `3 lines, from "…"` with the first
    // 60 characters of the first line.
    std::string description() const;
};

struct TalkSummary {
    enum class Kind { idle, waiting, writing, done, failed };
    Kind kind = Kind::idle;
    std::string text; // the text so far, the final text or the message

    static TalkSummary idle() { return {}; }
    static TalkSummary waiting() { return {Kind::waiting, {}}; }
    static TalkSummary writing(std::string text) { return {Kind::writing, std::move(text)}; }
    static TalkSummary done(std::string text) { return {Kind::done, std::move(text)}; }
    static TalkSummary failed(std::string message) { return {Kind::failed, std::move(message)}; }
    bool operator==(const TalkSummary&) const = default;
};

struct RememberedSummary {
    std::string text;
    std::optional<double> upTo;
};

namespace VideoTalkMemory {

// Video id to its captions: only `lines` and `none` are kept, so a failure is tried again.
std::unordered_map<std::string, TalkCaptions>& captions();
// Video id to its finished summary.
std::unordered_map<std::string, RememberedSummary>& summaries();

} // namespace VideoTalkMemory
} // namespace roza
