/*
 * One reader thread sleeps in poll() on the inotify descriptor and a stop pipe, turns raw events
 * into a batch of paths, and hands the batch to the queue once the latency has passed. mutex_
 * guards the watches and the waiting paths; the helpers that change them take no lock and rely on
 * the caller holding it. Delivery has a mutex and an on flag of its own, shared with queued
 * batches, which can outlive the stream. start() sets everything up before the thread runs, and
 * stop() ends the thread before it takes anything down.
 */
#include "platform/FileEventStream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace roza {

namespace {

// IN_CLOSE_WRITE reports a written file when it is closed, not at each write. IN_ONLYDIR makes the
// call fail if the path has meanwhile become something other than a folder.
constexpr std::uint32_t kTreeMask =
    IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB | IN_ONLYDIR;
constexpr std::uint32_t kParentMask = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;

} // namespace

// The queue is kept by reference, so it must outlive the stream.
FileEventStream::FileEventStream(std::vector<std::filesystem::path> paths, std::chrono::milliseconds latency,
                                 SerialQueue& queue, Deliver deliver)
    : paths_(std::move(paths)), latency_(latency), queue_(queue), delivery_(std::make_shared<Delivery>()) {
    delivery_->deliver = std::move(deliver);
    for (std::filesystem::path& path : paths_) path = path.lexically_normal();
}

FileEventStream::~FileEventStream() { stop(); }

bool FileEventStream::start() {
    if (fd_ >= 0) return true;
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return false;
    if (pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        // With fd_ back at -1, start() can be tried again and stop() has nothing to do.
        close(fd_);
        fd_ = -1;
        return false;
    }
    {
        // Delivery is switched on before the reader exists, as a batch that runs while it is off
        // is dropped.
        std::lock_guard lock(delivery_->mutex);
        delivery_->on = true;
    }
    {
        std::lock_guard lock(mutex_);
        // No report is passed here, so files that are already there at the start produce no
        // events.
        for (const std::filesystem::path& path : paths_) {
            std::error_code error;
            if (std::filesystem::is_directory(path, error))
                watchTree(path, nullptr);
            else
                waiting_.push_back(path);
        }
        resolveWaiting(nullptr);
    }
    reader_ = std::thread([this] { read(); });
    return true;
}

// The byte in the pipe wakes a reader that may be sleeping without a timeout. The descriptors are
// closed only after the join, since the reader uses them until it returns. Events it was still
// gathering are dropped.
void FileEventStream::stop() {
    if (fd_ < 0) return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(stopPipe_[1], &byte, 1);
    if (reader_.joinable()) reader_.join();
    close(fd_);
    close(stopPipe_[0]);
    close(stopPipe_[1]);
    fd_ = -1;
    {
        // A batch being delivered holds this mutex, so stop() waits for it to finish. For the same
        // reason the deliver function must not call stop() itself.
        std::lock_guard lock(delivery_->mutex);
        delivery_->on = false;
    }
    std::lock_guard lock(mutex_);
    watches_.clear();
    waiting_.clear();
}

std::size_t FileEventStream::watchedFolders() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& [wd, watch] : watches_) count += watch.tree ? 1 : 0;
    return count;
}

int FileEventStream::addWatch(const std::filesystem::path& folder, bool tree) {
    const int wd = inotify_add_watch(fd_, folder.c_str(), tree ? kTreeMask : kParentMask);
    if (wd < 0) {
        // inotify reports the user's watch limit as ENOSPC. The flag keeps the message to one per
        // stream, although every further folder would fail the same way.
        if (errno == ENOSPC && !saidLimit_) {
            saidLimit_ = true;
            std::fprintf(stderr,
                         "[sync] ✗ Can't watch %s: the limit of watched folders for this user is reached, so sync "
                         "looks for changes every 30 seconds.\n",
                         folder.c_str());
        }
        return -1;
    }
    // inotify gives a folder that is already watched the same number again, so its entry is
    // reused. Setting the path anew matters when a folder was renamed within the tree: the entry
    // would otherwise go on building paths from the old name.
    Watch& watch = watches_[wd];
    // The same folder watched as a parent and as a folder of the tree: the tree's mask wins.
    if (tree && !watch.tree) inotify_add_watch(fd_, folder.c_str(), kTreeMask);
    watch.path = folder;
    watch.tree = watch.tree || tree;
    return wd;
}

// Each folder is watched before its content is listed, so a file made meanwhile is caught by the
// listing or by an event. It can be caught by both, so a batch may name a path twice.
void FileEventStream::watchTree(const std::filesystem::path& folder, Batch* report) {
    if (addWatch(folder, true) < 0) return;
    std::error_code error;
    std::filesystem::recursive_directory_iterator entries(folder, error), end;
    for (; !error && entries != end; entries.increment(error)) {
        // is_directory() follows links, so the second test is what keeps linked folders from being
        // watched.
        const bool isFolder = entries->is_directory(error) && !entries->is_symlink(error);
        if (isFolder) addWatch(entries->path(), true);
        if (report) report->push_back({entries->path().string(), isFolder});
    }
}

// Waiting for /a/b/c while only /a exists puts a watch on /a. When b is made there, this runs
// again and watches /a/b, and when c comes the path moves from the waiting list to a full tree
// watch.
void FileEventStream::resolveWaiting(Batch* report) {
    std::vector<std::filesystem::path> still;
    for (const std::filesystem::path& path : waiting_) {
        std::error_code error;
        bool came = std::filesystem::is_directory(path, error);
        if (!came) {
            for (std::filesystem::path parent = path.parent_path(); !parent.empty(); parent = parent.parent_path()) {
                if (std::filesystem::is_directory(parent, error)) {
                    addWatch(parent, false);
                    break;
                }
                // The root is its own parent; without this test the climb would not end.
                if (parent == parent.parent_path()) break;
            }
            // It may have come between the look and the watch, which then saw nothing of it.
            came = std::filesystem::is_directory(path, error);
        }
        if (came)
            watchTree(path, report);
        else
            still.push_back(path);
    }
    waiting_ = std::move(still);
}

void FileEventStream::take(const char* buffer, std::size_t length, Batch& batch) {
    std::lock_guard lock(mutex_);
    bool cameIn = false;
    for (std::size_t at = 0; at + sizeof(inotify_event) <= length;) {
        inotify_event event;
        // The header is copied out because the buffer a caller passes need not be aligned for the
        // struct.
        std::memcpy(&event, buffer + at, sizeof event);
        const char* name = buffer + at + sizeof(inotify_event);
        // len counts the zero bytes that pad the name. With a 16-byte header and "a.txt" padded to
        // 16, the next event starts 32 bytes on.
        at += sizeof(inotify_event) + event.len;
        // An overflow event belongs to no watch (its wd is -1), so it has to be handled before the
        // lookup would skip it.
        if (event.mask & IN_Q_OVERFLOW) {
            // Events were lost: one event that wakes whoever listens.
            batch.push_back({paths_.empty() ? std::string() : paths_.front().string(), false});
            continue;
        }
        const auto found = watches_.find(event.wd);
        if (found == watches_.end()) continue;
        // The kernel has already dropped this watch, for example because the folder was deleted,
        // so only the entry is left to remove.
        if (event.mask & IN_IGNORED) {
            watches_.erase(found);
            continue;
        }
        const std::filesystem::path path = event.len > 0 && name[0] ? found->second.path / name : found->second.path;
        const bool isFolder = event.mask & IN_ISDIR;
        const bool made = event.mask & (IN_CREATE | IN_MOVED_TO);
        // This is noted before parent-only watches are skipped, since their events serve only to
        // show that a waiting path may have come.
        if (made && isFolder) cameIn = true;
        if (!found->second.tree) continue;
        batch.push_back({path.string(), isFolder});
        if (made && isFolder) watchTree(path, &batch);
    }
    if (cameIn && !waiting_.empty()) resolveWaiting(&batch);
}

void FileEventStream::read() {
    alignas(inotify_event) char buffer[64 * 1024];
    Batch batch;
    std::chrono::steady_clock::time_point batchStarted;
    for (;;) {
        int timeout = -1;
        if (!batch.empty()) {
            // The wait runs from the first event of the batch, so a steady flow of events cannot
            // put delivery off. With a latency of 500 ms and 200 ms gone, poll() waits at most 300
            // ms.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(batchStarted + latency_ -
                                                                                    std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        const int ready = poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            const bool wasEmpty = batch.empty();
            // The descriptor is non-blocking, so this drains it and stops when read() finds
            // nothing more.
            for (;;) {
                const ssize_t length = ::read(fd_, buffer, sizeof buffer);
                if (length <= 0) break;
                take(buffer, static_cast<std::size_t>(length), batch);
            }
            if (wasEmpty && !batch.empty()) batchStarted = std::chrono::steady_clock::now();
        }
        if (!batch.empty() && std::chrono::steady_clock::now() >= batchStarted + latency_) {
            queue_.async([delivery = delivery_, events = std::move(batch)] {
                std::lock_guard lock(delivery->mutex);
                if (delivery->on) delivery->deliver(events);
            });
            batch.clear();
        }
    }
}

} // namespace roza
