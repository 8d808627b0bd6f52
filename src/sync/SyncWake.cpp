/*
 * Turns file events and a timer into the single end of a wait. A batch from the stream either ends
 * the waiter that is set or, with none set, leaves a mark that ends the next wait at once, so a
 * change between two waits is not lost. The timer of each wait carries that wait's id. The waiter,
 * the mark and the counters are shared under one lock, which is let go before a callback runs,
 * because the callback may start the next wait.
 */
#include "sync/SyncWake.h"

#include <algorithm>
#include <future>

namespace roza {

SyncWake::SyncWake(std::filesystem::path folder, std::vector<std::filesystem::path> also,
                   std::vector<std::string> ignoring, Timing timing, double floor)
    : folder(std::move(folder)), floor(floor), ignoring(std::move(ignoring)), also(std::move(also)),
      timing_(std::move(timing)) {
    if (!timing_.now)
        timing_.now = [] {
            return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        };
    if (!timing_.after)
        timing_.after = [this](double seconds, std::function<void()> work) {
            queue_.asyncAfter(std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000)), std::move(work));
        };
}

SyncWake::~SyncWake() { stream_.reset(); }

// With folder "/lib", the card "/lib/cards/A.card" gives "/cards/A.card": the cut starts at the
// prefix's last character, which keeps the slash.
std::string SyncWake::ignoringOfCard(const std::filesystem::path& folder, const std::filesystem::path& card) {
    const std::string prefix = folder.string() + "/";
    const std::string path = card.string();
    if (path.starts_with(prefix)) return path.substr(prefix.size() - 1);
    return "/" + card.filename().string();
}

bool SyncWake::start() {
    if (stream_) return true;
    std::vector<std::filesystem::path> paths{folder};
    paths.insert(paths.end(), also.begin(), also.end());
    // The stream is kept only once it has started, so after a failed start a later call tries
    // again.
    auto stream = std::make_unique<FileEventStream>(std::move(paths), kLatency, queue_,
                                                    [this](const FileEventStream::Batch& batch) { take(batch); });
    if (!stream->start()) return false;
    stream_ = std::move(stream);
    return true;
}

void SyncWake::stop() { stream_.reset(); }

bool SyncWake::wakes(std::string_view path, bool isFolder) const {
    if (isFolder) return false;
    for (const std::string& end : ignoring)
        if (path.ends_with(end)) return false;
    const std::size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return !last.starts_with(".roza-part-");
}

void SyncWake::take(const FileEventStream::Batch& batch) {
    std::unique_lock lock(lock_);
    if (recording_)
        for (const FileEventStream::Event& event : batch) heard_.push_back(event.path);
    for (const FileEventStream::Event& event : batch) {
        if (!wakes(event.path, event.isFolder)) continue;
        ++woke_;
        if (!waiter_) {
            pending_ = true;
            // One waking event settles the whole batch, so `woke_` counts batches that woke and
            // not files.
            return;
        }
        std::function<void(Why)> done = std::move(waiter_->done);
        waiter_.reset();
        lock.unlock();
        done(Why::changed);
        return;
    }
}

void SyncWake::next(std::optional<double> due, std::function<void(Why)> done) {
    double wait = floor;
    Why why = Why::floor;
    if (due) {
        // A moment already past gives a wait of 0. With a floor of 30, a moment 10 seconds away
        // waits 10 as `due`, and one 45 seconds away waits 30 as `floor`.
        const double t = std::max(0.0, *due - timing_.now());
        if (t < floor) {
            wait = t;
            why = Why::due;
        }
    }
    std::unique_lock lock(lock_);
    if (pending_) {
        pending_ = false;
        lock.unlock();
        done(Why::changed);
        return;
    }
    const int id = ++nextID_;
    waiter_ = Waiter{id, std::move(done)};
    lock.unlock();
    timing_.after(wait, [this, id, why] { timerStep(id, why); });
}

SyncWake::Why SyncWake::next(std::optional<double> due) {
    // The promise is shared because a std::function must be copyable and a promise is not. With
    // the default timer this must not be called on the wake queue, which would then block the work
    // that ends the wait.
    auto ended = std::make_shared<std::promise<Why>>();
    std::future<Why> reason = ended->get_future();
    next(due, [ended](Why why) { ended->set_value(why); });
    return reason.get();
}

void SyncWake::timerStep(int id, Why why) {
    std::unique_lock lock(lock_);
    // A wait ended by a change leaves its timer running; the id keeps that late timer from ending
    // a newer wait.
    if (!waiter_ || waiter_->id != id) return;
    std::function<void(Why)> done = std::move(waiter_->done);
    waiter_.reset();
    lock.unlock();
    done(why);
}

int SyncWake::woke() const {
    std::lock_guard lock(lock_);
    return woke_;
}

void SyncWake::setRecording(bool on) {
    std::lock_guard lock(lock_);
    recording_ = on;
}

std::vector<std::string> SyncWake::heard() const {
    std::lock_guard lock(lock_);
    return heard_;
}

} // namespace roza
