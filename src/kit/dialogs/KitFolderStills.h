#pragma once

// The kit's stills of the questions a library folder raises, drawn with the program's own dialogs
// over the page wash: a folder already shared with another computer, a folder that is not a library
// yet, a library one folder down ("kit-cloud"); and a folder the desktop has not let the program
// into, asking and refused, on another disk, anywhere else ("kit-drive"). No dialog is
// presented and no button acts.

#include "library/MacPrivacy.h"

#include <QWidget>

#include <vector>

namespace roza {

class RozaDialog;

namespace KitFolderDialogs {

// The folder access samples: Google Drive, another disk, any folder.
const std::vector<MacPrivacy::Ask>& accessSamples();
// A folder access dialog of a sample, asking or refused.
RozaDialog* accessDialog(const MacPrivacy::Ask& sample, bool refused);
// The four library folder dialogs: shared, delete for everyone, not a library, one folder down.
std::vector<RozaDialog*> libraryFolderDialogs();

} // namespace KitFolderDialogs

// Dialogs on the page wash: rows of dialogs, each row top-aligned with 16 between its dialogs, the
// rows 16 apart, the whole centred on the card.
class KitDialogRows : public QWidget {
public:
    KitDialogRows(std::vector<std::vector<RozaDialog*>> rows, QSize size, QWidget* parent = nullptr);
    const std::vector<std::vector<RozaDialog*>>& rows() const { return rows_; }
    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    std::vector<std::vector<RozaDialog*>> rows_;
    QSize size_;
};

class KitCloudStill : public QWidget {
public:
    explicit KitCloudStill(QWidget* parent = nullptr);
    KitDialogRows* rows() const { return rows_; }

private:
    KitDialogRows* rows_;
};

class KitDriveStill : public QWidget {
public:
    explicit KitDriveStill(QWidget* parent = nullptr);
    KitDialogRows* rows() const { return rows_; }

private:
    KitDialogRows* rows_;
};

} // namespace roza
