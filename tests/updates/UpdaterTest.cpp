/*
 * Runs the updater against a loopback release host, from the check through download and unpacking
 * to the install, and compares its state after the steps. The work ends later than the call that
 * starts it, so a test passes a callback that sets a flag and turns the main loop until the flag
 * is set or time runs out. A download needs an offer from an earlier check, and an install needs a
 * downloaded package. Two tests call UpdateEngine directly, to reach its refusals without an
 * Updater.
 */
#include "updates/Updater.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "base/MainActor.h"
#include "platform/ChildTool.h"
#include "prefs/LaunchClock.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"
#include "support/ReleaseHost.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <mutex>

namespace roza {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::HttpReply;

// A throw-away folder and a loopback release host whose answers a test sets.
class UpdaterTest : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so a track stored by one test is not seen by the
    // next.
    void SetUp() override { prefs = Prefs::open(folder / "prefs.json"); }

    // Runs the main loop until the updater's check ends.
    void checkAndWait(Updater& updater) {
        // A timeout ends only this helper, because ASSERT returns from the function it stands in.
        // The calling test goes on, and its own state checks then have to fail.
        bool done = false;
        updater.check([&] { done = true; });
        ASSERT_TRUE(loop.runUntil([&] { return done; }, 10s));
    }

    // The order of these members matters: folder and signer are initialised from host, and signer
    // is a reference into it, so host has to come before both. Destruction runs the other way, so
    // prefs goes before the host and the loop goes last.
    MainLoop loop;
    test::ReleaseHost host;
    const fs::path folder = host.folder();
    const test::MinisignSigner& signer = host.signer;
    std::shared_ptr<Prefs> prefs;
};

TEST_F(UpdaterTest, ADownloadCountsToNinetyNineThenHundredAndLeavesAPrivatePackage) {
    test::TestHttpServer* server = &host.server();
    // Random bytes hardly compress, so the archive stays around 300000 bytes or more however it is
    // packed. That leaves room for percentages between 0 and 100, which sawCounting asks for. The
    // signature below is made over these exact bytes, so the archive must exist before the
    // manifest does.
    const std::string tar = host.archive({{"README", "read me"}, {"roza_1.2.3_amd64.deb", randomBytes(300000)}});
    host.serve("/Roza-1.2.3.app.tar.gz", HttpReply{200, {}, tar, 20000, 60ms});
    host.serve("/stable-tauri.json",
               HttpReply{200,
                         {},
                         host.manifest("1.2.3", server->url("/Roza-1.2.3.app.tar.gz"),
                                       signer.signatureText(tar, test::MinisignSigner::commentFor("1.2.3")))});
    Updater updater(prefs, host.setup("1.2.0", {server->url("/stable-tauri.json")}));
    std::vector<Updater::State> heard;
    // Registered before the check, so that the download's first state is heard too.
    updater.observe([&](const Updater::State& state) { heard.push_back(state); });
    checkAndWait(updater);
    ASSERT_EQ(updater.state(), Updater::State(Updater::Available{}));
    EXPECT_TRUE(LaunchClock::shared().has("update-checked"));

    bool finished = false;
    updater.download([&] { finished = true; });
    ASSERT_TRUE(loop.runUntil([&] { return finished; }, 20s));
    ASSERT_EQ(updater.state(), Updater::State(Updater::Ready{}));
    // Starts below zero so that a first report of 0 percent passes the comparison.
    int lastPercent = -1;
    bool sawCounting = false;
    for (const auto& state : heard)
        if (const auto* downloading = std::get_if<Updater::Downloading>(&state)) {
            // Percentages may repeat but never fall. Once 100 has been reported nothing lower may
            // follow, and the next check rules out anything above it.
            EXPECT_GE(downloading->percent, lastPercent);
            if (downloading->percent != 100) {
                EXPECT_LE(downloading->percent, 99);
            }
            sawCounting |= downloading->percent > 0 && downloading->percent < 100;
            lastPercent = downloading->percent;
        }
    EXPECT_EQ(lastPercent, 100);
    EXPECT_TRUE(sawCounting);
    ASSERT_TRUE(updater.installed());
    EXPECT_EQ(updater.installed()->filename(), "roza_1.2.3_amd64.deb");
    EXPECT_EQ(readFile(*updater.installed())->size(), 300000u);
    EXPECT_FALSE(fs::exists(updater.installed()->parent_path() / "README")) << "only the package is unpacked";
    struct stat facts {};
    // The mask drops the file type bits and leaves the permissions: the work folder is open to its
    // owner only.
    ASSERT_EQ(::stat(updater.installed()->parent_path().c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0700u);

    // Downloading again starts in a new work folder, and the old one goes.
    const fs::path first = updater.installed()->parent_path();
    // Without this reset the wait below would return at once on the first download's flag.
    finished = false;
    updater.download([&] { finished = true; });
    ASSERT_TRUE(loop.runUntil([&] { return finished; }, 20s));
    EXPECT_NE(updater.installed()->parent_path(), first);
    EXPECT_FALSE(fs::exists(first));

    // Nothing takes the package: it stays, and the failure says so.
    updater.install();
    // The loop is not turned after install(), so the failure must already be set when the call
    // returns.
    EXPECT_EQ(updater.state(), Updater::State(Updater::Failed{std::string(UpdateEngine::kNotPutInPlace)}));
    EXPECT_TRUE(fs::exists(*updater.installed()));
}

// The package handed to the desktop's installer is judged by what its opener came to, told later: the
// program quits only once the package was taken, and says it was not put in place when nothing took it.
TEST_F(UpdaterTest, TheProgramQuitsOnlyOnceThePackageWasTaken) {
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken);
        UpdaterSetup setup = host.setup("1.2.0", {host.offer("1.2.3")});
        // Keeps the callback given to the opener, so the test can play an installer that ends
        // later and choose the moment and the answer. Like the quit counter, it is declared before
        // the updater and so outlives it.
        std::function<void(bool)> answer;
        setup.openPackage = [&](const fs::path&, std::function<void(bool)> told) { answer = std::move(told); };
        int quits = 0;
        setup.quit = [&] { ++quits; };
        Updater updater(prefs, std::move(setup));
        checkAndWait(updater);
        ASSERT_EQ(updater.state(), Updater::State(Updater::Available{}));
        bool finished = false;
        updater.download([&] { finished = true; });
        ASSERT_TRUE(loop.runUntil([&] { return finished; }, 20s));
        ASSERT_EQ(updater.state(), Updater::State(Updater::Ready{}));
        updater.install();
        ASSERT_TRUE(answer) << "the package went to no installer";
        EXPECT_EQ(quits, 0) << "quit before the installer's opener had ended";
        // The package is handed over but not yet judged, so the state must not move on until the
        // answer comes.
        EXPECT_EQ(updater.state(), Updater::State(Updater::Ready{}));
        answer(taken);
        // A taken package quits exactly once. A refused one must leave the program running, since
        // it then has a failure to show.
        EXPECT_EQ(quits, taken ? 1 : 0);
        if (!taken) {
            EXPECT_EQ(updater.state(), Updater::State(Updater::Failed{std::string(UpdateEngine::kNotPutInPlace)}));
        }
    }
}

TEST_F(UpdaterTest, WhatDoesNotCheckOutIsRefusedBeforeAByteIsWritten) {
    const std::string good = host.archive({{"roza_1.2.3_amd64.deb", "deb"}});
    const test::MinisignSigner stranger;
    // The last field tells whether the work folder may exist afterwards. Signature failures are
    // found before anything is written, so those rows leave no folder; the archive failures are
    // met only while unpacking, after the folder was made.
    const struct {
        const char* name;
        std::string archive;
        std::string signature;
        std::string_view failure;
        bool writes;
    } cases[] = {
        {"signed by another key", good, stranger.signatureText(good, test::MinisignSigner::commentFor("1.2.3")),
         UpdateEngine::kBadSignature, false},
        {"signed for another version", good, signer.signatureText(good, test::MinisignSigner::commentFor("1.2.2")),
         UpdateEngine::kBadSignature, false},
        {"one byte changed", good.substr(0, good.size() - 1) + char(good.back() ^ 1),
         signer.signatureText(good, test::MinisignSigner::commentFor("1.2.3")), UpdateEngine::kBadSignature, false},
        {"no signature", good, "", UpdateEngine::kBadSignature, false},
        {"no package inside", host.archive({{"roza.AppImage", "x"}}), "", UpdateEngine::kNotUnpacked, true},
        {"a package outside the folder", host.archive({{"../roza_1.2.3_amd64.deb", "x"}}), "",
         UpdateEngine::kNotUnpacked, true},
        {"not an archive", "plain bytes", "", UpdateEngine::kNotUnpacked, true},
    };
    for (const auto& c : cases) {
        // Rows about a bad archive are given a valid signature over that very archive. Otherwise
        // they would stop at the signature check and never reach the unpacking they are meant for.
        const std::string signature = c.signature.empty() && c.writes
                                          ? signer.signatureText(c.archive, test::MinisignSigner::commentFor("1.2.3"))
                                          : c.signature;
        const auto outcome = UpdateEngine::verifyAndUnpack(
            c.archive, UpdateRelease{"1.2.3", std::nullopt, "https://e.invalid/a", signature}, signer.publicKeyText(),
            folder / "work");
        // The second alternative of the outcome holds the failure text, the first the success.
        ASSERT_EQ(outcome.index(), 1u) << c.name;
        EXPECT_EQ(std::get<1>(outcome), c.failure) << c.name;
        EXPECT_EQ(fs::exists(folder / "work"), c.writes) << c.name;
        // The archive entry "../roza_1.2.3_amd64.deb" would land here, beside the work folder, if
        // unpacking followed it.
        EXPECT_FALSE(fs::exists(folder / "roza_1.2.3_amd64.deb")) << c.name;
        std::error_code ignored;
        // The next row checks whether the folder exists, so nothing may be left over from this
        // one.
        fs::remove_all(folder / "work", ignored);
    }
}

TEST_F(UpdaterTest, TransfersThatCannotBeTrustedOrHeldAreRefused) {
    test::TestHttpServer* server = &host.server();
    // The header states a length one byte past the cap.
    host.serve("/huge", HttpReply{200, {{"Content-Length", std::to_string(UpdateEngine::kMaxArchiveBytes + 1)}}, ""});
    host.serve("/gone", HttpReply{404, {}, "not here"});
    const struct {
        const char* name;
        std::string url;
    } cases[] = {
        {"larger than the cap", server->url("/huge")},
        {"an error answer", server->url("/gone")},
        {"plain http off the loopback", "http://updates.example.invalid/a.tar.gz"},
        {"a file address", "file:///etc/passwd"},
    };
    for (const auto& c : cases) {
        UpdateEngine::Progress progress;
        const auto fetched = UpdateEngine::fetch(UpdateRelease{"1.2.3", std::nullopt, c.url, ""}, progress);
        // All the rows end in the same failure text, whether the address, the answer or the size
        // was at fault.
        ASSERT_EQ(fetched.index(), 1u) << c.name;
        EXPECT_EQ(std::get<1>(fetched), UpdateEngine::kNotDownloaded) << c.name;
    }
}

TEST_F(UpdaterTest, ChecksKeepWhatTheyCannotReplaceAndDropWhatATrackSwitchOvertook) {
    test::TestHttpServer* server = &host.server();
    host.serve("/stable-tauri.json", HttpReply{200, {}, host.manifest("1.3.0", "https://e.invalid/a", "s")});
    Updater updater(prefs, host.setup("1.2.0", {server->url("/stable-tauri.json")}));
    checkAndWait(updater);
    ASSERT_EQ(updater.state(), Updater::State(Updater::Available{}));
    EXPECT_EQ(updater.release()->version, "1.3.0");

    // The list stops answering: the offer stays.
    host.serve("/stable-tauri.json", HttpReply{500, {}, "down"});
    checkAndWait(updater);
    // The look and the state are kept apart: the look reports that this check got no answer, while
    // the state still holds the offer from the earlier one.
    EXPECT_EQ(updater.look(), Updater::Look(UpdateLook::NoAnswer{}));
    EXPECT_EQ(updater.state(), Updater::State(Updater::Available{}));

    // A check that ends after the track changed publishes nothing; the switch's own check does.
    host.serve("/stable-tauri.json", HttpReply{200, {}, host.manifest("1.2.0", "https://e.invalid/a", "s")});
    bool firstDone = false;
    bool switchDone = false;
    updater.check([&] { firstDone = true; });
    // Called before the loop turns again, while the first check is still under way. Both callbacks
    // must fire even so: a check whose result is dropped still tells its caller that it ended.
    updater.setTrack(UpdateTrack::beta, [&] { switchDone = true; });
    // The choice is stored at once, without waiting for the check it starts.
    EXPECT_EQ(prefs->value(PrefKeys::updateTrack), JSONValue::string("beta"));
    ASSERT_TRUE(loop.runUntil([&] { return firstDone && switchDone; }, 10s));
    // This time the list did answer, with the installed 1.2.0, so the earlier offer of 1.3.0 is
    // withdrawn. Only silence keeps an offer.
    EXPECT_EQ(updater.state(), Updater::State(Updater::Hidden{}));
    EXPECT_EQ(updater.look(), Updater::Look(UpdateLook::Latest{}));
}

// The older stable release offered to a beta build downloads as any offer does: whether to go back
// is the interface's question, asked during a track switch.
TEST_F(UpdaterTest, AStepBackDownloadsAsAnyOfferDoes) {
    test::TestHttpServer* server = &host.server();
    host.serve("/stable-tauri.json", HttpReply{200, {}, host.manifest("1.15.0", server->url("/none"), "s")});
    // By itself 1.15.3 would follow the beta track, where 1.15.0 is no offer. The stored choice
    // puts it on stable, which makes the older release one.
    prefs->set(PrefKeys::updateTrack, JSONValue::string("stable"));
    Updater updater(prefs, host.setup("1.15.3", {server->url("/stable-tauri.json")}));
    checkAndWait(updater);
    ASSERT_EQ(updater.state(), Updater::State(Updater::Available{}));
    EXPECT_TRUE(updater.isStepBack());
    bool finished = false;
    updater.download([&] { finished = true; });
    // The state changes within download() itself, before the loop turns.
    EXPECT_TRUE(std::holds_alternative<Updater::Downloading>(updater.state()));
    ASSERT_TRUE(loop.runUntil([&] { return finished; }, 10s));
    // The test sets no answer for /none, so the transfer fails. That failure shows that the
    // download was really tried and not turned away for being a step back.
    EXPECT_EQ(updater.state(), Updater::State(Updater::Failed{std::string(UpdateEngine::kNotDownloaded)}));
}

TEST_F(UpdaterTest, ABuildWithoutAFeedEndsItsLookAtOnceAndOffersNothing) {
    Updater updater(prefs, host.setup("0.1.0", {}));
    EXPECT_FALSE(updater.hasFeed());
    bool done = false;
    updater.check([&] { done = true; });
    // With no feeds to ask, the callback runs inside check() itself, so no loop is needed here.
    EXPECT_TRUE(done);
    EXPECT_EQ(updater.state(), Updater::State(Updater::Hidden{}));
    updater.download(); // nothing on offer: nothing happens
    updater.install();
    EXPECT_EQ(updater.state(), Updater::State(Updater::Hidden{}));
    updater.pretend(Updater::Ready{});
    // No check found this release: pretend() supplies one along with the state.
    EXPECT_EQ(updater.release()->version, "1.15.3");
}

} // namespace
} // namespace roza
