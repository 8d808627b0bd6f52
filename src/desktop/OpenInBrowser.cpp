#include "desktop/OpenInBrowser.h"

#include "base/Text.h"
#include "base/WebAddress.h"

#include <cctype>
#include <QDesktopServices>
#include <QUrl>

namespace roza {

namespace {

bool beginsWith(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (char(std::tolower(static_cast<unsigned char>(text[i]))) != prefix[i]) return false;
    return true;
}

} // namespace

std::optional<std::string> browserAddress(std::string_view text) {
    std::string address = trimmed(text);
    if (address.empty()) return std::nullopt;
    if (!beginsWith(address, "http://") && !beginsWith(address, "https://")) address = "https://" + address;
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
