#pragma once

// What a caption reading of a YouTube watch page needs besides the page itself: the watch address,
// the transcript script the page runs, and the one answer made of the script's result. The script
// reports its result as a console message that begins with a marker made afresh for each reading,
// so nothing the page itself prints can pass for it. Pure functions, callable from any thread.

#include "base/JSONValue.h"
#include "UI/Link/plain/CaptionLine.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

// The result of one reading.
struct CaptionAnswer {
    enum class Kind { lines, none, failed };
    Kind kind = Kind::failed;
    std::vector<CaptionLine> lines; // non-empty for `lines`, empty otherwise

    static CaptionAnswer failed() { return {}; }
    static CaptionAnswer none() { return {Kind::none, {}}; }
    static CaptionAnswer of(std::vector<CaptionLine> lines) { return {Kind::lines, std::move(lines)}; }
    bool operator==(const CaptionAnswer&) const = default;
};

namespace CaptionReading {

// The largest result message read; a longer one is a failure.
inline constexpr std::size_t kMessageLimit = std::size_t{16} << 20;

// "https://www.youtube.com/watch?v=<id>&hl=en", the id percent-encoded; none for an empty id.
std::optional<std::string> watchAddress(std::string_view videoId);

// A marker no page would print by chance: "roza-captions-" and 32 random hex digits.
std::string freshMarker();

// The script run in the page's main world: it mutes the page's videos, checks the host and the
// player data, presses the transcript button and waits (every 250 ms, at most 80 times) until the
// segments stop changing, then logs the marker followed by its result as JSON:
// {"state": "lines" | "none" | "failed", "lines": [{"time", "text"}]}.
std::string transcriptScript(std::string_view marker);

// The script's result as an answer: "none" gives none; "lines" gives the passages of the entries
// whose time reads and that have a text, failed when there is none; anything else is failed.
CaptionAnswer answer(const JSONValue& result);

// A console message of the page: none when it does not begin with the marker (it is not ours);
// otherwise the answer of the JSON after the marker, failed when that is malformed or too long.
std::optional<CaptionAnswer> answerFromMessage(std::string_view message, std::string_view marker);

} // namespace CaptionReading
} // namespace roza
