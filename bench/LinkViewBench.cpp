// Opening a saved link in the window. References: a link opened to a ready page within 300 ms once
// the engine is warm (a browser tab opens a small local page in about that); twenty opens and
// closes leave no web view alive and resident memory within 40 MB of what the first left.
//
// The link's made-up public name is answered by a loopback page server, through the program's own
// guard and proxy, as in the web page's snapshot runs.

#include "base/WebAddress.h"
#include "BenchMain.h"
#include "Figures.h"
#include "platform/ConnectOverride.h"
#include "platform/NetGuard.h"
#include "support/QtApp.h"
#include "support/TestHttpServer.h"
#include "UI/Link/LinkFullView.h"
#include "UI/Link/LinkViewModel.h"
#include "UI/WebPage/WebPage.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QWidget>

#include <fstream>
#include <memory>
#include <unistd.h>

using namespace roza;

namespace {

constexpr const char* kHost = "bench.roza-check.example";

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The page server and the name that reaches it, for the whole run.
struct Web {
    test::TestHttpServer server{[](const test::HttpExchange&) {
        return test::HttpReply{200,
                               {{"Content-Type", "text/html"}},
                               "<html><head><title>Page A</title></head><body><h1>Page A</h1><a id='next' "
                               "href='/b'>On to B</a></body></html>"};
    }};
    Web() {
        ConnectOverride::push({kHost, server.port()});
        NetGuard::setResolver([](const std::string& host, int) -> std::optional<std::vector<IPAddress>> {
            if (host == kHost) return std::vector<IPAddress>{*IPAddress::parseV4("93.184.216.34")};
            return std::nullopt;
        });
    }
};

Web& web() {
    static Web* shared = new Web;
    return *shared;
}

LibraryItem savedLink() {
    LibraryItem item;
    item.id = "bench-link";
    item.kind = "link";
    item.title = "Page A";
    item.url = std::string("http://") + kHost + "/a";
    return item;
}

// Opens the link in a window, waits for its page; whether it became ready.
bool openOnce(QWidget& window) {
    auto view = std::make_unique<LinkFullView>(savedLink(), &window);
    view->resize(window.size());
    view->show();
    LinkViewModel* model = &view->model();
    const bool ready = spinUntil([&] { return model->page().phase() == WebPage::Phase::ready; }, 20000);
    view.reset(); // the view's teardown closes the page
    return ready;
}

QWidget& window() {
    static QWidget* shared = [] {
        auto* made = new QWidget;
        made->resize(1280, 800);
        made->show();
        return made;
    }();
    return *shared;
}

void BM_OpenLinkToReady(benchmark::State& state) {
    qtApp();
    web();
    openOnce(window()); // warms the engine, its renderer and the connection
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto view = std::make_unique<LinkFullView>(savedLink(), &window());
        view->resize(window().size());
        view->show();
        LinkViewModel* model = &view->model();
        if (!spinUntil([&] { return model->page().phase() == WebPage::Phase::ready; }, 20000))
            state.SkipWithError("the link never became ready");
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        bench::noteRound("open", 0, double(clock.nsecsElapsed()) / 1e6);
        view.reset();
        spinFor(50);
    }
    state.counters["aim_ms"] = 300;
    bench::judgeStep("link view", "a saved link opened until its page is ready", "open", 0, 300);
}
BENCHMARK(BM_OpenLinkToReady)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_TwentyOpensAndCloses(benchmark::State& state) {
    qtApp();
    web();
    openOnce(window());
    spinUntil([] { return WebPage::liveViews() == 0; }, 5000);
    const double first = residentMegabytes();
    int views = 0;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i)
            if (!openOnce(window())) state.SkipWithError("a link never became ready");
        spinUntil([] { return WebPage::liveViews() == 0; }, 5000);
        views = WebPage::liveViews();
    }
    state.counters["live_views"] = views;
    state.counters["rss_growth_MB"] = residentMegabytes() - first;
    state.counters["aim_MB"] = 40;
    state.SetLabel("web views alive after (aim 0), resident growth over the first open (aim within 40 MB)");
    bench::judgeAtMost("link view: alive", views, 0,
                       "[link view] twenty opens and closes: web views alive after " + std::to_string(views) +
                           "; aim 0");
    const double growth = residentMegabytes() - first;
    char line[160];
    std::snprintf(line, sizeof line,
                  "[link view] twenty opens and closes: resident memory %+.1f MB over the first open; aim within 40 MB",
                  growth);
    bench::judgeAtMost("link view: growth", growth, 40, line);
}
BENCHMARK(BM_TwentyOpensAndCloses)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

ROZA_BENCHMARK_MAIN();
