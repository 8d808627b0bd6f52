#include "kit/OpenLink.h"

#include "desktop/OpenInBrowser.h"
#include "kit/dialogs/Dialogs.h"
#include "UI/WebPage/plain/WebAddressRules.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <string>

namespace roza::OpenLink {

namespace {

// Nothing took the address: a dialog over the window says so and gives it, with what the desktop's
// opener said, and "Copy address" copies it.
void sayNotOpened(bool web, const std::string& shown, const std::string& said, QWidget* window) {
    Dialogs::ConfirmQuestion question;
    question.title = "Couldn't open that link";
    question.message = web ? "No browser on this desktop took it. Its address is " + shown + "."
                           : "No program on this desktop took it. Its address is " + shown + ".";
    if (!said.empty()) question.detail = "The desktop said: " + said;
    question.confirm = "Copy address";
    question.cancel = "Close";
    Dialogs::confirm(question, window, [shown](bool copy) {
        if (!copy) return;
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(shown));
    });
}

} // namespace

void open(std::string_view address, QWidget* window) {
    // A web address goes to the browser; any other kind (mail) to the desktop's program for it.
    const bool web = WebPageRules::startsWithWebScheme(address);
    const std::string shown = web ? browserAddress(address).value_or(std::string(address)) : std::string(address);
    // The window may be gone by the time the desktop answers: the dialog then goes where dialogs go.
    const bool named = window != nullptr;
    QPointer<QWidget> held(window);
    const Opened answer = [web, shown, named, held](bool taken, const std::string& said) {
        if (taken) return;
        if (named && !held) return;
        sayNotOpened(web, shown, said, held.data());
    };
    if (web) {
        if (!openInBrowser(address, answer)) answer(false, std::string());
        return;
    }
    openWithDesktop(QUrl(QString::fromUtf8(address.data(), qsizetype(address.size())), QUrl::StrictMode), answer);
}

} // namespace roza::OpenLink
