#include "kit/OpenLink.h"

#include "desktop/OpenInBrowser.h"
#include "kit/dialogs/Dialogs.h"
#include "UI/WebPage/plain/WebAddressRules.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QString>
#include <QUrl>

#include <string>

namespace roza::OpenLink {

void open(std::string_view address, QWidget* window) {
    // A web address goes to the browser; any other kind (mail) to the desktop's program for it.
    const bool web = WebPageRules::startsWithWebScheme(address);
    const QString given = QString::fromUtf8(address.data(), qsizetype(address.size()));
    if (web ? openInBrowser(address) : QDesktopServices::openUrl(QUrl(given, QUrl::StrictMode))) return;
    const std::string shown = web ? browserAddress(address).value_or(std::string(address)) : std::string(address);
    Dialogs::ConfirmQuestion question;
    question.title = "Couldn't open that link";
    question.message = web ? "No browser on this desktop took it. Its address is " + shown + "."
                           : "No program on this desktop took it. Its address is " + shown + ".";
    question.confirm = "Copy address";
    question.cancel = "Close";
    Dialogs::confirm(question, window, [shown](bool copy) {
        if (!copy) return;
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(shown));
    });
}

} // namespace roza::OpenLink
