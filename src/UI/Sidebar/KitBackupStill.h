#pragma once

// The kit's still of the sidebar's backup button and its card ("kit-backup"): every need at rest and
// under the pointer beside the library pill, the open look, the running arrow at five points of its
// loop, and the card a click opens for each need, for an upload and for a closed drive, in fixed
// words. Nothing in it acts.

#include "model/plain/CloudBackupRules.h"
#include "UI/Sidebar/BackupButton.h"

#include <QWidget>

#include <string>
#include <vector>

namespace roza {

class KitMenuCard;

namespace KitBackupSamples {

struct Status {
    BackupButton::Need need;
    std::string title;
    std::string detail;
    std::optional<double> fraction;
};
// Made on first use and kept: backed up, waiting, running, failed, off.
const std::vector<Status>& statuses();
// Google Drive taking 7 of 12 files.
const CloudBackupRules::Upload& upload();
// The actions of a still's card: each does nothing.
BackupButton::Actions noActions();

} // namespace KitBackupSamples

// The sidebar's foot as a still draws it: the library pill (its face and surface, open or not) and,
// at the far end of a row 176 wide, the backup button of a need (the arrow at the middle of its loop).
class KitSidebarFoot : public QWidget {
public:
    KitSidebarFoot(bool open, BackupButton::Need need, bool hover, QWidget* parent = nullptr);
    BackupButton* button() const { return button_; }
    bool open() const { return open_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool open_;
    BackupButton* button_;
};

class KitBackupStill : public QWidget {
public:
    static constexpr int stillWidth = 900;
    static constexpr int stillHeight = 1140;
    explicit KitBackupStill(QWidget* parent = nullptr);

    const std::vector<KitSidebarFoot*>& feet() const { return feet_; }
    const std::vector<BackupButton*>& loop() const { return loop_; }
    const std::vector<KitMenuCard*>& cards() const { return cards_; }

private:
    std::vector<KitSidebarFoot*> feet_;
    std::vector<BackupButton*> loop_;
    std::vector<KitMenuCard*> cards_;
};

} // namespace roza
