/*
 * Builds the settings card for cloud backup: a switch that turns it on, a row for the backup now
 * running or last made, and a row that restores one. User actions go to the cloud and library
 * objects; their change signals come back to `refresh`, which reads their state again and rewrites
 * the titles, subtitles and buttons. `refresh` calls `rebuildState`, which replaces the middle row
 * when its kind or title changes, and that ends in `tickLine`, which fills in the moving numbers.
 * A one-second timer calls `rebuildState` while a backup or upload row is up. A restore first
 * searches for a backup, then `restoreFound` starts it or says why it can't.
 */
#include "UI/Settings/CloudBackupCard.h"

#include "base/Clock.h"
#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "cloud/BackupPlaces.h"
#include "cloud/BackupRestore.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/TextStyle.h"
#include "kit/dialogs/RozaSwitch.h"
#include "kit/Discard.h"
#include "kit/pick/FolderPanel.h"
#include "kit/Toasts.h"
#include "model/CloudBackupState.h"
#include "model/LinkCoverProgress.h"
#include "platform/Places.h"
#include "UI/Screens/ScreenSpots.h"
#include "UI/Settings/ElidedText.h"
#include "UI/Settings/JobRow.h"
#include "UI/Settings/LibrarySettingsState.h"
#include "UI/Settings/ProgressBarView.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Sidebar/BackupButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace roza {

namespace {

// The share of the current step done, by bytes: 30 of 120 gives 0.25. A total of zero or less
// gives 0, which avoids dividing by it, and a count past the total, such as 130 of 120, is held at
// 1.
double stepFraction(const CloudBackupState::Progress& progress) {
    if (progress.step.totalBytes <= 0) return 0;
    return std::min(1.0, double(progress.step.bytes) / double(progress.step.totalBytes));
}

QString text(const std::string& words) { return QString::fromStdString(words); }

} // namespace

// The order matters: the switch and the restore button are made before the rows that hold them,
// and `refresh` comes last because it uses both rows, both controls and the state slot without
// testing for null.
CloudBackupCard::CloudBackupCard(SettingsModel& settings, LibrarySettingsState& library, CloudBackupState& cloud,
                                 QWidget* parent)
    : QWidget(parent), settings_(settings), library_(library), cloud_(cloud) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Made without a parent; adding it to the layout installed on this widget makes it a child of
    // the card, which then owns it.
    auto* card = new SettingsCard;
    outer->addWidget(card);

    // The callbacks below hold the card through this pointer, which turns null when the card is
    // destroyed, so a late call does nothing and the switch reads as off.
    QPointer<CloudBackupCard> held(this);
    // The switch's position is read from the stored place. Turning it on goes through `turnOn`;
    // turning it off is choosing no place.
    switch_ = new RozaSwitch({[held] { return held && held->cloud_.storedPlace().has_value(); },
                              [held](bool on) {
                                  if (!held) return;
                                  QWidget* anchor = held->settings_.window();
                                  if (on)
                                      held->cloud_.turnOn(anchor, false);
                                  else
                                      held->cloud_.choose(std::nullopt, anchor);
                              }},
                             switchTitle());
    SettingsRow::Options first;
    first.sub = QString();
    first.anchor = "cloudBackup";
    first.first = true;
    switchRow_ = new SettingsRow(&settings_, switchTitle(), first, switch_);
    card->addRow(switchRow_);

    // This container stays between the switch row and the restore row for the card's life;
    // `rebuildState` swaps what is inside it, so the state row keeps its position.
    stateSlot_ = new QWidget;
    auto* slot = new QVBoxLayout(stateSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setSpacing(0);
    card->addWidget(stateSlot_);

    restoreButton_ = new SettingsButton(QStringLiteral("Restore"), SettingsButton::Kind::primary);
    restoreButton_->setIcon(&IconDrawing::rewind());
    restoreButton_->setAccessibleName(restoreTitle());
    connect(restoreButton_, &QAbstractButton::clicked, this, &CloudBackupCard::findAndRestore);
    JobRow::Options restore;
    restore.title = restoreTitle();
    restore.anchor = "cloudRestore";
    restore.subColour = &Colours::gray10;
    restore_ = new JobRow(&settings_, library_, LibraryJobKind::cloudRestore, restore, restoreButton_);
    card->addWidget(restore_);
    ScreenSpots::mark(switch_, "cloud-place");
    ScreenSpots::mark(restoreButton_, "cloud-restore");

    // Sets the interval without starting the timer: `rebuildState` starts it when it builds a row
    // with a progress bar.
    clock_.setInterval(1000);
    // Each second the line and the upload's title, which changes once the service has not moved for 30 s.
    connect(&clock_, &QTimer::timeout, this, &CloudBackupCard::rebuildState);
    connect(&cloud_, &CloudBackupState::changed, this, &CloudBackupCard::refresh);
    connect(&library_, &LibrarySettingsState::changed, this, &CloudBackupCard::refresh);
    connect(&LinkCoverProgress::shared(), &LinkCoverProgress::lineChanged, this, &CloudBackupCard::refresh);
    refresh();
}

// Empty both with no stored place and with one that can't be described; the two titles below then
// fall back to their general wording.
QString CloudBackupCard::serviceWords() const {
    auto& cloud = const_cast<CloudBackupState&>(cloud_);
    if (!cloud.storedPlace()) return {};
    const auto place = cloud.describedPlace();
    return place ? text(CloudBackupRules::serviceName(*place)) : QString();
}

QString CloudBackupCard::switchTitle() const {
    const QString service = serviceWords();
    return service.isEmpty() ? QStringLiteral("Back up to a folder") : "Back up to " + service;
}

QString CloudBackupCard::restoreTitle() const {
    const QString service = serviceWords();
    return service.isEmpty() ? QStringLiteral("Restore from a backup") : "Restore from " + service;
}

QString CloudBackupCard::switchSub() const { return text(const_cast<CloudBackupState&>(cloud_).cardSummary()); }

bool CloudBackupCard::switchOn() const { return cloud_.storedPlace().has_value(); }
bool CloudBackupCard::switchEnabled() const { return switch_->isEnabled(); }

// The title is the key's first part: "Last backup|last|fine" gives "Last backup". With no row
// built it is empty.
QString CloudBackupCard::stateTitle() const { return state_ ? stateKey_.section('|', 0, 0) : QString(); }

// Empty while a backup or upload runs, because the row then shows a bar and a line in place of a
// subtitle.
QString CloudBackupCard::stateSub() const {
    if (!state_ || !cloud_.storedPlace() || cloud_.progress() || cloud_.isUploading()) return {};
    return text(const_cast<CloudBackupState&>(cloud_).cardDetail().text);
}

QString CloudBackupCard::stateLine() const { return line_ ? line_->text() : QString(); }
QString CloudBackupCard::stateButton() const { return stateButton_ ? stateButton_->text() : QString(); }

std::optional<std::string> CloudBackupCard::coversLine() const {
    // The pass of the library open now: another library's pass, still running, counts its own links.
    const auto folder = library_.currentFolder();
    return folder ? LinkCoverProgress::shared().line(*folder) : std::nullopt;
}

// The first that has something to say wins: the running cover pass, then the last restore, then
// the text on the search for backups. `refresh` picks its colour by the same order.
QString CloudBackupCard::restoreSub() const {
    if (const auto covers = coversLine()) return text(*covers);
    // The last restore of the library open now, as with the pass above.
    const auto folder = library_.currentFolder();
    if (const auto last = folder ? library_.lastCloudRestore(*folder) : std::nullopt) return text(*last);
    return text(const_cast<CloudBackupState&>(cloud_).restoreSearchText());
}

// Two searches count: the one this card runs itself in a folder the user picked, marked by
// `finding_`, and the one the cloud state runs.
bool CloudBackupCard::finding() const { return finding_ || cloud_.findingBackup(); }

void CloudBackupCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A backup another computer made turns up without the user asking; the state rests a minute
    // between searches.
    cloud_.lookForBackups();
}

// Can be called at any time on the main thread: it takes each text and enabled state afresh from
// the cloud and library objects, so repeated calls do no harm.
void CloudBackupCard::refresh() {
    // The titles name the place: they follow a change of place.
    switchRow_->setTitle(switchTitle());
    switch_->setAccessibleName(switchTitle());
    restore_->setTitle(restoreTitle());
    restoreButton_->setAccessibleName(restoreTitle());
    switchRow_->setSub(switchSub());
    switch_->setEnabled(!cloud_.isBackingUp());
    // The position comes from a callback, so a changed place needs a repaint asked for here.
    switch_->update();
    rebuildState();
    const auto folder = library_.currentFolder();
    // Red belongs to the last restore's text. While a cover line is shown in its place, a past
    // failure must not colour it.
    const bool failed = !coversLine() && folder && library_.lastCloudRestoreFailed(*folder);
    restore_->setSub(restoreSub(), failed ? &Colours::red11 : &Colours::gray10);
    restoreButton_->setText(finding() ? QStringLiteral("Looking\u2026") : QStringLiteral("Restore"));
    // The same two conditions make `findAndRestore` return early.
    restoreButton_->setEnabled(!finding() && !library_.isBusy());
    // "Looking…" and "Restore" differ in width, so the layout has to ask for the button's size
    // again.
    restoreButton_->updateGeometry();
}

// No "iCloud is off" row and no disabled switch: with no place of its own, turning on asks for a
// folder. No fix button and no "Manage iCloud": this desktop has no settings pane or drive app to open.
void CloudBackupCard::rebuildState() {
    // The key describes the row to show as title, kind and, when idle, "problem" or "fine", split
    // by '|'; a title must therefore not contain that sign. A running backup comes before an
    // upload, and an upload before the last backup. With none of them the key stays empty and so
    // does the slot.
    QString key;
    auto& cloud = const_cast<CloudBackupState&>(cloud_);
    if (cloud_.progress())
        key = QStringLiteral("Backing up|run");
    else if (const auto& upload = cloud_.upload(); upload && cloud_.isUploading())
        key = text(CloudBackupRules::uploadTitle(*upload, wallSeconds())) + QStringLiteral("|upload");
    else if (cloud_.storedPlace())
        key = QStringLiteral("Last backup|last|") +
              (cloud.cardDetail().isProblem ? QStringLiteral("problem") : QStringLiteral("fine"));
    // An unchanged key keeps the widgets, so the one-second tick doesn't replace a button while
    // the user is pressing it. The upload's title is in the key, so a new title does rebuild the
    // row.
    if (key != stateKey_) {
        stateKey_ = key;
        discardLayoutWidgets(stateSlot_->layout());
        // These four point into the row just discarded. `tickLine` and the getters test them for
        // null, so they are cleared before a new row fills in those it has.
        state_ = nullptr;
        bar_ = nullptr;
        line_ = nullptr;
        stateButton_ = nullptr;
        clock_.stop();
        const QString kind = key.section('|', 1, 1);
        if (!key.isEmpty()) {
            SettingsRow::Options options;
            options.anchor = "cloudNow";
            QWidget* control = nullptr;
            if (kind == "run" || kind == "upload") {
                options.stacked = true;
                options.stackGap = 8;
                control = new QWidget;
                control->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                auto* lines = new QVBoxLayout(control);
                lines->setContentsMargins(0, 0, 0, 0);
                lines->setSpacing(6);
                auto* line = new QHBoxLayout;
                line->setSpacing(8);
                bar_ = new ProgressBarView(control);
                line->addWidget(bar_, 1, Qt::AlignVCenter);
                // Cancel belongs to the backup itself; an upload row has just the bar and its
                // line.
                if (kind == "run") {
                    stateButton_ =
                        new SettingsButton(QStringLiteral("Cancel"), SettingsButton::Kind::secondary, false, control);
                    connect(stateButton_, &QAbstractButton::clicked, this, [this] { cloud_.stop(); });
                    line->addWidget(stateButton_, 0, Qt::AlignVCenter);
                }
                lines->addLayout(line);
                line_ = new ElidedText(QString(), TextStyle::caption, Colours::gray10, Qt::ElideRight, control);
                line_->setEqualDigitLines(2);
                lines->addWidget(line_);
                clock_.start();
            } else {
                options.sub = text(cloud.cardDetail().text);
                options.subColour = key.section('|', 2, 2) == "problem" ? &Colours::red11 : &Colours::gray10;
                stateButton_ = new SettingsButton(QStringLiteral("Back up now"), SettingsButton::Kind::primary);
                stateButton_->setIcon(&IconDrawing::cloud());
                connect(stateButton_, &QAbstractButton::clicked, this, [this] { cloud_.start(true); });
                control = stateButton_;
            }
            state_ = new SettingsRow(&settings_, key.section('|', 0, 0), options, control);
            stateSlot_->layout()->addWidget(state_);
        }
    } else if (state_ && !cloud_.progress() && !cloud_.isUploading()) {
        // The key holds whether the detail is a problem but not its words, so new words under the
        // same key are set here.
        state_->setSub(stateSub());
    }
    // Run after a rebuild too, so a new bar and line are filled at once and not a second later.
    tickLine();
}

// Follows the order used for the key, progress before upload. An idle row has no `line_`, so
// neither branch runs.
void CloudBackupCard::tickLine() {
    const double now = wallSeconds();
    if (const auto& progress = cloud_.progress(); progress && line_) {
        std::string words = progress->lineText();
        const std::string left = progress->timeLeftText(now);
        // The time left is joined on only when there is one, so no separator is left hanging at
        // the end.
        if (!left.empty()) words += " \u00B7 " + left;
        line_->setText(text(words));
        if (auto* bar = static_cast<ProgressBarView*>(bar_)) bar->setFraction(stepFraction(*progress));
        if (stateButton_) {
            // Once a stop is asked for, the button is disabled until the backup ends, so it can't
            // be asked for twice.
            stateButton_->setText(progress->stopping ? QStringLiteral("Stopping\u2026") : QStringLiteral("Cancel"));
            stateButton_->setEnabled(!progress->stopping);
            stateButton_->updateGeometry();
        }
    } else if (const auto& upload = cloud_.upload(); upload && line_) {
        line_->setText(text(CloudBackupRules::uploadLine(*upload, now)));
        if (auto* bar = static_cast<ProgressBarView*>(bar_))
            bar->setFraction(CloudBackupRules::uploadFraction(*upload, now));
    }
}

// Searches the stored place through the cloud state or, without one, a folder the user picks. Both
// ways end in `restoreFound`, with the library noted at the press.
void CloudBackupCard::findAndRestore() {
    if (finding() || library_.isBusy()) return;
    // The restore is of the library open now: its backup is picked for it and restored into it,
    // whichever library is open when the search ends.
    const auto library = library_.currentLibrary();
    if (!library) return;
    QPointer<CloudBackupCard> held(this);
    if (cloud_.storedPlace()) {
        // Taken before the search, so the messages name the place that was searched even if
        // another is chosen meanwhile.
        const QString service = serviceWords();
        cloud_.findBackupToRestore(
            [held, service, library](std::optional<CloudBackup::Found> found) {
                if (held) held->restoreFound(found, service.toStdString(), *library);
            },
            library->path);
        return;
    }
    // Without a backup place of its own, the backup is looked for in a folder the user picks.
    library_.chooseFolder(
        "Choose the folder that holds your backup", [held, library](std::optional<std::string> chosen) {
            // A cancelled folder choice arrives as no value and leaves everything as it was.
            if (!held || !chosen) return;
            const CloudBackup::Place place = CloudBackup::placeForFolder(*chosen, Places::homeFollowingOverride());
            // Set before `refresh`, which reads it to show "Looking…" and disable the button.
            held->finding_ = true;
            held->refresh();
            // The folder is searched on a pool thread to keep the window responsive. The result is
            // posted back to the main thread, where widgets may be touched, and is dropped if the
            // card has gone.
            ThreadPool::userInitiated().async([held, place, library] {
                std::optional<CloudBackup::Found> found = CloudBackupRules::pickBackup(
                    CloudBackup::findBackups({place}), library->path.string(), CloudBackup::macName());
                MainActor::post([held, found, place, library] {
                    if (!held) return;
                    // Cleared whether or not a backup was found, and before `refresh`, so the
                    // button comes back in both cases.
                    held->finding_ = false;
                    held->refresh();
                    held->restoreFound(found, CloudBackupRules::serviceName(place), *library);
                });
            });
        });
}

// Three endings, tried in order: a backup was found and its restore starts, a place could not be
// read and is named, or there is no backup there.
void CloudBackupCard::restoreFound(const std::optional<CloudBackup::Found>& found, const std::string& service,
                                   const KnownLibrary& library) {
    if (found) {
        library_.startCloudRestore(found->folder, std::nullopt, "your backup in " + service, library);
        return;
    }
    // A place this program may not read is the likelier reason than an empty one. No desktop here asks
    // the person to let the program in, so the place is named instead, once, on this window: the
    // state's second look at it names nothing.
    if (!cloud_.notAllowed().empty()) {
        settings_.toasts().show(CloudBackup::privacyText(cloud_.notAllowed().front().url), ToastTone::error,
                                std::nullopt, 8);
        return;
    }
    // Told on the program's shared notices.
    Toasts::shared().show("There's no backup in " + service + " yet", ToastTone::info, std::nullopt, 6);
}

} // namespace roza
