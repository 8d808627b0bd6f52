/*
 * Prepares a caption reading and interprets what comes back. A fresh marker is written into the
 * script, the script logs its result behind that marker, and answerFromMessage() picks that
 * message out of the page's console output and passes the decoded JSON to answer(). The same
 * marker therefore has to be used for the script and for reading its messages. Two kinds of
 * nothing are kept apart: no value means the message is not the script's, while a failed answer
 * means the reading is over without captions.
 */
#include "UI/Link/plain/CaptionReading.h"

#include "base/Text.h"
#include "UI/WebPage/plain/WebAddressRules.h"

#include <random>

namespace roza::CaptionReading {

namespace {

// The transcript script's body; "@MARKER@" and "@HOST@" are put in before it runs.
constexpr std::string_view kScript = R"JS((async () => {
  const segments = () => document.querySelectorAll("transcript-segment-view-model, ytd-transcript-segment-renderer");
  const textOf = (element, selector) => {
    const found = element.querySelector(selector);
    return found ? (found.textContent || "") : "";
  };
  const findButton = () => {
    const section = document.querySelector("ytd-video-description-transcript-section-renderer button");
    if (section) return section;
    for (const button of document.querySelectorAll("button")) {
      const label = (button.getAttribute("aria-label") || button.textContent || "").trim().toLowerCase();
      if (label === "show transcript") return button;
    }
    return null;
  };
  let pressed = false;
  let last = -1;
  let steady = 0;
  for (let tick = 0; tick < 80; tick++) {
    for (const video of document.querySelectorAll("video")) {
      try { video.muted = true; video.pause(); } catch (e) { /* a player that refuses plays on; the captions read the same */ }
    }
    if (!location.hostname.endsWith("@HOST@")) return {state: "failed"};
    const player = window.ytInitialPlayerResponse;
    if (player) {
      const status = player.playabilityStatus && player.playabilityStatus.status;
      if (status !== undefined && status !== null && status !== "OK") return {state: "failed"};
      const list = player.captions && player.captions.playerCaptionsTracklistRenderer;
      if (!list || !Array.isArray(list.captionTracks) || list.captionTracks.length === 0) return {state: "none"};
    }
    if (!pressed) {
      const button = findButton();
      if (button) { button.click(); pressed = true; }
    }
    const found = segments();
    const count = found.length;
    if (count > 0 && count === last) {
      steady += 1;
      if (steady >= 4) {
        return {state: "lines", lines: Array.from(found, (segment) => ({
          time: textOf(segment, ".ytwTranscriptSegmentViewModelTimestamp, .segment-timestamp"),
          text: textOf(segment, ".ytAttributedStringHost, .segment-text"),
        }))};
      }
    } else {
      steady = 0;
    }
    last = count;
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
  return {state: "failed"};
})().then(
  (result) => console.log("@MARKER@" + JSON.stringify(result)),
  () => console.log("@MARKER@" + JSON.stringify({state: "failed"})));
)JS";

} // namespace

// hl=en asks for the page in English, because the script's fallback search for the button compares
// its label with the English words "show transcript".
std::optional<std::string> watchAddress(std::string_view videoId) {
    if (videoId.empty()) return std::nullopt;
    return "https://" + std::string(WebPageRules::WebHosts::youTubeWww) +
           "/watch?v=" + WebPageRules::percentEncoded(videoId) + "&hl=en";
}

std::string freshMarker() {
    static constexpr char digits[] = "0123456789abcdef";
    std::random_device random;
    std::string marker = "roza-captions-";
    // Sixteen divides the number of values random_device can give, so the remainder favours no
    // digit. Each digit adds 4 bits, 128 in all.
    for (int i = 0; i < 32; ++i) marker += digits[random() % 16];
    return marker;
}

// The marker goes into a quoted JavaScript string without escaping, so it must hold no quote,
// backslash or line break; freshMarker() makes only letters, digits and hyphens. The marker is put
// in first, so an "@HOST@" inside it would be replaced as well.
std::string transcriptScript(std::string_view marker) {
    return replacingAll(replacingAll(kScript, "@MARKER@", marker), "@HOST@", WebPageRules::WebHosts::youTubeWww);
}

// Works in two passes over the lines: the first checks the shape of the whole list, the second
// picks the usable entries. Time text is read by CaptionLine::seconds and the segments are then
// joined into passages.
CaptionAnswer answer(const JSONValue& result) {
    const JSONValue* state = result.valueForKey("state");
    const std::string* stateText = state ? state->stringValue() : nullptr;
    // Covers both a missing state and one that is not a string.
    if (!stateText) return CaptionAnswer::failed();
    if (*stateText == "none") return CaptionAnswer::none();
    if (*stateText != "lines") return CaptionAnswer::failed();
    std::vector<CaptionLine> raw;
    const JSONValue* lines = result.valueForKey("lines");
    const JSONValue::Array* entries = lines ? lines->arrayValue() : nullptr;
    // A list of text-to-text objects; any other shape counts as an empty list.
    bool wellShaped = entries != nullptr;
    // Stops at the first entry that is not an object. Members other than time and text are checked
    // too, so a single number anywhere makes the whole list count as empty.
    for (std::size_t at = 0; wellShaped && at < entries->size(); ++at) {
        const JSONObject* members = (*entries)[at].objectValue();
        wellShaped = members != nullptr;
        if (members)
            for (const JSONMember& member : *members) wellShaped = wellShaped && member.value.stringValue();
    }
    if (wellShaped) {
        for (const JSONValue& entry : *entries) {
            // The pointers here and below are used unchecked because the first pass proved that
            // each entry is an object and each member a string.
            const JSONObject& members = *entry.objectValue();
            const JSONValue* time = members.find("time");
            const JSONValue* text = members.find("text");
            // Within a well-shaped list a bad entry costs only itself: "0:05" with "Hi" followed
            // by "x" with "there" leaves one passage, "Hi" at 5 seconds.
            if (!time || !text) continue;
            const std::optional<double> seconds = CaptionLine::seconds(*time->stringValue());
            if (!seconds) continue;
            raw.push_back({*seconds, *text->stringValue()});
        }
    }
    std::vector<CaptionLine> passages = CaptionLine::passages(raw);
    // Also reached when the texts hold nothing but white space. This is failed and not none, since
    // the script did report lines and none is kept for its own "none" state.
    if (passages.empty()) return CaptionAnswer::failed();
    return CaptionAnswer::of(std::move(passages));
}

std::optional<CaptionAnswer> answerFromMessage(std::string_view message, std::string_view marker) {
    // Every string starts with the empty one, so an empty marker would claim every message of the
    // page.
    if (marker.empty() || !message.starts_with(marker)) return std::nullopt;
    const std::string_view json = message.substr(marker.size());
    // Checked before decoding, so an oversized message is never parsed. The marker is already cut
    // off and does not count; exactly 16,777,216 bytes still pass.
    if (json.size() > kMessageLimit) return CaptionAnswer::failed();
    const std::optional<JSONValue> result = JSONValue::decode(json);
    // Valid JSON may also be a bare number or a list, which has no state to look up.
    if (!result || !result->objectValue()) return CaptionAnswer::failed();
    return answer(*result);
}

} // namespace roza::CaptionReading
