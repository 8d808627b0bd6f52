#pragma once

// What decides which release is offered: the update track the user follows, the manifests the
// flavour reads, how one manifest reads, which release is chosen and the verdict of a finished
// check. Pure rules over texts and values.
//
// A manifest is one JSON object: "version", optional "notes", and under "platforms" one member per
// build with its archive's "url" and "signature" (the Base64 of a Minisign signature file). This
// build reads the member of its own machine ("linux-x86_64", "linux-aarch64").

#include "platform/HttpClient.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace roza {

class Prefs;

enum class UpdateTrack { stable, beta };

struct UpdateRelease {
    std::string version; // as the manifest wrote it; names the signed archive
    std::optional<std::string> notes;
    std::string url;
    std::string signature;
    bool operator==(const UpdateRelease&) const = default;
};

// The verdict of the last finished check.
struct UpdateLook {
    struct NotYet {
        bool operator==(const NotYet&) const = default;
    };
    struct Offered {
        bool operator==(const Offered&) const = default;
    };
    struct Latest {
        bool operator==(const Latest&) const = default;
    };
    struct NoAnswer { // a feed failed or was unreadable, and nothing is on offer
        bool operator==(const NoAnswer&) const = default;
    };
    struct BetaBehind { // on beta, the first feed's release is older than this build
        std::string version;
        bool operator==(const BetaBehind&) const = default;
    };
    using Value = std::variant<NotYet, Offered, Latest, NoAnswer, BetaBehind>;
};

namespace UpdateFeed {

// "stable" or "beta" as stored under "updateTrack".
std::string_view trackName(UpdateTrack track);
std::optional<UpdateTrack> trackNamed(std::string_view name);

// This build's version text.
std::string installedVersion();
// The platform member this build reads: "linux-" and the machine ("x86_64", "aarch64").
const std::string& platformMember();

// The stored "updateTrack" when it is "stable" or "beta"; else by the installed version's numbers
// (a beta build follows beta; an unreadable version follows stable).
UpdateTrack track(const Prefs* prefs, std::string_view installed);

// The release host of this build: the build setting, or, only when it is an http address on the
// loopback interface, ROZA_UPDATE_HOST (the checks' stand-in host). Empty: this build has no feed.
const std::string& host();
// The manifests to read, in order: none without a host; for the stable flavour "stable-tauri.json"
// on stable and "beta-tauri.json" then "stable-tauri.json" on beta; any other flavour reads
// "native-beta.json" alone.
std::vector<std::string> feedURLs(UpdateTrack track, std::string_view host, std::string_view bundleId);
std::vector<std::string> feedURLs(UpdateTrack track);
// The request of one feed: always read fresh (no cached copy anywhere on the way), 10 s allowed.
Http::Request feedRequest(const std::string& url);

// One answer's bytes read as a release; none for anything unusable.
std::optional<UpdateRelease> readManifest(std::string_view bytes, std::string_view member = platformMember());
// The release to offer among what the feeds gave (in feed order); none when nothing qualifies.
std::optional<UpdateRelease> chooseRelease(const std::vector<UpdateRelease>& releases, std::string_view installed,
                                           UpdateTrack track);
// The verdict over the answers (one per feed, in feed order; none for a feed that gave nothing).
UpdateLook::Value lookFor(const std::vector<std::optional<UpdateRelease>>& answers, std::string_view installed,
                          UpdateTrack track);
// One manifest's release when it is strictly newer than the installed version.
std::optional<UpdateRelease> offerFromManifest(std::string_view bytes, std::string_view installed,
                                               std::string_view member = platformMember());
// True when the release is older than the installed version (the way back from a beta to stable).
bool offersOlder(const std::optional<UpdateRelease>& release, std::string_view installed);

} // namespace UpdateFeed

} // namespace roza
