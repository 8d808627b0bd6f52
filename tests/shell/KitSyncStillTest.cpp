/*
 * Checks the still that shows sync and backup side by side, and the samples it is drawn from. The
 * first test builds the still and compares its buttons with what the samples ask for. The other
 * two need no widgets: they take the sample cases and check the need chosen for the button and the
 * rows of the card.
 */
#include "shell/KitSyncStill.h"

#include "kit/dialogs/RozaDialog.h"
#include "kit/menu/KitMenuStill.h"
#include "kit/menu/MenuLevel.h"
#include "UI/Sidebar/KitBackupStill.h"

#include <gtest/gtest.h>

#include "support/QtApp.h"

#include <algorithm>

namespace roza {
namespace {

using Need = BackupButton::Need;

// Keeps only the entries that are a MenuItem, in their order. Custom rows are skipped, so an index
// into the result is not an index into the card.
std::vector<QString> itemTitles(const std::vector<MenuEntry>& entries) {
    std::vector<QString> titles;
    for (const MenuEntry& entry : entries)
        if (const auto* item = std::get_if<MenuItem>(&entry.value)) titles.push_back(item->title);
    return titles;
}

// Throws when the place is past the end or holds another kind of entry, which GoogleTest reports
// as a failure of the test. The reference points into the entries, so they have to outlive it.
const MenuEntry::Custom& customRow(const std::vector<MenuEntry>& entries, std::size_t at) {
    return std::get<MenuEntry::Custom>(entries.at(at).value);
}

TEST(KitSyncStill, TenSituationsEachWithTwoButtonsAndACard) {
    qtApp();
    KitSyncStill still;
    EXPECT_EQ(still.width(), 960);
    EXPECT_GE(still.height(), 2960); // taller when its texts wrap onto more lines
    EXPECT_EQ(still.labels(), (std::vector<std::string>{"In sync, backed up", "In sync, backup off", "First upload",
                                                        "Joining", "Sending", "Holding deletes", "Google Drive closed",
                                                        "Paused", "Sync folder full", "In sync, backup failed"}));
    ASSERT_EQ(still.feet().size(), 20u);
    const auto cases = KitSyncSamples::cases();
    for (std::size_t at = 0; at < still.feet().size(); ++at) {
        KitSidebarFoot* foot = still.feet()[at];
        EXPECT_EQ(foot->width(), 176);
        EXPECT_FALSE(foot->open());
        // The feet stand in pairs, two to a case: feet 6 and 7 both answer to case 3.
        EXPECT_EQ(foot->button()->shown(), KitSyncSamples::buttonNeed(cases[at / 2])) << at;
    }
    EXPECT_EQ(still.cards().size(), 10u);
    ASSERT_EQ(still.questions().size(), 4u);
    EXPECT_EQ(still.questions()[2]->title(), QStringLiteral("Send 60 deletes to your other computers?"));
    EXPECT_EQ(still.questions()[3]->title(), QStringLiteral("The sync folder is gone"));
}

TEST(KitSyncStill, TheButtonTakesTheMorePressingOfSyncAndBackup) {
    const auto cases = KitSyncSamples::cases();
    const auto need = [&](const char* label) {
        const auto found = std::find_if(cases.begin(), cases.end(), [&](const auto& c) { return c.label == label; });
        return KitSyncSamples::buttonNeed(*found);
    };
    // With backup off the button looks the same as when all is backed up; only the card tells them
    // apart, by its "Turn on backup" row.
    EXPECT_EQ(need("In sync, backup off"), Need::backedUp);
    EXPECT_EQ(need("Sending"), Need::running);
    EXPECT_EQ(need("In sync, backup failed"), Need::failed);
    EXPECT_EQ(need("Sync folder full"), Need::failed);
    EXPECT_EQ(need("In sync, backed up"), Need::backedUp);
}

TEST(KitSyncStill, CardsPutSyncFirstAndEndWithTheBackupRowAndSettings) {
    for (const KitSyncSamples::Case& situation : KitSyncSamples::cases()) {
        const std::vector<MenuEntry> card = KitSyncSamples::card(situation);
        EXPECT_EQ(customRow(card, 0).id, QStringLiteral("sync-status")) << situation.label;
        EXPECT_EQ(customRow(card, 1).id, QStringLiteral("backup-status")) << situation.label;
        const std::vector<QString> titles = itemTitles(card);
        ASSERT_GE(titles.size(), 2u);
        EXPECT_EQ(titles.back(), QStringLiteral("Sync and backup settings"));
        const QString backup =
            situation.backupNeed == Need::off ? QStringLiteral("Turn on backup") : QStringLiteral("Back up now");
        // Counted from the end because a sync action moves the row: it is at 1 of three titles
        // with an action and at 0 of two without. The assertion above keeps the unsigned
        // subtraction from wrapping.
        EXPECT_EQ(titles[titles.size() - 2], backup) << situation.label;
        // The sync words' action, when they carry one, comes first.
        EXPECT_EQ(titles.size(), situation.sync.action ? 3u : 2u) << situation.label;
        if (situation.sync.action) {
            // An action without a title of its own is expected as an item with an empty title.
            EXPECT_EQ(titles.front(), QString::fromStdString(situation.sync.actionTitle.value_or("")))
                << situation.label;
        }
    }
}

} // namespace
} // namespace roza
