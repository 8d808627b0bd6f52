#pragma once

// The Library pane of the settings window: "Libraries" (a row per known library, libraries in a
// default place first, then "Add a library"), the move card ("Move to another folder", which also
// shows a running merge), and "Cloud backup" with the backup card. It keeps no state: it is laid
// out again from the library settings state whenever its list changes.

#include <QWidget>

namespace roza {

class AddLibraryRowStyle;
class CloudBackupCard;
class JobRow;
class LibraryList;
class LibrarySettingsState;
class SettingsCard;
class SettingsModel;
class SyncCard;

class LibraryTab : public QWidget {
public:
    explicit LibraryTab(SettingsModel& settings, QWidget* parent = nullptr);

    LibraryList* list() const { return rows_; }
    AddLibraryRowStyle* addRow() const { return add_; }
    // The move card's row; none when the open library is shared and is not moved from here.
    JobRow* moveRow() const { return move_; }
    CloudBackupCard* backupCard() const { return backup_; }
    // The sync card; none while sync is not offered.
    SyncCard* syncCard() const { return sync_; }

private:
    void fillList();

    SettingsModel& settings_;
    LibrarySettingsState& library_;
    SettingsCard* list_ = nullptr;
    LibraryList* rows_ = nullptr;
    AddLibraryRowStyle* add_ = nullptr;
    QWidget* moveSection_ = nullptr;
    JobRow* move_ = nullptr;
    CloudBackupCard* backup_ = nullptr;
    SyncCard* sync_ = nullptr;
    long long shownRevision_ = -1;
};

} // namespace roza
