/*
 * Fetches missing link covers in the background, one link at a time per library. Ids given to fill
 * join their library's queue, and a pass on a pool worker takes them off it, fetches, records each
 * as tried and reports, until the queue is empty. cover leaves out the ids so recorded. Queues,
 * tried ids and run flags are guarded by lock_, the process-wide settings by settingsLock.
 * settingsLock may be taken while lock_ is held, as when libraryLocked reads the tried file, so
 * lock_ must never be taken under settingsLock.
 */
#include "intake/LinkCovers.h"

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "base/ThreadPool.h"
#include "intake/LinkSaves.h"
#include "library/LibraryReading.h"
#include "prefs/Channel.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>
#include <utility>

namespace roza {

namespace fs = std::filesystem;

namespace {

std::mutex settingsLock;
// Callers hold settingsLock for as long as they use the reference.
LinkCovers::FetchCover& installedFetch() {
    static LinkCovers::FetchCover fetch;
    return fetch;
}
double installedPause = 1;
std::optional<fs::path>& installedFolder() {
    static std::optional<fs::path> folder;
    return folder;
}

// Gives one key for the spellings of a path: links are resolved where the path exists, and
// "/data/lib/" and "/data/lib" both end as "/data/lib". The root keeps its slash.
std::string standardised(const fs::path& library) {
    std::error_code error;
    fs::path path = fs::weakly_canonical(library, error);
    if (error) path = library.lexically_normal();
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// One file per library: the library's standardised path hashed, with one tried id per line.
fs::path triedFile(const std::string& library) { return LinkCovers::folder() / (sha256Hex(library) + ".tried"); }

// A missing or unreadable file counts as no tried ids. The text "a\nb\nc" gives a and b, since c
// has no line end.
std::set<std::string> readTried(const std::string& library) {
    std::set<std::string> ids;
    auto text = readFile(triedFile(library));
    if (!text) return ids;
    std::size_t at = 0;
    while (at < text->size()) {
        const std::size_t end = text->find('\n', at);
        if (end == std::string::npos) break; // a line cut short by a crash is not an id
        if (end > at) ids.insert(text->substr(at, end - at));
        at = end + 1;
    }
    return ids;
}

// By default a link's page is read again and its first cover kept.
LinkCovers::FetchCover defaultFetch() { return LinkSaves::fetchCoverAgain; }

} // namespace

LinkCovers& LinkCovers::shared() {
    static LinkCovers covers;
    return covers;
}

LinkCovers::FetchCover LinkCovers::fetchCover() {
    std::lock_guard guard(settingsLock);
    return installedFetch() ? installedFetch() : defaultFetch();
}

// An empty function brings the default back.
LinkCovers::FetchCover LinkCovers::setFetchCover(FetchCover fetch) {
    std::lock_guard guard(settingsLock);
    FetchCover previous = installedFetch() ? installedFetch() : defaultFetch();
    installedFetch() = std::move(fetch);
    return previous;
}

double LinkCovers::pause() {
    std::lock_guard guard(settingsLock);
    return installedPause;
}

double LinkCovers::setPause(double seconds) {
    std::lock_guard guard(settingsLock);
    // A negative pause is stored as 0, which pass takes as no wait.
    return std::exchange(installedPause, std::max(0.0, seconds));
}

fs::path LinkCovers::folder() {
    std::lock_guard guard(settingsLock);
    return installedFolder() ? *installedFolder() : Channel::current().supportFolder() / "link-covers";
}

fs::path LinkCovers::setFolder(std::optional<fs::path> folder) {
    std::lock_guard guard(settingsLock);
    // Spelled out again because folder() takes settingsLock too, and a std::mutex can't be locked
    // twice by one thread.
    fs::path previous = installedFolder() ? *installedFolder() : Channel::current().supportFolder() / "link-covers";
    installedFolder() = std::move(folder);
    return previous;
}

// The caller holds lock_. The tried file is read on a library's first use only, so a later
// setFolder does not reload it. Map entries never move, so the reference outlasts the adding of
// other libraries.
LinkCovers::Library& LinkCovers::libraryLocked(const fs::path& library) {
    const std::string key = standardised(library);
    Library& entry = libraries_[key];
    if (!entry.triedRead) {
        entry.tried = readTried(key);
        entry.triedRead = true;
    }
    return entry;
}

std::vector<std::string> LinkCovers::cover(const ItemList& items, const fs::path& library) {
    const std::uint64_t now = static_cast<std::uint64_t>(std::max<std::int64_t>(0, wallMillis()));
    std::lock_guard guard(lock_);
    const Library& entry = libraryLocked(library);
    std::vector<std::string> due;
    // Asked of every reading, after each change too: the links of the runs of items the change
    // left alone come from the reading before, without reading those items again.
    uncovered_.each(
        items, standardised(library),
        [](const LibraryItem& item) -> std::optional<Uncovered> {
            if (item.kind != "link" || item.deleted || item.rare().previewImage || !item.url ||
                !item.url->starts_with("http"))
                return std::nullopt;
            return Uncovered{&item};
        },
        [&](const Uncovered& link) {
            // Age and tried state are tested here, on each call, because they change while the
            // item itself does not, so a kept pick can't answer for them. A link added at
            // 1,000,000 is due once the clock passes 1,120,000.
            if (!entry.tried.count(link.item->id) && link.item->addedAt + kDueAfterMillis < now)
                due.push_back(link.item->id);
        });
    return due;
}

void LinkCovers::IdQueue::push(const std::vector<std::string>& ids, const std::function<bool(std::string_view)>& join) {
    std::size_t length = 0;
    for (const std::string& id : ids) length += id.size();
    // Spans hold 32-bit offsets, so a longer text could not be addressed.
    if (ids.empty() || length > std::numeric_limits<std::uint32_t>::max()) return;
    // Made where it stays (a deque's end), so that the views of its text taken below stay good.
    Batch& batch = batches_.emplace_back();
    batch.text.reserve(length);
    batch.spans.reserve(ids.size());
    for (const std::string& id : ids) {
        batch.spans.push_back({std::uint32_t(batch.text.size()), std::uint32_t(id.size())});
        batch.text += id;
    }
    // Runs only once the text is complete: join may keep the view it is given, and the text must
    // not grow or move after that. An id given twice in one list is refused the second time.
    std::erase_if(batch.spans, [&](const Span& span) { return !join(batch.view(span)); });
    if (batch.spans.empty()) {
        batches_.pop_back();
        return;
    }
    batch.spans.shrink_to_fit();
    count_ += batch.spans.size();
}

std::string_view LinkCovers::IdQueue::front() const {
    const Batch& batch = batches_.front();
    return batch.view(batch.spans[batch.next]);
}

void LinkCovers::IdQueue::pop() {
    Batch& batch = batches_.front();
    --count_;
    // Taking a batch's last id frees its text, and with it every view into it.
    if (++batch.next == batch.spans.size()) batches_.pop_front();
}

void LinkCovers::fill(std::vector<std::string> ids, const fs::path& library, Progress progress, Callback changed,
                      Callback finished) {
    if (ids.empty()) return;
    {
        std::lock_guard guard(lock_);
        Library& entry = libraryLocked(library);
        entry.queued.push(ids, [&entry](std::string_view id) { return entry.inQueue.insert(id).second; });
        // The running pass keeps the callbacks it was started with; those of this call are not
        // used.
        if (entry.running) return; // the pass under way takes the new ids too
        entry.running = true;
        entry.done = 0;
    }
    // The worker holds a plain pointer to this object, which must therefore outlive the pass.
    ThreadPool::utility().async([this, library, progress = std::move(progress), changed = std::move(changed),
                                 finished = std::move(finished)] { pass(library, progress, changed, finished); });
}

// Takes lock_ itself, so it must be called without it. The line end written after the id is what
// makes readTried accept it.
void LinkCovers::rememberTried(const fs::path& library, const std::string& id) {
    const std::string key = standardised(library);
    {
        std::lock_guard guard(lock_);
        libraryLocked(library).tried.insert(id);
    }
    std::error_code error;
    fs::create_directories(folder(), error);
    try {
        appendToFile(triedFile(key), id + "\n");
    } catch (const FileError&) {
        // Remembered for this run only; a later launch tries the link once more.
    }
}

void LinkCovers::pass(fs::path library, Progress progress, Callback changed, Callback finished) {
    for (;;) {
        std::string id;
        std::size_t done = 0, total = 0;
        {
            std::lock_guard guard(lock_);
            Library& entry = libraryLocked(library);
            // The empty test and the clearing of running share one hold of the lock, so an id
            // queued by fill is either seen here or starts a new pass.
            if (entry.queued.empty()) {
                entry.running = false;
                break;
            }
            id = std::string(entry.queued.front());
            // Erased before pop, which may free the text that the set's view points into.
            entry.inQueue.erase(entry.queued.front());
            entry.queued.pop();
            running_.insert(id);
            total = entry.done + 1 + entry.queued.size();
        }
        // Called without lock_, so that cover and fill aren't held up by a slow page.
        if (auto fetch = fetchCover()) {
            try {
                fetch(library, id);
            } catch (...) {
                // One link's failure never ends the pass.
            }
        }
        // Recorded whether or not the fetch worked, so a failing link is not offered by cover
        // again.
        rememberTried(library, id);
        bool gotCover = false;
        {
            // The fetch returns nothing, so the library itself is read to see whether a cover
            // arrived.
            LibraryReading reading(library);
            for (const auto& item : reading.manifest().items)
                if (item.id == id) gotCover = item.rare().previewImage.has_value();
        }
        {
            std::lock_guard guard(lock_);
            running_.erase(id);
            Library& entry = libraryLocked(library);
            done = ++entry.done;
            // Counts ids queued during the fetch: with 3 links at the start the total is 3, and if
            // 2 more join during the first fetch it becomes 1 + 4 = 5.
            total = std::max(total, done + entry.queued.size());
        }
        if (gotCover && changed) changed();
        if (progress) progress(done, total);
        // Read anew for each link, so setPause takes effect within a running pass. The wait also
        // follows the last link, and ids queued during it join this pass.
        const double wait = pause();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
    if (finished) finished();
}

} // namespace roza
