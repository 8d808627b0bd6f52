/*
 * Checks how a release manifest is read, which release is offered and which feeds are asked, all
 * through UpdateFeed and without a network. Manifest text built here goes to readManifest or
 * offerFromManifest, while chooseRelease and lookFor get ready-made releases, so the version rules
 * are tested apart from parsing. List order carries meaning: feedURLs puts the beta list before
 * the stable one, and lookFor is given its answers in that same order. Only the track test touches
 * the disk, with a preferences file of its own.
 */
#include "updates/UpdateFeed.h"

#include "base/Digest.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace roza {
namespace {

using Look = UpdateLook::Value;

// The default member is the one this build looks for, so a manifest made from a version alone is
// readable on whatever platform runs the tests. Both arguments are pasted in unescaped: a quote or
// backslash in them would spoil the JSON itself.
std::string manifest(std::string_view version, std::string_view member = UpdateFeed::platformMember()) {
    return R"({"version":")" + std::string(version) + R"(","notes":"n","platforms":{")" + std::string(member) +
           R"(":{"url":"https://example.invalid/a.tar.gz","signature":"s"}}})";
}

// The address is derived from the version, so two releases of one version are equal in every
// field. The tie test below therefore has to change one address to tell them apart.
UpdateRelease release(std::string_view version) {
    return {std::string(version), std::nullopt, "https://example.invalid/" + std::string(version), "s"};
}

TEST(UpdateFeedTest, AManifestReadsOnlyWhenEveryPartIsUsable) {
    const auto read = UpdateFeed::readManifest(manifest("1.0.4-beta.292"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (UpdateRelease{"1.0.4-beta.292", "n", "https://example.invalid/a.tar.gz", "s"}));
    // The JSON, address and signature are all fine here; the slashes in the version alone make the
    // whole manifest unreadable.
    EXPECT_FALSE(UpdateFeed::readManifest(manifest("9.9.9-x/../../tmp")));
    EXPECT_FALSE(UpdateFeed::readManifest(manifest("1.2.3", "darwin-aarch64")));
    // An address of the wrong JSON type refuses the manifest, because a release cannot do without
    // one. Notes of the wrong type, further down, are merely dropped.
    EXPECT_FALSE(UpdateFeed::readManifest(R"({"version":"1.2.3","platforms":{")" + UpdateFeed::platformMember() +
                                          R"(":{"url":7,"signature":"s"}}})"));
    EXPECT_FALSE(UpdateFeed::readManifest("<html>not found</html>"));
    EXPECT_FALSE(UpdateFeed::readManifest("[]"));
    // Notes of another kind count as absent.
    const auto numbered =
        UpdateFeed::readManifest(R"({"version":"1.2.3","notes":5,"platforms":{")" + UpdateFeed::platformMember() +
                                 R"(":{"url":"https://e.invalid/x","signature":"s"}}})");
    ASSERT_TRUE(numbered);
    EXPECT_FALSE(numbered->notes);
}

TEST(UpdateFeedTest, TheOfferFollowsTheTrack) {
    using Track = UpdateTrack;
    // The releases stand in feed order. On beta only something strictly newer is offered: with
    // 1.3.1 installed, {1.3.1, 1.4.0} gives 1.4.0, but {1.3.1, 1.3.0} gives nothing. On stable,
    // 1.3.0 is offered to an installed 1.3.1 although it is the lower version.
    struct Case {
        std::vector<const char*> releases;
        const char* installed;
        Track track;
        const char* offered; // nullptr: nothing
    } cases[] = {
        {{"1.3.1", "1.3.0"}, "1.3.0", Track::beta, "1.3.1"},   {{"1.3.1", "1.4.0"}, "1.3.1", Track::beta, "1.4.0"},
        {{"1.3.1", "1.3.0"}, "1.3.1", Track::beta, nullptr}, // never a step back on beta
        {{"1.3.0"}, "1.3.1", Track::stable, "1.3.0"},        // back to stable from a beta build
        {{"1.3.0"}, "1.3.0", Track::stable, nullptr},          {{"1.4.0"}, "1.3.0", Track::stable, "1.4.0"},
        {{"1.15.3"}, "1.15.3", Track::stable, nullptr}, // the very same beta build is not offered again
        {{"1.4.0", "1.4.0"}, "1.3.0", Track::stable, "1.4.0"}, {{"1.4.0"}, "not a version", Track::stable, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<UpdateRelease> releases;
        for (const char* v : c.releases) releases.push_back(release(v));
        const auto offer = UpdateFeed::chooseRelease(releases, c.installed, c.track);
        if (c.offered) {
            ASSERT_TRUE(offer) << c.installed;
            EXPECT_EQ(offer->version, c.offered) << c.installed;
        } else {
            // The message is built only when the expectation fails, that is, when there is an
            // offer, so the dereference never meets an empty one.
            EXPECT_FALSE(offer) << c.installed << " offered " << offer->version;
        }
    }
    // Of two equal versions the first feed's wins.
    auto first = release("1.4.0");
    first.url = "https://example.invalid/first";
    EXPECT_EQ(UpdateFeed::chooseRelease({first, release("1.4.0")}, "1.3.0", Track::beta)->url, first.url);
}

TEST(UpdateFeedTest, TheLookNeverCallsASilentOrOlderListTheLatest) {
    using Track = UpdateTrack;
    const auto r = [](const char* v) { return std::optional<UpdateRelease>(release(v)); };
    const std::optional<UpdateRelease> none;
    EXPECT_EQ(UpdateFeed::lookFor({r("1.15.5"), r("1.15.0")}, "1.15.0", Track::beta), Look(UpdateLook::Offered{}));
    // The beta list answered, but with less than what is installed. The result carries beta's own
    // version, 1.14.3, so it can be named.
    EXPECT_EQ(UpdateFeed::lookFor({r("1.14.3"), r("1.15.0")}, "1.15.0", Track::beta),
              Look(UpdateLook::BetaBehind{"1.14.3"}));
    // The second list confirms the installed 1.15.0, yet with the first one silent that is not
    // enough to say Latest.
    EXPECT_EQ(UpdateFeed::lookFor({none, r("1.15.0")}, "1.15.0", Track::beta), Look(UpdateLook::NoAnswer{}));
    EXPECT_EQ(UpdateFeed::lookFor({none}, "1.15.0", Track::stable), Look(UpdateLook::NoAnswer{}));
    // A silent first list does not hold back an offer from the second: 1.16.0 is newer than
    // 1.15.5.
    EXPECT_EQ(UpdateFeed::lookFor({none, r("1.16.0")}, "1.15.5", Track::beta), Look(UpdateLook::Offered{}));
    EXPECT_EQ(UpdateFeed::lookFor({r("1.15.5"), r("1.15.0")}, "1.15.5", Track::beta), Look(UpdateLook::Latest{}));
    EXPECT_EQ(UpdateFeed::lookFor({r("1.15.0")}, "1.15.5", Track::stable), Look(UpdateLook::Offered{}));
    EXPECT_EQ(UpdateFeed::lookFor({r("1.15.5"), r("1.16.0")}, "1.16.0", Track::beta),
              Look(UpdateLook::BetaBehind{"1.15.5"}));
}

TEST(UpdateFeedTest, TheChoiceWinsOverTheBuildAndFeedsFollowTheFlavour) {
    // Without preferences the installed version decides, and one that cannot be read counts as
    // stable.
    EXPECT_EQ(UpdateFeed::track(nullptr, "1.15.3"), UpdateTrack::beta);
    EXPECT_EQ(UpdateFeed::track(nullptr, "1.16.0-rc.1"), UpdateTrack::beta);
    EXPECT_EQ(UpdateFeed::track(nullptr, "1.16.0"), UpdateTrack::stable);
    EXPECT_EQ(UpdateFeed::track(nullptr, "nonsense"), UpdateTrack::stable);
    // A fresh name for each run keeps parallel runs from sharing the file.
    const auto file = std::filesystem::temp_directory_path() / ("roza-track-" + uuidString() + ".json");
    {
        const auto prefs = Prefs::open(file);
        prefs->set(PrefKeys::updateTrack, JSONValue::string("stable"));
        EXPECT_EQ(UpdateFeed::track(prefs.get(), "1.3.1"), UpdateTrack::stable);
        prefs->set(PrefKeys::updateTrack, JSONValue::string("nightly")); // not a track: the build decides
        EXPECT_EQ(UpdateFeed::track(prefs.get(), "1.3.1"), UpdateTrack::beta);
    }
    std::filesystem::remove(file);

    const std::string host = "https://updates.example.invalid";
    EXPECT_EQ(UpdateFeed::feedURLs(UpdateTrack::beta, host, "com.gantrelle.roza"),
              (std::vector<std::string>{host + "/beta-tauri.json", host + "/stable-tauri.json"}));
    EXPECT_EQ(UpdateFeed::feedURLs(UpdateTrack::stable, host, "com.gantrelle.roza"),
              (std::vector<std::string>{host + "/stable-tauri.json"}));
    // This flavour has a single list, whichever track is chosen.
    for (const auto track : {UpdateTrack::stable, UpdateTrack::beta})
        EXPECT_EQ(UpdateFeed::feedURLs(track, host, "com.gantrelle.roza.native"),
                  (std::vector<std::string>{host + "/native-beta.json"}));
    EXPECT_TRUE(UpdateFeed::feedURLs(UpdateTrack::beta, "", "com.gantrelle.roza").empty());
}

TEST(UpdateFeedTest, OnlyAStrictlyNewerManifestIsOffered) {
    EXPECT_EQ(UpdateFeed::offerFromManifest(manifest("1.0.4-beta.292"), "1.0.4-beta.291")->version, "1.0.4-beta.292");
    EXPECT_FALSE(UpdateFeed::offerFromManifest(manifest("1.0.4-beta.292"), "1.0.4-beta.292"));
    // A release is newer than its own betas, so 1.0.4 is not offered 1.0.4-beta.292.
    EXPECT_FALSE(UpdateFeed::offerFromManifest(manifest("1.0.4-beta.292"), "1.0.4"));
}

} // namespace
} // namespace roza
