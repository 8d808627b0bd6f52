/*
 * Turns the user's actions and the queue into status changes of job records, and starts runs for
 * the jobs that become "running". An action checks the job and writes its new status under the
 * library line; then, with the line let go, claim() puts the job's key into workers_ and launch()
 * starts the run, which takes the key out near its end. Record and key are separate: a record can
 * say "running" while no run exists for it, and isRunning() tells the two apart. Callbacks are
 * copied under hooksLock_ and called after it is released.
 */
#include "boards/BoardImports.h"

#include "base/Text.h"
#include "boards/BoardLibrary.h"
#include "boards/BoardNet.h"
#include "boards/BoardPages.h"
#include "boards/BoardSources.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"

#include <algorithm>
#include <thread>

#include <pthread.h>

namespace roza {

namespace {

[[noreturn]] void fail(std::string_view text) { throw BoardImportError{std::string(text)}; }

} // namespace

std::optional<BoardImportImage> BoardImports::Claims::claimNext(const std::vector<BoardImportImage>& pending) {
    std::lock_guard guard(lock);
    // With 5 and 7 pending, the first worker gets 5, the second 7 and a third nothing, which ends
    // that worker even though both pictures are still in work.
    for (const BoardImportImage& picture : pending)
        if (ids.insert(picture.id).second) return picture;
    return std::nullopt;
}

void BoardImports::Claims::drop(std::uint64_t id) {
    std::lock_guard guard(lock);
    ids.erase(id);
}

void BoardImports::Claims::fail(std::string text) {
    std::lock_guard guard(lock);
    if (!failure) failure = std::move(text);
}

std::shared_ptr<BoardImports> BoardImports::make() {
    // std::make_shared can't reach the private constructor. The object must belong to a
    // shared_ptr, or shared_from_this() in launch() would throw.
    std::shared_ptr<BoardImports> runner(new BoardImports());
    runner->transport_ = LiveBoardTransport::shared();
    return runner;
}

const std::shared_ptr<BoardImports>& BoardImports::shared() {
    static const std::shared_ptr<BoardImports> runner = make();
    return runner;
}

void BoardImports::setCurrentRoot(CurrentRoot currentRoot) {
    std::lock_guard guard(hooksLock_);
    currentRoot_ = std::move(currentRoot);
}

void BoardImports::setTransport(std::shared_ptr<BoardTransport> transport) {
    std::lock_guard guard(hooksLock_);
    transport_ = std::move(transport);
}

void BoardImports::setChanged(Changed changed) {
    std::lock_guard guard(hooksLock_);
    changed_ = std::move(changed);
}

void BoardImports::setSaved(Saved saved) {
    std::lock_guard guard(hooksLock_);
    saved_ = std::move(saved);
}

void BoardImports::setBeforeMedia(BeforeMedia beforeMedia) {
    std::lock_guard guard(hooksLock_);
    beforeMedia_ = std::move(beforeMedia);
}

void BoardImports::setDownloadWorkers(int count) {
    std::lock_guard guard(hooksLock_);
    // Zero or a negative count becomes 1. A run reads the value once at its start, so a change
    // reaches the next run, not the current one.
    downloadWorkers_ = std::max(1, count);
}

void BoardImports::setInlineRuns(bool inlineRuns) {
    std::lock_guard guard(hooksLock_);
    inline_ = inlineRuns;
}

std::optional<std::string> BoardImports::currentRoot() const {
    CurrentRoot hook;
    {
        std::lock_guard guard(hooksLock_);
        hook = currentRoot_;
    }
    // Called without hooksLock_, so the hook may use the setters itself. With no hook set there is
    // no current library, and loadJob() throws.
    return hook ? hook() : std::nullopt;
}

std::shared_ptr<BoardTransport> BoardImports::transport() const {
    std::lock_guard guard(hooksLock_);
    return transport_;
}

BoardImports::Changed BoardImports::changedHook() const {
    std::lock_guard guard(hooksLock_);
    return changed_;
}

void BoardImports::tellChanged() const {
    if (Changed hook = changedHook()) hook();
}

std::counting_semaphore<2>& BoardImports::videoGate() {
    static std::counting_semaphore<2> gate(2);
    return gate;
}

std::optional<std::string> BoardImports::boardName(std::string_view name) {
    std::string kept = trimmed(name);
    // Counts scalars, not bytes: 100 letters "é" take 200 bytes in UTF-8 and pass. A name of
    // spaces only is trimmed to nothing and refused.
    const std::size_t length = scalarCount(kept);
    if (length < 1 || length > 120 || hasControlCharacter(kept)) return std::nullopt;
    return kept;
}

// The newline closes the root, so that a search for the prefix of "/a" doesn't hit the keys of
// "/ab".
std::string BoardImports::runKey(const std::string& root, const std::string& jobId) { return root + "\n" + jobId; }

void BoardImports::changeJob(const std::string& root, const std::string& jobId,
                             const std::function<void(BoardImportJob&)>& change) const {
    // Held from read to write, because the whole manifest is written back and a change made in
    // between would be lost.
    LibraryLine::Guard line(root);
    Manifest manifest = LibraryStore(root).readManifest();
    BoardImportJob* job = manifest.boardImport(jobId);
    if (!job) fail("Import no longer exists");
    change(*job);
    BoardLibrary{root}.write(std::move(manifest));
}

BoardImportJob BoardImports::loadJob(const std::string& root, const std::string& jobId) const {
    const std::optional<std::string> current = currentRoot();
    // This is what stops a run after the user switches libraries: its next read of the job throws.
    if (!current || *current != root) fail("The library changed, so this import paused.");
    const LibraryReading reading{std::filesystem::path(root)};
    if (const BoardImportJob* job = reading.manifest().boardImport(jobId)) return *job;
    fail("This import is no longer here.");
}

bool BoardImports::isBusy(const std::string& root) const {
    const std::string prefix = root + "\n";
    std::lock_guard guard(lock_);
    // The set is sorted, so the first key not less than the prefix is the only one that needs a
    // look.
    auto at = workers_.lower_bound(prefix);
    return at != workers_.end() && at->starts_with(prefix);
}

bool BoardImports::isRunning(const std::string& root, const std::string& jobId) const {
    const std::string key = runKey(root, jobId);
    std::lock_guard guard(lock_);
    return workers_.count(key) > 0;
}

void BoardImports::claim(const std::string& root, const std::string& jobId) {
    std::lock_guard guard(lock_);
    // insert() is test and claim in one step under the lock, so of two callers with the same job
    // one goes on and the other gets the error.
    if (!workers_.insert(runKey(root, jobId)).second) fail("This import is already running");
}

void BoardImports::nameThread(const char* name) { pthread_setname_np(pthread_self(), name); }

// The caller must have claimed the job. Inline, this returns only after the run and whatever run
// it starts next.
void BoardImports::launch(const std::string& root, const std::string& jobId) {
    bool inlineRun = false;
    {
        std::lock_guard guard(hooksLock_);
        inlineRun = inline_;
    }
    if (inlineRun) {
        run(root, jobId);
        return;
    }
    // Named in its own thread only: an inline run keeps the caller's thread as it is.
    std::thread([runner = shared_from_this(), root, jobId] {
        nameThread("board-import");
        // The captured shared_ptr keeps the runner alive for this detached thread, and the strings
        // are copies, as the caller's own may be gone by now.
        runner->run(root, jobId);
    }).detach();
}

std::optional<std::string> BoardImports::nextQueued(const std::string& root) const {
    const std::optional<std::string> current = currentRoot();
    if (!current || *current != root) return std::nullopt;
    const LibraryReading reading{std::filesystem::path(root)};
    // Goes in record order, and addJob() appends, so the import added first is taken first.
    for (const BoardImportJob& job : reading.manifest().boardImports)
        if (job.status == "queued") return job.id;
    return std::nullopt;
}

void BoardImports::startNext(const std::string& root) {
    if (isBusy(root)) return;
    std::optional<std::string> next;
    try {
        LibraryLine::Guard line(root);
        next = nextQueued(root);
    } catch (...) {
        return;
    }
    if (!next) return;
    try {
        // The record is marked first and the key claimed second; when the claim fails, the mark is
        // taken back below.
        changeJob(root, *next, [](BoardImportJob& job) { job.status = "running"; });
    } catch (...) {
        return;
    }
    try {
        claim(root, *next);
    } catch (...) {
        try {
            changeJob(root, *next, [](BoardImportJob& job) { job.status = "queued"; });
        } catch (...) {
            // It stays marked running without a worker; the next start pauses it, and a resume runs it.
        }
        return;
    }
    launch(root, *next);
    tellChanged();
}

JSONObject BoardImports::start(std::string_view address, std::string_view name, const std::string& root) {
    std::variant<BoardSource, BoardImportError> recognized = BoardSources::recognize(address);
    if (auto* error = std::get_if<BoardImportError>(&recognized)) throw *error;
    const BoardSource& source = std::get<BoardSource>(recognized);
    const std::optional<std::string> board = boardName(name);
    if (!board) fail("Give the board a name between 1 and 120 characters");
    BoardImportJob stored;
    {
        LibraryLine::Guard line(root);
        const std::optional<std::string> current = currentRoot();
        if (!current || *current != root) fail("The library changed. Paste the link again in the destination library.");
        BoardImportJob job = BoardImportJob::init(source.provider, source.url, source.slug, *board);
        // Another import at work in this library makes the new one wait; startNext() takes it up
        // later.
        if (isBusy(root)) job.status = "queued";
        // addJob() may have changed the board's name, so everything below uses the stored job.
        stored = BoardLibrary{root}.addJob(std::move(job));
    }
    const bool running = stored.status == "running";
    if (running) claim(root, stored.id);
    // Built after the claim, so that it shows the run as in progress, and before the launch, since
    // an inline run would do the whole work first.
    JSONObject report = stored.report(root, isRunning(root, stored.id));
    if (running) launch(root, stored.id);
    tellChanged();
    return report;
}

std::vector<std::string> BoardImports::perform(const std::string& jobId, std::string_view action,
                                               const std::string& root) {
    std::vector<std::string> moved;
    bool nowRunning = false;
    {
        LibraryLine::Guard line(root);
        const BoardImportJob job = loadJob(root, jobId);
        const bool busy = isBusy(root);
        const bool inProgress = isRunning(root, jobId);
        const std::string& status = job.status;
        const bool working = status == "running" || status == "queued";
        // A run of this same job counts as busy too: resumed right after a cancel, it is queued
        // until the old run has ended.
        const std::string resumed = busy ? "queued" : "running";
        if (action == "cancel") {
            changeJob(root, jobId, [](BoardImportJob& record) {
                // Only the record changes; the run notices at its next read of the status.
                // Finished jobs keep theirs.
                if (record.status == "running" || record.status == "queued") record.status = "cancelled";
            });
        } else if (action == "dismiss") {
            // A record that says "running" with no run behind it may be dismissed.
            if (status == "queued" || (status == "running" && inProgress))
                fail("Cancel the import before dismissing it");
            changeJob(root, jobId, [](BoardImportJob& record) { record.dismissed = true; });
        } else if (action == "resume") {
            if (status == "removed" || status == "completed") fail("This import cannot be resumed");
            changeJob(root, jobId, [&](BoardImportJob& record) {
                // Failed pictures go behind the pending ones and are tried again: 2 pending and 3
                // failed become 5 pending and none failed.
                record.pending.insert(record.pending.end(), record.failed.begin(), record.failed.end());
                record.failed.clear();
                record.status = resumed;
                record.error.reset();
                record.dismissed = false;
            });
            nowRunning = resumed == "running";
        } else if (action == "refresh") {
            if (status == "removed") fail("This board was deleted");
            if (working) fail("This board is already importing");
            changeJob(root, jobId, [&](BoardImportJob& record) {
                record.resetForRefresh();
                record.status = resumed;
            });
            nowRunning = resumed == "running";
        } else if (action == "use-existing") {
            if (status == "removed") fail("This board was deleted");
            if (working) fail("Wait for this import to finish");
            moved = BoardLibrary{root}.useExisting(jobId);
        } else {
            fail("Unknown import action");
        }
    }
    // Outside the line, because an inline run would otherwise hold it through all its downloads.
    if (nowRunning) {
        claim(root, jobId);
        launch(root, jobId);
    }
    if (!moved.empty()) {
        Saved hook;
        {
            std::lock_guard guard(hooksLock_);
            hook = saved_;
        }
        if (hook) hook(root, moved);
    }
    tellChanged();
    return moved;
}

std::vector<JSONObject> BoardImports::jobs() {
    const std::optional<std::string> root = currentRoot();
    if (!root) return {};
    // Comes before the list is read, so a job moved up from the queue is already reported with its
    // new status.
    startNext(*root);
    std::vector<JSONObject> reports;
    try {
        LibraryLine::Guard line(*root);
        const LibraryReading reading{std::filesystem::path(*root)};
        for (const BoardImportJob& job : reading.manifest().boardImports)
            if (!job.dismissed) reports.push_back(job.report(*root, isRunning(*root, job.id)));
    } catch (...) {
        return {};
    }
    return reports;
}

std::vector<JSONObject> BoardImports::boards(const std::string& root) {
    std::vector<JSONObject> list;
    try {
        LibraryLine::Guard line(root);
        const LibraryReading reading{std::filesystem::path(root)};
        for (const BoardImportJob& job : reading.manifest().boardImports) {
            if (job.status == "removed") continue;
            JSONObject entry = JSONObject::fromMembers({
                {"id", JSONValue::string(job.id)},
                {"board", JSONValue::string(job.board)},
                {"url", JSONValue::string(job.url)},
                {"provider", JSONValue::string(job.provider)},
                {"status", JSONValue::string(job.status)},
            });
            auto same = std::find_if(list.begin(), list.end(), [&](const JSONObject& listed) {
                const JSONValue* board = listed.find("board");
                return board && board->stringValue() && *board->stringValue() == job.board;
            });
            // A later job for the same board takes the earlier one's place: A completed, B, A
            // paused gives A paused, then B.
            if (same != list.end())
                *same = std::move(entry);
            else
                list.push_back(std::move(entry));
        }
    } catch (...) {
        return {};
    }
    return list;
}

JSONObject BoardImports::report(const std::string& root, const std::string& jobId) {
    try {
        LibraryLine::Guard line(root);
        const BoardImportJob job = loadJob(root, jobId);
        return job.report(root, isRunning(root, jobId));
    } catch (...) {
        return {};
    }
}

std::pair<std::optional<std::string>, std::string> BoardImports::preview(std::string_view address) {
    std::variant<BoardSource, BoardImportError> recognized = BoardSources::recognize(address);
    if (auto* error = std::get_if<BoardImportError>(&recognized)) throw *error;
    const BoardSource& source = std::get<BoardSource>(recognized);
    // Touches no job and takes no library line, so a slow site holds up only the caller.
    const BoardNet net = BoardNet::over(transport(), 10.0);
    return {BoardSources::boardTitle(net, source.provider, source.slug), std::string(address)};
}

} // namespace roza
