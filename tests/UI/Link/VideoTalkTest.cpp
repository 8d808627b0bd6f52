/*
 * Checks how a video's captions are read, how a summary is streamed from them, what is remembered
 * for a video and what a stop leaves behind. Captions come from a CaptionReader given small pages
 * written here, and summaries go through a Chat to a loopback server that plays the service. Both
 * arrive later, so a test starts the work and spins the event loop until the expected state comes
 * or a minute has passed. What is remembered outlives the VideoTalk that found it, so tests take a
 * fresh video id and use it twice only to look at the memory.
 */
#include "UI/Link/VideoTalk.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/ThreadPool.h"
#include "chat/Chat.h"
#include "chat/LiveChatTransport.h"
#include "platform/HttpClient.h"
#include "platform/NetGuard.h"
#include "platform/SecretStore.h"
#include "prefs/Prefs.h"
#include "support/QtApp.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace roza {
namespace {

using namespace std::chrono_literals;
using Kind = TalkCaptions::Kind;

// player is pasted into the script as it stands, so it must be a valid JavaScript object. The
// script comes ahead of the body, so the variable is set before the body's elements exist.
std::string talkWatchPage(const std::string& player, const std::string& body = "") {
    return "<!doctype html><script>window.ytInitialPlayerResponse = " + player + ";</script><body>" + body + "</body>";
}

// The page lists one caption track but holds no line at first: a click on "Show transcript"
// inserts it. A reading that ends with lines has therefore gone through the button, and the stamp
// 0:18 comes out as 18 seconds.
const std::string kTalkWithCaptions =
    talkWatchPage("{playabilityStatus:{status:'OK'},captions:{playerCaptionsTracklistRenderer:{captionTracks:[{}]}}}",
                  "<button aria-label=\"Show transcript\" onclick=\"document.body.insertAdjacentHTML('beforeend', "
                  "'<transcript-segment-view-model><div class=ytwTranscriptSegmentViewModelTimestamp>0:18</div><span "
                  "class=ytAttributedStringHost>Said out loud.</span></transcript-segment-view-model>')\"></button>");
// Playable but without a caption list, which is an answer and ends as none.
const std::string kNoCaptionList = talkWatchPage("{playabilityStatus:{status:'OK'}}");
// Here the player refuses, which says nothing about captions, so the reading ends as failed and
// not as none.
const std::string kRefusing = talkWatchPage("{playabilityStatus:{status:'LOGIN_REQUIRED'}}");

// Finds no address for any name, so a look-up through this resolver ends without a connection.
std::optional<std::vector<IPAddress>> talkNowhere(const std::string&, int) { return std::nullopt; }

// Builds a reply in the event-stream form: one data line with a blank line after it for each
// piece, then the closing [DONE]. The pieces go into the JSON unescaped, so they must hold no
// quotes or backslashes.
std::string events(const std::vector<std::string>& pieces) {
    std::string out;
    for (const std::string& piece : pieces) out += R"(data: {"choices":[{"delta":{"content":")" + piece + "\"}}]}\n\n";
    return out + "data: [DONE]\n\n";
}

class VideoTalkTest : public ::testing::Test {
protected:
    // Runs once, ahead of the suite's first test, so the data folder is set before any VideoTalk
    // is made here.
    static void SetUpTestSuite() {
        // In the run's temporary folder, which goes with the run's home.
        static const fs::path data = [] {
            // mkdtemp replaces the six X's in place, so it needs a writable string that ends in
            // them. If it fails, the temporary folder itself is used.
            std::string pattern = (fs::temp_directory_path() / "roza-videotalk-test-XXXXXX").string();
            const char* made = ::mkdtemp(pattern.data());
            return made ? fs::path(made) : fs::temp_directory_path();
        }();
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    }
    void SetUp() override {
        qtApp();
        // setResolver hands back the resolver it replaces, which TearDown needs in order to
        // restore it for other suites.
        kept_ = NetGuard::setResolver(talkNowhere);
        fs::create_directories(folder);
    }
    void TearDown() override {
        NetGuard::setResolver(kept_);
        fs::remove_all(folder);
    }

    // Readers of this page, counted.
    VideoTalk::ReaderMaker readersOf(const std::string& page) {
        // The page is copied into the maker, but the counter is reached through the fixture, so a
        // maker must not outlive its test. It counts readers made, whether or not their reading
        // finishes.
        return [this, page] {
            ++readings;
            return std::make_unique<CaptionReader>(page);
        };
    }
    // A video id no other test uses, so the memories start empty for it.
    static std::string freshVideo() { return "v-" + uuidString(); }

    // An engine whose service streams what `reply` gives, through a loopback server.
    std::shared_ptr<Chat> engine(test::TestHttpServer::Handler reply, bool configured = true,
                                 NetGuard::Resolver resolve = {}) {
        // The fixture keeps the server so that it outlives this call. Another call replaces it,
        // and an engine made earlier can then no longer count on it.
        server = std::make_unique<test::TestHttpServer>(std::move(reply));
        // Needs the port of a running server, so it comes second. It leads requests for the
        // made-up host to that port.
        override_ = std::make_unique<Http::LoopbackOverride>("chat.example", server->port());
        if (configured) {
            writeReplacing(
                folder / "prefs.json",
                R"({"aiServices":{"other":{"baseUrl":"http://chat.example/v1","model":"m1"}},"aiActive":"other"})");
            // The key is filed under "other", the same service that prefs.json makes active, so
            // that Chat can find it.
            EXPECT_FALSE(SecretStore::write(Chat::kKeyService, Chat::keyAccount("other"), "sk-o"));
        } else {
            // With no service named, the engine exists but has nothing to ask.
            writeReplacing(folder / "prefs.json", "{}");
        }
        // The guard is satisfied with an ordinary public address, while the override takes the
        // connection to the loopback server.
        if (!resolve)
            resolve = [](const std::string&, int) -> std::optional<std::vector<IPAddress>> {
                return std::vector<IPAddress>{*IPAddress::parseV4("93.184.216.34")};
            };
        // The resolver is given to this guard directly, so the chat does not depend on the one
        // from SetUp, which finds nothing.
        ChatPoster poster{std::make_shared<LiveChatTransport>(), NetGuard{std::move(resolve)}};
        return std::make_shared<Chat>(Prefs::open(folder / "prefs.json"), std::move(poster));
    }
    // Puts the captions in place through show, without a reading, so that summarise can be called
    // at once. The sentence does not occur in the watch page, so a request that carries it got it
    // from here. chat may be null.
    std::unique_ptr<VideoTalk> withLines(std::shared_ptr<Chat> chat) {
        auto talk = std::make_unique<VideoTalk>(freshVideo(), "A video", std::move(chat), readersOf(kTalkWithCaptions));
        talk->show(TalkCaptions::of({{18, "A sentence only the captions hold."}}), TalkSummary::idle(), std::nullopt);
        return talk;
    }

    int readings = 0;
    NetGuard::Resolver kept_;
    // Declared ahead of secrets, whose initialiser uses it: members are initialised in the order
    // of their declaration.
    fs::path folder = fs::temp_directory_path() / ("roza-videotalk-" + uuidString());
    Environment::Override secrets{"ROZA_SECRETS_FILE", (folder / "secrets.json").string()};
    std::unique_ptr<test::TestHttpServer> server;
    // Declared after the server and so destroyed before it, which means the override does not
    // outlast the port it leads to.
    std::unique_ptr<Http::LoopbackOverride> override_;
};

TEST_F(VideoTalkTest, linesAndNoneAreRememberedButNeverAFailure) {
    const struct {
        const std::string* page;
        Kind kind;
        bool remembered;
    } cases[] = {{&kTalkWithCaptions, Kind::lines, true},
                 {&kNoCaptionList, Kind::none, true},
                 {&kRefusing, Kind::failed, false}};
    for (const auto& c : cases) {
        const std::string video = freshVideo();
        VideoTalk first(video, "A video", nullptr, readersOf(*c.page));
        first.start();
        // The reading only begins in start(), so its result cannot be there yet.
        EXPECT_EQ(first.captions().kind, Kind::looking);
        ASSERT_TRUE(spinUntil([&] { return first.captions().kind != Kind::looking; }, 60000));
        EXPECT_EQ(first.captions().kind, c.kind);
        if (c.kind == Kind::lines) {
            EXPECT_EQ(first.captions().lines, (std::vector<CaptionLine>{{18, "Said out loud."}}));
        }

        // The first talk's reader has been counted too, so the count starts again for the second.
        readings = 0;
        VideoTalk again(video, "A video", nullptr, readersOf(*c.page));
        again.start();
        // Checked without spinning: start() either finds the answer in memory and makes no reader,
        // or makes one on the spot. Lines and none give 0, a failure gives 1, so a video that
        // failed once is tried again.
        EXPECT_EQ(readings, c.remembered ? 0 : 1);
        if (c.remembered) {
            EXPECT_EQ(again.captions(), first.captions());
        }
        // After a failure the second talk's reading is still under way here and has to be ended.
        again.stop();
    }
}

TEST_F(VideoTalkTest, twoLooksMakeOneReading) {
    VideoTalk talk(freshVideo(), "A video", nullptr, readersOf(kNoCaptionList));
    talk.look();
    // The first look is still under way, so this one must join it rather than make a second
    // reader.
    talk.look();
    EXPECT_EQ(readings, 1);
    ASSERT_TRUE(spinUntil([&] { return talk.captions().kind == Kind::none; }, 60000));
    EXPECT_FALSE(talk.reading());
}

TEST_F(VideoTalkTest, aStopDropsTheLateAnswer) {
    VideoTalk talk(freshVideo(), "A video", nullptr, readersOf(kTalkWithCaptions));
    talk.start();
    // Without a reading under way the stop would have nothing to drop, and the test would pass for
    // no reason.
    ASSERT_TRUE(talk.reading());
    talk.stop();
    EXPECT_FALSE(talk.reading());
    // Gives an answer that was already on its way the time to turn up; it must change nothing.
    spinFor(1500);
    EXPECT_EQ(talk.captions().kind, Kind::looking);
}

TEST_F(VideoTalkTest, aStreamedSummaryIsDoneAndRemembered) {
    std::shared_ptr<Chat> chat = engine([](const test::HttpExchange& exchange) {
        // The handler reports through its reply what it saw: had the caption line been missing
        // from the request, the summary would read "Nothing came." and the comparison below would
        // fail.
        const bool sent = exchange.body.find("A sentence only the captions hold.") != std::string::npos;
        return test::HttpReply{200,
                               {{"Content-Type", "text/event-stream"}},
                               events(sent ? std::vector<std::string>{"It says ", "one thing."}
                                           : std::vector<std::string>{"Nothing came."})};
    });
    std::unique_ptr<VideoTalk> talk = withLines(chat);
    talk->summarise();
    // The waiting state is set within summarise itself, before any reply can have been handled.
    EXPECT_EQ(talk->summary(), TalkSummary::waiting());
    ASSERT_TRUE(spinUntil([&] { return talk->summary().kind == TalkSummary::Kind::done; }, 60000));
    // The two streamed pieces are joined as they come, so the blank at the end of "It says " has
    // to survive.
    EXPECT_EQ(talk->summary(), TalkSummary::done("It says one thing."));

    // This talk has the same video id but no engine, so its summary can only come from memory.
    VideoTalk again(talk->video(), "A video", nullptr, readersOf(kTalkWithCaptions));
    again.start();
    EXPECT_EQ(again.summary(), TalkSummary::done("It says one thing."));
    EXPECT_EQ(again.upTo(), std::nullopt);
    again.stop();
}

TEST_F(VideoTalkTest, summariesThatFailSayWhy) {
    const struct {
        std::string reply;
        bool configured;
        TalkSummary summary;
    } cases[] = {
        {events({"   "}), true, TalkSummary::failed(std::string(VideoSummary::kNothingSaid))},
        {events({"x"}), false, TalkSummary::failed(std::string(VideoSummary::kNeedsAI))},
    };
    for (const auto& c : cases) {
        std::shared_ptr<Chat> chat = engine(
            [reply = c.reply](const test::HttpExchange&) {
                return test::HttpReply{200, {{"Content-Type", "text/event-stream"}}, reply};
            },
            c.configured);
        std::unique_ptr<VideoTalk> talk = withLines(chat);
        talk->summarise();
        ASSERT_TRUE(spinUntil([&] { return talk->summary().kind == TalkSummary::Kind::failed; }, 60000));
        EXPECT_EQ(talk->summary(), c.summary);
        talk.reset();
    }
    // No engine to be had at all.
    std::unique_ptr<VideoTalk> talk = withLines(nullptr);
    talk->summarise();
    // No spinning here: with no engine the failure is there as soon as summarise returns.
    EXPECT_EQ(talk->summary(), TalkSummary::failed(std::string(VideoSummary::kNeedsAI)));
}

TEST_F(VideoTalkTest, aStopWhileWritingEndsIdle) {
    std::atomic<bool> release{false};
    std::shared_ptr<Chat> chat = engine([&](const test::HttpExchange&) {
        // Holds the reply back for at most two seconds, 100 rounds of 20 ms, so that the stop
        // finds the summary still being written.
        for (int i = 0; i < 100 && !release; ++i) std::this_thread::sleep_for(20ms);
        return test::HttpReply{200, {{"Content-Type", "text/event-stream"}}, events({"late"})};
    });
    std::unique_ptr<VideoTalk> talk = withLines(chat);
    // Leaves the talk as the engine's only owner in this test, so that the stop also decides what
    // becomes of the engine.
    chat.reset();
    talk->summarise();
    EXPECT_EQ(talk->summary(), TalkSummary::waiting());
    talk->stop();
    // Only after the stop, so that the reply comes in when nobody wants it any more.
    release = true;
    ASSERT_TRUE(spinUntil([&] { return talk->summary().kind == TalkSummary::Kind::idle; }, 60000));
    // Idle must also last: a late reply gets this long to overturn it.
    spinFor(300);
    EXPECT_EQ(talk->summary(), TalkSummary::idle());
    // A summary cut short is not remembered, so the next talk about this video starts without one.
    EXPECT_FALSE(VideoTalkMemory::summaries().contains(talk->video()));
}

// A stop while the summary's request stands in a look-up that no cancel ends (a name look-up here,
// a keyring's in the field) returns at once: the engine, which waits for its ask's thread as it
// goes, is let go off the main thread, and goes once the look-up ends.
TEST_F(VideoTalkTest, aStopNeverWaitsOnTheAsksThread) {
    // The flags are shared pointers copied into the resolver, because the ask's thread may still
    // use them after the test's own variables have gone.
    auto inLookUp = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Chat> chat = engine(
        [](const test::HttpExchange&) {
            return test::HttpReply{200, {{"Content-Type", "text/event-stream"}}, events({"late"})};
        },
        true,
        [inLookUp, release, ended](const std::string&, int) -> std::optional<std::vector<IPAddress>> {
            *inLookUp = true;
            // Bounded, so that a stop that waits here ends the test rather than hangs it.
            for (int i = 0; i < 3000 && !*release; ++i) std::this_thread::sleep_for(10ms);
            *ended = true;
            return std::vector<IPAddress>{*IPAddress::parseV4("93.184.216.34")};
        });
    std::unique_ptr<VideoTalk> talk = withLines(chat);
    chat.reset();
    talk->summarise();
    // The stop is worth testing only once the thread really stands in the look-up.
    ASSERT_TRUE(spinUntil([&] { return inLookUp->load(); }, 60000));
    talk->stop();
    // Had the stop waited, the look-up would have run to its own limit of 3000 rounds of 10 ms,
    // about 30 seconds, and set ended before this line.
    EXPECT_FALSE(ended->load()) << "the stop returned while the ask's thread still stood in its look-up";
    *release = true;
    ASSERT_TRUE(spinUntil([&] { return ended->load(); }, 60000));
    // The engine goes on the utility pool once its ask has ended.
    EXPECT_TRUE(ThreadPool::utility().waitUntilIdle(std::chrono::minutes(1)));
}

// Summarise does nothing without caption lines, and nothing while one is under way.
TEST_F(VideoTalkTest, summariseWaitsForLinesAndForTheSummaryUnderWay) {
    // Atomic because the handler counts while the test's own thread goes on.
    std::atomic<int> asked{0};
    std::shared_ptr<Chat> chat = engine([&](const test::HttpExchange&) {
        ++asked;
        return test::HttpReply{200, {{"Content-Type", "text/event-stream"}}, events({"One."})};
    });
    VideoTalk looking(freshVideo(), "A video", chat, readersOf(kTalkWithCaptions));
    for (const TalkCaptions& captions : {TalkCaptions::looking(), TalkCaptions::none(), TalkCaptions::failed()}) {
        // Each round puts one of the states without lines in place directly, so no reading is
        // needed.
        looking.show(captions, TalkSummary::idle(), std::nullopt);
        looking.summarise();
        EXPECT_EQ(looking.summary(), TalkSummary::idle());
    }
    std::unique_ptr<VideoTalk> talk = withLines(chat);
    talk->summarise();
    // The first call has already set the summary to waiting, so this one must send nothing.
    talk->summarise();
    ASSERT_TRUE(spinUntil([&] { return talk->summary().kind == TalkSummary::Kind::done; }, 60000));
    // Both talks share this engine, so the single request also shows that the three early calls
    // sent none.
    EXPECT_EQ(asked, 1);
}

} // namespace
} // namespace roza
