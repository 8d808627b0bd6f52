/*
 * Blocks refused requests and, for a main frame, settles the owner as refused; any other blocked
 * request leaves the page's phase alone.
 */
#include "UI/WebPage/RequestGuard.h"

#include "UI/WebPage/plain/WebPageGuard.h"
#include "UI/WebPage/WebPage.h"

namespace roza {

RequestGuard::RequestGuard(WebPage* owner, bool allowLoopback, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), owner_(owner), allowLoopback_(allowLoopback) {}

void RequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!WebPageRules::requestRefused(info.requestUrl().toString(QUrl::FullyEncoded).toStdString(), allowLoopback_))
        return;
    info.block(true);
    // The QPointer turns null once the page is destroyed, while blocking still works.
    if (owner_ && info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
        owner_->settle(WebPage::Phase::refused);
}

} // namespace roza
