/*
 * Shows a QFileDialog to pick a folder or a file name to save under, both built by one helper that
 * decides whether the dialog hangs on the window. A folder answer, from the dialog or from
 * `standIn`, goes through one closure: a path first waits on a chain of timers while a modal panel
 * hangs on the window, a cancel is passed on at once. The save panel skips that wait.
 */
#include "kit/pick/FolderPanel.h"

#include "kit/KitTimers.h"
#include "library/ItemTexts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMimeDatabase>
#include <QPointer>

#include <memory>

namespace roza::FolderPanel {

std::string panelTitle(const Request& request) {
    if (request.title.empty()) return "Choose a folder";
    // The request's words are a sentence ("Choose where to put 3 items."); as the window's title
    // they stand without its closing full stop, as the desktops' titles do. An ellipsis stays.
    std::string title = request.title;
    if (title.ends_with('.') && !title.ends_with("..")) title.pop_back();
    return title;
}

namespace {

// A hidden window counts as none: the dialog then has no parent and is not made window-modal.
// Callers need not delete the dialog, which frees itself on closing.
QFileDialog* attachedDialog(QWidget* window) {
    QWidget* parent = window && window->isVisible() ? window : nullptr;
    auto* dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (parent) dialog->setWindowModality(Qt::WindowModal);
    return dialog;
}

// A look that still finds a modal child of the window books another 0.05 s later, so 40 repeats
// bound the wait at about 2 s. A window destroyed meanwhile ends the looking, yet `done` still
// runs after the last 0.35 s.
void lookForSheet(QPointer<QWidget> window, int looks, std::function<void()> done) {
    const QWidget* modal = QApplication::activeModalWidget();
    const bool attached = window && modal && modal != window && modal->parentWidget() == window.data();
    if (attached && looks < 40) {
        KitTimers::after(0.05, [window, looks, done = std::move(done)]() mutable {
            lookForSheet(window, looks + 1, std::move(done));
        });
        return;
    }
    KitTimers::after(0.35, [window, done = std::move(done)] {
        if (window) {
            window->raise();
            window->activateWindow();
        }
        done();
    });
}

} // namespace

void waitForSheetsToClose(QWidget* window, std::function<void()> done) {
    if (!window) return done();
    lookForSheet(QPointer<QWidget>(window), 0, std::move(done));
}

void chooseFolder(const Request& request, QWidget* window, Chosen chosen) {
    QPointer<QWidget> held(window);
    // The window may be destroyed while the dialog is open; the guarded pointer then gives null
    // and the wait answers at once.
    auto finish = [held, chosen = std::move(chosen)](std::optional<std::string> path) {
        if (!path) return chosen(std::nullopt);
        waitForSheetsToClose(held.data(), [chosen, path] { chosen(path); });
    };
    if (standIn) {
        standIn(request, window, std::move(finish));
        return;
    }
    QFileDialog* dialog = attachedDialog(window);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    // The desktop's folder panel has a title and no line of message: the title says both.
    dialog->setWindowTitle(QString::fromStdString(panelTitle(request)));
    if (!request.accept.empty()) dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(request.accept));
    if (request.startIn) dialog->setDirectory(QString::fromStdString(request.startIn->string()));
    // The dialog answers once: a choice, or a rejection (closing it counts as one).
    auto answered = std::make_shared<bool>(false);
    // Both handlers share the flag through the pointer, so whichever signal comes first answers
    // and the other finds it set. An empty path counts as a cancel.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answered, finish](const QString& path) {
        if (*answered) return;
        *answered = true;
        finish(path.isEmpty() ? std::nullopt : std::optional<std::string>(path.toStdString()));
    });
    QObject::connect(dialog, &QDialog::rejected, dialog, [answered, finish] {
        if (*answered) return;
        *answered = true;
        finish(std::nullopt);
    });
    dialog->open();
}

void chooseSaveName(QWidget* window, const std::string& name,
                    std::function<void(const std::filesystem::path&)> chosen) {
    QFileDialog* dialog = attachedDialog(window);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    const NameParts parts = splitNameExtension(name);
    if (parts.extension && !parts.extension->empty()) {
        const QString extension = QString::fromStdString(*parts.extension);
        const QMimeType type =
            QMimeDatabase().mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension);
        // A kind the MIME database does not know by its extension, or an inode kind such as a
        // directory, leaves the panel unfiltered. For "photo.png" the filter is the type's
        // description followed by " (*.png)", and the suffix completes a name typed without one.
        if (type.isValid() && !type.isDefault() && !type.name().startsWith(QStringLiteral("inode/"))) {
            dialog->setNameFilter(type.comment() + QStringLiteral(" (*.") + extension + QStringLiteral(")"));
            dialog->setDefaultSuffix(extension);
        }
    }
    dialog->selectFile(QString::fromStdString(name));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen = std::move(chosen)](const QString& path) {
        if (!path.isEmpty()) chosen(std::filesystem::path(path.toStdString()));
    });
    dialog->open();
}

} // namespace roza::FolderPanel
