/*
 * Lists the regular files below a folder, tells which of them are held back, and fetches those on
 * background threads. The walk feeds both the count and the fetch run, so the two work from the
 * same set of files. A run starts one detached thread that hands each waiting file to a worker
 * thread of its own, at most eight at a time. Counters and the stop flag live in the shared
 * Download under its lock, while callbacks are posted to the main thread. The function that
 * fetches one file can be swapped, and workers look it up anew for each file.
 */
#include "cloud/KeepOnMac.h"

#include "base/MainActor.h"
#include "platform/FileHere.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <string_view>
#include <thread>

namespace roza {

namespace {

namespace fs = std::filesystem;

constexpr int atOnce = 8;

// Folders the file browsers show as one document; their insides are not the library's files.
bool isPackage(const fs::path& folder) {
    // Matched exactly, case included: "Notes.pages" is a package, "Notes.PAGES" is walked like a
    // plain folder.
    static constexpr std::array<std::string_view, 11> endings = {".app",  ".bundle",        ".framework", ".plugin",
                                                                 ".kext", ".rtfd",          ".pages",     ".numbers",
                                                                 ".key",  ".photoslibrary", ".xcodeproj"};
    const std::string ext = folder.extension().string();
    for (std::string_view ending : endings)
        if (ext == ending) return true;
    return false;
}

bool isHidden(const fs::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

std::mutex& fetchLock() {
    static std::mutex lock;
    return lock;
}

KeepOnMac::Fetch& fetchSlot() {
    static KeepOnMac::Fetch slot = KeepOnMac::fetchOne;
    return slot;
}

// The files of a run that are still to finish, and how many are in hand.
struct Flight {
    std::mutex lock;
    std::condition_variable changed;
    int inHand = 0;
};

} // namespace

// An unreadable start folder gives an empty list, and an error midway ends the walk with the paths
// found so far. The start folder itself is not tested for being hidden or a package.
std::vector<std::string> regularFilesUnder(const fs::path& folder) {
    std::vector<std::string> paths;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
    if (error) return paths;
    for (auto end = fs::recursive_directory_iterator(); walk != end; walk.increment(error)) {
        if (error) break;
        const fs::directory_entry& entry = *walk;
        if (isHidden(entry.path())) {
            // Skipping the entry alone would still let the walk descend into it.
            if (entry.is_directory(error)) walk.disable_recursion_pending();
            continue;
        }
        std::error_code kind;
        // The link itself is examined, not its target, so symbolic links are neither listed nor
        // followed.
        const fs::file_status status = entry.symlink_status(kind);
        if (kind) continue;
        if (fs::is_directory(status)) {
            if (isPackage(entry.path())) walk.disable_recursion_pending();
            continue;
        }
        if (fs::is_regular_file(status)) paths.push_back(entry.path().string());
    }
    return paths;
}

namespace KeepOnMac {

// The size is filled in whenever the file exists, even if the answer is false; a missing file
// leaves it untouched.
bool isOnlyInCloud(const std::string& path, std::int64_t* size) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return false;
    if (size) *size = static_cast<std::int64_t>(status.st_size);
    // This desktop's file systems hold no dataless files; only the pretend mode holds files back.
    return FileHere::Pretending::shared()->isPretended(path);
}

Count count(const fs::path& folder) {
    Count count;
    for (const std::string& path : regularFilesUnder(folder)) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) continue;
        ++count.all;
        if (FileHere::Pretending::shared()->isPretended(path)) {
            ++count.inCloud;
            count.bytes += static_cast<std::int64_t>(status.st_size);
        }
    }
    return count;
}

// After the swap, next holds the former function, which the caller can pass back later to restore
// it.
Fetch replaceFetch(Fetch next) {
    std::lock_guard guard(fetchLock());
    std::swap(fetchSlot(), next);
    return next;
}

// Returns a copy, so the lock is not held while a fetch runs and workers don't wait for one
// another.
Fetch currentFetch() {
    std::lock_guard guard(fetchLock());
    return fetchSlot();
}

bool fetchOne(const std::string& path) {
    if (!FileHere::fetch(path)) return false;
    if (!FileHere::Pretending::shared()->on()) return true;
    // No download service stands behind a path here: the pretend file lands after its delay.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (FileHere::Pretending::shared()->isPretended(path) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Asked once more after the loop, so a file that lands right at the deadline still counts as
    // fetched.
    return !FileHere::Pretending::shared()->isPretended(path);
}

void fetchAll(const fs::path& folder, const std::shared_ptr<Download>& download, Download::Progress progress,
              Download::Finished finished) {
    std::thread([folder, download, progress = std::move(progress), finished = std::move(finished)] {
        std::vector<std::string> waiting;
        for (const std::string& path : regularFilesUnder(folder))
            if (isOnlyInCloud(path)) waiting.push_back(path);
        const int total = static_cast<int>(waiting.size());
        MainActor::post([progress, total] { progress(0, total); });

        auto stopped = [&download] {
            std::lock_guard guard(download->lock);
            return download->stopped;
        };
        // Shared ownership keeps the lock alive for the last worker, which still has to release it
        // after waking the waiting thread.
        auto flight = std::make_shared<Flight>();
        for (const std::string& path : waiting) {
            if (stopped()) break;
            {
                std::unique_lock hold(flight->lock);
                flight->changed.wait(hold, [&] { return flight->inHand < atOnce; });
            }
            // The wait for a free place can last as long as a fetch, so a stop may have come
            // meanwhile.
            if (stopped()) break;
            {
                std::lock_guard hold(flight->lock);
                // Only this thread raises the number, so it can't pass the limit between the wait
                // and this step.
                ++flight->inHand;
            }
            std::thread([path, download, progress, total, flight] {
                bool fine = true;
                bool passOver = false;
                {
                    std::lock_guard guard(download->lock);
                    passOver = download->stopped;
                }
                // A file reached after the stop counts as done without being fetched.
                if (!passOver) fine = currentFetch()(path);
                {
                    // Posted under the lock, so that the counts reach the main thread in order and
                    // the last one shown is the whole.
                    std::lock_guard guard(download->lock);
                    // Files never handed to a worker are not counted. With 20 waiting and a stop
                    // while the first 8 are in hand, the last progress is 8 of 20.
                    const int done = ++download->done;
                    if (!fine) ++download->failed;
                    MainActor::post([progress, done, total] { progress(done, total); });
                }
                std::lock_guard hold(flight->lock);
                // Lowered only after the progress is posted, so the finished call is posted behind
                // every progress call.
                --flight->inHand;
                flight->changed.notify_all();
            }).detach();
        }
        {
            std::unique_lock hold(flight->lock);
            flight->changed.wait(hold, [&] { return flight->inHand == 0; });
        }
        int failed = 0;
        bool wasStopped = false;
        {
            std::lock_guard guard(download->lock);
            failed = download->failed;
            wasStopped = download->stopped;
        }
        MainActor::post([finished, failed, wasStopped] { finished(failed, wasStopped); });
    }).detach();
}

} // namespace KeepOnMac

} // namespace roza
