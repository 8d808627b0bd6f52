#pragma once

// The one object through which the program starts and steers board imports: a named import of a
// pasted Are.na channel, Pinterest board or Cosmos cluster address, a queue so that only one import
// works a library at a time, the user's actions on an import, the lists for the import cards, a
// board's title for the naming dialog, the boards the browser extension sends, and the runs that do
// the work on threads of their own. Everything an import has done and still has to do is in its job
// record in library.json, written the moment it is known; the runner itself holds only the set of
// runs in progress and its callbacks. Every call blocks its thread and never runs on the main thread.
//
// Locks: the library line of a folder is always taken before the runner's lock, never the reverse;
// `changed` and `saved` are called with no lock held, from any thread.

#include "base/JSONValue.h"
#include "library/BoardImportJob.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace roza {

class BoardTransport;
struct BoardNet;

class BoardImports : public std::enable_shared_from_this<BoardImports> {
public:
    using CurrentRoot = std::function<std::optional<std::string>()>;
    using Changed = std::function<void()>;
    using Saved = std::function<void(const std::string& root, const std::vector<std::string>& itemIds)>;
    using BeforeMedia = std::function<void(const std::string& root, const std::string& jobId)>;

    // The pictures one download phase's workers have taken and not finished, and the first failure
    // that stopped a worker.
    struct Claims {
        std::mutex lock;
        std::unordered_set<std::uint64_t> ids;
        std::optional<std::string> failure;

        // The first pending picture no worker holds, now held; nothing when every one is held.
        std::optional<BoardImportImage> claimNext(const std::vector<BoardImportImage>& pending);
        void drop(std::uint64_t id);
        void fail(std::string text);
    };

    // A runner with the live transport, six download workers and no library.
    static std::shared_ptr<BoardImports> make();
    // The program's runner, made at first use.
    static const std::shared_ptr<BoardImports>& shared();

    // The fields; each may be replaced at any time, from any thread.
    void setCurrentRoot(CurrentRoot currentRoot);
    void setTransport(std::shared_ptr<BoardTransport> transport);
    void setChanged(Changed changed);
    void setSaved(Saved saved);
    void setBeforeMedia(BeforeMedia beforeMedia);
    // Download workers of a run; with `inlineRuns` a run works on the calling thread with one worker.
    void setDownloadWorkers(int count);
    void setInlineRuns(bool inlineRuns);

    std::optional<std::string> currentRoot() const;
    std::shared_ptr<BoardTransport> transport() const;

    // Starts an import of `address` into a new board `name` of the library at `root`; its report.
    JSONObject start(std::string_view address, std::string_view name, const std::string& root);
    // "cancel", "dismiss", "resume", "refresh" or "use-existing" on a job; the ids of the items that
    // "use-existing" moved into the board.
    std::vector<std::string> perform(const std::string& jobId, std::string_view action, const std::string& root);
    // The reports of the current library's jobs that are not dismissed; advances its queue first.
    std::vector<JSONObject> jobs();
    // For each board of the library at `root`: its last import that was not removed.
    std::vector<JSONObject> boards(const std::string& root);
    // One job's report; empty when the job can't be read.
    JSONObject report(const std::string& root, const std::string& jobId);
    // The title of the board at `address` (ten seconds at most) and the address.
    std::pair<std::optional<std::string>, std::string> preview(std::string_view address);
    // One batch of a board the browser extension sends; the report of its job.
    JSONObject acceptCapture(const JSONValue& batch, const std::string& root);

    // The job read afresh from the current library.
    BoardImportJob loadJob(const std::string& root, const std::string& jobId) const;
    bool isBusy(const std::string& root) const;
    // Whether a run is in progress for the job.
    bool isRunning(const std::string& root, const std::string& jobId) const;
    void claim(const std::string& root, const std::string& jobId);
    void launch(const std::string& root, const std::string& jobId);
    void startNext(const std::string& root);
    std::optional<std::string> nextQueued(const std::string& root) const;
    // One run of a claimed job, on the calling thread.
    void run(const std::string& root, const std::string& jobId);

    // One process-wide gate: clips download, and fetched files are converted and stored, two at a time.
    static std::counting_semaphore<2>& videoGate();
    // The trimmed name when it has 1 to 120 scalars and no control character.
    static std::optional<std::string> boardName(std::string_view name);

private:
    // Names the calling thread as the system lists it (at most 15 characters).
    static void nameThread(const char* name);
    BoardImports() = default;

    static std::string runKey(const std::string& root, const std::string& jobId);
    Changed changedHook() const;
    void tellChanged() const;
    // Changes the job under the line: read for change, `change` on the job, write.
    void changeJob(const std::string& root, const std::string& jobId,
                   const std::function<void(BoardImportJob&)>& change) const;

    struct Run;
    void download(Run& run, const std::string& provider);
    void downloadLoop(Run& run, const std::string& provider, Claims& claims);
    std::optional<std::string> importPicture(Run& run, const std::string& provider, const BoardImportImage& picture);
    void finishIfDone(const std::string& root, const std::string& jobId) const;

    mutable std::mutex hooksLock_;
    CurrentRoot currentRoot_;
    std::shared_ptr<BoardTransport> transport_;
    Changed changed_;
    Saved saved_;
    BeforeMedia beforeMedia_;
    int downloadWorkers_ = 6;
    bool inline_ = false;

    mutable std::mutex lock_; // guards workers_
    std::set<std::string> workers_;
};

} // namespace roza
