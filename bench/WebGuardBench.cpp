// What the web page's guard costs. References: a request guard decision within 5 µs; 200 loopback
// requests through the guard proxy within 1.2 times the same requests sent directly; a warm page
// load of a small local page to ready within 150 ms.

#include "platform/WebGuardProxy.h"
#include "support/QtApp.h"
#include "support/RawExchange.h"
#include "support/TestHttpServer.h"
#include "UI/WebPage/plain/WebPageGuard.h"
#include "UI/WebPage/WebPage.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QUrl>

using namespace roza;

namespace {

void BM_RequestGuardDecision(benchmark::State& state) {
    const QUrl urls[] = {QUrl("https://cdn.example.com/assets/app.js?v=3"), QUrl("http://10.0.0.1/a.png"),
                         QUrl("http://127.0.0.1:8080/status"), QUrl("wss://live.example.com/socket")};
    std::size_t at = 0;
    for (auto _ : state) {
        // As the guard does: the engine's address as text, then the rule.
        const QUrl& url = urls[at++ % 4];
        benchmark::DoNotOptimize(WebPageRules::requestRefused(url.toString(QUrl::FullyEncoded).toStdString(), false));
    }
    state.counters["aim_us"] = 5;
}
BENCHMARK(BM_RequestGuardDecision);

test::HttpReply smallPage(const test::HttpExchange&) {
    return {200, {{"Content-Type", "text/html"}}, std::string(2048, 'x')};
}

void BM_LoopbackRequests(benchmark::State& state) {
    const bool throughProxy = state.range(0) == 1;
    test::TestHttpServer server(smallPage);
    WebGuardProxy proxy([](const std::string&, int) { return std::vector<std::string>{"127.0.0.1"}; });
    const std::string origin = "127.0.0.1:" + std::to_string(server.port());
    const std::string request = throughProxy ? "GET http://" + origin + "/a HTTP/1.1\r\nHost: " + origin + "\r\n\r\n"
                                             : "GET /a HTTP/1.1\r\nHost: " + origin + "\r\nConnection: close\r\n\r\n";
    const int port = throughProxy ? proxy.port() : server.port();
    for (auto _ : state)
        for (int i = 0; i < 200; ++i) benchmark::DoNotOptimize(test::rawExchange(port, request));
    state.SetLabel(throughProxy ? "200 requests through the proxy (aim: within 1.2x direct)" : "200 requests direct");
}
BENCHMARK(BM_LoopbackRequests)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WarmPageLoad(benchmark::State& state) {
    qtApp();
    test::TestHttpServer server([](const test::HttpExchange&) {
        return test::HttpReply{200,
                               {{"Content-Type", "text/html"}},
                               "<html><head><title>Page A</title></head><body><h1>Page A</h1><a id='next' "
                               "href='/b'>On to B</a></body></html>"};
    });
    WebPage page(WebPageGuard{NetGuard{NetGuard::systemResolve}, true});
    const std::string address = server.url("/a");
    page.load(address); // warms the engine, its renderer and the connection
    spinUntil([&] { return page.phase() == WebPage::Phase::ready; }, 20000);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        page.load(address);
        spinUntil([&] { return page.phase() == WebPage::Phase::ready; }, 20000);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["aim_ms"] = 150;
    page.close();
}
BENCHMARK(BM_WarmPageLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace

BENCHMARK_MAIN();
