/*
 * Decides which release, if any, this installation is offered. The track comes from the
 * preferences or else the installed version; with the host and the channel it gives the feed
 * addresses. Each answer is read by readManifest(), chooseRelease() picks among the releases, and
 * lookFor() sums up the whole round, counting on the answers standing in the order of feedURLs().
 * The requests are only described here, not sent, and the host and platform name are worked out
 * once and kept.
 */
#include "updates/UpdateFeed.h"

#include "base/Environment.h"
#include "base/JSONValue.h"
#include "base/WebAddress.h"
#include "prefs/Channel.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"
#include "updates/Version.h"

#include <sys/utsname.h>

namespace roza::UpdateFeed {

#ifndef ROZA_UPDATE_HOST
#define ROZA_UPDATE_HOST ""
#endif

std::string_view trackName(UpdateTrack track) { return track == UpdateTrack::beta ? "beta" : "stable"; }

std::optional<UpdateTrack> trackNamed(std::string_view name) {
    if (name == "stable") return UpdateTrack::stable;
    if (name == "beta") return UpdateTrack::beta;
    return std::nullopt;
}

std::string installedVersion() { return ROZA_VERSION; }

// The key of this machine's entry under "platforms", such as "linux-x86_64". The name "arm64"
// becomes "aarch64" so both spellings find one entry; a failed uname falls back to x86_64.
const std::string& platformMember() {
    static const std::string member = [] {
        utsname names{};
        std::string machine = uname(&names) == 0 ? names.machine : "x86_64";
        if (machine == "arm64") machine = "aarch64";
        return "linux-" + machine;
    }();
    return member;
}

// A stored track wins when it is one of the two known names. Other text, say "nightly", falls
// through to the installed version's numbering, and an unreadable version means stable.
UpdateTrack track(const Prefs* prefs, std::string_view installed) {
    if (prefs)
        if (const JSONValue stored = prefs->value(PrefKeys::updateTrack); const auto* text = stored.stringValue())
            if (const auto named = trackNamed(*text)) return *named;
    const auto version = Version::parse(installed);
    return version && version->betaNumbering() ? UpdateTrack::beta : UpdateTrack::stable;
}

namespace {

bool loopbackHttp(std::string_view text) {
    const auto address = WebAddress::parse(text);
    if (!address || address->scheme != "http" || !address->host) return false;
    const std::string& host = *address->host;
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

std::string withoutFinalSlash(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

} // namespace

const std::string& host() {
    static const std::string chosen = [] {
        // The environment can only point to http on this machine; another value is passed over for
        // the built-in host. The choice is made at the first call, so a later change of the
        // variable has no effect.
        if (const auto stand = Environment::value("ROZA_UPDATE_HOST"); stand && loopbackHttp(*stand))
            return withoutFinalSlash(*stand);
        return withoutFinalSlash(ROZA_UPDATE_HOST);
    }();
    return chosen;
}

std::vector<std::string> feedURLs(UpdateTrack track, std::string_view host, std::string_view bundleId) {
    if (host.empty()) return {};
    const std::string base(host);
    // Flavours other than stable have a single feed, whatever the track.
    if (bundleId != Channel::stable().id) return {base + "/native-beta.json"};
    // The beta feed must stay first: lookFor() takes the first answer for the beta's.
    if (track == UpdateTrack::beta) return {base + "/beta-tauri.json", base + "/stable-tauri.json"};
    return {base + "/stable-tauri.json"};
}

std::vector<std::string> feedURLs(UpdateTrack track) { return feedURLs(track, host(), Channel::current().id); }

Http::Request feedRequest(const std::string& url) {
    Http::Request request;
    request.url = url;
    request.timeoutSeconds = 10;
    request.maxBytes = 1 << 20; // a manifest is a few hundred bytes
    // libcurl keeps no cache of its own; these keep any cache between here and the host out of it.
    request.headers = {{"Cache-Control", "no-cache, no-store"}, {"Pragma", "no-cache"}};
    return request;
}

std::optional<UpdateRelease> readManifest(std::string_view bytes, std::string_view member) {
    const auto json = JSONValue::decode(bytes);
    const JSONObject* object = json ? json->objectValue() : nullptr;
    if (!object) return std::nullopt;
    const JSONValue* version = object->find("version");
    if (!version || !version->stringValue() || !Version::parse(*version->stringValue())) return std::nullopt;
    const JSONValue* platforms = object->find("platforms");
    const JSONObject* builds = platforms ? platforms->objectValue() : nullptr;
    const JSONValue* build = builds ? builds->find(member) : nullptr;
    const JSONObject* entry = build ? build->objectValue() : nullptr;
    if (!entry) return std::nullopt;
    const JSONValue* url = entry->find("url");
    // Only the form of the address is tested here; UpdateEngine::fetch() decides whether it may be
    // fetched.
    if (!url || !url->stringValue() || !WebAddress::parse(*url->stringValue())) return std::nullopt;
    const JSONValue* signature = entry->find("signature");
    if (!signature || !signature->stringValue()) return std::nullopt;
    UpdateRelease release{*version->stringValue(), std::nullopt, *url->stringValue(), *signature->stringValue()};
    if (const JSONValue* notes = object->find("notes"); notes && notes->stringValue())
        release.notes = *notes->stringValue();
    return release;
}

std::optional<UpdateRelease> chooseRelease(const std::vector<UpdateRelease>& releases, std::string_view installed,
                                           UpdateTrack track) {
    const auto mine = Version::parse(installed);
    if (!mine) return std::nullopt;
    const UpdateRelease* best = nullptr;
    std::optional<Version> bestVersion;
    for (const UpdateRelease& release : releases) {
        const auto version = Version::parse(release.version);
        if (!version) continue;
        // Only a strictly later version replaces the best, so of two equal ones the first in the
        // list stays. With 1.4.0 and 1.6.0 listed and 1.5.0 installed, 1.6.0 is picked and
        // returned below.
        if (!bestVersion || bestVersion->precedes(*version)) {
            best = &release;
            bestVersion = version;
        }
    }
    if (!best) return std::nullopt;
    if (mine->precedes(*bestVersion)) return *best;
    // Stable from a beta build: the latest stable, though its number is lower.
    if (track == UpdateTrack::stable && mine->betaNumbering() && !(*mine == *bestVersion)) return *best;
    return std::nullopt;
}

UpdateLook::Value lookFor(const std::vector<std::optional<UpdateRelease>>& answers, std::string_view installed,
                          UpdateTrack track) {
    std::vector<UpdateRelease> releases;
    bool silent = false;
    for (const auto& answer : answers) {
        if (answer)
            releases.push_back(*answer);
        else
            silent = true;
    }
    // An offer counts even when another feed gave no answer; without an offer, a silent feed makes
    // the outcome NoAnswer, since it might have held something later.
    if (chooseRelease(releases, installed, track)) return UpdateLook::Offered{};
    if (silent) return UpdateLook::NoAnswer{};
    if (track == UpdateTrack::stable || answers.empty()) return UpdateLook::Latest{};
    // Each answer holds a release here, since a missing one has returned above, and the list is
    // not empty. With 2.1.0 installed and 2.0.0 in both feeds the result is BetaBehind with
    // "2.0.0".
    const auto first = Version::parse(answers.front()->version);
    const auto mine = Version::parse(installed);
    if (first && mine && first->precedes(*mine)) return UpdateLook::BetaBehind{answers.front()->version};
    return UpdateLook::Latest{};
}

std::optional<UpdateRelease> offerFromManifest(std::string_view bytes, std::string_view installed,
                                               std::string_view member) {
    const auto release = readManifest(bytes, member);
    if (!release) return std::nullopt;
    // The beta track is passed whatever the user chose, which rules out the step back from a beta
    // to a lower stable: only a later version is offered.
    return chooseRelease({*release}, installed, UpdateTrack::beta);
}

bool offersOlder(const std::optional<UpdateRelease>& release, std::string_view installed) {
    if (!release) return false;
    const auto offered = Version::parse(release->version);
    const auto mine = Version::parse(installed);
    return offered && mine && offered->precedes(*mine);
}

} // namespace roza::UpdateFeed
