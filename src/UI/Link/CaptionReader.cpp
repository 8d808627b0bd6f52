#include "UI/Link/CaptionReader.h"

#include "UI/WebPage/plain/WebPageGuard.h"
#include "UI/WebPage/WebEngine.h"

#include <QUrl>

namespace roza {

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

webengine::Page* CaptionReader::web() const { return web_.get(); }

void CaptionReader::read(const std::string& videoId, Done done) {
    const std::optional<std::string> address = CaptionReading::watchAddress(videoId);
    const QUrl url = address ? QUrl(QString::fromStdString(*address), QUrl::StrictMode) : QUrl();
    if (!url.isValid() || waiting_ || asked_) {
        if (done) done(Answer::failed());
        return;
    }
    waiting_ = std::move(done);
    marker_ = CaptionReading::freshMarker();

    webengine::Engine* engine = WebEngine::engine(); // the guard switches are written before it starts
    if (!engine) {
        finish(Answer::failed());
        return;
    }
    // Off the record, so nothing the page stores outlives the reading; a hidden page has no use for
    // icons, and a stand-in page fetches nothing at all.
    webengine::PageOptions options;
    options.offTheRecord = true;
    options.withView = false;
    options.hiddenSize = QSize(1280, 800); // the watch page lays out as it would in a window that size
    options.quiet = true;
    webengine::PageHooks hooks;
    hooks.request = [](const QUrl& request, bool) {
        return WebPageRules::requestRefused(request.toString(QUrl::FullyEncoded).toStdString(), false);
    };
    // The page's console is where the transcript script answers.
    hooks.console = [this](const QString& message) { consoleMessage(message); };
    hooks.progress = [this](int percent) {
        if (percent > 0) ask();
    };
    hooks.loadFinished = [this](bool ok) {
        if (ok)
            ask();
        else
            finish(Answer::failed());
    };
    hooks.rendererEnded = [this] { finish(Answer::failed()); };
    web_ = engine->makePage(options, std::move(hooks));

    // The watch page's request needs no time-out of its own: the reading's patience, half as long,
    // ends it first, and the page with it.
    patience_.start(patienceLength_);
    if (standIn_)
        web_->setHtml(QString::fromStdString(*standIn_), url);
    else
        web_->load(url);
}

void CaptionReader::ask() {
    if (asked_ || !web_) return;
    asked_ = true;
    web_->runScript(QString::fromStdString(CaptionReading::transcriptScript(marker_)), {});
}

void CaptionReader::consoleMessage(const QString& message) {
    if (!waiting_) return;
    std::optional<Answer> answer = CaptionReading::answerFromMessage(message.toStdString(), marker_);
    if (answer) finish(std::move(*answer));
}

void CaptionReader::finish(Answer answer) {
    patience_.stop();
    // Stopped and its hooks dropped at once; the engine lets the page and then its profile go later,
    // as this may run in one of the page's own hooks.
    web_.reset();
    if (!waiting_) return;
    Done waiting = std::move(waiting_);
    waiting_ = nullptr;
    waiting(std::move(answer));
}

} // namespace roza
