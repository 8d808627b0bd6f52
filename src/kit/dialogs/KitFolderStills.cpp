/*
 * Builds sample folder dialogs and lays them out in rows on a veil. Small helpers turn texts and a
 * button look into a dialog around a still session; the sample functions return such dialogs
 * without a parent, and the rows widget adopts them, measures them and centres them. The two
 * stills at the end pick dialogs from the sample lists by position, so the order of those lists is
 * part of what they show.
 */
#include "kit/dialogs/KitFolderStills.h"

#include "kit/design/Colours.h"
#include "kit/design/TextStyle.h"
#include "kit/DialogColumn.h"
#include "kit/dialogs/DialogText.h"
#include "kit/dialogs/RozaDialog.h"
#include "kit/KitSheet.h"

#include <QPainter>

#include <algorithm>

namespace roza {

namespace KitFolderDialogs {

namespace {

constexpr double dialogWidth = 360;

// Cancel, when there is one, goes in first, so focus index 0 falls on Cancel in a two-button
// dialog and on the sole button otherwise.
std::shared_ptr<DialogSession> stillSession(const std::string& second, DialogButton::Style style, bool cancel) {
    std::vector<DialogButton> buttons;
    if (cancel) buttons.push_back(DialogButton::make("Cancel", DialogButton::Style::secondary, [] {}));
    buttons.push_back(DialogButton::make(second, style, [] {}));
    return DialogSession::still(std::move(buttons), 0);
}

// The dialog comes back without a parent: whoever calls must give it one or delete it. Without
// content it shows title, message and buttons alone.
RozaDialog* dialog(const std::string& title, const std::string& message, const std::string& second,
                   DialogButton::Style style, QWidget* content = nullptr, bool cancel = true) {
    return new RozaDialog(QString::fromStdString(title), QString::fromStdString(message), WindowFit::Rule{dialogWidth},
                          false, stillSession(second, style, cancel), content);
}

// The line under the message: the caption style in gray 10, whole, drawn close under the message and
// clear of the trailing 32 points.
QWidget* detail(const std::string& text) {
    auto* words = new DialogText(QString::fromStdString(text), TextStyle::caption, Colours::gray10);
    words->setTrailing(32);
    words->setProperty(DialogColumn::pullUpProperty, 8);
    return words;
}

} // namespace

// Built once, at the first call, and the reference stays good for the rest of the run.
// KitDriveStill reads entries 0, 1 and 2, so reordering them changes which dialogs it draws.
const std::vector<MacPrivacy::Ask>& accessSamples() {
    using Pane = MacPrivacy::Pane;
    static const std::string askDetail = "Click Allow, then choose Allow when the desktop asks.";
    static const std::vector<MacPrivacy::Ask> samples = {
        {{"Google Drive", Pane::filesAndFolders, std::nullopt}, askDetail, "Allow", "Got it"},
        {{"the disk \u201cPhotos\u201d", Pane::filesAndFolders, "Removable Volumes"}, askDetail, "Allow", "Got it"},
        {{"that folder", Pane::fullDisk, std::nullopt}, askDetail, "Allow", "Got it"},
    };
    return samples;
}

// Both forms share the title call and differ in message, detail and button. Asking keeps the
// default Cancel in front of the sample's button; refused passes false and is left with one
// button.
RozaDialog* accessDialog(const MacPrivacy::Ask& sample, bool refused) {
    const MacPrivacy::Need& need = sample.need;
    const std::string title = MacPrivacy::accessTitle(need, refused);
    // Refused, the dialog only tells: this desktop has no privacy settings to open, so its one button
    // dismisses it, as the refused-folder notice's "Got it" does.
    if (refused)
        return dialog(title, MacPrivacy::keptOutText(need), sample.refusedButton, DialogButton::Style::primary,
                      detail(MacPrivacy::turnOnText(need)), false);
    return dialog(title, MacPrivacy::asksText(need), sample.askButton, DialogButton::Style::primary,
                  detail(sample.askDetail));
}

// Each call makes four new dialogs that the caller has to adopt. KitCloudStill places them by
// index, 0 and 1 in the upper row, 2 and 3 in the lower.
std::vector<RozaDialog*> libraryFolderDialogs() {
    using Style = DialogButton::Style;
    return {
        dialog("Open the same library?",
               "Perrin's laptop also uses this folder. You'll both see the same library, and changes reach each "
               "other.",
               "Open it", Style::primary),
        dialog("Delete it for everyone?", "Everyone using this folder loses it, and it can't be undone.",
               "Delete forever", Style::destructive),
        dialog("This folder isn't a Roza library",
               "Roza can start a new, empty library here, but what's already in the folder won't show. To bring its "
               "files in, use Import.",
               "Start a new library", Style::primary),
        dialog("Open \u201cRoza Library\u201d?", "The library is in a folder inside the one you chose.", "Open library",
               Style::primary),
    };
}

} // namespace KitFolderDialogs

KitDialogRows::KitDialogRows(std::vector<std::vector<RozaDialog*>> rows, QSize size, QWidget* parent)
    : QWidget(parent), rows_(std::move(rows)), size_(size) {
    for (auto& row : rows_)
        for (auto* dialog : row) dialog->setParent(this);
    resize(size_);
    place();
}

void KitDialogRows::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Colours::backgroundVeil.color());
}

void KitDialogRows::resizeEvent(QResizeEvent*) { place(); }

// Measures first, then places: the top of the first row depends on the height of all rows
// together. With rows 200 and 180 high on 520 points, the total is 200 + 180 + 16 = 396, so the
// rows start at 62 and 278.
void KitDialogRows::place() {
    constexpr int gap = 16;
    std::vector<QSize> rowSizes;
    int total = 0;
    for (const auto& row : rows_) {
        QSize rowSize(0, 0);
        for (auto* dialog : row) {
            const int w = dialog->sizeHint().width();
            // The gap is added only once the row has some width, so two dialogs of 360 make 736,
            // with no gap at the ends.
            rowSize.rwidth() += w + (rowSize.width() > 0 ? gap : 0);
            rowSize.setHeight(std::max(rowSize.height(), dialog->heightForWidth(w)));
        }
        rowSizes.push_back(rowSize);
        total += rowSize.height();
    }
    // The size is unsigned, so taking 1 from it with no rows would wrap round to a huge number;
    // hence the test for empty.
    total += gap * int(rows_.empty() ? 0 : rows_.size() - 1);
    int y = (height() - total) / 2;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        // Each row is centred by its own width, so a narrower row does not line up with the left
        // edge of a wider one.
        int x = (width() - rowSizes[r].width()) / 2;
        for (auto* dialog : rows_[r]) {
            const int w = dialog->sizeHint().width();
            // A dialog keeps its own height rather than the row's, so a shorter one ends above its
            // neighbour's bottom edge.
            dialog->setGeometry(x, y, w, dialog->heightForWidth(w));
            x += w + gap;
        }
        y += rowSizes[r].height() + gap;
    }
}

KitCloudStill::KitCloudStill(QWidget* parent) : QWidget(parent) {
    auto dialogs = KitFolderDialogs::libraryFolderDialogs();
    // The size is given twice, to the rows and to the frame; change both together, or the rows no
    // longer fill their card.
    rows_ = new KitDialogRows({{dialogs[0], dialogs[1]}, {dialogs[2], dialogs[3]}}, QSize(900, 520));
    auto* frame = new StillFrame("Picking a library folder: shared, not a library yet, or holding one a folder down",
                                 {900, 520}, rows_, this);
    setFixedSize(frame->size());
}

KitDriveStill::KitDriveStill(QWidget* parent) : QWidget(parent) {
    const auto& samples = KitFolderDialogs::accessSamples();
    using KitFolderDialogs::accessDialog;
    // The first sample is drawn both asking and refused, the other two only refused.
    rows_ = new KitDialogRows({{accessDialog(samples[0], false), accessDialog(samples[0], true)},
                               {accessDialog(samples[1], true), accessDialog(samples[2], true)}},
                              QSize(900, 560));
    auto* frame =
        new StillFrame("A folder the desktop hasn't let Roza into: asking, refused, another disk, any other folder",
                       {900, 560}, rows_, this);
    setFixedSize(frame->size());
}

} // namespace roza
