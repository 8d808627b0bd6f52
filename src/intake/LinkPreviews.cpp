/*
 * Runs the background reading of link cards' pages on a pool of four threads. `start` marks an id
 * as waiting, arms a timer on a serial queue and then queues the worker; the id leaves `reading`
 * through whichever of the two ends first. Three locks guard separate state: the process-wide
 * hooks, the waiting ids and the count of unfinished work. A hook is copied out under its lock and
 * called after the lock is released, so it may itself ask `isReading` or replace a hook.
 */
#include "intake/LinkPreviews.h"

#include "base/MainActor.h"
#include "base/SerialQueue.h"
#include "base/ThreadPool.h"
#include "intake/LinkSaves.h"
#include "prefs/Command.h"

#include <chrono>
#include <utility>

namespace roza {

namespace {

std::mutex hooksLock;
// Gives a reference to shared state, so the caller must hold `hooksLock` until it has copied or
// replaced the value.
LinkPreviews::Worker& installedWorker() {
    static LinkPreviews::Worker worker = [](const std::filesystem::path& library, const std::string& id,
                                            bool withCover) { LinkPreviews::readPage(library, id, withCover); };
    return worker;
}
LinkPreviews::Change& installedChange() {
    static LinkPreviews::Change change = [] { MainActor::post([] { Command::perform(Command::reload); }); };
    return change;
}
double installedPatience = 30;

// The patience of each waiting card runs out on this queue.
SerialQueue& patienceQueue() {
    static SerialQueue queue("roza.link-previews.patience");
    return queue;
}

} // namespace

LinkPreviews::LinkPreviews() : line_(std::make_unique<ThreadPool>(4)) {}
LinkPreviews::~LinkPreviews() = default;

LinkPreviews& LinkPreviews::shared() {
    static LinkPreviews* previews = new LinkPreviews(); // lives as long as the process: work may still run at exit
    return *previews;
}

LinkPreviews::Worker LinkPreviews::worker() {
    std::lock_guard guard(hooksLock);
    return installedWorker();
}

LinkPreviews::Worker LinkPreviews::setWorker(Worker worker) {
    std::lock_guard guard(hooksLock);
    return std::exchange(installedWorker(), std::move(worker));
}

LinkPreviews::Change LinkPreviews::onChange() {
    std::lock_guard guard(hooksLock);
    return installedChange();
}

LinkPreviews::Change LinkPreviews::setOnChange(Change change) {
    std::lock_guard guard(hooksLock);
    return std::exchange(installedChange(), std::move(change));
}

double LinkPreviews::patience() {
    std::lock_guard guard(hooksLock);
    return installedPatience;
}

double LinkPreviews::setPatience(double seconds) {
    std::lock_guard guard(hooksLock);
    return std::exchange(installedPatience, std::max(0.0, seconds));
}

bool LinkPreviews::isReading(const std::string& id) {
    std::lock_guard guard(lock);
    return reading.count(id) != 0;
}

void LinkPreviews::finish(const std::string& id) {
    {
        std::lock_guard guard(lock);
        reading.erase(id);
    }
    if (auto change = onChange()) change();
}

void LinkPreviews::start(const std::filesystem::path& library, const std::string& id, bool withCover) {
    {
        std::lock_guard guard(lock);
        reading.insert(id);
    }
    const auto wait = std::chrono::milliseconds(static_cast<long long>(patience() * 1000));
    patienceQueue().asyncAfter(wait, [this, id] {
        bool stillReading = false;
        {
            std::lock_guard guard(lock);
            // The erase decides who was first: 1 means the page is still being read and the card
            // must be redrawn, 0 that `finish` has already unmarked it.
            stillReading = reading.erase(id) != 0;
        }
        if (stillReading)
            if (auto change = onChange()) change();
    });
    {
        // Counted before the work is queued; otherwise a wait begun in between could find 0 and
        // return too early.
        std::lock_guard guard(countLock_);
        ++outstanding_;
    }
    Worker work = worker();
    line_->async([this, library, id, withCover, work = std::move(work)] {
        try {
            if (work) work(library, id, withCover);
        } catch (...) {
            // A page that fails leaves the card as it was.
        }
        finish(id);
        // Counted down only after `finish`, so whoever wakes from the wait finds the id unmarked
        // and the change hook already called.
        std::lock_guard guard(countLock_);
        if (--outstanding_ == 0) idle_.notify_all();
    });
}

void LinkPreviews::waitUntilAllOperationsAreFinished() {
    std::unique_lock guard(countLock_);
    idle_.wait(guard, [&] { return outstanding_ == 0; });
}

void LinkPreviews::readPage(const std::filesystem::path& library, const std::string& id, bool) {
    LinkSaves::completeFromPage(library, id);
}

} // namespace roza
