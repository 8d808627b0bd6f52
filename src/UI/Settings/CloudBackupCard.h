#pragma once

// The settings' backup card under "Cloud backup": the switch that turns backups on (asking for a
// folder when none is offered) and off, one row of what the backup is doing now (running with its
// bar and Cancel, uploading, or the last backup with "Back up now"), and the restore row, a job row
// that shows the running restore. Every word comes from the shared backup state and the library
// settings state; the card keeps none of its own.

#include "library/KnownLibrary.h"
#include "platform/CloudBackup.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <string>

namespace roza {

class CloudBackupState;
class ElidedText;
class JobRow;
class LibrarySettingsState;
class RozaSwitch;
class SettingsButton;
class SettingsCard;
class SettingsModel;
class SettingsRow;

class CloudBackupCard : public QWidget {
public:
    CloudBackupCard(SettingsModel& settings, LibrarySettingsState& library, CloudBackupState& cloud,
                    QWidget* parent = nullptr);

    // What the rows show now (checks and snapshots).
    QString switchTitle() const;
    QString switchSub() const;
    bool switchOn() const;
    bool switchEnabled() const;
    // The state row's title; empty when there is none.
    QString stateTitle() const;
    // The state row's detail tells of a problem (drawn in red).
    bool stateShowsProblem() const { return stateKey_.endsWith(QStringLiteral("|problem")); }
    QString stateSub() const;
    QString stateLine() const;
    QString stateButton() const;
    QString restoreTitle() const;
    QString restoreSub() const;
    JobRow* restoreRow() const { return restore_; }
    RozaSwitch* placeSwitch() const { return switch_; }
    // "Restore": finds the backup to offer for this library and asks to restore it.
    void findAndRestore();
    // Looking for the backup: the state's search, or the look into a folder the user picked.
    bool finding() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void restoreFound(const std::optional<CloudBackup::Found>& found, const std::string& service,
                      const KnownLibrary& library);
    void refresh();
    void rebuildState();
    void tickLine();
    QString serviceWords() const;
    // The link-preview line of the library open now, if its pass is under way.
    std::optional<std::string> coversLine() const;

    SettingsModel& settings_;
    LibrarySettingsState& library_;
    CloudBackupState& cloud_;
    SettingsRow* switchRow_ = nullptr;
    RozaSwitch* switch_ = nullptr;
    QWidget* stateSlot_ = nullptr;
    SettingsRow* state_ = nullptr;
    QString stateKey_;
    QWidget* bar_ = nullptr;
    ElidedText* line_ = nullptr;
    SettingsButton* stateButton_ = nullptr;
    JobRow* restore_ = nullptr;
    SettingsButton* restoreButton_ = nullptr;
    bool finding_ = false;
    QTimer clock_;
};

} // namespace roza
