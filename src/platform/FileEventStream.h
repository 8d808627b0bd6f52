#pragma once

// A stream of file events under some folders, watched with inotify: every folder below each path has
// a watch, a folder made or moved in gets one at once and is looked through for files made meanwhile,
// and a path that does not exist yet is watched through its nearest existing parent until it comes.
// Events are gathered for `latency` from the first one of a batch and delivered together on a queue.

#include "base/SerialQueue.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace roza {

class FileEventStream {
public:
    struct Event {
        std::string path;
        bool isFolder = false;
        bool operator==(const Event&) const = default;
    };
    using Batch = std::vector<Event>;
    using Deliver = std::function<void(const Batch&)>;

    FileEventStream(std::vector<std::filesystem::path> paths, std::chrono::milliseconds latency, SerialQueue& queue,
                    Deliver deliver);
    // Stops the stream; no batch is delivered after.
    ~FileEventStream();
    FileEventStream(const FileEventStream&) = delete;
    FileEventStream& operator=(const FileEventStream&) = delete;

    // Makes the watches and starts reading; false when inotify cannot be had.
    bool start();
    void stop();
    // How many folders are watched now (their own, not the parents that wait for a path).
    std::size_t watchedFolders() const;
    // Takes a buffer of raw inotify events into `batch` (what the reader does with each read).
    void take(const char* buffer, std::size_t length, Batch& batch);

private:
    struct Watch {
        std::filesystem::path path;
        bool tree = false; // a watched folder, not only a parent waiting for one
    };

    void read();
    // Watches a folder and every folder below it; with `report`, files found in it join the batch.
    void watchTree(const std::filesystem::path& folder, Batch* report);
    int addWatch(const std::filesystem::path& folder, bool tree);
    // Watches each path not yet there through its nearest existing parent, and takes in those that came.
    void resolveWaiting(Batch* report);

    std::vector<std::filesystem::path> paths_;
    std::chrono::milliseconds latency_;
    SerialQueue& queue_;
    // Shared with the batches on the queue, so none is delivered once the stream stopped.
    struct Delivery {
        std::mutex mutex;
        Deliver deliver;
        bool on = false;
    };
    std::shared_ptr<Delivery> delivery_;
    int fd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread reader_;
    mutable std::mutex mutex_;
    std::map<int, Watch> watches_;
    std::vector<std::filesystem::path> waiting_;
    bool saidLimit_ = false;
};

} // namespace roza
