#include "webengine/WebEngineModule.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace roza::webengine {

namespace {

// The engine's page, holding the hooks. Once released it answers nothing: it may still be winding
// down after its owner went, and outlives its `Page` until the event loop deletes it.
class HookedPage : public QWebEnginePage {
public:
    HookedPage(QWebEngineProfile* profile, PageHooks hooks, QObject* parent)
        : QWebEnginePage(profile, parent), hooks_(std::move(hooks)) {}

    void release() { released_ = true; }
    const PageHooks* hooks() const { return released_ ? nullptr : &hooks_; }

    // Whether the page stands in a dialog it runs for itself (an alert, a confirm, a prompt or a file
    // chooser): a loop of its own inside the engine's call, which the page must outlive.
    bool inDialog() const { return dialogs_ > 0; }
    // What runs once the last of those has returned (still inside the engine's call).
    void afterDialogs(std::function<void()> then) { afterDialogs_ = std::move(then); }

protected:
    void javaScriptAlert(const QUrl& origin, const QString& message) override {
        const Dialog dialog(*this);
        QWebEnginePage::javaScriptAlert(origin, message);
    }
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override {
        const Dialog dialog(*this);
        return QWebEnginePage::javaScriptConfirm(origin, message);
    }
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& value, QString* answer) override {
        const Dialog dialog(*this);
        return QWebEnginePage::javaScriptPrompt(origin, message, value, answer);
    }
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& old, const QStringList& types) override {
        const Dialog dialog(*this);
        return QWebEnginePage::chooseFiles(mode, old, types);
    }

    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (!isMainFrame || url.isEmpty()) return true;
        if (released_) return false; // a closed page goes nowhere new
        return !hooks_.navigation || hooks_.navigation(url);
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override {
        if (!released_ && hooks_.console) hooks_.console(message);
    }

private:
    class Dialog {
    public:
        explicit Dialog(HookedPage& page) : page_(page) { ++page_.dialogs_; }
        ~Dialog() {
            if (--page_.dialogs_ > 0 || !page_.afterDialogs_) return;
            const std::function<void()> then = std::exchange(page_.afterDialogs_, nullptr);
            then();
        }
        Dialog(const Dialog&) = delete;
        Dialog& operator=(const Dialog&) = delete;

    private:
        HookedPage& page_;
    };

    PageHooks hooks_;
    bool released_ = false;
    int dialogs_ = 0;
    std::function<void()> afterDialogs_;
};

// Runs `drop` on the next turn of whatever loop runs (a deferred delete would wait for the loop it was
// asked from); while the page stands in a dialog of its own, on the turn after that dialog returned.
void dropWhenFree(const QPointer<HookedPage>& page, std::function<void()> drop) {
    QTimer::singleShot(0, [page, drop = std::move(drop)]() mutable {
        if (page && page->inDialog())
            page->afterDialogs([page, drop = std::move(drop)]() mutable { dropWhenFree(page, std::move(drop)); });
        else
            drop();
    });
}

class RequestHook : public QWebEngineUrlRequestInterceptor {
public:
    RequestHook(HookedPage* page, QObject* parent) : QWebEngineUrlRequestInterceptor(parent), page_(page) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        // A page that is gone or let go sends nothing more.
        const PageHooks* hooks = page_ ? page_->hooks() : nullptr;
        if (!hooks) {
            info.block(true);
            return;
        }
        if (!hooks->request) return;
        const bool mainFrame = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
        if (hooks->request(info.requestUrl(), mainFrame)) info.block(true);
    }

private:
    QPointer<HookedPage> page_;
};

LoadReport reportOf(const QWebEngineLoadingInfo& info) {
    LoadReport report;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        report.status = LoadReport::Status::started;
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        report.status = LoadReport::Status::stopped;
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        report.status = LoadReport::Status::succeeded;
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        report.status = LoadReport::Status::failed;
        break;
    }
    report.url = info.url();
    report.httpError = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
    report.errorCode = info.errorCode();
    return report;
}

// Each signal asks for the hooks anew: a hook may let the page go.
void connectHooks(HookedPage* page) {
    QObject::connect(page, &QWebEnginePage::loadProgress, page, [page](int percent) {
        if (const PageHooks* hooks = page->hooks(); hooks && hooks->progress) hooks->progress(percent);
    });
    QObject::connect(page, &QWebEnginePage::urlChanged, page, [page](const QUrl& url) {
        if (const PageHooks* hooks = page->hooks(); hooks && hooks->urlChanged) hooks->urlChanged(url);
    });
    QObject::connect(page, &QWebEnginePage::loadingChanged, page, [page](const QWebEngineLoadingInfo& info) {
        if (const PageHooks* hooks = page->hooks(); hooks && hooks->loading) hooks->loading(reportOf(info));
    });
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [page](bool ok) {
        if (const PageHooks* hooks = page->hooks(); hooks && hooks->loadFinished) hooks->loadFinished(ok);
    });
    QObject::connect(page, &QWebEnginePage::titleChanged, page, [page] {
        if (const PageHooks* hooks = page->hooks(); hooks && hooks->titleChanged) hooks->titleChanged();
    });
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page, [page] {
        if (const PageHooks* hooks = page->hooks(); hooks && hooks->rendererEnded) hooks->rendererEnded();
    });
    QObject::connect(page, &QWebEnginePage::newWindowRequested, page, [page](QWebEngineNewWindowRequest& request) {
        const PageHooks* hooks = page->hooks();
        if (hooks && hooks->newWindow && request.requestedUrl().isValid()) hooks->newWindow(request.requestedUrl());
    });
}

class EnginePage final : public Page {
public:
    // `view` is the page's own to show when `shown`, else the one that only gives a hidden page its size.
    EnginePage(HookedPage* page, QWebEngineView* view, bool shown, QWebEngineProfile* ownProfile)
        : page_(page), view_(view), shown_(shown), ownProfile_(ownProfile) {}

    ~EnginePage() override {
        if (HookedPage* page = page_) {
            page->release();
            page->triggerAction(QWebEnginePage::Stop);
            page->scripts().clear();
            page->setUrlRequestInterceptor(nullptr);
        }
        if (QWebEngineView* view = view_) {
            view->setParent(nullptr);
            view->hide();
        }
        // Later, as this may run in one of the page's own signals or inside a dialog the page runs: the
        // view, and its page with it (or the page alone), then the profile, as the engine wants no page
        // left on a profile that goes.
        dropWhenFree(page_, [view = view_, page = page_, profile = ownProfile_] {
            if (view)
                delete view.data();
            else
                delete page.data();
            delete profile.data();
        });
    }

    QWidget* view() const override { return shown_ ? view_.data() : nullptr; }

    void load(const QUrl& url) override {
        if (page_) page_->load(url);
    }

    void setHtml(const QString& html, const QUrl& base) override {
        if (page_) page_->setHtml(html, base);
    }

    QUrl url() const override { return page_ ? page_->url() : QUrl(); }
    bool isLoading() const override { return page_ && page_->isLoading(); }

    void reload() override {
        if (page_) page_->triggerAction(QWebEnginePage::Reload);
    }

    void stop() override {
        if (page_) page_->triggerAction(QWebEnginePage::Stop);
    }

    bool canGoBack() const override { return page_ && page_->history()->canGoBack(); }
    bool canGoForward() const override { return page_ && page_->history()->canGoForward(); }

    void goBack() override {
        if (canGoBack()) page_->history()->goToItem(page_->history()->backItem());
    }

    void goForward() override {
        if (canGoForward()) page_->history()->goToItem(page_->history()->forwardItem());
    }

    void runScript(const QString& script, std::function<void(const QVariant&)> done) override {
        if (!page_) return;
        if (done)
            page_->runJavaScript(script, std::move(done));
        else
            page_->runJavaScript(script);
    }

    void setBackground(const QColor& colour) override {
        if (page_) page_->setBackgroundColor(colour);
    }

private:
    QPointer<HookedPage> page_;
    QPointer<QWebEngineView> view_;
    bool shown_;
    QPointer<QWebEngineProfile> ownProfile_;
};

class TheEngine final : public Engine {
public:
    std::unique_ptr<Page> makePage(const PageOptions& options, PageHooks hooks) override {
        QWebEngineProfile* profile = options.offTheRecord ? offTheRecordProfile() : &storedProfile(options);
        const bool sized = !options.withView && !options.hiddenSize.isEmpty();
        QWebEngineView* view = options.withView || sized ? makeView(options.withView) : nullptr;
        auto* page = new HookedPage(profile, std::move(hooks), view);
        // An off-the-record profile serves this one page: its guard sees every request the profile
        // makes, the page's own or not.
        if (options.offTheRecord)
            profile->setUrlRequestInterceptor(new RequestHook(page, profile));
        else
            page->setUrlRequestInterceptor(new RequestHook(page, page));
        if (!options.documentScript.isEmpty()) {
            QWebEngineScript script;
            script.setName(QStringLiteral("roza-page-style"));
            script.setSourceCode(options.documentScript);
            script.setInjectionPoint(QWebEngineScript::DocumentCreation);
            script.setRunsOnSubFrames(false);
            script.setWorldId(QWebEngineScript::ApplicationWorld);
            page->scripts().insert(script);
        }
        // A load that fails leaves the page's document as it was; the program says what happened. The
        // engine's own error page would go on loading after the failure, and the engine reports the
        // two as one load: the error page's end, come late, would stand for the end of the next load,
        // which it would then never report.
        page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        if (options.quiet) {
            page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
            page->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
            page->settings()->setAttribute(QWebEngineSettings::TouchIconsEnabled, false);
        }
        connectHooks(page);
        if (view) view->setPage(page);
        if (sized) view->resize(options.hiddenSize);
        if (!options.withView)
            page->setVisible(true); // never shown, but not a background page either: its timers keep their pace
        return std::make_unique<EnginePage>(page, view, options.withView, options.offTheRecord ? profile : nullptr);
    }

    int liveViews() const override {
        std::erase_if(views_, [](const QPointer<QWebEngineView>& view) { return view.isNull(); });
        return static_cast<int>(views_.size());
    }

private:
    // A view to show the page in, counted among the live views, or one never shown that only gives a
    // hidden page its size.
    QWebEngineView* makeView(bool shown) {
        // Views still open when the program quits go before the profile they belong to does.
        if (!watchingQuit_) {
            watchingQuit_ = true;
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [this] {
                for (const QPointer<QWebEngineView>& view : std::vector(views_)) delete view.data();
                for (const QPointer<QWebEngineView>& view : std::vector(sizers_)) delete view.data();
            });
        }
        auto* view = new QWebEngineView();
        std::vector<QPointer<QWebEngineView>>& kept = shown ? views_ : sizers_;
        std::erase_if(kept, [](const QPointer<QWebEngineView>& gone) { return gone.isNull(); });
        kept.push_back(view);
        return view;
    }

    QWebEngineProfile& storedProfile(const PageOptions& options) {
        if (!stored_) {
            stored_ = new QWebEngineProfile(QStringLiteral("web-page"));
            stored_->setPersistentStoragePath(options.storagePath);
            stored_->setCachePath(options.cachePath);
        }
        return *stored_;
    }

    static QWebEngineProfile* offTheRecordProfile() {
        // No storage name: nothing the page stores outlives it.
        auto* profile = new QWebEngineProfile;
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        return profile;
    }

    QWebEngineProfile* stored_ = nullptr; // lives as long as the program
    mutable std::vector<QPointer<QWebEngineView>> views_;
    std::vector<QPointer<QWebEngineView>> sizers_;
    bool watchingQuit_ = false;
};

} // namespace

} // namespace roza::webengine

extern "C" __attribute__((visibility("default"))) roza::webengine::Engine* roza_webengine_open() {
    static roza::webengine::TheEngine* const engine = new roza::webengine::TheEngine;
    return engine;
}
