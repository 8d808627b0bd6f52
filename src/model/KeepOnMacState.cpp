/*
 * Offers to download a cloud library's files, runs the download and reports its result as phases.
 * consider() takes the folder and counts its files on a pool thread, offer() puts the question,
 * keep() starts the download, and progressed() and downloadEnded() turn its reports into phases.
 * Late answers are checked against root and download, so one for a folder or download since
 * replaced is dropped.
 */
#include "model/KeepOnMacState.h"

#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "kit/OpenLink.h"
#include "model/AppModel.h"
#include "platform/Places.h"
#include "prefs/Prefs.h"

namespace roza {

namespace {

std::string standardized(const std::filesystem::path& path) { return CloudPlace::standardizedPath(path); }

} // namespace

std::function<void(const std::filesystem::path&)> KeepOnMacState::revealFolder =
    [](const std::filesystem::path& folder) { OpenLink::showItems({folder}, nullptr); };
std::function<void(std::set<std::string> names)> KeepOnMacState::filesArrived;

KeepOnMacState& KeepOnMacState::shared() {
    // Not deleted, so no destructor runs at exit while a background count may still be under way.
    static KeepOnMacState* state = new KeepOnMacState;
    return *state;
}

void KeepOnMacState::setPhase(Phase phase) {
    // An equal phase is dropped here, so a progress report that repeats its numbers emits no
    // signal.
    if (phase == phase_) return;
    phase_ = phase;
    emit phaseChanged();
}

std::set<std::string> KeepOnMacState::askedPaths(const Prefs& prefs) {
    std::set<std::string> paths;
    for (const JSONValue& element : prefs.list(PrefKeys::keepOnMacAsked))
        if (const std::string* text = element.stringValue()) paths.insert(*text);
    return paths;
}

void KeepOnMacState::consider(const KnownLibrary& library, AppModel* attached) {
    // Another folder ends the download under way, while a new reading of the same one leaves it
    // running.
    if (!root || *root != library.path) {
        stop();
        root.reset();
    }
    model = attached;
    const std::string path = standardized(library.path);
    // The standardized path is the key, so two spellings of one folder that standardize alike are
    // examined once.
    if (considered.count(path)) return;
    std::optional<CloudPlace> place = CloudPlace::classifyByPath(library.path, Places::home());
    if (!place) return; // not recorded: a later reading looks again
    considered.insert(path);
    if (attached && attached->prefs() && askedPaths(*attached->prefs()).count(path)) return;
    name = library.name;
    root = library.path;
    cloud = place;
    QPointer<KeepOnMacState> self(this);
    const std::filesystem::path folder = library.path;
    // The pool thread just carries the QPointer along; it is tested back on the main thread.
    ThreadPool::utility().async([self, folder] {
        const KeepOnMac::Count count = countFiles(folder);
        MainActor::post([self, folder, count] {
            if (self) self->offer(folder, count);
        });
    });
}

KeepOnMac::Count KeepOnMacState::countFiles(const std::filesystem::path& folder) { return KeepOnMac::count(folder); }

void KeepOnMacState::offer(const std::filesystem::path& folder, KeepOnMac::Count count) {
    // The count may come late: the library may have changed or the card moved on by then. With
    // nothing left in the cloud there is nothing to offer.
    if (!root || *root != folder || phase_.is != Phase::Case::hidden || count.inCloud <= 0) return;
    setPhase(Phase::ask(count));
}

void KeepOnMacState::keep() {
    if (!root) return;
    // The answer is saved before the download starts, so it stands even if the download fails or
    // is stopped.
    rememberAsked();
    auto handle = std::make_shared<KeepOnMac::Download>();
    download = handle;
    setPhase(Phase::downloading(0, 0));
    QPointer<KeepOnMacState> self(this);
    const std::filesystem::path folder = *root;
    KeepOnMac::fetchAll(
        folder, handle,
        [self, handle](int done, int total) {
            if (self) self->progressed(done, total, handle);
        },
        [self, handle, folder](int failed, bool stopped) {
            if (self) self->downloadEnded(failed, stopped, handle, folder);
        });
}

void KeepOnMacState::progressed(int done, int total, const std::shared_ptr<KeepOnMac::Download>& handle) {
    if (download != handle) return;
    {
        std::lock_guard guard(handle->lock);
        if (handle->stopped) return;
    }
    setPhase(Phase::downloading(done, total));
}

void KeepOnMacState::downloadEnded(int failed, bool stopped, const std::shared_ptr<KeepOnMac::Download>& handle,
                                   const std::filesystem::path& folder) {
    if (download != handle) return;
    download.reset();
    if (stopped) {
        setPhase(Phase::hidden());
        return;
    }
    setPhase(Phase::finished(failed));
    // Listing the files of a large library waits on the disk (a cloud folder's most of all), so it
    // runs off the main thread; the arrivals, then the look at the disk, follow on it.
    QPointer<KeepOnMacState> self(this);
    ThreadPool::utility().async([self, folder] {
        std::set<std::string> names;
        // Takes in every file found under "files", including those already here before the
        // download. Names lose their folders, so equal names in two subfolders become one entry.
        for (const std::string& path : regularFilesUnder(folder / "files"))
            names.insert(std::filesystem::path(path).filename().string());
        MainActor::post([self, names = std::move(names)]() mutable {
            if (!self) return;
            if (filesArrived) filesArrived(std::move(names));
            if (self->model) self->model->lookAtDisk();
        });
    });
}

void KeepOnMacState::stop() {
    if (download) {
        // The guard must be gone before the reset below, since the lock lives inside the object
        // that the reset may free.
        std::lock_guard guard(download->lock);
        download->stopped = true;
    }
    download.reset();
    setPhase(Phase::hidden());
}

void KeepOnMacState::rememberAsked() {
    if (!model || !root || !model->prefs()) return;
    Prefs& prefs = *model->prefs();
    std::set<std::string> paths = askedPaths(prefs);
    paths.insert(standardized(*root));
    JSONValue::Array array;
    for (const std::string& path : paths) array.push_back(JSONValue::string(path)); // a set keeps them sorted
    prefs.set(PrefKeys::keepOnMacAsked, JSONValue::array(std::move(array)));
}

} // namespace roza
