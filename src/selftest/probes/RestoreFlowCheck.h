#pragma once

// The restore-flow check ("restore-flow" snapshot window): in the real settings window, on its
// Library tab, it plays a user who turns backup on with the card's switch, watches the copy and
// turns it off again (with ROZA_BACKUP_TO), then restores the library from its backup through the
// card's Restore and its question, and starts a second restore only to cancel it (with
// ROZA_RESTORE_PICK, whose text picks that backup). Every step is one "[restore-flow] ✓" or "✗"
// line; the last line tallies them and the process exits 1 when any failed, else 0. Pictures of the
// settings window go to "<ROZA_SNAPSHOT>-<name>.png". The main thread's stalls are watched all along.
//
// This computer offers no cloud folder of its own, so the switch asks for a folder: the check
// answers the folder ROZA_BACKUP_TO names.

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace roza {

class AppModel;
class CloudBackupState;
class LibrarySettingsState;

namespace RestoreFlowCheck {

// The window's frame ROZA_SETTINGS_FRAME asks for: "x,y,width,height" in points from the top left of
// the first screen, empty pieces dropped, pieces that are not numbers dropped; exactly four numbers
// or none.
std::optional<QRectF> settingsFrame(const std::string& value);

// "progress: " and the first 6 lines joined by " | ", then " | … <n> lines" when there were 7 or
// more (the check's log says it under its tag).
std::string progressLine(const std::vector<std::string>& lines);

// The tally: "<passed> of <all> steps work", and "; failed: " with the failed labels joined by "; "
// when any failed (under the check's tag too).
std::string tallyLine(std::int64_t passed, const std::vector<std::string>& failed);

// Adds the job row's words to the lines unless they repeat the last one; whether no job is left.
bool restoreEnded(const LibrarySettingsState& library, std::vector<std::string>& lines, double now);
// "<done> of <total>" while a job runs, in the phase "restore".
std::pair<std::optional<std::string>, std::string> restoreWords(const LibrarySettingsState& library);
// The words of a backup copy, in the phase "copy": its progress line, the button's detail and the value
// of the backup's menu row; of the upload after it, in the phase "upload".
std::pair<std::optional<std::string>, std::string> backupPhaseWords(CloudBackupState& backup);

// The name a pick is looked for in: the machine that made the backup, " · ", its folder's name.
std::string backupName(const std::string& mac, const std::string& folder);

// Starts the check on the main window's model; it ends the process itself.
void start(QWidget* mainWindow, AppModel& model, const QString& picturePrefix);

} // namespace RestoreFlowCheck

} // namespace roza
