#pragma once

// What the card that offers to keep a cloud library's files on this computer shows, one state for the
// process: the offer (at most once per library folder in a run of the program, and never again once
// the user has answered), the progress of the download and its result. The counting runs on a
// background thread; everything else on the main thread.

#include "cloud/KeepOnMac.h"
#include "library/KnownLibrary.h"
#include "platform/CloudPlace.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace roza {

class AppModel;
class Prefs;

class KeepOnMacState : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Case { hidden, ask, downloading, finished };
        Case is = Case::hidden;
        KeepOnMac::Count count; // ask
        int done = 0;           // downloading
        int total = 0;          // downloading
        int failed = 0;         // finished
        bool operator==(const Phase&) const = default;

        static Phase hidden() { return {}; }
        static Phase ask(KeepOnMac::Count count) { return {Case::ask, count, 0, 0, 0}; }
        static Phase downloading(int done, int total) { return {Case::downloading, {}, done, total, 0}; }
        static Phase finished(int failed) { return {Case::finished, {}, 0, 0, failed}; }
    };

    // The one state the window's card shows, made on first use.
    static KeepOnMacState& shared();

    const Phase& phase() const { return phase_; }
    void setPhase(Phase phase);

    std::string name;
    std::optional<std::filesystem::path> root;
    std::optional<CloudPlace> cloud;
    std::shared_ptr<KeepOnMac::Download> download;
    QPointer<AppModel> model;
    std::set<std::string> considered; // folders examined in this run

    // Asks the file manager to show the folder selected ("Show in Finder").
    static std::function<void(const std::filesystem::path&)> revealFolder;
    // Tells the grid which files a download brought down (by file name); the grid installs it.
    static std::function<void(std::set<std::string> names)> filesArrived;

    // The model has published a reading of `library`.
    void consider(const KnownLibrary& library, AppModel* model);
    void keep();
    void stop();
    void rememberAsked();
    static std::set<std::string> askedPaths(const Prefs& prefs);

    // The steps in between: the count (any thread), the offer, progress and the end of a download.
    static KeepOnMac::Count countFiles(const std::filesystem::path& folder);
    void offer(const std::filesystem::path& folder, KeepOnMac::Count count);
    void progressed(int done, int total, const std::shared_ptr<KeepOnMac::Download>& handle);
    void downloadEnded(int failed, bool stopped, const std::shared_ptr<KeepOnMac::Download>& handle,
                       const std::filesystem::path& folder);

signals:
    void phaseChanged();

private:
    Phase phase_;
};

} // namespace roza
