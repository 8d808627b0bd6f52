/*
 * Makes small movies that stand in for videos and animated pictures, and finds those already made.
 * Requests go into one waiting list, which a single worker thread empties by urgency and then age,
 * writing each result to a cache folder per library. The list, the running flag and the stop flag
 * share one lock and one condition variable. Whether a movie loops is told by its file name alone,
 * so a lookup needs only the disk and never the queue.
 */
#include "intake/MotionPreviews.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Text.h"
#include "base/ThreadPool.h"
#include "intake/LooksReader.h"
#include "library/LibraryReading.h"
#include "library/LibraryStoreHooks.h"
#include "platform/CloudPlace.h"
#include "platform/FilePlacing.h"
#include "platform/MotionMovie.h"
#include "platform/Places.h"
#include "prefs/Channel.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace roza {

namespace fs = std::filesystem;

namespace {

constexpr auto kLibraryPassDelay = std::chrono::seconds(5);

bool isHere(const fs::path& file) { return LooksReader::isHere(file); }

std::string baseName(std::string_view fileName) { return sha256Hex(fileName); }

fs::path loopsFile(const fs::path& folder, const std::string& base) { return folder / (base + ".loops.mov"); }
fs::path onceFile(const fs::path& folder, const std::string& base) { return folder / (base + ".once.mov"); }

// Goes by the first six bytes, not the file's extension. A file shorter than that gives a shorter
// text, which matches neither signature.
bool isGIFFile(const fs::path& file) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) return false;
    char head[6] = {};
    const std::size_t read = std::fread(head, 1, sizeof head, in);
    std::fclose(in);
    const std::string_view text(head, read);
    return text == "GIF87a" || text == "GIF89a";
}

} // namespace

MotionPreviews& MotionPreviews::shared() {
    static MotionPreviews* previews = new MotionPreviews;
    return *previews;
}

// Jobs still waiting are dropped, but one already being made is finished first, since the worker
// looks at the stop flag only between jobs.
MotionPreviews::~MotionPreviews() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

// Only the value "0" switches previews off; an unset variable leaves them on.
bool MotionPreviews::switchedOn() { return Environment::value("ROZA_MOTION_PREVIEWS").value_or("") != "0"; }

bool MotionPreviews::wants(const LibraryItem& item) {
    if (!switchedOn() || item.file.empty() || item.deleted) return false;
    // A width below 1 does not count as narrow, so a video with width 0 still gets a preview,
    // while one between 1 and kPlaysOwnFileWidth gets none.
    if (item.kind == "video")
        return !item.converting && !item.rare().convertError && !(item.width >= 1 && item.width <= kPlaysOwnFileWidth);
    return item.kind == "image" && (item.animated || asciiUppercased(item.format) == "GIF");
}

fs::path MotionPreviews::folder(const fs::path& root) {
    const std::string path = CloudPlace::standardizedPath(fs::absolute(root));
    return Places::caches() / Channel::current().id / "motion-previews" / sha256Hex(path);
}

std::optional<MotionPreviews::Preview> MotionPreviews::readyPreview(const LibraryItem& item, const fs::path& root) {
    if (item.file.empty()) return std::nullopt;
    const fs::path dir = folder(root);
    const std::string base = baseName(item.file);
    if (isHere(loopsFile(dir, base))) return Preview{loopsFile(dir, base), true};
    if (isHere(onceFile(dir, base))) return Preview{onceFile(dir, base), false};
    return std::nullopt;
}

std::optional<MotionPreviews::Preview> MotionPreviews::preview(const LibraryItem& item, const LibraryReading& reading) {
    return readyPreview(item, reading.root());
}

// Does not ask wants() itself, so a caller that cares must do so first, as the library pass does.
// A file that is not here is passed over without being queued.
void MotionPreviews::request(const LibraryItem& item, const fs::path& root, const fs::path& file, Priority priority) {
    if (item.file.empty() || !isHere(file)) return;
    Job job;
    job.folder = folder(root);
    job.base = baseName(item.file);
    job.key = (job.folder / job.base).string();
    job.source = file;
    job.video = item.kind == "video";
    job.priority = priority;
    {
        std::lock_guard guard(lock_);
        // Only waiting jobs are compared. A request for the job now being made is queued again,
        // and the worker then skips it if the preview is there.
        const auto waiting =
            std::find_if(waiting_.begin(), waiting_.end(), [&](const Job& j) { return j.key == job.key; });
        if (waiting != waiting_.end()) {
            // Urgency is only ever raised, and the job keeps its order number: a low request that
            // comes later cannot push back a high one.
            if (priority == Priority::high) waiting->priority = Priority::high;
        } else {
            job.order = nextOrder_++;
            waiting_.push_back(std::move(job));
        }
        // Started on the first request, under the lock, so that two callers cannot both start a
        // worker.
        if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    }
    // Wakes all, because waitUntilIdle waits on the same condition and a single wake-up could go
    // to it instead of the worker.
    changed_.notify_all();
}

void MotionPreviews::make(const LibraryItem& item, const LibraryReading& reading, const fs::path& file,
                          Priority priority) {
    request(item, reading.root(), file, priority);
}

void MotionPreviews::work() {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [&] { return stopping_ || !waiting_.empty(); });
        if (stopping_) return;
        // The most urgent job, the oldest among equals.
        const auto next = std::min_element(waiting_.begin(), waiting_.end(), [](const Job& a, const Job& b) {
            return a.priority != b.priority ? a.priority > b.priority : a.order < b.order;
        });
        Job job = std::move(*next);
        waiting_.erase(next);
        // Set under the same lock as the erase, so waitUntilIdle never sees an empty list while a
        // job is in hand.
        running_ = true;
        // The lock is not held while the movie is made, so requests can still be queued meanwhile.
        guard.unlock();
        std::error_code error;
        fs::create_directories(job.folder, error);
        const fs::path loops = loopsFile(job.folder, job.base), once = onceFile(job.folder, job.base);
        if (!isHere(loops) && !isHere(once)) {
            if (!job.video && isGIFFile(job.source)) {
                // Made under a name that no lookup asks for, then moved into place, so a
                // half-written movie is not taken for a ready one.
                const fs::path made = job.folder / ("." + job.base + ".new.mov");
                if (const std::optional<bool> limited = makeGIFPreview(job.source, made)) try {
                        placeFlushed(made, *limited ? once : loops, Placing::replacing);
                    } catch (const FileError&) {
                        // No preview: the card plays the picture itself, and the next look makes one.
                    }
            } else {
                // Videos, and animated pictures other than GIFs, loop.
                makeVideoPreview(job.source, loops);
            }
        }
        guard.lock();
        running_ = false;
        changed_.notify_all();
    }
}

bool MotionPreviews::waitUntilIdle(std::chrono::milliseconds most) {
    std::unique_lock guard(lock_);
    // False when the time runs out first. A library pass still in its delay has queued nothing and
    // does not count as work.
    return changed_.wait_for(guard, most, [&] { return waiting_.empty() && !running_; });
}

void MotionPreviews::prepareLibrary(const LibraryReading& reading) {
    if (!switchedOn()) return;
    const std::string path = CloudPlace::standardizedPath(fs::absolute(reading.root()));
    {
        std::lock_guard guard(lock_);
        // Each library path gets one pass for the life of this object; later calls for it return
        // here.
        if (!preparedLibraries_.insert(path).second) return;
    }
    ThreadPool::utility().async([this, reading] {
        std::this_thread::sleep_for(kLibraryPassDelay);
        for (const LibraryItem* item : reading.liveItems())
            if (wants(*item) && !readyPreview(*item, reading.root()))
                request(*item, reading.root(), item->filePath(reading.root()), Priority::low);
    });
}

// Previews are found by the item's file name, not its content, so one left behind would be shown
// for a later file of the same name.
void MotionPreviews::forget(std::string_view fileName, const fs::path& root) {
    const fs::path dir = folder(root);
    const std::string base = baseName(fileName);
    std::error_code ignored;
    fs::remove(loopsFile(dir, base), ignored);
    fs::remove(onceFile(dir, base), ignored);
}

void MotionPreviews::installStoreHooks() { LibraryStoreHooks::installed().itemFileRemoved = &MotionPreviews::forget; }

std::optional<bool> MotionPreviews::makeGIFPreview(const fs::path& gif, const fs::path& output) {
    return MotionMovie::fromGIF(gif, output);
}

bool MotionPreviews::makeVideoPreview(const fs::path& video, const fs::path& output) {
    return MotionMovie::fromVideo(video, output);
}

} // namespace roza
