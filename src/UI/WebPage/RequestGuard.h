#pragma once

// A page's request guard: called on the main thread for every request the page's engine is about
// to send (frames, pictures, scripts, fetches, sockets, redirects included), before it leaves. It
// looks at the address only: a request that does not parse, a numeric host in a refused range, or a
// loopback host without the allowance is blocked; a blocked main-frame request refuses the page.

#include <QPointer>
#include <QWebEngineUrlRequestInterceptor>

namespace roza {

class WebPage;

class RequestGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT

public:
    RequestGuard(WebPage* owner, bool allowLoopback, QObject* parent);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    QPointer<WebPage> owner_;
    bool allowLoopback_;
};

} // namespace roza
