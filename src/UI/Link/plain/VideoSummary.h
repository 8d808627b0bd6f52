#pragma once

// The video summary's rules: the request sent to the chat engine (the program's own system prompt
// and the captions as the user message, cut at 60,000 characters), the text gathered from the
// stream, and the summary state a result ends in. Pure, callable from any thread.

#include "base/JSONValue.h"
#include "UI/Link/plain/CaptionLine.h"
#include "UI/Link/plain/VideoTalkStates.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza::VideoSummary {

inline constexpr std::size_t kCaptionsLimit = 60000;

inline constexpr std::string_view kPrompt =
    "You summarise a video from its captions. Write 3 to 6 short, plain sentences on what it says. Use only what "
    "the captions say, in the captions' language, as plain text with no headings or lists.";
inline constexpr std::string_view kNeedsAI =
    "Summarise needs an AI first. Add your ChatGPT, Claude or Gemini key in Settings › AI.";
inline constexpr std::string_view kNothingSaid = "The AI had nothing to say. Try again in a moment.";

struct Request {
    JSONValue conversation;     // [{"role": "system"}, {"role": "user"}]
    std::optional<double> upTo; // the time of the first passage left out; none when all were sent
};

// The passages joined with one space until the next would take the text over 60,000 characters
// (the joining spaces not counted).
Request request(std::string_view title, const std::vector<CaptionLine>& passages);

// The answer text as it streams in; pieces may come on the ask's thread.
class SummaryPieces {
public:
    // Appends the piece and gives a copy of the whole text so far.
    std::string add(std::string_view piece);

private:
    std::mutex lock_;
    std::string text_;
};

// Where a streamed copy leaves the summary: `waiting` becomes `writing`; `writing` takes a copy
// only when it is at least as long; no other state shows a piece.
std::optional<TalkSummary> shownPiece(const TalkSummary& current, std::string copy);

// The state a chat result ends in: `idle` when cancelled, `done` with the trimmed text when ok,
// `failed` with the message otherwise.
TalkSummary finished(const JSONValue& result);

} // namespace roza::VideoSummary
