#pragma once

// The kit's still of sync and backup sharing the sidebar's button ("kit-sync"): for ten fixed sync
// situations, the button (the more pressing of sync and backup) at rest and under the pointer and the
// card a click opens, sync first; beside them the four questions the sync settings ask. The sync
// words are made from each situation's facts at a fixed moment, so the still says what the program
// would. Nothing in it acts.

#include "model/plain/SyncStatusWords.h"
#include "UI/Sidebar/BackupButton.h"

#include <QWidget>

#include <string>
#include <vector>

namespace roza {

class KitMenuCard;
class KitSidebarFoot;
class RozaDialog;

namespace KitSyncSamples {

struct Case {
    std::string label;
    SyncStatusWords sync;
    BackupButton::StatusWords backup;
    BackupButton::Need backupNeed;
};
// The ten situations, worded at the fixed moment, in the still's order.
std::vector<Case> cases();
// The button's need of a situation: the more pressing of its sync mark's and its backup's.
BackupButton::Need buttonNeed(const Case& situation);
// The card a click opens for a situation.
std::vector<MenuEntry> card(const Case& situation);

} // namespace KitSyncSamples

class KitSyncStill : public QWidget {
public:
    static constexpr int stillWidth = 960;
    static constexpr int stillHeight = 2960;
    explicit KitSyncStill(QWidget* parent = nullptr);

    const std::vector<std::string>& labels() const { return labels_; }
    const std::vector<KitSidebarFoot*>& feet() const { return feet_; }
    const std::vector<RozaDialog*>& questions() const { return questions_; }
    const std::vector<KitMenuCard*>& cards() const { return cards_; }

private:
    std::vector<std::string> labels_;
    std::vector<KitSidebarFoot*> feet_;
    std::vector<RozaDialog*> questions_;
    std::vector<KitMenuCard*> cards_;
};

} // namespace roza
