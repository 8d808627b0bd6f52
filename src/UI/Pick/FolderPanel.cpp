/*
 * Opens Qt file dialogs without blocking, to choose a folder or a name to save under. Both entry
 * points get a dialog from attachedDialog, set it up, and hand it to openAttached, which connects
 * the callback before showing it. The callback hangs on fileSelected alone, so a cancelled dialog
 * does not run it.
 */
#include "UI/Pick/FolderPanel.h"

#include "library/ItemTexts.h"

#include <QFileDialog>
#include <QMimeDatabase>

namespace roza::FolderPanel {

namespace {

QFileDialog* attachedDialog(QWidget* window) {
    QWidget* parent = window && window->isVisible() ? window : nullptr;
    auto* dialog = new QFileDialog(parent);
    // open() returns at once, so the dialog has to outlive the call and frees itself when it
    // closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (parent) dialog->setWindowModality(Qt::WindowModal);
    return dialog;
}

void openAttached(QFileDialog* dialog, Chosen chosen) {
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen = std::move(chosen)](const QString& path) {
        if (!path.isEmpty()) chosen(std::filesystem::path(path.toStdString()));
    });
    dialog->open();
}

} // namespace

void chooseFolder(QWidget* window, const std::string& message, const std::string& accept, Chosen chosen) {
    QFileDialog* dialog = attachedDialog(window);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(accept));
    dialog->setWindowTitle(QString::fromStdString(message));
    openAttached(dialog, std::move(chosen));
}

void chooseSaveName(QWidget* window, const std::string& name, Chosen chosen) {
    QFileDialog* dialog = attachedDialog(window);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    const NameParts parts = splitNameExtension(name);
    // A name without an extension gets neither filter nor suffix.
    if (parts.extension && !parts.extension->empty()) {
        const QString extension = QString::fromStdString(*parts.extension);
        // MatchExtension goes by the name alone, so the file need not exist yet.
        const QMimeType type =
            QMimeDatabase().mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension);
        // The default type stands for an unknown extension and inode types are not ordinary files,
        // so neither makes a useful filter. For "notes.txt" the filter ends in " (*.txt)" and the
        // suffix is "txt".
        if (type.isValid() && !type.isDefault() && !type.name().startsWith(QStringLiteral("inode/"))) {
            dialog->setNameFilter(type.comment() + QStringLiteral(" (*.") + extension + QStringLiteral(")"));
            dialog->setDefaultSuffix(extension);
        }
    }
    dialog->selectFile(QString::fromStdString(name));
    openAttached(dialog, std::move(chosen));
}

} // namespace roza::FolderPanel
