/*
 * Builds the chat request for a video's captions and turns what comes back into the summary state
 * to show. `request` fills the prompt up to the limit, `SummaryPieces` gathers the streamed text,
 * `shownPiece` decides whether a gathered copy may be shown, and `finished` settles the end state.
 * Apart from the gathered text, which sits behind a lock, each function works only from its
 * arguments.
 */
#include "UI/Link/plain/VideoSummary.h"

#include "base/Text.h"

namespace roza::VideoSummary {

namespace {

JSONValue message(std::string role, std::string content) {
    return JSONValue::object(JSONObject::fromMembers(
        {{"role", JSONValue::string(std::move(role))}, {"content", JSONValue::string(std::move(content))}}));
}

const std::string* textMember(const JSONValue& result, std::string_view key) {
    const JSONValue* value = result.valueForKey(key);
    return value ? value->stringValue() : nullptr;
}

} // namespace

// With passages of 40,000 and 30,000 characters only the first is sent, and `upTo` is the second's
// time. Passages are never split, so a first passage over the limit leaves the captions empty.
Request request(std::string_view title, const std::vector<CaptionLine>& passages) {
    std::string captions;
    std::size_t length = 0;
    std::optional<double> upTo;
    for (const CaptionLine& passage : passages) {
        const std::size_t size = characterCount(passage.text);
        if (length + size > kCaptionsLimit) {
            upTo = passage.time;
            break;
        }
        if (!captions.empty()) captions += ' ';
        captions += passage.text;
        length += size;
    }
    std::string user = "Video: ";
    user += title;
    user += "\n\nCaptions:\n";
    user += captions;
    return {JSONValue::array({message("system", std::string(kPrompt)), message("user", std::move(user))}), upTo};
}

std::string SummaryPieces::add(std::string_view piece) {
    // Held until the returned copy is made, so no other piece can slip in between the append and
    // the copy.
    const std::lock_guard<std::mutex> hold(lock_);
    text_ += piece;
    return text_;
}

std::optional<TalkSummary> shownPiece(const TalkSummary& current, std::string copy) {
    if (current.kind == TalkSummary::Kind::waiting) return TalkSummary::writing(std::move(copy));
    // Drops a shorter, older copy that arrives after a longer one, so the shown text never
    // shrinks.
    if (current.kind == TalkSummary::Kind::writing && characterCount(copy) >= characterCount(current.text))
        return TalkSummary::writing(std::move(copy));
    return std::nullopt;
}

TalkSummary finished(const JSONValue& result) {
    const std::string* reason = textMember(result, "reason");
    // Tested before the text, so a cancelled answer is dropped even when part of it arrived.
    if (reason && *reason == "cancelled") return TalkSummary::idle();
    const std::string* text = textMember(result, "text");
    std::string answer = text ? trimmed(*text) : std::string();
    const JSONValue* ok = result.valueForKey("ok");
    // An ok result with blank text falls through and ends as a failure.
    if (ok && ok->boolValue() == std::optional<bool>(true) && !answer.empty())
        return TalkSummary::done(std::move(answer));
    if (reason && *reason == "not-configured") return TalkSummary::failed(std::string(kNeedsAI));
    const std::string* detail = textMember(result, "detail");
    if (!detail || detail->empty()) return TalkSummary::failed(std::string(kNothingSaid));
    return TalkSummary::failed(*detail);
}

} // namespace roza::VideoSummary
