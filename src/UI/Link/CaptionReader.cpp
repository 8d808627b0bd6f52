#include "UI/Link/CaptionReader.h"

#include "UI/WebPage/RequestGuard.h"
#include "UI/WebPage/WebEngine.h"

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace roza {

// The hidden page: its console is where the transcript script answers.
class CaptionPage : public QWebEnginePage {
public:
    CaptionPage(QWebEngineProfile* profile, CaptionReader* reader) : QWebEnginePage(profile), reader_(reader) {}

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override {
        if (reader_) reader_->consoleMessage(message);
    }

private:
    QPointer<CaptionReader> reader_;
};

CaptionReader::CaptionReader(std::optional<std::string> standIn, std::chrono::milliseconds patience, QObject* parent)
    : QObject(parent), standIn_(std::move(standIn)), patienceLength_(patience) {
    patience_.setSingleShot(true);
    connect(&patience_, &QTimer::timeout, this, [this] { finish(Answer::failed()); });
}

CaptionReader::~CaptionReader() {
    // The page goes with the reader; its owner finishes a reading before it lets the reader go.
    waiting_ = nullptr;
    finish(Answer::failed());
}

QWebEnginePage* CaptionReader::web() const { return web_; }

void CaptionReader::read(const std::string& videoId, Done done) {
    const std::optional<std::string> address = CaptionReading::watchAddress(videoId);
    const QUrl url = address ? QUrl(QString::fromStdString(*address), QUrl::StrictMode) : QUrl();
    if (!url.isValid() || waiting_ || asked_) {
        if (done) done(Answer::failed());
        return;
    }
    waiting_ = std::move(done);
    marker_ = CaptionReading::freshMarker();

    WebEngine::proxy(); // the engine's guard switches are written before the first profile is made
    // No storage name: off the record, so nothing the page stores outlives the reading.
    auto* profile = new QWebEngineProfile;
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setUrlRequestInterceptor(new RequestGuard(nullptr, false, profile));
    profile_ = profile;

    auto* page = new CaptionPage(profile, this);
    page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    // A hidden page has no use for icons, and a stand-in page fetches nothing at all.
    page->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    page->settings()->setAttribute(QWebEngineSettings::TouchIconsEnabled, false);
    // Never shown, but not a background page either: its timers keep their pace.
    page->setVisible(true);
    web_ = page;
    connect(page, &QWebEnginePage::loadProgress, this, [this](int percent) {
        if (percent > 0) ask();
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (ok)
            ask();
        else
            finish(Answer::failed());
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] { finish(Answer::failed()); });

    patience_.start(patienceLength_);
    if (standIn_)
        page->setHtml(QString::fromStdString(*standIn_), url);
    else
        page->load(url);
}

void CaptionReader::ask() {
    if (asked_ || !web_) return;
    asked_ = true;
    web_->runJavaScript(QString::fromStdString(CaptionReading::transcriptScript(marker_)));
}

void CaptionReader::consoleMessage(const QString& message) {
    if (!waiting_) return;
    std::optional<Answer> answer = CaptionReading::answerFromMessage(message.toStdString(), marker_);
    if (answer) finish(std::move(*answer));
}

void CaptionReader::finish(Answer answer) {
    patience_.stop();
    if (web_) {
        web_->disconnect(this);
        web_->triggerAction(QWebEnginePage::Stop);
    }
    // Later, as this may run in one of the page's own signals; the page goes before its profile, as
    // the engine wants no page left on a profile that goes.
    if (web_) web_->deleteLater();
    if (profile_) profile_->deleteLater();
    web_ = nullptr;
    profile_ = nullptr;
    if (!waiting_) return;
    Done waiting = std::move(waiting_);
    waiting_ = nullptr;
    waiting(std::move(answer));
}

} // namespace roza
