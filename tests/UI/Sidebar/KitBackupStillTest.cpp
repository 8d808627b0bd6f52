#include "UI/Sidebar/KitBackupStill.h"

#include "kit/menu/KitMenuStill.h"
#include "kit/menu/MenuLevel.h"

#include <QLayout>

#include <gtest/gtest.h>

#include "support/QtApp.h"

namespace roza {
namespace {

using Need = BackupButton::Need;

TEST(KitBackupStill, AnUploadsShareDoneWithAndWithoutATotal) {
    const double now = 1000;
    struct Case {
        std::int64_t total, done;
        std::optional<std::string> error;
        double movedAt;
        double fraction;
    } cases[] = {
        {12, 7, std::nullopt, now, 7.0 / 12},
        {5, 9, std::nullopt, now, 1}, // capped
        {0, 0, std::nullopt, now, 1}, // nothing to send: done
        // Without a total, a line saying what holds it up (a complaint and nothing moved for 30 s) is 0.
        {0, 0, "Google Drive is full", now - 60, 0},
        {0, 0, "Google Drive is full", now - 5, 1},
    };
    for (const auto& c : cases) {
        CloudBackupRules::Upload upload;
        upload.service = "Google Drive";
        upload.total = c.total;
        upload.done = c.done;
        upload.error = c.error;
        upload.movedAt = c.movedAt;
        EXPECT_DOUBLE_EQ(CloudBackupRules::uploadFraction(upload, now), c.fraction) << c.total << "/" << c.done;
    }
}

TEST(KitBackupStill, EveryNeedAtRestAndHoveredThenTheOpenRowTheLoopAndSevenCards) {
    qtApp();
    KitBackupStill still;
    EXPECT_EQ(still.width(), 900);
    EXPECT_GE(still.height(), 1140);
    const auto& feet = still.feet();
    ASSERT_EQ(feet.size(), 11u);
    const Need needs[] = {Need::off, Need::backedUp, Need::waiting, Need::running, Need::failed};
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(feet[i]->width(), 176);
        EXPECT_EQ(feet[i]->button()->shown(), needs[i / 2]);
        EXPECT_FALSE(feet[i]->open());
    }
    EXPECT_TRUE(feet[10]->open());
    EXPECT_EQ(feet[10]->button()->shown(), Need::backedUp);
    ASSERT_EQ(still.loop().size(), 5u);
    for (auto* button : still.loop()) EXPECT_EQ(button->shown(), Need::running);

    const auto& cards = still.cards();
    ASSERT_EQ(cards.size(), 7u);
    // Every card, the last one's bottom row too, lies inside the still.
    still.ensurePolished();
    if (QLayout* layout = still.layout()) layout->activate();
    for (auto* card : cards) EXPECT_LE(card->mapTo(&still, QPoint(0, card->height())).y(), still.height() - 24);
    const char* actions[] = {"Back up now",    "Back up now", "Stop backup",      "Back up now",
                             "Turn on backup", "Back up now", "Open Google Drive"};
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const MenuLevel& level = cards[i]->level();
        ASSERT_EQ(level.entries().size(), 4u);
        const MenuItem* action = level.item(2);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->title, QString::fromUtf8(actions[i])) << i;
        // Only the upload card's action is greyed; "Backup settings" is always the last row.
        EXPECT_EQ(action->isEnabled, i != 5) << i;
        ASSERT_NE(level.item(3), nullptr);
        EXPECT_EQ(level.item(3)->title, QString("Backup settings"));
        EXPECT_GE(level.width(), 216);
        EXPECT_LE(level.width(), 300);
    }
    // The failed card says what the failure words make of the message, not the message itself.
    EXPECT_NE(KitBackupSamples::statuses()[3].detail, "Backup folder not found. Is your cloud drive on?");
}

} // namespace
} // namespace roza
