#pragma once

// The model behind the settings' Library tab, one per settings window: the list of known libraries
// and each one's menu, the library actions (open, show, rename, delete, remove, add), the three long
// jobs (merge another library in, move this one to another folder, restore a backup) with their
// paced progress, and the notices that tell how each went, on the settings window's toasts.
// Main thread; the jobs' work runs on the user-initiated pool and reports back here.

#include "cloud/ArchiveList.h"
#include "kit/menu/MenuEntry.h"
#include "library/KnownLibrary.h"
#include "library/LibraryPrefs.h"
#include "library/PerLibrary.h"
#include "prefs/ToastTone.h"
#include "UI/Settings/plain/LibraryJob.h"
#include "UI/Sidebar/plain/LibraryChoices.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class AppModel;
class SettingsModel;

class LibrarySettingsState : public QObject {
    Q_OBJECT
public:
    using Job = LibraryJob;
    using JobKind = LibraryJobKind;
    using Path = std::filesystem::path;
    using Summary = LibraryArchive::ImportSummary;
    // The work of a merge or a restore, on a pool thread: progress (done, total, title) in, summary out.
    using Progress = std::function<void(std::uint64_t done, std::uint64_t total, const std::string& name)>;
    using Work = std::function<Summary(const Progress&)>;

    explicit LibrarySettingsState(SettingsModel* settings);
    ~LibrarySettingsState() override;

    // --- what the tab reads ---
    std::vector<LibraryChoice> choices() const;
    std::vector<MenuEntry> menuEntries(const LibraryChoice& choice, bool isOnly);
    std::optional<Path> currentFolder() const;
    // The library open in the window now.
    std::optional<KnownLibrary> currentLibrary() const;
    bool isBusy() const { return job_.has_value(); }
    const std::optional<Job>& job() const { return job_; }
    std::string progressText(double now) const { return job_ ? job_->progressText(now) : std::string(); }
    std::string timeLeftText(double now) const { return job_ ? job_->timeLeftText(now) : std::string(); }
    // The words of the last restore into the library at `folder` (none until one ended there), and
    // whether some of it could not be read: a restore that ends after a switch speaks for its own
    // library, never for the one shown.
    std::optional<std::string> lastCloudRestore(const Path& folder) const;
    bool lastCloudRestoreFailed(const Path& folder) const;
    std::int64_t revision() const { return revision_; }
    void stopJob();

    // --- the shared services of the actions ---
    void toast(const std::string& text, ToastTone tone, std::optional<double> seconds = std::nullopt);
    void reportError(const std::exception_ptr& error, const std::string& fallback);
    // True, after saying so, when the open library may not be written.
    bool refuseReadOnly();
    std::optional<LibraryPrefs> readLibraryPrefs() const;
    // Copies "libraryRoot" and "libraries" of a file just written into the live preferences.
    void mirrorLibraryPrefs(const LibraryPrefs& prefs);
    void confirm(const std::string& title, const std::string& message, const std::string& confirmLabel,
                 std::function<void(bool)> answer);

    // --- the actions ---
    void openChoice(const LibraryChoice& choice);
    void revealInFinder(const LibraryChoice& choice);
    void startRename(const LibraryChoice& choice);
    // The rename dialog's answer: trimmed; nothing, blank or unchanged writes nothing.
    void rename(const LibraryChoice& choice, const std::optional<std::string>& answer);
    void startDelete(const LibraryChoice& choice);
    void removeFromList(const LibraryChoice& choice);
    void addLibrary();

    // --- the jobs ---
    void startMerge();
    void startMove();
    // Restores the backup into `into` (none: the library open now), the library the restore was asked
    // in: a switch while its search, question or job runs leaves the backup going there.
    void startCloudRestore(const Path& backup, const std::optional<std::string>& day, const std::string& label,
                           std::optional<KnownLibrary> into = std::nullopt);
    // The common runner of a merge or a restore into `library`, taken when the job was asked for (its
    // work writes there, whichever library is open when it runs); `retry` offers "Try again" after a
    // failure.
    void runJob(JobKind kind, const KnownLibrary& library, bool retry, Work work,
                std::function<void(const Summary&)> finish);
    void beginMove(const std::string& destination, const LibraryPrefs& prefs, const KnownLibrary& library);
    // A worker's report, from any thread; thinned by the job's pace.
    void reportProgress(const std::shared_ptr<JobPace>& pace, std::uint64_t done, std::uint64_t total,
                        const std::string& name);
    void applyProgress(std::uint64_t done, std::uint64_t total, const std::string& name);
    // A move's download count before copying, from any thread; ignored once copying started.
    void showDownloads(std::int64_t downloaded, std::int64_t toDownload);
    // How a merge and a restore that returned a summary end.
    void finishMerge(const KnownLibrary& library, const Summary& summary);
    // A restore into `library` that returned a summary.
    void finishRestore(const KnownLibrary& library, const Summary& summary);
    // Puts a job in place as if it ran (snapshot runs and checks); the outcome is the open library's.
    void pretendJob(const std::optional<Job>& job);
    void pretendRestoreOutcome(const std::string& words, bool failed);

    // Now, in seconds since 1970; checks hold it still.
    std::function<double()> clock;
    // Where the jobs' folders are asked for; the folder panel unless a check puts its own in place.
    std::function<void(const std::string& title, std::function<void(std::optional<std::string>)>)> chooseFolder;

signals:
    // The job, the list's revision or the last restore changed.
    void changed();

private:
    AppModel* app() const;
    QWidget* window() const;
    void publishJob(std::optional<Job> job);
    void bump();
    double now() const;
    void finishJob(const std::exception_ptr& error, const std::optional<Summary>& summary, JobKind kind,
                   const KnownLibrary& library, bool retry, Work work, std::function<void(const Summary&)> finish);
    void showRetry(const std::string& words, std::function<void()> again);
    void chooseAndMerge(const KnownLibrary& library);
    void confirmRestore(const Path& backup, const std::string& label, const std::optional<std::string>& day,
                        const KnownLibrary& library);
    void askToRestore(const Path& backup, const std::string& label, const std::optional<std::string>& day,
                      const KnownLibrary& library);
    void runMove(const std::string& destination, LibraryPrefs prefs, const KnownLibrary& library);
    // How a question names the library it is about: "this library" while it is the open one, else its
    // name, since the window can have left it by the time the question shows.
    std::string libraryWords(const KnownLibrary& library) const;
    bool writeLibraries(LibraryPrefs& prefs, JSONValue::Array list, const std::string& fallback);

    QPointer<SettingsModel> settings_;
    std::optional<Job> job_;
    struct RestoreOutcome {
        std::string words;
        bool failed = false;
        bool operator==(const RestoreOutcome&) const = default;
    };
    PerLibrary<RestoreOutcome> lastCloudRestore_;
    std::int64_t revision_ = 0;
    QMetaObject::Connection appEar_;
    int presenceEar_ = 0; // FolderPresence's token
};

} // namespace roza
