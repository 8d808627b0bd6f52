#pragma once

// The web page's rules on address texts: what text typed in the address bar opens, the short form
// an address is shown in, the YouTube video id of a link, the maker's player page for a video, and
// which addresses are this computer's own. Pure functions, callable from any thread; a text that
// does not parse gives none, false or the text unchanged, never an error.

#include "base/WebAddress.h"

#include <optional>
#include <string>
#include <string_view>

namespace roza::WebPageRules {

// The one table of the outside hosts these rules know.
struct WebHosts {
    // The search engine whose address takes the words under "q" at "/".
    static constexpr std::string_view search = "duckduckgo.com";
    // YouTube's own domain name (any name ending in it counts) and its short-link host.
    static constexpr std::string_view youTube = "youtube.com";
    static constexpr std::string_view youTubeShort = "youtu.be";
    // YouTube's web host: the watch page captions are read from, and the host that page must be on.
    static constexpr std::string_view youTubeWww = "www.youtube.com";
    // The host of the maker's web site, whose "/play" page plays a video.
    static std::string player();
};

// The text percent-encoded as UTF-8 bytes, keeping only ASCII letters, digits and "-_.!~*'()".
std::string percentEncoded(std::string_view text);

// Whether the text begins with "http://" or "https://", in any case.
bool startsWithWebScheme(std::string_view text);

// What the address bar opens for typed text: none for a blank text; the text as typed when it begins
// with "http://" or "https://" (any case); "https://" in front of "localhost[:port]" and of a dotted
// site name without white space; a search for everything else.
std::optional<std::string> typedAddress(std::string_view typed);

// The display form of an address: host without "www." (with its port when the scheme's own is not the
// one), path without its last "/", the query; cut
// to 71 UTF-16 units and "…" past 72. Anything but an http or https address with a host comes back
// unchanged.
std::string shortAddress(std::string_view address);

// The video id of a YouTube watch, short-link, embed, shorts or live address; none otherwise.
std::optional<std::string> youTubeId(std::string_view link);

// The maker's player page for a video, from `startSeconds` (whole seconds, rounded down) when given.
std::string playerAddress(std::string_view videoId, std::optional<double> startSeconds = std::nullopt);

// True for an http or https address whose host is "localhost", an IPv4 address starting with 127 or
// the IPv6 address ::1; never for a name that merely resolves to one of them.
bool isLoopback(const WebAddress& address);

} // namespace roza::WebPageRules
