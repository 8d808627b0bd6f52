#include "kit/OpenLink.h"

#include "desktop/FileViewer.h"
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

// Nothing took it: a dialog over the window says so and gives the address or path, with what the
// desktop's opener said, and its first button copies it.
struct NotOpened {
    std::string title;
    std::string message;
    std::string copy;
};

void sayNotOpened(const NotOpened& words, const std::string& shown, const std::string& said, QWidget* window) {
    Dialogs::ConfirmQuestion question;
    question.title = words.title;
    question.message = words.message;
    if (!said.empty()) question.detail = "The desktop said: " + said;
    question.confirm = words.copy;
    question.cancel = "Close";
    Dialogs::confirm(question, window, [shown](bool copy) {
        if (!copy) return;
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(shown));
    });
}

// Where the question goes: over the window given, nothing once it has gone; over the window dialogs
// go into when none was given.
struct AskOver {
    explicit AskOver(QWidget* window) : named(window != nullptr), held(window) {}
    bool gone() const { return named && !held; }
    bool named;
    QPointer<QWidget> held;
};

// The answer that asks over `window` when nothing took `shown`.
Opened askWhenNotTaken(NotOpened words, std::string shown, QWidget* window) {
    return [words = std::move(words), shown = std::move(shown), over = AskOver(window)](bool taken,
                                                                                        const std::string& said) {
        if (taken || over.gone()) return;
        sayNotOpened(words, shown, said, over.held.data());
    };
}

} // namespace

void open(std::string_view address, QWidget* window) {
    // A web address goes to the browser; any other kind (mail) to the desktop's program for it.
    const bool web = WebPageRules::startsWithWebScheme(address);
    const std::string shown = web ? browserAddress(address).value_or(std::string(address)) : std::string(address);
    const Opened answer = askWhenNotTaken({"Couldn't open that link",
                                           (web ? "No browser on this desktop took it. Its address is "
                                                : "No program on this desktop took it. Its address is ") +
                                               shown + ".",
                                           "Copy address"},
                                          shown, window);
    if (web) {
        if (!openInBrowser(address, answer)) answer(false, std::string());
        return;
    }
    openWithDesktop(QUrl(QString::fromUtf8(address.data(), qsizetype(address.size())), QUrl::StrictMode), answer);
}

void showItems(const std::vector<std::filesystem::path>& paths, QWidget* window) {
    // The folder named is the one nothing took, which need not be the first file's.
    FileViewer::showItems(
        paths, [over = AskOver(window)](bool taken, const std::string& said, const std::filesystem::path& untaken) {
            if (taken || over.gone()) return;
            const std::string folder = untaken.string();
            sayNotOpened({"Couldn't open that folder",
                          "No file manager on this desktop took it. It is at " + folder + ".", "Copy path"},
                         folder, said, over.held.data());
        });
}

void openFile(const std::filesystem::path& path, QWidget* window) {
    const std::string shown = path.string();
    FileViewer::openFile(path,
                         askWhenNotTaken({"Couldn't open that file",
                                          "No program on this desktop took it. It is at " + shown + ".", "Copy path"},
                                         shown, window));
}

} // namespace roza::OpenLink
