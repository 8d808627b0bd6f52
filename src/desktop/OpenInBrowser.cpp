#include "desktop/OpenInBrowser.h"

#include "base/Text.h"
#include "base/WebAddress.h"
#include "UI/WebPage/plain/WebAddressRules.h"

#include <QDesktopServices>
#include <QUrl>

namespace roza {

std::optional<std::string> browserAddress(std::string_view text) {
    std::string address = trimmed(text);
    if (address.empty()) return std::nullopt;
    // Any case: "HTTP://…" written by hand would otherwise get a second scheme in front of its own
    // and open a wrong address.
    if (!WebPageRules::startsWithWebScheme(address)) address = "https://" + address;
    const std::optional<WebAddress> parsed = WebAddress::parse(address);
    if (!parsed) return std::nullopt;
    return parsed->text();
}

bool openInBrowser(std::string_view text) {
    const std::optional<std::string> address = browserAddress(text);
    if (!address) return false;
    if (browserInterceptor) return browserInterceptor(*address);
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(*address), QUrl::StrictMode));
}

} // namespace roza
