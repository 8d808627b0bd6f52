#include "UI/WebPage/WebPage.h"

#include "base/ThreadPool.h"
#include "platform/WebGuardProxy.h"
#include "support/QtApp.h"
#include "support/TestHttpServer.h"
#include "UI/WebPage/WebEngine.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QOpenGLContext>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

namespace roza {
namespace {

using namespace std::chrono_literals;
using Phase = WebPage::Phase;

const WebPage::Timings kShort{std::chrono::milliseconds(1500), std::chrono::milliseconds(300)};

test::HttpReply pages(const test::HttpExchange& exchange) {
    const std::string& path = exchange.target;
    if (path == "/a")
        return {200, {{"Content-Type", "text/html"}}, "<html><head><title>A</title></head><body>A</body></html>"};
    if (path == "/to-private") return {302, {{"Location", "http://10.0.0.1/"}}, ""};
    if (path == "/pictures")
        return {200,
                {{"Content-Type", "text/html"}},
                "<html><body><img src='http://10.9.8.7/a.png'><img src='http://private.example/b.png'>"
                "<script>fetch('http://192.168.77.1/c')</script></body></html>"};
    if (path == "/slow") {
        std::this_thread::sleep_for(4s);
        return {200, {}, "late"};
    }
    return {404, {{"Content-Type", "text/html"}}, "<html><body><p>Not here.</p></body></html>"};
}

std::optional<std::vector<IPAddress>> testResolver(const std::string& host, int) {
    if (host == "private.example") return std::vector<IPAddress>{*IPAddress::parseV4("10.1.2.3")};
    return std::nullopt;
}

class WebPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The engine's profile lives in the support folder: a throw-away one here, set before the
        // first page makes the profile.
        // In the run's temporary folder, which goes with the run's home.
        static const std::filesystem::path data = [] {
            std::string pattern = (std::filesystem::temp_directory_path() / "roza-webpage-test-XXXXXX").string();
            const char* made = ::mkdtemp(pattern.data());
            return made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
        }();
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    }
    void SetUp() override {
        qtApp();
        keptResolver_ = NetGuard::setResolver(testResolver);
    }
    void TearDown() override {
        NetGuard::setResolver(keptResolver_);
        spinUntil([] { return WebPage::liveViews() == 0; }, 60000);
    }

    static WebPageGuard allowing() { return {NetGuard{testResolver}, true}; }
    static bool settlesAt(const WebPage& page, Phase phase, int ms = 60000) {
        return spinUntil([&] { return page.phase() == phase; }, ms);
    }
    static QVariant evaluate(WebPage& page, const std::string& script) {
        QVariant result;
        bool done = false;
        page.runScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        spinUntil([&] { return done; }, 60000);
        return result;
    }

    test::TestHttpServer server_{pages};
    NetGuard::Resolver keptResolver_;
};

TEST_F(WebPageTest, aPageArrivesReadyWithItsAddressAndOneStyleElement) {
    WebPage page(allowing(), kShort);
    EXPECT_EQ(page.view(), nullptr);
    page.load(server_.url("/a"));
    EXPECT_EQ(page.phase(), Phase::loading);
    EXPECT_EQ(WebPage::liveViews(), 1);
    ASSERT_TRUE(settlesAt(page, Phase::ready));
    EXPECT_EQ(page.address(), server_.url("/a"));
    EXPECT_EQ(page.progress(), 1.0);
    // The style script ran at document creation and again when the content had loaded.
    EXPECT_EQ(evaluate(page, "document.querySelectorAll('#roza-scrollbar').length").toInt(), 1);
    EXPECT_NE(evaluate(page, "document.getElementById('roza-scrollbar').textContent").toString().indexOf("10px"), -1);

    page.close();
    EXPECT_EQ(page.phase(), Phase::idle);
    EXPECT_EQ(page.view(), nullptr);
    EXPECT_EQ(page.address(), server_.url("/a"));
    EXPECT_TRUE(spinUntil([] { return WebPage::liveViews() == 0; }));
    page.reload();
    EXPECT_EQ(page.phase(), Phase::idle);
}

TEST_F(WebPageTest, a404IsTheSitesOwnPageAndEndsReady) {
    WebPage page(allowing(), kShort);
    page.load(server_.url("/missing"));
    EXPECT_TRUE(settlesAt(page, Phase::ready));
}

TEST_F(WebPageTest, aClosedPortIsStuck) {
    int closedPort = 0;
    {
        test::TestHttpServer gone(pages);
        closedPort = gone.port();
    }
    WebPage page(allowing(), {std::chrono::milliseconds(20000), std::chrono::milliseconds(300)});
    page.load("http://127.0.0.1:" + std::to_string(closedPort) + "/");
    EXPECT_TRUE(settlesAt(page, Phase::stuck)) << int(page.phase()) << " " << page.progress();
}

TEST_F(WebPageTest, aPageThatNeverAnswersRunsOutOfPatience) {
    WebPage page(allowing(), kShort);
    page.load(server_.url("/slow"));
    EXPECT_TRUE(settlesAt(page, Phase::stuck));
}

TEST_F(WebPageTest, aRedirectToAPrivateAddressIsRefused) {
    WebPage page(allowing(), kShort);
    page.load(server_.url("/to-private"));
    EXPECT_TRUE(settlesAt(page, Phase::refused));
}

// The check of a navigation that ends after the next page was asked for answers nothing: its
// refusal would stop the page now loading, which would then never arrive.
TEST_F(WebPageTest, aLateRefusalOfAnEarlierNavigationLeavesTheNextPageAlone) {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, released = false;
    const NetGuard holding{[&](const std::string& host, int port) -> std::optional<std::vector<IPAddress>> {
        if (host != "held.example") return testResolver(host, port);
        std::unique_lock hold(lock);
        entered = true;
        changed.notify_all();
        changed.wait(hold, [&] { return released; });
        return std::vector<IPAddress>{*IPAddress::parseV4("10.4.4.4")};
    }};
    WebPage page(WebPageGuard{holding, true}, kShort);
    page.load("http://held.example/");
    // The engine asks about the navigation from the event loop.
    ASSERT_TRUE(spinUntil(
        [&] {
            std::lock_guard hold(lock);
            return entered;
        },
        60000));
    page.load(server_.url("/a"));
    {
        std::lock_guard hold(lock);
        released = true;
    }
    changed.notify_all();
    ASSERT_TRUE(ThreadPool::userInitiated().waitUntilIdle(60s)); // the earlier check has answered
    EXPECT_TRUE(settlesAt(page, Phase::ready)) << int(page.phase());
    EXPECT_EQ(page.address(), server_.url("/a"));
}

// Keeps every worker of a pool busy until released, so that work given to it meanwhile waits: the
// guard's checks of navigations, here.
class PoolHold {
public:
    explicit PoolHold(ThreadPool& pool) : state_(std::make_shared<State>()) {
        for (std::size_t i = 0; i < pool.threadCount(); ++i)
            pool.async([state = state_] {
                std::unique_lock hold(state->lock);
                ++state->holding;
                state->changed.notify_all();
                state->changed.wait(hold, [&] { return state->released; });
            });
        std::unique_lock hold(state_->lock);
        state_->changed.wait(hold, [&] { return state_->holding == pool.threadCount(); });
    }
    ~PoolHold() { release(); }
    void release() {
        std::lock_guard hold(state_->lock);
        state_->released = true;
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        std::size_t holding = 0;
        bool released = false;
    };
    std::shared_ptr<State> state_;
};

// A redirect's target refused by the request judge while the guard's check of it is still under way
// (so nothing stops the engine): the engine tells of the load's end and leaves the view as it was.
// An error page of the engine's own would go on loading after the page had been told refused, and
// its late end would be taken for the end of the page asked for next, which the engine would then
// never tell of: that page would stay refused or stuck.
TEST_F(WebPageTest, aRefusedRedirectLeavesNothingLoadingForTheNextPageToWaitBehind) {
    WebPage page(allowing(), {std::chrono::milliseconds(20000), std::chrono::milliseconds(300)});
    PoolHold checks(ThreadPool::userInitiated());
    page.load(server_.url("/to-private"));
    ASSERT_TRUE(settlesAt(page, Phase::refused));
    ASSERT_TRUE(spinUntil([&] { return page.progress() == 1.0; })); // the engine has told of its end
    EXPECT_EQ(evaluate(page, "location.href").toString().toStdString(), "about:blank"); // none of the engine's
    page.load(server_.url("/a"));
    checks.release();
    EXPECT_TRUE(settlesAt(page, Phase::ready)) << int(page.phase());
    EXPECT_EQ(page.address(), server_.url("/a"));
}

// A request that goes without an answer for its time fails its load there: the page is stuck long
// before its patience runs out, and stays stuck when the server answers after all, where patience
// alone would let the page arrive late.
TEST_F(WebPageTest, aRequestUnansweredForItsTimeFailsItsLoad) {
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool open = false;
        int answered = 0;
    };
    const auto gate = std::make_shared<Gate>();
    test::TestHttpServer late([gate](const test::HttpExchange&) -> test::HttpReply {
        std::unique_lock hold(gate->lock);
        gate->changed.wait(hold, [&] { return gate->open; });
        ++gate->answered;
        return {200, {{"Content-Type", "text/html"}}, "<html><body>Late.</body></html>"};
    });
    WebPage page(allowing(), {std::chrono::minutes(5), std::chrono::milliseconds(300), std::chrono::seconds(1)});
    page.load(late.url("/late"));
    EXPECT_TRUE(settlesAt(page, Phase::stuck)) << int(page.phase());
    {
        std::lock_guard hold(gate->lock);
        gate->open = true;
    }
    gate->changed.notify_all();
    EXPECT_TRUE(spinUntil([&] {
        std::lock_guard hold(gate->lock);
        return gate->answered > 0;
    }));
    spinFor(1000); // what the engine would still do with the answer
    EXPECT_EQ(page.phase(), Phase::stuck);
}

TEST_F(WebPageTest, privateSubResourcesAreNeverRequested) {
    WebPage page(allowing(), kShort);
    page.load(server_.url("/pictures"));
    ASSERT_TRUE(settlesAt(page, Phase::ready));
    spinFor(500);
    // The numeric ones are stopped before they leave the engine; the name that resolves privately is
    // refused by the proxy, which never connects.
    EXPECT_FALSE(WebEngine::proxy().refusedRecently("10.9.8.7", 60s));
    EXPECT_FALSE(WebEngine::proxy().refusedRecently("192.168.77.1", 60s));
    EXPECT_TRUE(WebEngine::proxy().refusedRecently("private.example", 60s));
    for (const auto& exchange : server_.received()) EXPECT_NE(exchange.target, "/b.png");
}

TEST_F(WebPageTest, withoutTheAllowanceLoopbackIsRefused) {
    WebPage page(WebPageGuard{NetGuard{testResolver}, false}, kShort);
    page.load(server_.url("/a"));
    EXPECT_TRUE(settlesAt(page, Phase::refused));
    EXPECT_TRUE(server_.received().empty());
}

TEST_F(WebPageTest, blankTextIsStuckWithNoView) {
    WebPage page(allowing(), kShort);
    page.load("   ");
    EXPECT_EQ(page.phase(), Phase::stuck);
    EXPECT_EQ(page.view(), nullptr);
    EXPECT_EQ(WebPage::liveViews(), 0);
}

// A page closed while an alert it runs for itself stands (a loop of its own inside the engine's call,
// as a confirm, a prompt or a file chooser is) keeps its view until the alert is answered, and lets
// it go then: the view, the page and the alert's box with them went while that call still ran.
TEST_F(WebPageTest, aPageClosedUnderItsOwnAlertGoesOnceTheAlertIsAnswered) {
    WebPage page(allowing(), kShort);
    page.load(server_.url("/a"));
    ASSERT_TRUE(settlesAt(page, Phase::ready));
    // The alert's own loop runs the timers: the page is closed from inside it, and the alert is
    // answered some turns later, unless it went before.
    QPointer<QWidget> box;
    bool seen = false, wentEarly = false, answered = false;
    int turns = 0;
    QTimer inside;
    inside.setInterval(20);
    QObject::connect(&inside, &QTimer::timeout, [&] {
        if (answered) return;
        if (!seen) {
            box = QApplication::activeModalWidget();
            if (!box) return;
            seen = true;
            page.close();
            return;
        }
        if (!box) {
            wentEarly = answered = true;
            return;
        }
        if (++turns < 5) return;
        answered = true;
        box->close();
    });
    inside.start();
    page.runScript("alert('Hello')");
    EXPECT_TRUE(spinUntil([&] { return answered; }));
    inside.stop();
    EXPECT_FALSE(wentEarly) << "the alert went with its view while it stood";
    EXPECT_EQ(page.phase(), Phase::idle);
    EXPECT_TRUE(spinUntil([] { return WebPage::liveViews() == 0; })); // and the view went after it
}

TEST_F(WebPageTest, theLinkViewsPagesHaveNoAllowance) {
    const std::unique_ptr<WebPage> page = WebPage::forLinkView();
    EXPECT_FALSE(page->guardian().allowLoopback);
    EXPECT_EQ(WebPage::refusedLine, "Can't reach that link");
}

bool mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(library) != std::string::npos) return true;
    return false;
}

// Most runs show no web page: the engine, its libraries and the drawing context its pages share come
// with the first page, never with the application.
TEST(WebEngineLoading, theEngineComesWithTheFirstPageAndNotBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: the tests before it opened pages
    EXPECT_EXIT(
        {
            qtApp();
            const bool before = mapped("libQt6WebEngineCore") || mapped("roza-webengine") ||
                                QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts);
            webengine::Engine* engine = WebEngine::engine();
            const bool after = engine && mapped("libQt6WebEngineCore") && mapped("roza-webengine") &&
                               QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts) && engine->liveViews() == 0;
            std::_Exit(before ? 1 : after ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace roza
