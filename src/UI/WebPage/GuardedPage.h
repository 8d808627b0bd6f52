#pragma once

// The engine page of a WebPage: it answers navigation and new-window requests at once (http, https
// and about go on, other schemes are dropped; a new window opens in the same view) and hands the
// main frame's loads to the WebPage's checks.

#include <QPointer>
#include <QWebEnginePage>

namespace roza {

class WebPage;

class GuardedPage : public QWebEnginePage {
    Q_OBJECT

public:
    GuardedPage(QWebEngineProfile* profile, WebPage* owner, QObject* parent);

    // The owner closed the page: a navigation that still arrives while the engine winds the page
    // down is dropped, and never reaches an owner that may be gone.
    void release() { owner_ = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    // A page's own console lines are the site's business, not faults of this program.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    QPointer<WebPage> owner_;
};

} // namespace roza
