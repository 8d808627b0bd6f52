/*
 * Checks the update path in three runs. The first works offline on fixed digests, versions and
 * made-up feeds, and asks the feed code which release it would offer. The second takes the beta
 * list over the network, downloads the release it offers and verifies the signature; the third
 * verifies files named by environment variables. Both of those stop at the first step that gives
 * nothing, reporting it as a failed check, and end by verifying a copy with one bit changed, which
 * must fail. Small helpers shared by the runs build manifests and releases and read keys.
 */
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/Text.h"
#include "platform/Places.h"
#include "prefs/Channel.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "updates/UpdateEngine.h"
#include "updates/UpdateFeed.h"
#include "updates/UpdateSignature.h"
#include "updates/Version.h"

#include <filesystem>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;
using Look = UpdateLook::Value;

// The key and a signature of "hello update" made with the older flavour's key pair (prehashed, its
// trusted comment naming Roza-1.2.3.app.tar.gz); only the public half was kept.
constexpr const char* kOlderFlavourKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNkEzOEFENEQzMkM2QkJFRgpSV1R2dThZeVRhMDRhbkI5MjdxbDFQWmtKVW9"
    "kQ0U5N1FlMUZYM040dS81VUMxWGFIeHUxTDA2YQo=";
// Handed to Signature::parse still in base64, unlike the key, which keyOf decodes first. Key,
// signature and the text "hello update" belong together: changing one alone makes the older
// flavour's check fail.
constexpr const char* kOlderFlavourSignature =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVUdnU4WXlUYTA0YXN2N0dXbnU3V3hqcExNMU1"
    "LNnZQVXlxemlNbTVXVWVZYll2M3NNcGpubHlaQ2lTZWRDTnZNVHR5aENrUHkyajE2QU04S1hITXhEWmdtVnV6YXlPVmdJPQp0cnVzdGVkIGNvbW"
    "1lbnQ6IHRpbWVzdGFtcDoxNzkxNjY0MzM0CWZpbGU6Um96YS0xLjIuMy5hcHAudGFyLmd6CmFmTVl4TDdtcU10Z2F3NkNqQ1JTa0FOSUJFV0d"
    "zOHg0VHlNNmxOeDg2ZDlSUlV1NDU0MEJKZHJTdE5rYXFiWUY2bjNVUkpIbHY3RDhzWnZZSkJtMENnPT0K";

std::string hexOfBytes(const Blake2b512& digest) { return hexLower(digest); }

// Plain concatenation with no JSON escaping, so version and path must hold no quotes or
// backslashes, and path must begin with a slash because it follows the host directly. The entry
// sits under platformMember(), so the feed code finds it on whichever platform runs the checks.
std::string manifest(std::string_view version, std::string_view path, bool notes) {
    return "{\"version\":\"" + std::string(version) + "\"" + (notes ? ",\"notes\":\"n\"" : "") + ",\"platforms\":{\"" +
           UpdateFeed::platformMember() + "\":{\"url\":\"https://updates.example.invalid" + std::string(path) +
           "\",\"signature\":\"s\"}}}";
}

// Goes through readManifest, so a version the parser refuses comes back as nullopt. The look
// checks use nullopt for a list that didn't answer, so a mistyped version here would pass for
// silence.
std::optional<UpdateRelease> feedRelease(std::string_view version) {
    return UpdateFeed::readManifest(manifest(version, "/c", false));
}

UpdateRelease release(std::string_view version) {
    // Filled by position, so the values must keep to the member order of UpdateRelease.
    return {std::string(version), std::nullopt, "https://updates.example.invalid/" + std::string(version) + ".tar.gz",
            "s"};
}

// No offer counts as false, and the version is compared as exact text, so "v1.4.0" would not match
// "1.4.0".
bool offers(const std::optional<UpdateRelease>& offer, std::string_view version) {
    return offer && offer->version == version;
}

// False also when either text doesn't parse, so it is only good for checks that expect true; a
// refusal would otherwise look like an ordering.
bool precedes(std::string_view a, std::string_view b) {
    const auto first = Version::parse(a);
    const auto second = Version::parse(b);
    return first && second && first->precedes(*second);
}

// Two steps can fail, the base64 and the key inside it, and both give nullopt. Text read from a
// file is trimmed by the caller first.
std::optional<Minisign::PublicKey> keyOf(std::string_view base64Text) {
    const auto file = base64Decode(base64Text);
    if (!file) return std::nullopt;
    return Minisign::PublicKey::parse(*file);
}

} // namespace

// No check here returns early, so one failure still lets the later ones report. Requests are built
// but not sent.
void update() {
    // Digests, keys, versions and signed names.
    check("BLAKE2b-512 of nothing is RFC 7693's",
          hexOfBytes(blake2b512("")) == "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419d25e1031afee5"
                                        "85313896444934eb04b903a685b1448b755d56f701afe9be2ce");
    check("BLAKE2b-512 of abc is RFC 7693's",
          hexOfBytes(blake2b512("abc")) == "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aa"
                                           "b792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
    // 300001 bytes fill 2343 blocks of 128 and leave 97 over, so both full blocks and a partial
    // last one are hashed. The pattern repeats every 251 bytes, which doesn't line up with 128, so
    // neighbouring blocks differ and a skipped or repeated one would show.
    std::string many(300001, '\0');
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = char(i % 251);
    check("BLAKE2b-512 across many blocks matches Python's",
          hexOfBytes(blake2b512(many)) == "62060eb2f2f9b09e877fd96cf418be2b10ab3e498f9169a8493051f2d7a5122f666e12e6e34"
                                          "25c3c6436179e5db6c2fff23b517c028ca474a6221abee996c5d7");
    check("today's public key reads", keyOf(Minisign::builtInKeyText()).has_value());
    check("beta 292 is after beta 291", precedes("1.0.4-beta.291", "1.0.4-beta.292"));
    // Compared as text, "99" would sort after "100" because 9 is above 1.
    check("beta 100 is after beta 99 (numbers, not letters)", precedes("1.0.4-beta.99", "1.0.4-beta.100"));
    // With equal numbers the suffix puts a beta first, but a higher number wins over a suffix:
    // 1.0.4-beta.292, then 1.0.4, then 1.0.5-beta.1.
    check("a release is after its betas", precedes("1.0.4-beta.292", "1.0.4") && precedes("1.0.4", "1.0.5-beta.1"));
    // One accepted text is enough to fail the check. The list covers slashes, a missing or empty
    // number, a negative one, an empty suffix and a trailing space.
    bool refused = true;
    for (const char* text :
         {"9.9.9-x/../../tmp", "1.2.3/..", "1.2.3-beta/2", "1.2", "1.-2.3", "1.2.3-", "1..3", "1.2.3 "})
        if (Version::parse(text)) {
            refused = false;
            break;
        }
    // The two good versions are needed as well, or a parser that refused everything would pass. A
    // leading v is accepted.
    check("safety: a version that would name another folder is refused",
          refused && Version::parse("1.4.5") && Version::parse("v1.0.4-beta.291"));
    check("safety: a feed with such a version offers nothing",
          !UpdateFeed::readManifest(manifest("9.9.9-x/../../tmp", "/a.tar.gz", false)));
    const std::string c1 = "timestamp:1791664334\tfile:Roza-1.2.3.app.tar.gz";
    // "11.2.3" contains "1.2.3", so a plain substring search would take the wrong file for the
    // right one. A name without a version and an empty comment must also be refused.
    check("safety: the signed name must carry the offered version",
          Minisign::namesVersion("1.2.3", c1) && !Minisign::namesVersion("1.2.4", c1) &&
              !Minisign::namesVersion("1.2.3", "timestamp:1\tfile:Roza.app.tar.gz") &&
              !Minisign::namesVersion("1.2.3", "timestamp:1\tfile:Roza-11.2.3.app.tar.gz") &&
              !Minisign::namesVersion("1.2.3", ""));
    {
        const auto key = keyOf(kOlderFlavourKey);
        const auto signature = Minisign::Signature::parse(kOlderFlavourSignature);
        // The tests for key and signature come first because the later terms dereference them.
        check("safety: a download signed the older flavour's way names its version in the signed comment",
              key && signature && Minisign::verify("hello update", *signature, *key) &&
                  Minisign::namesVersion("1.2.3", signature->trustedComment) &&
                  !Minisign::namesVersion("1.2.4", signature->trustedComment));
    }

    // Feeds, offers, tracks and feed lists.
    const std::string m292 = manifest("1.0.4-beta.292", "/a.tar.gz", true);
    check("a newer release in the feed is found",
          offers(UpdateFeed::offerFromManifest(m292, "1.0.4-beta.291"), "1.0.4-beta.292"));
    // 1.0.4 comes after its own beta 292, so offering that beta would be a step back.
    check("the same or older is not",
          !UpdateFeed::offerFromManifest(m292, "1.0.4-beta.292") && !UpdateFeed::offerFromManifest(m292, "1.0.4"));
    const auto r130 = release("1.3.0");
    const auto r131 = release("1.3.1");
    const auto r140 = release("1.4.0");
    const auto choose = [](std::vector<UpdateRelease> releases, std::string_view installed, bool beta) {
        return UpdateFeed::chooseRelease(releases, installed, beta ? UpdateTrack::beta : UpdateTrack::stable);
    };
    // The answers follow the order of the feed lists: on Beta the beta list first, then the stable
    // one; on Stable just the stable one. An empty entry is a list that didn't answer.
    const auto look = [](std::vector<std::optional<UpdateRelease>> answers, std::string_view installed, bool beta) {
        return UpdateFeed::lookFor(answers, installed, beta ? UpdateTrack::beta : UpdateTrack::stable);
    };
    check("Beta: a stable build is offered the latest beta", offers(choose({r131, r130}, "1.3.0", true), "1.3.1"));
    check("Beta: a new stable reaches beta users before the next beta",
          offers(choose({r131, r140}, "1.3.1", true), "1.4.0"));
    check("Beta: never a step back", !choose({r131, r130}, "1.3.1", true));
    // The only case here where a lower number is offered: 1.3.1 is a beta build, so on Stable the
    // way back is 1.3.0. With 1.3.0 installed, the same release gives nothing.
    check("Stable from a beta build: the latest stable, though its number is lower",
          offers(choose({r130}, "1.3.1", false), "1.3.0"));
    check("Switching to Beta: a newer beta is on offer",
          look({feedRelease("1.15.5"), feedRelease("1.15.0")}, "1.15.0", true) == Look(UpdateLook::Offered{}));
    // The build equals the stable 1.15.0 and is ahead of the beta 1.14.3, so nothing is newer; the
    // result carries the beta's version.
    check("Switching to Beta: a beta behind this build is never called the latest",
          look({feedRelease("1.14.3"), feedRelease("1.15.0")}, "1.15.0", true) ==
              Look(UpdateLook::BetaBehind{"1.14.3"}));
    // The stable list matches the installed 1.15.0, yet with the beta list silent the answer must
    // stay NoAnswer, since a newer beta could exist.
    check("Switching to Beta: a list that didn't answer is never called the latest",
          look({std::nullopt, feedRelease("1.15.0")}, "1.15.0", true) == Look(UpdateLook::NoAnswer{}) &&
              look({std::nullopt}, "1.15.0", false) == Look(UpdateLook::NoAnswer{}));
    // A newer release that was found outranks a silent list: 1.16.0 is above 1.15.5 whatever the
    // other would have said.
    check("A list missing doesn't hide a newer release from the other",
          look({std::nullopt, feedRelease("1.16.0")}, "1.15.5", true) == Look(UpdateLook::Offered{}));
    check("On the latest beta it says so",
          look({feedRelease("1.15.5"), feedRelease("1.15.0")}, "1.15.5", true) == Look(UpdateLook::Latest{}));
    check("Back to Stable from a beta build is on offer",
          look({feedRelease("1.15.0")}, "1.15.5", false) == Look(UpdateLook::Offered{}));
    check("Stable on the latest stable: nothing", !choose({r130}, "1.3.0", false));
    check("Stable: a newer stable is offered", offers(choose({r140}, "1.3.0", false), "1.4.0"));
    // With no stored choice the version decides: 1.3.1 counts as a beta build and 1.3.0 as a
    // stable one, and a beta suffix counts too.
    check("unset, a beta build follows Beta and a stable build Stable",
          UpdateFeed::track(nullptr, "1.3.1") == UpdateTrack::beta &&
              UpdateFeed::track(nullptr, "1.3.0") == UpdateTrack::stable &&
              UpdateFeed::track(nullptr, "1.0.4-beta.9") == UpdateTrack::beta);
    {
        // The random part of the name keeps runs at the same time from sharing one preferences
        // file.
        const fs::path file = Places::temporary() / ("roza-selftest-track-" + uuidString() + ".json");
        bool stable = false;
        {
            const auto store = Prefs::open(file);
            store->set(PrefKeys::updateTrack, JSONValue::string("stable"));
            // Unset, 1.3.1 would follow Beta, so Stable can only come from the stored choice. The
            // result is kept outside the block so that the store is let go before the file is
            // removed.
            stable = UpdateFeed::track(store.get(), "1.3.1") == UpdateTrack::stable;
        }
        check("the person's choice wins over the build", stable);
        std::error_code ignored;
        fs::remove(file, ignored);
    }
    // A build without a release host reads no list; the lists are the flavour's all the same.
    const std::string host = UpdateFeed::host().empty() ? "https://updates.example.invalid" : UpdateFeed::host();
    // Runs only in the stable flavour; in others this check isn't reported at all.
    if (Channel::current().id == Channel::stable().id)
        check("Roza reads the beta and stable lists on Beta, the stable one on Stable",
              UpdateFeed::feedURLs(UpdateTrack::beta, host, Channel::current().id).size() == 2 &&
                  UpdateFeed::feedURLs(UpdateTrack::stable, host, Channel::current().id).size() == 1);
    {
        const auto request =
            UpdateFeed::feedRequest(UpdateFeed::feedURLs(UpdateTrack::beta, host, Channel::stable().id).front());
        bool noCache = false;
        // One matching header is enough, and its value may hold further directives besides
        // no-cache.
        for (const auto& [name, value] : request.headers)
            noCache |= name == "Cache-Control" && value.find("no-cache") != std::string::npos;
        check("the feed is always read fresh, never from a saved copy", noCache && request.timeoutSeconds == 10);
    }
}

void updateLive() {
    // Asks for the stable flavour's lists whichever flavour is running. The host is used as it is,
    // with no substitute, so a build without one ends at the empty list below.
    const auto lists = UpdateFeed::feedURLs(UpdateTrack::beta, UpdateFeed::host(), Channel::stable().id);
    if (lists.empty()) {
        check("the live beta feed reads", false);
        return;
    }
    const Http::Result answer = Http::perform(UpdateFeed::feedRequest(lists.front()));
    const auto* feed = std::get_if<Http::Response>(&answer);
    // An installed version as low as 0.0.1 makes practically any real release count as newer, so
    // the check doesn't depend on the running build.
    const auto offer = feed ? UpdateFeed::offerFromManifest(feed->body, "0.0.1") : std::nullopt;
    if (!offer) {
        check("the live beta feed reads", false);
        return;
    }
    check("the live beta feed reads: " + offer->version, true);
    UpdateEngine::Progress progress;
    auto fetched = UpdateEngine::fetch(*offer, progress);
    // The first alternative holds the downloaded bytes; another index means the fetch gave none.
    if (fetched.index() != 0) {
        check("the live beta downloads", false);
        return;
    }
    const std::string& bytes = std::get<0>(fetched);
    const auto key = keyOf(Minisign::builtInKeyText());
    const auto signature = Minisign::Signature::parse(offer->signature);
    if (!key || !signature) {
        check("its signature reads", false);
        return;
    }
    check("its signature is the prehashed minisign kind", signature->prehashed);
    check("the live beta's signature checks out (" + std::to_string(bytes.size() / 1048576) + " MB)",
          Minisign::verify(bytes, *signature, *key));
    std::string changed = bytes;
    // Flipping the lowest bit always changes the byte, 0x41 to 0x40 for instance, while the length
    // stays the same. Empty data has no byte to index and is skipped.
    if (!changed.empty()) changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 1);
    check("one changed byte fails", !Minisign::verify(changed, *signature, *key));
}

// An unset variable reads as nothing and ends in the same failed check as a key or signature that
// doesn't parse.
void updateFile() {
    const auto read = [](const char* variable) -> std::optional<std::string> {
        const auto path = Environment::value(variable);
        if (!path) return std::nullopt;
        return readFile(*path);
    };
    const auto release = read("ROZA_VERIFY_FILE");
    const auto signatureText = read("ROZA_VERIFY_SIG");
    const auto keyText = read("ROZA_VERIFY_PUBKEY");
    std::optional<Minisign::PublicKey> key;
    std::optional<Minisign::Signature> signature;
    // Key and signature are text, so surrounding whitespace such as a final newline is cut. The
    // release itself is verified byte for byte and must not be trimmed.
    if (keyText) key = keyOf(trimmed(*keyText));
    if (signatureText) signature = Minisign::Signature::parse(trimmed(*signatureText));
    if (!release || !key || !signature) {
        check("the release, its signature and the key read", false);
        return;
    }
    // The size is a whole-number division, so a file of 1023 bytes shows as 0 KB.
    check("the release's signature checks out (" + std::to_string(release->size() / 1024) + " KB)",
          Minisign::verify(*release, *signature, *key));
    std::string changed = *release;
    if (!changed.empty()) changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 1);
    check("one changed byte fails", !Minisign::verify(changed, *signature, *key));
}

} // namespace roza::SelfTest
