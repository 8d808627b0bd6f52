/*
 * Builds a fixed picture of sample sync situations out of the program's own wording rules and
 * widgets. Each situation starts as facts, which cases() turns into words; buttonNeed() and card()
 * then turn those into what the sidebar button and its card show. The constructor walks the
 * situations once, filling the left column with labels and buttons and setting the cards aside for
 * the right column, where they follow the questions. Times are counted from SyncRules::kSampleNow
 * rather than the clock, and the buttons and cards get empty actions.
 */
#include "shell/KitSyncStill.h"

#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/TextStyle.h"
#include "kit/DialogButton.h"
#include "kit/dialogs/RozaDialog.h"
#include "kit/DialogSession.h"
#include "kit/KitSheet.h"
#include "kit/menu/KitMenuStill.h"
#include "kit/ScreenKit.h"
#include "model/plain/CloudBackupRules.h"
#include "UI/Settings/plain/SyncSettingsRules.h"
#include "UI/Sidebar/KitBackupStill.h"

#include <QHBoxLayout>

#include <algorithm>

namespace roza {

namespace KitSyncSamples {

namespace {

using Need = BackupButton::Need;

// The ground each situation starts from: sync on over iCloud, with one other computer heard from
// 120 before the sample moment. A situation states only what differs from this.
SyncFacts common() {
    SyncFacts facts;
    facts.cloud = SyncCloud::iCloud();
    facts.on = true;
    const double heard = SyncRules::kSampleNow - 120;
    facts.others = {{"Studio laptop", "", heard, heard}};
    return facts;
}

// Takes the first of the backup still's statuses, so that list has to keep its backed-up status at
// the front.
BackupButton::StatusWords backedUp() {
    const KitBackupSamples::Status& status = KitBackupSamples::statuses().front(); // backed up 2 minutes ago
    return {status.title, status.detail, std::nullopt};
}

} // namespace

std::vector<Case> cases() {
    const SyncFacts::Upload part{2'140, 10'404, 1'200'000'000, 7'100'000'000};
    struct Situation {
        const char* label;
        SyncFacts facts;
        Need need;
        BackupButton::StatusWords backup;
    };
    std::vector<Situation> situations;
    // Each call changes a fresh copy of common(), so nothing set for one situation reaches the
    // next. The order of the calls is the order of the still.
    const auto add = [&](const char* label, auto change, Need need = Need::backedUp,
                         BackupButton::StatusWords backup = backedUp()) {
        SyncFacts facts = common();
        change(facts);
        situations.push_back({label, std::move(facts), need, std::move(backup)});
    };
    const auto none = [](SyncFacts&) {};
    add("In sync, backed up", none);
    add("In sync, backup off", none, Need::off,
        {"Backup is off", "Sync isn't a backup. Deletes sync too.", std::nullopt});
    // Other computers are cleared here, while Joining below keeps the one from common() and uses
    // the same figures as a download.
    add("First upload", [&](SyncFacts& facts) {
        facts.others.clear();
        facts.upload = part;
    });
    add("Joining", [&](SyncFacts& facts) { facts.download = part; });
    add("Sending", [](SyncFacts& facts) { facts.waiting = 3; });
    add("Holding deletes", [](SyncFacts& facts) { facts.holding = 60; });
    add("Google Drive closed", [](SyncFacts& facts) {
        facts.cloud = SyncCloud::googleDrive(SyncRules::kSampleAccount);
        facts.waiting = 12;
        facts.problem = SyncProblem{SyncProblem::Kind::cloudClosed, std::nullopt};
    });
    add("Paused", [](SyncFacts& facts) {
        facts.paused = true;
        facts.waiting = 4;
    });
    add("Sync folder full", [](SyncFacts& facts) {
        facts.waiting = 12;
        facts.problem = SyncProblem{SyncProblem::Kind::full, std::nullopt};
    });
    // The sync facts are untouched here, so the trouble comes from the backup alone; in the
    // situations above with a sync problem it is the other way round.
    add("In sync, backup failed", none, Need::failed,
        {"Couldn't back up", CloudBackupRules::failureText("Backup folder not found. Is your cloud drive on?"),
         std::nullopt});

    // The braces follow the fields of Case, which has the backup words before the need, while
    // Situation has them after it. The backup words are moved out, so a situation can't be read
    // for them again.
    std::vector<Case> made;
    for (Situation& situation : situations)
        made.push_back({situation.label, SyncStatusWords::make(situation.facts, SyncRules::kSampleNow),
                        std::move(situation.backup), situation.need});
    return made;
}

Need buttonNeed(const Case& situation) { return SyncRules::mergedNeed(situation.backupNeed, situation.sync.mark); }

std::vector<MenuEntry> card(const Case& situation) {
    BackupButton::SyncAndBackup card{
        situation.sync,
        situation.backupNeed,
        situation.backup,
        std::nullopt,
        BackupButton::backupRow(situation.backupNeed, false, false, KitBackupSamples::noActions()),
        [](SyncStatusWords::Action) {},
        [] {}};
    return BackupButton::syncAndBackupCard(card);
}

} // namespace KitSyncSamples

namespace {

// The dialog gets a still session and no parent. The buttons come in the order they are listed and
// are moved into the session.
RozaDialog* question(const SyncRules::SyncQuestion& asked, std::vector<DialogButton> buttons) {
    return new RozaDialog(QString::fromStdString(asked.title), QString::fromStdString(asked.message),
                          WindowFit::Rule{360}, false, DialogSession::still(std::move(buttons), 0), nullptr);
}

DialogButton button(const char* title, DialogButton::Style style) {
    return DialogButton::make(title, style, [] {});
}

} // namespace

KitSyncStill::KitSyncStill(QWidget* parent) : QWidget(parent) {
    using Style = DialogButton::Style;
    // Only the folder-gone question reads these facts, so nothing but the cloud is set.
    SyncFacts onDrive;
    onDrive.cloud = SyncCloud::googleDrive(SyncRules::kSampleAccount);
    auto caption = [](const char* text) {
        return new KitCaption(QString::fromUtf8(text), TextStyle::callout, Colours::textSecondary);
    };

    auto* heading = new ScreenText(
        QStringLiteral("The button: the more pressing of sync and backup; at rest and under the pointer"),
        TextStyle::callout, Colours::textSecondary);
    // The text wraps at this width, so the height is asked for the same 176; changing one number
    // without the other would cut the text or leave a gap.
    heading->setFixedWidth(176);
    heading->setFixedHeight(heading->heightForWidth(176));
    std::vector<QWidget*> left{heading};
    // Kept apart from the right column until the questions are in it, as the loop below makes both
    // columns' widgets in one pass.
    std::vector<QWidget*> cards;
    // The lists stay in step: situation i has labels_[i], cards_[i], and feet_[2i] at rest with
    // feet_[2i + 1] under the pointer. Joining, at 3, has feet 6 and 7.
    for (const KitSyncSamples::Case& situation : KitSyncSamples::cases()) {
        labels_.push_back(situation.label);
        auto* label =
            new KitCaption(QString::fromStdString(situation.label), TextStyle::caption, Colours::textSecondary);
        // 8 points more above each label than between its rows.
        auto* spaced = new QWidget;
        auto* over = new QVBoxLayout(spaced);
        over->setContentsMargins(0, 8, 0, 0);
        over->addWidget(label);
        left.push_back(spaced);
        const BackupButton::Need need = KitSyncSamples::buttonNeed(situation);
        for (bool hover : {false, true}) {
            feet_.push_back(new KitSidebarFoot(false, need, hover));
            left.push_back(feet_.back());
        }
        cards_.push_back(new KitMenuCard(KitSyncSamples::card(situation)));
        cards.push_back(cards_.back());
    }

    std::vector<QWidget*> right{
        caption("Settings' four questions: Forget this computer, Leave sync, Send held deletes, the sync folder gone")};
    // The order matches the caption above, which names the four questions in turn.
    questions_ = {
        question(SyncRules::forgetQuestion("Studio laptop"),
                 {button("Cancel", Style::secondary), button("Forget", Style::destructive)}),
        question(SyncRules::leaveQuestion(),
                 {button("Cancel", Style::secondary), button("Leave sync", Style::primary)}),
        question(SyncRules::heldQuestion(60), {button("Cancel", Style::secondary), button("Send", Style::primary)}),
        question(SyncRules::folderGoneQuestion(onDrive),
                 {button("Cancel", Style::secondary), button("Leave sync", Style::secondary),
                  button("Upload again", Style::primary)}),
    };
    // The height depends on how the message wraps, so the width is settled first and the height is
    // taken from it.
    for (RozaDialog* asked : questions_) {
        const int width = asked->sizeHint().width();
        asked->setFixedSize(width, asked->heightForWidth(width));
        right.push_back(asked);
    }
    right.push_back(caption("The card a click opens: sync first, then the backup"));
    right.insert(right.end(), cards.begin(), cards.end());

    // Comes last, since both lists are moved away here. The size is fixed and does not grow with
    // the situations, so adding one means looking at stillHeight as well.
    layKitColumns(this, std::move(left), std::move(right), stillWidth, stillHeight);
}

} // namespace roza
