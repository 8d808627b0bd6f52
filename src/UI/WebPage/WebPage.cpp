#include "UI/WebPage/WebPage.h"

#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "design/Colours.h"
#include "desktop/OpenInBrowser.h"
#include "platform/WebGuardProxy.h"
#include "UI/WebPage/GuardedPage.h"
#include "UI/WebPage/plain/PageScript.h"
#include "UI/WebPage/RequestGuard.h"
#include "UI/WebPage/WebEngine.h"

#include <QCoreApplication>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <vector>

namespace roza {

namespace {

// The engine's "aborted": a load replaced by another, as a new address typed while one loads.
constexpr int kAborted = -3;
// How long a refusal by the proxy explains a main-frame failure on that host.
constexpr auto kRefusalMemory = std::chrono::seconds(30);

std::vector<QPointer<QWebEngineView>>& madeViews() {
    static std::vector<QPointer<QWebEngineView>> views;
    return views;
}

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
}

WebPage::~WebPage() {
    close();
    if (guardian_.allowLoopback) LoopbackAllowance::release();
}

std::unique_ptr<WebPage> WebPage::forLinkView() { return std::make_unique<WebPage>(WebPageGuard{NetGuard::current()}); }

QWebEngineView* WebPage::view() const { return view_; }

int WebPage::liveViews() {
    auto& views = madeViews();
    std::erase_if(views, [](const QPointer<QWebEngineView>& view) { return view.isNull(); });
    return static_cast<int>(views.size());
}

void WebPage::makeView() {
    // Views still open when the program quits go before the profile they belong to does.
    static const bool watchingQuit = [] {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            for (const QPointer<QWebEngineView>& view : std::vector(madeViews())) delete view.data();
        });
        return true;
    }();
    (void)watchingQuit;
    auto* view = new QWebEngineView();
    auto* page = new GuardedPage(&WebEngine::profile(), this, view);
    page->setUrlRequestInterceptor(new RequestGuard(this, guardian_.allowLoopback, page));

    QWebEngineScript script;
    script.setName(QStringLiteral("roza-page-style"));
    script.setSourceCode(QString::fromStdString(WebPageRules::pageScript(
        css(Colours::pageScrollThumb), css(Colours::pageScrollThumbHover), css(Colours::black))));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    page->scripts().insert(script);

    view->setPage(page);
    connect(page, &QWebEnginePage::loadProgress, this, &WebPage::progressChanged);
    connect(page, &QWebEnginePage::urlChanged, this, &WebPage::urlChanged);
    connect(page, &QWebEnginePage::loadingChanged, this, &WebPage::loadingChanged);
    connect(page, &QWebEnginePage::titleChanged, this, &WebPage::historyChanged);
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] { settle(Phase::stuck); });
    connect(page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        // Opens in this page's own view; its navigation is checked like any other.
        if (page_ && request.requestedUrl().isValid()) page_->load(request.requestedUrl());
    });
    view_ = view;
    page_ = page;
    madeViews().push_back(view);
}

void WebPage::load(std::string_view text) {
    const std::optional<std::string> url = browserAddress(text);
    if (!url) {
        settle(Phase::stuck);
        return;
    }
    if (!view_) makeView();
    address_ = *url;
    begin();
    page_->load(QUrl(QString::fromStdString(*url), QUrl::StrictMode));
}

void WebPage::begin() {
    navigationStarted_ = std::chrono::steady_clock::now();
    quiet_.stop();
    patience_.stop();
    committed_ = false;
    progress_ = 0;
    setPhase(Phase::loading);
    patience_.start(timings_.patience);
}

void WebPage::back() {
    if (!page_ || !page_->history()->canGoBack()) return;
    begin();
    // One entry back, by its place: the engine's own Back passes over a page that moved on without
    // a click of the person's (a script's link), and would then go nowhere or too far.
    page_->history()->goToItem(page_->history()->backItem());
}

void WebPage::forward() {
    if (!page_ || !page_->history()->canGoForward()) return;
    begin();
    page_->history()->goToItem(page_->history()->forwardItem());
}

void WebPage::runScript(const std::string& script, std::function<void(const QVariant&)> done) {
    if (!page_) return;
    if (done)
        page_->runJavaScript(QString::fromStdString(script), std::move(done));
    else
        page_->runJavaScript(QString::fromStdString(script));
}

void WebPage::reload() {
    if (!view_) return;
    begin();
    if (page_->url().isEmpty()) {
        if (const std::optional<std::string> url = browserAddress(address_)) {
            page_->load(QUrl(QString::fromStdString(*url), QUrl::StrictMode));
            return;
        }
    }
    page_->triggerAction(QWebEnginePage::Reload);
}

void WebPage::close() {
    patience_.stop();
    quiet_.stop();
    ++navigation_; // checks still under way answer nothing
    if (view_) {
        if (GuardedPage* page = page_) {
            page->disconnect(this);
            page->release();
            page->triggerAction(QWebEnginePage::Stop);
            page->scripts().clear();
            page->setUrlRequestInterceptor(nullptr);
        }
        view_->setParent(nullptr);
        view_->hide();
        // Its page goes with it. Deleted on the next turn of whatever loop runs (a deferred delete
        // would wait for the loop close was called from).
        QTimer::singleShot(0, [view = view_] { delete view.data(); });
    }
    view_ = nullptr;
    page_ = nullptr;
    phase_ = Phase::idle;
    progress_ = 0;
    canBack_ = false;
    canForward_ = false;
    emit changed();
}

void WebPage::settle(Phase phase) {
    patience_.stop();
    quiet_.stop();
    setPhase(phase);
}

void WebPage::finish() {
    patience_.stop();
    quiet_.stop();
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
    }
    historyChanged();
}

void WebPage::historyChanged() {
    if (page_) {
        canBack_ = page_->history()->canGoBack();
        canForward_ = page_->history()->canGoForward();
    }
    emit changed();
}

void WebPage::loadingChanged(const QWebEngineLoadingInfo& info) {
    quiet_.stop();
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
    // The engine goes on loading the shown document while a newer navigation is refused: its end
    // does not make the refused page ready.
    const bool olderLoad =
        phase_ == Phase::refused && info.url().toString(QUrl::FullyEncoded).toStdString() != latestNavigation_;
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
        if (!olderLoad) finish();
    } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            if (!olderLoad) finish(); // an HTTP error answer is the site's own page
        } else if (info.errorCode() != kAborted && phase_ != Phase::refused) {
            // The proxy closes a refused host unanswered; that failure is a refusal, not a stuck page.
            // Only a refusal since this navigation began counts.
            const auto refusal = WebEngine::proxy().lastRefusal(hostOf(info.url()));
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
    if (page_) page_->triggerAction(QWebEnginePage::Stop);
    settle(Phase::refused);
}

} // namespace roza
