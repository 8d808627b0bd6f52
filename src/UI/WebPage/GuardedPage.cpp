#include "UI/WebPage/GuardedPage.h"

#include "UI/WebPage/WebPage.h"

namespace roza {

GuardedPage::GuardedPage(QWebEngineProfile* profile, WebPage* owner, QObject* parent)
    : QWebEnginePage(profile, parent), owner_(owner) {}

bool GuardedPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    if (!isMainFrame || url.isEmpty()) return true;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("about")) return true;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false; // dropped silently
    if (!owner_) return false; // a closed page goes nowhere new
    // Goes on at once; a look-up that finds the host refused stops the load.
    owner_->checkNavigation(url.toString(QUrl::FullyEncoded).toStdString());
    return true;
}

} // namespace roza
