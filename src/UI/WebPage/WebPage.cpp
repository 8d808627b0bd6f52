#include "UI/WebPage/WebPage.h"

#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "desktop/OpenInBrowser.h"
#include "kit/design/Colours.h"
#include "platform/WebGuardProxy.h"
#include "UI/WebPage/plain/PageScript.h"
#include "UI/WebPage/WebEngine.h"

#include <QPointer>
#include <QWidget>

namespace roza {

namespace {

// The engine's "aborted": a load replaced by another, as a new address typed while one loads.
constexpr int kAborted = -3;
// How long a refusal by the proxy explains a main-frame failure on that host.
constexpr auto kRefusalMemory = std::chrono::seconds(30);

WebPageRules::CssColour css(const ColourToken& token) {
    // These tokens hold one value in both appearances.
    const SRGB& value = token.light();
    return {value.red, value.green, value.blue, value.alpha};
}

std::string hostOf(const QUrl& url) { return url.host(QUrl::FullyDecoded).toLower().toStdString(); }

} // namespace

WebPage::WebPage(WebPageGuard guard, Timings timings, QObject* parent)
    : QObject(parent), guardian_(std::move(guard)), timings_(timings) {
    if (guardian_.allowLoopback) LoopbackAllowance::hold();
    patience_.setSingleShot(true);
    quiet_.setSingleShot(true);
    unanswered_.setSingleShot(true);
    connect(&patience_, &QTimer::timeout, this, [this] {
        // The load itself goes on: a slow page that arrives after all still ends ready.
        if (phase_ == Phase::loading) setPhase(Phase::stuck);
    });
    connect(&quiet_, &QTimer::timeout, this, [this] {
        if (phase_ != Phase::loading || !page_ || page_->isLoading()) return;
        if (committed_)
            finish();
        else
            setPhase(Phase::stuck);
    });
    connect(&unanswered_, &QTimer::timeout, this, [this] {
        // The request timed out: its load fails there, as a failed load does, and a server that
        // answers after all finds no one waiting.
        if (!page_) return;
        page_->stop();
        if (phase_ != Phase::refused) settle(Phase::stuck);
    });
}

WebPage::~WebPage() {
    close();
    if (guardian_.allowLoopback) LoopbackAllowance::release();
}

std::unique_ptr<WebPage> WebPage::forLinkView() { return std::make_unique<WebPage>(WebPageGuard{NetGuard::current()}); }

QWidget* WebPage::view() const { return page_ ? page_->view() : nullptr; }

int WebPage::liveViews() {
    const webengine::Engine* engine = WebEngine::loadedEngine(); // none before the first page
    return engine ? engine->liveViews() : 0;
}

void WebPage::setBackground(const QColor& colour) {
    if (page_) page_->setBackground(colour);
}

std::string WebPage::documentScript() {
    return WebPageRules::pageScript(css(Colours::pageScrollThumb), css(Colours::pageScrollThumbHover),
                                    css(Colours::black));
}

void WebPage::makeView() {
    webengine::Engine* engine = WebEngine::engine();
    if (!engine) return;
    webengine::PageOptions options = WebEngine::storedPage();
    options.documentScript = QString::fromStdString(documentScript());
    webengine::PageHooks hooks;
    hooks.navigation = [this](const QUrl& url) { return navigation(url); };
    hooks.request = [this](const QUrl& url, bool mainFrame) { return requestRefused(url, mainFrame); };
    hooks.progress = [this](int percent) { progressChanged(percent); };
    hooks.urlChanged = [this](const QUrl& url) { urlChanged(url); };
    hooks.loading = [this](const webengine::LoadReport& report) { loadingChanged(report); };
    hooks.titleChanged = [this] { historyChanged(); };
    hooks.rendererEnded = [this] { settle(Phase::stuck); };
    // Opens in this page's own view; its navigation is checked like any other.
    hooks.newWindow = [this](const QUrl& url) {
        if (page_) page_->load(url);
    };
    page_ = engine->makePage(options, std::move(hooks));
}

bool WebPage::navigation(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("about")) return true;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false; // dropped silently
    // Each request of the main frame, a redirect's too, gets its own time to answer.
    unanswered_.start(timings_.request);
    // Goes on at once; a look-up that finds the host refused stops the load.
    checkNavigation(url.toString(QUrl::FullyEncoded).toStdString());
    return true;
}

bool WebPage::requestRefused(const QUrl& url, bool mainFrame) {
    if (!WebPageRules::requestRefused(url.toString(QUrl::FullyEncoded).toStdString(), guardian_.allowLoopback))
        return false;
    if (mainFrame) settle(Phase::refused);
    return true;
}

void WebPage::load(std::string_view text) {
    const std::optional<std::string> url = browserAddress(text);
    if (!url) {
        settle(Phase::stuck);
        return;
    }
    if (!page_) makeView();
    if (!page_) {
        settle(Phase::stuck); // no engine on this computer
        return;
    }
    address_ = *url;
    begin();
    page_->load(QUrl(QString::fromStdString(*url), QUrl::StrictMode));
}

void WebPage::begin() {
    // A check of an earlier navigation still under way answers nothing: its refusal would stop the
    // page asked for now, before the engine has told of this navigation.
    ++navigation_;
    navigationStarted_ = std::chrono::steady_clock::now();
    quiet_.stop();
    patience_.stop();
    unanswered_.stop(); // an earlier request's time-out would stop this load
    committed_ = false;
    progress_ = 0;
    setPhase(Phase::loading);
    patience_.start(timings_.patience);
}

void WebPage::back() {
    if (!page_ || !page_->canGoBack()) return;
    begin();
    // One entry back, by its place: the engine's own Back passes over a page that moved on without
    // a click of the person's (a script's link), and would then go nowhere or too far.
    page_->goBack();
}

void WebPage::forward() {
    if (!page_ || !page_->canGoForward()) return;
    begin();
    page_->goForward();
}

void WebPage::runScript(const std::string& script, std::function<void(const QVariant&)> done) {
    if (page_) page_->runScript(QString::fromStdString(script), std::move(done));
}

void WebPage::reload() {
    if (!page_) return;
    begin();
    if (page_->url().isEmpty()) {
        if (const std::optional<std::string> url = browserAddress(address_)) {
            page_->load(QUrl(QString::fromStdString(*url), QUrl::StrictMode));
            return;
        }
    }
    page_->reload();
}

void WebPage::close() {
    patience_.stop();
    quiet_.stop();
    unanswered_.stop();
    ++navigation_; // checks still under way answer nothing
    page_.reset(); // stopped, its hooks dropped, and its view deleted on the loop's next turn
    phase_ = Phase::idle;
    progress_ = 0;
    canBack_ = false;
    canForward_ = false;
    emit changed();
}

void WebPage::settle(Phase phase) {
    patience_.stop();
    quiet_.stop();
    unanswered_.stop();
    setPhase(phase);
}

void WebPage::finish() {
    patience_.stop();
    quiet_.stop();
    unanswered_.stop();
    progress_ = 1.0;
    setPhase(Phase::ready);
}

void WebPage::setPhase(Phase phase) {
    phase_ = phase;
    emit changed();
}

void WebPage::progressChanged(int percent) {
    progress_ = percent / 100.0;
    if (percent > 0) committed_ = true;
    historyChanged();
}

void WebPage::urlChanged(const QUrl& url) {
    if (!url.isEmpty() && url.scheme().compare(QLatin1String("about"), Qt::CaseInsensitive) != 0) {
        address_ = url.toString(QUrl::FullyEncoded).toStdString();
        committed_ = true;
        unanswered_.stop(); // the document came
    }
    historyChanged();
}

void WebPage::historyChanged() {
    if (page_) {
        canBack_ = page_->canGoBack();
        canForward_ = page_->canGoForward();
    }
    emit changed();
}

void WebPage::loadingChanged(const webengine::LoadReport& info) {
    using Status = webengine::LoadReport::Status;
    quiet_.stop();
    if (info.status == Status::started) return;
    unanswered_.stop();
    // The engine goes on loading the shown document while a newer navigation is refused: its end
    // does not make the refused page ready.
    const bool olderLoad =
        phase_ == Phase::refused && info.url.toString(QUrl::FullyEncoded).toStdString() != latestNavigation_;
    if (info.status == Status::succeeded) {
        if (!olderLoad) finish();
    } else if (info.status == Status::failed) {
        if (info.httpError) {
            if (!olderLoad) finish(); // an HTTP error answer is the site's own page
        } else if (info.errorCode != kAborted && phase_ != Phase::refused) {
            // The proxy closes a refused host unanswered; that failure is a refusal, not a stuck page.
            // Only a refusal since this navigation began counts.
            const auto refusal = WebEngine::proxy().lastRefusal(hostOf(info.url));
            const bool refusedByProxy = refusal && *refusal >= navigationStarted_ &&
                                        std::chrono::steady_clock::now() - *refusal <= kRefusalMemory;
            settle(refusedByProxy ? Phase::refused : Phase::stuck);
        }
    }
    historyChanged();
    if (phase_ == Phase::loading && page_ && !page_->isLoading()) quiet_.start(timings_.quiet);
}

void WebPage::checkNavigation(const std::string& address) {
    const unsigned serial = ++navigation_;
    navigationStarted_ = std::chrono::steady_clock::now();
    latestNavigation_ = address;
    QPointer<WebPage> page(this);
    ThreadPool::userInitiated().async([page, serial, address, guard = guardian_] {
        const bool blocked = guard.blocksNavigation(address);
        MainActor::post([page, serial, blocked] {
            if (!blocked || !page || page->navigation_ != serial) return;
            page->refuseMainFrame();
        });
    });
}

void WebPage::refuseMainFrame() {
    if (page_) page_->stop();
    settle(Phase::refused);
}

} // namespace roza
