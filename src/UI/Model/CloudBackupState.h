#pragma once

// The one model of backups in the process: it decides when the open library is copied into its backup
// place (a tick every 60 s, minutes after a change), runs the copy on a background thread, records
// each run in the preferences and tells the user once when one fails. Every backup view (the sidebar
// button, its status row, the settings card) reads its words from here. Main thread only, but for
// the run itself.

#include "base/JSONValue.h"
#include "library/CancelFlag.h"
#include "platform/CloudBackup.h"
#include "UI/Model/plain/CloudBackupRules.h"
#include "UI/Pick/FolderPanel.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace roza {

class AppModel;
class Prefs;

class CloudBackupState : public QObject {
    Q_OBJECT
public:
    using Last = CloudBackupRules::Last;
    using Progress = CloudBackupRules::Progress;
    using Upload = CloudBackupRules::Upload;
    using Words = CloudBackupRules::Words;
    using Path = std::filesystem::path;

    static CloudBackupState& shared();

    // The window's model hands itself over when it has opened its first library; the first call also
    // starts the 60 s tick (and one 20 s after it).
    void attach(AppModel& model);
    // Whether a backup is due now, and if so the run.
    void tick();
    // The command: turns backup on when it has no place, else backs up now.
    void backUpNow(QWidget* anchor);
    // Stops the run under way and forgets the place (the keep choice stays).
    void turnOff();

    // A run; `loud` when the user asked for it (it is then announced). Nothing while one runs.
    void start(bool loud);
    void stop();

    // Makes the place (none: off) the backup place and backs up there at once; false when nothing
    // changed.
    bool choose(const std::optional<CloudBackup::Place>& place, QWidget* anchor);
    // Turns backup on with the place this computer offers, else asks for a folder.
    void turnOn(QWidget* anchor, bool fromNudge);

    // --- the records ---
    std::optional<Path> storedPlace() const;
    CloudBackup::Keep storedKeep() const;
    void setPlace(const std::optional<Path>& folder, CloudBackup::Keep keep);
    std::optional<Path> backupFolderForLibrary() const;
    std::optional<Last> lastRun() const;
    void writeLast(const Last& last);
    void postponeNudge();
    std::optional<Last> lastRunOfLibrary(const std::optional<Last>& last) const;

    // --- what the views read ---
    std::optional<Path> libraryFolder() const;
    std::optional<CloudBackup::Place> describedPlace();
    // The place's title cut at its first " · " ("Google Drive"), or the folder's name.
    std::string placeShortName();
    bool isBackingUp() const { return progress_.has_value(); }
    bool isUploading() const { return !progress_ && upload_.has_value(); }
    bool needsBackup();
    bool showsNudge();
    Words buttonWords();
    CloudBackupRules::Status status();
    const std::optional<Progress>& progress() const { return progress_; }
    const std::optional<Upload>& upload() const { return upload_; }
    std::int64_t revision() const { return revision_; }

    // The store read when no window model is attached (the checks set it).
    std::shared_ptr<Prefs> ownPrefs;
    // Where turning on asks for a folder; the checks put their own in place.
    static std::function<void(QWidget* window, FolderPanel::Chosen chosen)>& folderPanel();
    // Now, in seconds since 1970; the checks hold it still.
    std::function<double()> clock;

signals:
    // Any published change: the progress, the upload, the places, or the revision.
    void changed();

private:
    CloudBackupState();
    Prefs* prefs() const;
    // Snapshot runs only: ROZA_SNAPSHOT_BACKUP stages the state it names ("backedUp", "waiting",
    // "running", "failed") over a "Backups" folder of the stand-in home.
    void stageForSnapshot();
    void bump();
    void finishRun(const std::optional<CloudBackup::Outcome>& outcome, const std::string& failure, bool loud,
                   const Path& library, const std::string& signature, bool plainFolder);
    void tellFailure(const std::string& message, bool loud);
    double now() const;

    QPointer<AppModel> app_;
    QMetaObject::Connection readings_;
    std::unique_ptr<QTimer> timer_;
    std::optional<Progress> progress_;
    std::optional<Upload> upload_;
    std::shared_ptr<CancelFlag> cancel_;
    std::optional<std::string> toldError_;
    std::optional<std::pair<std::string, CloudBackup::Place>> described_;
    std::int64_t revision_ = 0;
};

} // namespace roza
