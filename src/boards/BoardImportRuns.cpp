// One run of a board import job: the board's remaining pages read into the job record, then every
// pending picture downloaded, saved and placed by a pool of workers, the job finished when nothing is
// left, and the next run handed over. Every step reads the job afresh and writes its result at once,
// so a run can stop anywhere and a later one goes on from the record.

#include "base/Box.h"
#include "boards/BoardImports.h"
#include "boards/BoardLibrary.h"
#include "boards/BoardNet.h"
#include "boards/BoardPages.h"
#include "boards/MediaChoice.h"
#include "intake/VideoConverter.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"

#include <chrono>
#include <thread>

namespace roza {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kPageGapSeconds = 0.2;
constexpr auto kChangeGap = std::chrono::milliseconds(250);

// Holds one permit of the gate while it lives.
class GatePass {
public:
    // Blocks until one of the gate's two permits is free. Copying is deleted because a second
    // destructor would release a permit that was never taken.
    GatePass() { BoardImports::videoGate().acquire(); }
    ~GatePass() { BoardImports::videoGate().release(); }
    GatePass(const GatePass&) = delete;
    GatePass& operator=(const GatePass&) = delete;
};

} // namespace

// What the workers of one run share by reference. Only the two boxed fields change once the
// workers are going; the rest is filled in by run() beforehand and then only read.
struct BoardImports::Run {
    std::string root;
    std::string jobId;
    BoardNet net;
    Box<std::vector<std::string>> savedIds;
    // min() stands for "not told yet". It is tested before the subtraction, because now minus
    // min() would overflow the clock's integer count.
    Box<Clock::time_point> lastChange{Clock::time_point::min()};
    int workers = 1;
    BeforeMedia beforeMedia;
    Changed changed;

    // Tells `changed` at most once in a quarter of a second.
    void noteChange() {
        // With changes at 0, 100 and 260 ms, the first and third are told and the second is
        // dropped, not delayed. The tellChanged() near the end of run() makes up for a dropped
        // last one.
        const bool due = lastChange.with([](Clock::time_point& last) {
            const auto now = Clock::now();
            if (last != Clock::time_point::min() && now - last < kChangeGap) return false;
            last = now;
            return true;
        });
        if (due && changed) changed();
    }

    void noteSaved(const std::optional<std::string>& itemId) {
        if (itemId) savedIds.with([&](std::vector<std::string>& ids) { ids.push_back(*itemId); });
        noteChange();
    }

    BoardSources::Download fetchMedia(const BoardImportImage& picture) const {
        if (beforeMedia) beforeMedia(root, jobId);
        return BoardSources::downloadOriginal(net, picture);
    }
};

// Expects the job's key to be in workers_ already, put there by claim(), and takes it out itself
// near the end. An error in the page or download phase doesn't leave this method; its text goes
// into a pause of the job.
void BoardImports::run(const std::string& root, const std::string& jobId) {
    // transport() and changedHook() take hooksLock_ themselves, so they are called before the
    // guard below; one thread can't lock a std::mutex twice.
    Run run{root, jobId, BoardNet::over(transport()), {}, {}, 1, {}, changedHook()};
    {
        std::lock_guard guard(hooksLock_);
        run.workers = inline_ ? 1 : downloadWorkers_;
        run.beforeMedia = beforeMedia_;
    }

    std::optional<std::string> failure;
    try {
        // Pages, one after the other, until the board is read or the job stops.
        for (;;) {
            BoardImportJob job;
            {
                LibraryLine::Guard line(root);
                job = loadJob(root, jobId);
            }
            if (job.status != "running" || !job.cursor || *job.cursor == "capture") break;
            BoardFetchResult fetched;
            try {
                fetched = BoardSources::providerPage(run.net, job.provider, job.slug, *job.cursor);
            } catch (...) {
                fetched = BoardImportError{currentBoardErrorText()};
            }
            bool fetchFailed = false;
            bool stopped = false;
            {
                LibraryLine::Guard line(root);
                // Read again, because the job may have been cancelled during the fetch. Check and
                // change share one guard, so no cancel fits between them; changeJob takes the line
                // a second time on this thread, which the line has to allow.
                if (loadJob(root, jobId).status != "running") {
                    stopped = true;
                } else {
                    changeJob(root, jobId, [&](BoardImportJob& record) { record.applyFetch(fetched, fetchFailed); });
                }
            }
            if (stopped) break;
            run.noteChange();
            // Ends the page loop but not the run: pictures from earlier pages are still downloaded
            // if the record still says "running".
            if (fetchFailed) break;
            BoardNet::sleepFor(kPageGapSeconds);
        }
        std::string provider;
        {
            LibraryLine::Guard line(root);
            provider = loadJob(root, jobId).provider;
        }
        download(run, provider);
        {
            LibraryLine::Guard line(root);
            finishIfDone(root, jobId);
        }
    } catch (...) {
        failure = currentBoardErrorText();
    }
    if (failure) {
        try {
            LibraryLine::Guard line(root);
            if (loadJob(root, jobId).status == "running")
                changeJob(root, jobId, [&](BoardImportJob& record) { record.pause(BoardImportError{*failure}); });
        } catch (...) {
            // The job cannot be paused now: it stays as it is, and the next start pauses what still runs.
        }
    }

    {
        std::lock_guard guard(lock_);
        // Has to come before claim() and startNext() below: with the key still in the set, the one
        // would throw and the other would see a busy library and return.
        workers_.erase(runKey(root, jobId));
    }
    const std::vector<std::string> savedIds = run.savedIds.get();
    if (!savedIds.empty() && currentRoot() == root) {
        Saved hook;
        {
            std::lock_guard guard(hooksLock_);
            hook = saved_;
        }
        if (hook) hook(root, savedIds);
    }
    tellChanged();

    bool again = false;
    try {
        LibraryLine::Guard line(root);
        const BoardImportJob job = loadJob(root, jobId);
        // True, for example, when pictures joined the pending list after the workers had found
        // nothing more to take.
        again = job.status == "running" && !job.pending.empty();
    } catch (...) {
        // The job cannot be read now: this run stops, and the next resume takes up what is left.
    }
    if (again) {
        try {
            claim(root, jobId);
        } catch (...) {
            startNext(root);
            return;
        }
        launch(root, jobId);
        return;
    }
    startNext(root);
}

void BoardImports::download(Run& run, const std::string& provider) {
    Claims claims;
    if (run.workers <= 1) {
        downloadLoop(run, provider, claims);
    } else {
        std::vector<std::thread> workers;
        workers.reserve(std::size_t(run.workers));
        for (int i = 0; i < run.workers; ++i)
            workers.emplace_back([&] {
                nameThread("board-import-dl"); // "board-import-download" would pass Linux's 15 characters
                downloadLoop(run, provider, claims);
            });
        // Must finish before this method returns, since the threads hold references to claims, run
        // and provider.
        for (std::thread& worker : workers) worker.join();
    }
    std::lock_guard guard(claims.lock);
    if (claims.failure) throw BoardImportError{*claims.failure};
}

void BoardImports::downloadLoop(Run& run, const std::string& provider, Claims& claims) {
    for (;;) {
        std::optional<BoardImportImage> picture;
        try {
            LibraryLine::Guard line(run.root);
            const BoardImportJob job = loadJob(run.root, run.jobId);
            // Claimed while the line is held, from a list just read. A finished picture leaves
            // that list before its claim is dropped, so it isn't taken a second time.
            if (job.status == "running") picture = claims.claimNext(job.pending);
        } catch (...) {
            claims.fail(currentBoardErrorText());
            return;
        }
        if (!picture) return;
        std::optional<std::string> itemId;
        std::optional<std::string> failure;
        try {
            itemId = importPicture(run, provider, *picture);
        } catch (...) {
            failure = currentBoardErrorText();
        }
        // Comes after importPicture has written the record: dropped earlier, a picture still in
        // the pending list could be claimed by a second worker.
        claims.drop(picture->id);
        if (failure) {
            claims.fail(std::move(*failure));
            return;
        }
        run.noteSaved(itemId);
    }
}

// Gives the new item's id, or nothing when the picture was skipped, recorded as failed, or the job
// had stopped. A failed download doesn't throw; an exception from here means trouble with the
// library or the record and ends the worker.
std::optional<std::string> BoardImports::importPicture(Run& run, const std::string& provider,
                                                       const BoardImportImage& picture) {
    const BoardLibrary library{run.root};
    {
        LibraryLine::Guard line(run.root);
        if (loadJob(run.root, run.jobId).status != "running") return std::nullopt;
        // Spares a download that would be thrown away. place() asks again, since the line is free
        // during the download.
        if (library.isInBoard(run.jobId, picture)) {
            changeJob(run.root, run.jobId, [&](BoardImportJob& record) {
                std::erase_if(record.pending,
                              [&](const BoardImportImage& waiting) { return waiting.id == picture.id; });
                ++record.skipped;
                ++record.skipNotes["already in this board"];
            });
            return std::nullopt;
        }
    }

    // Fetched and stored outside the line; a failure here is the picture's outcome.
    std::optional<std::string> savedName;
    std::string ending;
    std::optional<BoardImportError> outcome;
    const auto store = [&](BoardSources::Download download) {
        // The first bytes decide, not the ending or `kind`, so a clip delivered as a picture is
        // converted too. A file shorter than 64 bytes is looked at whole.
        if (auto container = sniffVideoContainer(std::string_view(download.bytes).substr(0, 64))) {
            download.bytes = convertClip(download.bytes, download.ending);
            if (download.bytes.size() > BoardSources::kClipLimit) throw BoardImportError{std::string(kBoardTooLarge)};
            download.ending = ".mp4";
        }
        ending = download.ending;
        savedName = library.saveImage(provider, picture, download.bytes, download.ending);
    };
    try {
        if (picture.kind == "video") {
            // Clips hold their permit through the download: of six workers with clips, two
            // download and four wait. Pictures take it only once their bytes are here.
            GatePass pass;
            store(run.fetchMedia(picture));
        } else {
            BoardSources::Download download = run.fetchMedia(picture);
            GatePass pass;
            store(std::move(download));
        }
    } catch (...) {
        outcome = BoardImportError{currentBoardErrorText()};
    }

    LibraryLine::Guard line(run.root);
    try {
        if (loadJob(run.root, run.jobId).status != "running") {
            // Not recorded, so not kept: the next run fetches the picture again.
            if (savedName) library.removeSaved(*savedName);
            return std::nullopt;
        }
    } catch (...) {
        if (savedName) library.removeSaved(*savedName);
        throw;
    }
    if (outcome) {
        changeJob(run.root, run.jobId, [&](BoardImportJob& record) { record.recordFailure(picture, *outcome); });
        return std::nullopt;
    }
    // No outcome means that store() reached its last statement, so savedName is set. The line is
    // still held from the status check, so no cancel comes between that check and the write in
    // place().
    return library.place(run.jobId, picture, *savedName, ending);
}

// Wants the line held by the caller. With no cursor and nothing pending, three failed pictures
// give "partial" and none gives "completed"; a "capture" cursor keeps the job running.
void BoardImports::finishIfDone(const std::string& root, const std::string& jobId) const {
    const BoardImportJob job = loadJob(root, jobId);
    if (job.status != "running" || job.cursor || !job.pending.empty()) return;
    changeJob(root, jobId,
              [](BoardImportJob& record) { record.status = record.failed.empty() ? "completed" : "partial"; });
}

} // namespace roza
