#include "boards/BoardNet.h"

#include "base/JSONValue.h"
#include "boards/StrictJSON.h"
#include "platform/HttpClient.h"
#include "platform/NetGuard.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>

namespace roza {
namespace {

using test::HttpExchange;
using test::HttpReply;
using test::TestHttpServer;

constexpr const char* kHost = "pictures.example.com";

std::string fetchText(const BoardNet& net, const std::string& url, std::int64_t most = 1000) {
    try {
        return "body:" + net.fetch("GET", url, std::nullopt, most, BoardNet::defaultHeaders());
    } catch (const BoardImportError& error) {
        return error.message();
    }
}

// A loopback server standing for a public site: the guard sees a public address, the connection
// goes to 127.0.0.1.
class BoardNetLiveTest : public ::testing::Test {
protected:
    BoardNetLiveTest()
        : server_([this](const HttpExchange& exchange) { return answer(exchange); }), override_(kHost, server_.port()) {
        previous_ = NetGuard::setResolver([](const std::string&, int) -> std::optional<std::vector<IPAddress>> {
            return std::vector<IPAddress>{IPAddress{IPAddress::V4{93, 184, 216, 34}}};
        });
        net_ = BoardNet::over(LiveBoardTransport::shared());
        net_.sleep = [this](double seconds) { waits_.push_back(seconds); };
    }
    ~BoardNetLiveTest() override { NetGuard::setResolver(previous_); }

    void reply(HttpReply next) {
        std::lock_guard guard(lock_);
        replies_.push_back(std::move(next));
    }
    HttpReply answer(const HttpExchange&) {
        std::lock_guard guard(lock_);
        if (replies_.empty()) return HttpReply{500, {}, "no reply queued"};
        HttpReply next = replies_.front();
        if (replies_.size() > 1) replies_.pop_front();
        return next;
    }
    static std::string url(const std::string& path = "/board") { return std::string("http://") + kHost + path; }

    std::mutex lock_;
    std::deque<HttpReply> replies_;
    TestHttpServer server_;
    Http::LoopbackOverride override_;
    NetGuard::Resolver previous_;
    BoardNet net_;
    std::vector<double> waits_;
};

TEST_F(BoardNetLiveTest, StatusesEndTheFetchWithTheirText) {
    struct Case {
        int status;
        std::string text;
    };
    const std::vector<Case> cases = {
        {200, "body:page"},
        {401, std::string(kBoardPrivate)},
        {403, std::string(kBoardPrivate)},
        {404, std::string(kBoardNothingThere)},
        {301, std::string(kBoardElsewhere)},
        {302, std::string(kBoardElsewhere)},
        {418, std::string(kBoardRefused)},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard guard(lock_);
            replies_.clear();
        }
        std::vector<std::pair<std::string, std::string>> headers;
        if (c.status == 301 || c.status == 302) headers.emplace_back("Location", "http://10.0.0.8/");
        reply({c.status, headers, "page"});
        const std::size_t before = server_.received().size();
        EXPECT_EQ(fetchText(net_, url()), c.text) << c.status;
        EXPECT_EQ(server_.received().size(), before + 1) << "one request, no redirect followed: " << c.status;
    }
    EXPECT_TRUE(waits_.empty());
}

TEST_F(BoardNetLiveTest, ABodyAtTheLimitIsTakenAndOneMoreIsTooLarge) {
    reply({200, {}, std::string(100, 'a')});
    EXPECT_EQ(fetchText(net_, url(), 100), "body:" + std::string(100, 'a'));
    EXPECT_EQ(fetchText(net_, url(), 99), kBoardTooLarge);
}

TEST_F(BoardNetLiveTest, ATransferBrokenAfterTheHeadIsNotRetried) {
    reply({200, {{"Content-Length", "5000"}}, "only a little"});
    EXPECT_EQ(fetchText(net_, url()), kBoardCutOff);
    EXPECT_EQ(server_.received().size(), 1u);
    EXPECT_TRUE(waits_.empty());
}

TEST_F(BoardNetLiveTest, ABusySiteIsAskedThreeTimesWithGrowingWaits) {
    reply({503, {}, "busy"});
    EXPECT_EQ(fetchText(net_, url()), kBoardBusy);
    EXPECT_EQ(server_.received().size(), 3u);
    EXPECT_EQ(waits_, (std::vector<double>{1, 2}));
}

TEST_F(BoardNetLiveTest, RetryAfterSetsTheWait) {
    struct Case {
        std::string retryAfter;
        std::vector<double> waits;
        std::string text;
        std::size_t requests;
    };
    const std::vector<Case> cases = {
        {"0", {1}, "body:done", 2},
        {"3", {3}, "body:done", 2},
        {"30", {}, std::string(kBoardBusy), 1},
        {"Wed, 21 Oct 2026 07:28:00 GMT", {1}, "body:done", 2},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard guard(lock_);
            replies_.clear();
        }
        waits_.clear();
        reply({429, {{"Retry-After", c.retryAfter}}, ""});
        reply({200, {}, "done"});
        const std::size_t before = server_.received().size();
        EXPECT_EQ(fetchText(net_, url()), c.text) << c.retryAfter;
        EXPECT_EQ(waits_, c.waits) << c.retryAfter;
        EXPECT_EQ(server_.received().size() - before, c.requests) << c.retryAfter;
    }
}

TEST_F(BoardNetLiveTest, RequestsCarryTheUserAgentAndPostsTheirType) {
    reply({200, {}, R"({"data":{}})"});
    EXPECT_NO_THROW(net_.postJSON(url("/graphql"), "{}", 1000));
    const auto received = server_.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].body, "{}");
    EXPECT_EQ(received[0].headers.at("user-agent"), kBoardUserAgent);
    EXPECT_EQ(received[0].headers.at("content-type"), "application/json");
}

// A scripted transport on a clock of the test's own.
class ScriptedTransport final : public BoardTransport {
public:
    std::function<BoardReply(const BoardRequest&)> answer;
    std::vector<BoardRequest> sent;
    BoardReply send(const BoardRequest& request) override {
        sent.push_back(request);
        return answer(request);
    }
};

class BoardNetRulesTest : public ::testing::Test {
protected:
    BoardNetRulesTest() {
        previous_ = NetGuard::setResolver([this](const std::string&, int) -> std::optional<std::vector<IPAddress>> {
            ++lookUps_;
            return answers_.empty() ? std::vector<IPAddress>{IPAddress{IPAddress::V4{93, 184, 216, 34}}}
                                    : answers_[std::min(lookUps_ - 1, answers_.size() - 1)];
        });
        net_.transport = transport_;
        net_.now = [this] { return start_ + std::chrono::milliseconds(elapsedMillis_); };
        net_.sleep = [this](double seconds) {
            waits_.push_back(seconds);
            elapsedMillis_ += static_cast<long>(seconds * 1000);
        };
    }
    ~BoardNetRulesTest() override { NetGuard::setResolver(previous_); }

    std::shared_ptr<ScriptedTransport> transport_ = std::make_shared<ScriptedTransport>();
    BoardNet net_;
    BoardNet::Clock::time_point start_ = BoardNet::Clock::now();
    long elapsedMillis_ = 0;
    std::vector<double> waits_;
    std::vector<std::vector<IPAddress>> answers_;
    std::size_t lookUps_ = 0;
    NetGuard::Resolver previous_;
};

TEST_F(BoardNetRulesTest, APastDeadlineSendsNothing) {
    transport_->answer = [](const BoardRequest&) { return BoardReply::answer(200, "x"); };
    net_.deadline = start_ - std::chrono::seconds(1);
    EXPECT_EQ(fetchText(net_, "https://www.are.na/a/b"), kBoardTimedOut);
    EXPECT_TRUE(transport_->sent.empty());
}

TEST_F(BoardNetRulesTest, AWaitThatDoesNotFitTheDeadlineEndsTheFetch) {
    // Ten seconds ahead; the answer comes after two, asking for nine more: eight are left.
    net_.deadline = start_ + std::chrono::seconds(10);
    transport_->answer = [this](const BoardRequest& request) {
        EXPECT_NEAR(request.timeout, 10 - elapsedMillis_ / 1000.0, 0.001);
        elapsedMillis_ += 2000;
        return BoardReply::answer(429, "", {{"retry-after", "9"}});
    };
    EXPECT_EQ(fetchText(net_, "https://www.are.na/a/b"), kBoardBusy);
    EXPECT_EQ(transport_->sent.size(), 1u);
    EXPECT_TRUE(waits_.empty());
}

TEST_F(BoardNetRulesTest, AnAttemptWithoutDeadlineMayTakeTwentyFiveSecondsAndAsksOneByteMore) {
    transport_->answer = [](const BoardRequest&) { return BoardReply::answer(200, "x"); };
    EXPECT_EQ(fetchText(net_, "https://www.are.na/a/b", 77), "body:x");
    ASSERT_EQ(transport_->sent.size(), 1u);
    EXPECT_EQ(transport_->sent[0].timeout, 25);
    EXPECT_EQ(transport_->sent[0].most, 78);
}

TEST_F(BoardNetRulesTest, FailuresAreTriedThreeTimesWithShortWaits) {
    struct Case {
        BoardReply::Kind kind;
        std::string_view text;
    };
    for (const Case& c :
         {Case{BoardReply::Kind::offline, kBoardOffline}, Case{BoardReply::Kind::timedOut, kBoardTimedOut},
          Case{BoardReply::Kind::failed, kBoardTimedOut}}) {
        transport_->sent.clear();
        waits_.clear();
        transport_->answer = [&](const BoardRequest&) { return BoardReply::of(c.kind); };
        EXPECT_EQ(fetchText(net_, "https://www.are.na/a/b"), c.text);
        EXPECT_EQ(transport_->sent.size(), 3u);
        EXPECT_EQ(waits_, (std::vector<double>{0.4, 0.8}));
    }
}

TEST_F(BoardNetRulesTest, RefusedAddressesSendNothing) {
    transport_->answer = [](const BoardRequest&) { return BoardReply::answer(200, "x"); };
    for (const std::string url :
         {"https://127.0.0.1/a", "https://192.168.1.4/a", "ftp://www.are.na/a", "not an address", "https://[::1]/a"})
        EXPECT_EQ(fetchText(net_, url), kBoardUnreachableLink) << url;
    EXPECT_TRUE(transport_->sent.empty());
}

TEST_F(BoardNetRulesTest, ANameIsLookedUpOncePerAttemptAndOnlyItsCheckedAnswerIsUsed) {
    // The name answers public first, then this machine: the transport gets the public answer only,
    // and the retry that would connect to the loopback answer is refused before anything is sent.
    answers_ = {{IPAddress{IPAddress::V4{93, 184, 216, 34}}}, {IPAddress{IPAddress::V4{127, 0, 0, 1}}}};
    transport_->answer = [](const BoardRequest&) { return BoardReply::answer(503, ""); };
    EXPECT_EQ(fetchText(net_, "https://rebind.example.com/board"), kBoardUnreachableLink);
    EXPECT_EQ(lookUps_, 2u);
    ASSERT_EQ(transport_->sent.size(), 1u);
    EXPECT_EQ(transport_->sent[0].pinnedAddresses, (std::vector<std::string>{"93.184.216.34"}));
}

TEST_F(BoardNetRulesTest, JSONRepliesAreChecked) {
    const auto post = [&](std::string reply) -> std::string {
        transport_->answer = [reply](const BoardRequest&) { return BoardReply::answer(200, reply); };
        try {
            return "body:" + net_.postJSON("https://api.www.cosmos.so/graphql", "{}", 1000);
        } catch (const BoardImportError& error) {
            return error.message();
        }
    };
    EXPECT_EQ(post(R"({"errors":[{"message":"no"}]})"), kSiteChanged);
    EXPECT_EQ(post(R"({"errors":[],"data":1})"), R"(body:{"errors":[],"data":1})");
    EXPECT_EQ(post("<html>"), "body:<html>");

    transport_->answer = [](const BoardRequest&) { return BoardReply::answer(200, "<html><body>hi</body></html>"); };
    try {
        net_.getJSON("https://api.are.na/v3/channels/x");
        ADD_FAILURE() << "an HTML page is no JSON";
    } catch (const BoardImportError& error) {
        EXPECT_EQ(error.message(), kSiteChanged);
    }
}

} // namespace
} // namespace roza
