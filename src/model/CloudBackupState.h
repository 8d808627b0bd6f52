#pragma once

// The one model of backups in the process: it decides when the open library is copied into its backup
// place (a tick every 60 s, minutes after a change), runs the copy on a background thread, records
// each run in the preferences and tells the user once when one fails. Every backup view (the sidebar
// button, its status row, the settings card) reads its words from here. Main thread only, but for
// the run itself.

#include "base/JSONValue.h"
#include "kit/menu/MenuEntry.h"
#include "kit/pick/FolderPanel.h"
#include "library/CancelFlag.h"
#include "model/plain/CloudBackupRules.h"
#include "platform/CloudBackup.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace roza {

class AppModel;
class Prefs;

// A line of the backup log: the system log's info line under the category "backup" (as the menus'
// lines are under "menu"), for the backup state's choices.
void backupLog(const std::string& line);
// An error line of the same log, for work that failed (the restore's unread files).
void backupError(const std::string& line);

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

    // A run of the library at `library` (none: the one open now), taken when the run was asked for: a
    // "Back up now" that waits for its place, or a failure's "Try again", backs up the library it was
    // asked in. `loud` when the user asked for it (it is then announced). Nothing while one runs.
    void start(bool loud, std::optional<Path> library = std::nullopt);
    void stop();

    // Makes the place (none: off) the backup place and backs up there at once, then answers whether
    // the place was taken (none, the same place again, or a folder the system keeps the program out
    // of: false). A folder that is there is looked into first, off the main thread.
    void choose(const std::optional<CloudBackup::Place>& place, QWidget* anchor,
                std::function<void(bool taken)> answer = {});
    // Turns backup on with the place this computer offers, else asks for a folder.
    void turnOn(QWidget* anchor, bool fromNudge);
    // Whether the program may use a place folder now: the folder is listed and its answer waited for,
    // half a second, or for a folder of the kind a system guards up to 120 s. One the system keeps the
    // program out of is false, and named in a notice unless `quiet` (the restore names it in the
    // window it was asked from). No answer by then is a slow disk: true, and the run says what it meets.
    void allowPlace(const Path& folder, std::function<void(bool allowed)> answer, bool quiet = false);

    // --- the upload watch ---
    // Follows the copied files until the cloud holds them all, one look a second at no more than 200
    // of them; files of an earlier watch still waiting are watched too. `announce`: the end is told.
    // The run watched is the one of the library at `library` (none: the one open now), which its end
    // marks uploaded.
    void watchUploads(const std::vector<Path>& files, const std::string& service, bool announce,
                      std::optional<Path> library = std::nullopt);
    // Ends the watch at once, telling nothing and marking nothing.
    void stopUploadWatch();
    // The tick's look: a good run of this library into a cloud place, not yet seen uploaded and not
    // watched, is watched again (after a relaunch, or once the cloud said nothing).
    void resumeUploadWatch();
    // Snapshot runs only: shows an upload held up, "full" with the room it lacks.
    void stageUploadForSnapshot(const std::string& mode);
    bool isWatchingUploads() const { return watching_; }

    // --- the records ---
    std::optional<Path> storedPlace() const;
    CloudBackup::Keep storedKeep() const;
    void setPlace(const std::optional<Path>& folder, CloudBackup::Keep keep);
    // The backup folder remembered for the library at `library` (none: the one open now).
    std::optional<Path> backupFolderForLibrary(std::optional<Path> library = std::nullopt) const;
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
    // An upload is shown, and no Google Drive trouble holds it up.
    bool isUploading() const;
    bool needsBackup();
    bool showsNudge();
    Words buttonWords();
    // One backup row for a menu (the "cloud" glyph; CloudBackupRules::menuRow's title, value and greyed
    // state); choosing it backs up now from `anchor`, or turns backup on. It holds the state and the
    // window weakly. The backup flow's checks compare its value with the progress words.
    MenuItem menuItem(QWidget* anchor);
    // The settings card's line under its switch, and its "Last backup" value.
    std::string cardSummary();
    CloudBackupRules::Detail cardDetail();
    CloudBackupRules::Status status();
    const std::optional<Progress>& progress() const { return progress_; }
    const std::optional<Upload>& upload() const { return upload_; }
    std::int64_t revision() const { return revision_; }

    // --- the place's trouble and access ---
    // Looks at the place again off the main thread: a Google Drive place's trouble, else whether the
    // system lets the program list the place folder (kept by GoogleDrive::known). One look at a time;
    // asked for while one runs, it looks once more after it.
    void refreshPlaces();
    bool isRefreshingPlaces() const { return lookingAtNames_; }
    // The places on this computer's own cloud drive the last look found (none before it ended), and
    // the one turning on takes (the first of them).
    const std::optional<std::vector<CloudBackup::Place>>& knownPlaces() const { return knownPlaces_; }
    // A Google Drive place's trouble as last looked at; none for any other place. Before the first
    // look it starts one and answers none.
    std::optional<GoogleDrive::Trouble> googleTrouble();
    // Looks at a Google Drive place's trouble again, then calls `then` (at once for any other place).
    void recheckGoogleTrouble(std::function<void()> then);
    // The system's last answer about the place folder; none without a place, while Google Drive's
    // trouble speaks instead, or before anything is known.
    std::optional<GoogleDrive::Access> placeAccess();
    // The remedy offered beside a failed or held-up backup: a button's title and what it does.
    struct Fix {
        std::string title;
        std::function<void()> run;
    };
    std::optional<Fix> currentFix();

    // --- the restore search ---
    // Starts a search unless one runs or the last one ended 60 s ago or less.
    void lookForBackups();
    // A search of the places this computer offers and of `place` (the backup place); callers set
    // `looking` first, through `beginSearch`.
    void searchBackups(const std::optional<CloudBackup::Place>& place);
    // Starts a search now unless one runs; false when one was running.
    bool beginSearch();
    // The backup to restore into the library at `library` (none: the one open now), taken when the
    // restore was asked for, after a fresh search (waited for at most 30 s); none when there is none.
    // The places still kept out are in notAllowed, for the caller to name.
    void findBackupToRestore(std::function<void(std::optional<CloudBackup::Found>)> answer,
                             std::optional<Path> library = std::nullopt);
    // The restore row's line; it never starts a search.
    std::string restoreSearchText();
    // The backups found, newest first; none until a search has begun.
    const std::optional<std::vector<CloudBackup::Found>>& backups() const { return backups_; }
    const std::vector<CloudBackup::Place>& stillLooking() const { return stillLooking_; }
    // The places of the last search this program may not read.
    const std::vector<CloudBackup::Place>& notAllowed() const { return notAllowed_; }
    bool isLooking() const { return looking_; }
    bool findingBackup() const { return findingBackup_; }
    // Whether the program may look into a place's folder; the checks put their own in place.
    static std::function<bool(const Path& folder)>& mayRead();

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
    void tellFailure(const std::string& message, bool loud, const Path& library);
    void endRefresh(std::optional<std::pair<std::string, std::optional<GoogleDrive::Trouble>>> troubled);
    double now() const;
    void searchPlaces(const std::vector<CloudBackup::Place>& places, const std::vector<bool>& readable);
    void placeAnswered(const CloudBackup::Place& place, std::vector<CloudBackup::Found> found);
    void endSearch();
    void waitForSearch(int looksLeft, std::function<void()> then);
    // Runs the permission flow for each place in turn, naming none, then `then`.
    void allowEach(std::vector<CloudBackup::Place> places, std::function<void()> then);
    // One poll of a watch: `total` counts the watched list as the watch began, `list` is what the poll
    // before left waiting.
    void lookAtUploads(std::uint64_t watch, std::int64_t total, std::vector<Path> list,
                       std::optional<std::string> library, std::string service, bool announce);
    void finishUploads(const std::optional<std::string>& library, const std::string& service, bool announce);
    // "Backed up to …" in the place of the run's "Backing up to …", which goes if it still stands.
    void tellBackedUp(const std::string& place);
    // Lists the backup's files to watch, then watches them, for the run of the library at `library`.
    void watchBackup(const Path& folder, const std::string& service, bool announce, const Path& library);
    void endUploadWatch();

    QPointer<AppModel> app_;
    QMetaObject::Connection readings_;
    std::unique_ptr<QTimer> timer_;
    std::optional<Progress> progress_;
    std::optional<Upload> upload_;
    std::shared_ptr<CancelFlag> cancel_;
    std::optional<std::string> backingUpNotice_; // the notice of a run asked for, while it may stand
    std::optional<std::string> toldError_;
    std::optional<std::pair<std::string, CloudBackup::Place>> described_;
    // The Google Drive trouble of the place at that standardized path (none: no trouble).
    std::optional<std::pair<std::string, std::optional<GoogleDrive::Trouble>>> troubled_;
    std::optional<std::vector<CloudBackup::Place>> knownPlaces_;
    bool lookingAtNames_ = false;
    bool namesWaiting_ = false;
    std::int64_t revision_ = 0;
    std::optional<std::vector<CloudBackup::Found>> backups_;
    std::vector<CloudBackup::Place> stillLooking_;
    std::vector<CloudBackup::Place> notAllowed_;
    std::vector<CloudBackup::Place> listed_; // the places the last search listed
    double lookedAt_ = -1e300;
    bool looking_ = false;
    bool findingBackup_ = false;
    std::size_t answersDue_ = 0;
    // The upload watch: its generation (raised to cancel the look under way), the files not yet seen
    // uploaded, and the last measure of the room left in iCloud.
    std::uint64_t watch_ = 0;
    bool watching_ = false;
    std::vector<Path> unsent_;
    std::optional<std::pair<std::int64_t, std::int64_t>> room_;
    double roomAt_ = -1e300;
};

} // namespace roza
