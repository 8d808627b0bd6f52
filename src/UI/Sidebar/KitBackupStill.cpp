/*
 * Builds a still picture of the backup button and its cards from fixed sample data. The samples
 * pass through the same calls that word and lay out a real card, with actions that do nothing. The
 * constructor fills two columns, buttons on the left and cards on the right, then hands both to
 * the kit's column layout. Pointers to the feet, loop buttons and cards are also kept, so they can
 * be looked at one by one afterwards.
 */
#include "UI/Sidebar/KitBackupStill.h"

#include "base/Clock.h"
#include "kit/design/Colours.h"
#include "kit/design/TextStyle.h"
#include "kit/KitSheet.h"
#include "kit/menu/KitMenuStill.h"
#include "UI/Sidebar/LibraryPill.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

namespace roza {

namespace KitBackupSamples {

namespace {

using Need = BackupButton::Need;

MenuEntry item(const QString& title, const IconDrawing& icon) {
    MenuItem row(title, [] {});
    row.icon = icon;
    return MenuEntry(row);
}

} // namespace

// The order here is the order of the cards in the right column. A fraction is given just for the
// running status.
const std::vector<Status>& statuses() {
    static const std::vector<Status> samples = {
        {Need::backedUp, "Backed up 2 minutes ago", "10,404 pictures \u00b7 5.1 GB \u00b7 Nextcloud", std::nullopt},
        {Need::waiting, "Waiting to back up", "Last backup 2 minutes ago", std::nullopt},
        {Need::running, "Backing up\u2026 42%", "1,092 of 2,600 items", 0.42},
        {Need::failed, "Couldn't back up",
         CloudBackupRules::failureText("Backup folder not found. Is your cloud drive on?"), std::nullopt},
        {Need::off, "Backup is off", "Your library is only on this computer.", std::nullopt},
    };
    return samples;
}

const CloudBackupRules::Upload& upload() {
    static const CloudBackupRules::Upload sample = [] {
        CloudBackupRules::Upload made;
        made.service = "Google Drive";
        made.total = 12;
        made.done = 7;
        // Both times are stamped on the first call and kept, so a still built later in the same
        // run shows an upload that has been going for longer.
        made.started = wallSeconds();
        made.movedAt = made.started;
        return made;
    }();
    return sample;
}

BackupButton::Actions noActions() {
    const auto nothing = [] {};
    return {nothing, nothing, nothing, nothing, nothing};
}

namespace {

// The card of a status, as the button builds it, its action row `action` when one is given.
std::vector<MenuEntry> card(Need need, BackupButton::StatusWords words, bool uploadOnly = false,
                            std::optional<MenuEntry> action = std::nullopt) {
    std::vector<MenuEntry> entries = BackupButton::cardEntries(need, false, uploadOnly, noActions(), std::move(words));
    // The action row is the third entry, so cardEntries has to return at least three whenever an
    // action is passed.
    if (action) entries[2] = std::move(*action);
    return entries;
}

} // namespace

} // namespace KitBackupSamples

KitSidebarFoot::KitSidebarFoot(bool open, BackupButton::Need need, bool hover, QWidget* parent)
    : QWidget(parent), open_(open) {
    // The taller of pill and button sets the height, so neither is cut off; each is then centred
    // in it.
    setFixedSize(176, std::max(int(LibraryPill::kHeight), BackupButton::kSide));
    button_ = BackupButton::preview(need, hover, open, 0.5, this);
    button_->move(width() - BackupButton::kSide, (height() - BackupButton::kSide) / 2);
}

void KitSidebarFoot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill(0, (height() - LibraryPill::kHeight) / 2, LibraryPill::kWidth, LibraryPill::kHeight);
    // The surface goes down first, since the face is drawn on top of it. open_ turns into 0 or 1
    // here, one end of the pill's fade or the other.
    LibraryPill::paintSurface(painter, pill, false, open_, false);
    LibraryPill::paintFace(painter, pill, open_);
}

KitBackupStill::KitBackupStill(QWidget* parent) : QWidget(parent) {
    using Need = BackupButton::Need;
    setFixedSize(stillWidth, stillHeight);
    auto caption = [](const char* text) {
        return new KitCaption(QString::fromUtf8(text), TextStyle::callout, Colours::textSecondary);
    };

    std::vector<QWidget*> left{
        caption("Off \u00b7 backed up \u00b7 waiting \u00b7 backing up \u00b7 failed; at rest and "
                "under the pointer")};
    // Five needs, each at rest and then hovered, make ten feet; the open one below is the eleventh
    // in feet_.
    for (Need need : {Need::off, Need::backedUp, Need::waiting, Need::running, Need::failed})
        for (bool hover : {false, true}) {
            feet_.push_back(new KitSidebarFoot(false, need, hover));
            left.push_back(feet_.back());
        }
    left.push_back(caption("Open, each card above its button (D201)"));
    feet_.push_back(new KitSidebarFoot(true, Need::backedUp, false));
    left.push_back(feet_.back());
    left.push_back(caption("Backing up: the arrow through one loop, every 0.24 s of its 1.2"));
    std::vector<QWidget*> phases;
    // Steps of 0.2 in a loop of 1.2 s are 0.24 s apart. 1.0 is left out because a loop ends where
    // it began.
    for (double phase : {0.0, 0.2, 0.4, 0.6, 0.8}) {
        loop_.push_back(BackupButton::preview(Need::running, false, false, phase));
        phases.push_back(loop_.back());
    }
    left.push_back(kitRow(phases, 16));

    std::vector<QWidget*> right{caption("The card a click opens")};
    for (const auto& status : KitBackupSamples::statuses()) {
        cards_.push_back(
            new KitMenuCard(KitBackupSamples::card(status.need, {status.title, status.detail, status.fraction})));
        right.push_back(cards_.back());
    }
    const auto& upload = KitBackupSamples::upload();
    // Read after upload(), whose first call stamps the start time, so that now is not taken before
    // the start it is compared with. One reading serves both the words and the fraction, which
    // keeps them in step.
    const double now = wallSeconds();
    const auto [title, detail] = CloudBackupRules::uploadWords(upload, now);
    cards_.push_back(new KitMenuCard(
        KitBackupSamples::card(Need::running, {title, detail, CloudBackupRules::uploadFraction(upload, now)}, true)));
    right.push_back(cards_.back());
    // No need stands for a closed drive, so this card borrows waiting and swaps in its own action
    // row. It is the seventh card, after five statuses and the upload.
    cards_.push_back(new KitMenuCard(KitBackupSamples::card(
        Need::waiting, {"Google Drive is closed", "This copy isn't uploading until it's open.", std::nullopt}, false,
        KitBackupSamples::item("Open Google Drive", IconDrawing::cloud()))));
    right.push_back(cards_.back());

    layKitColumns(this, std::move(left), std::move(right), stillWidth, stillHeight);
}

} // namespace roza
