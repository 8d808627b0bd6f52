#pragma once

// The wait of a library's sync loop between two passes. It ends when a file changes in the watched
// folders (another machine wrote something, or this machine's library was edited), when the floor of
// 30 seconds passes without one, or at a moment the loop planned. This machine's own card, files
// still being written (".roza-part-…") and folders never end it.

#include "base/SerialQueue.h"
#include "platform/FileEventStream.h"

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

class SyncWake {
public:
    enum class Why { changed, floor, due };
    // The clock the waits read (seconds since 1970) and the timer they arm; by default the wall clock
    // and the wake queue.
    struct Timing {
        std::function<double()> now;
        std::function<void(double seconds, std::function<void()> work)> after;
    };

    static constexpr double kFloor = 30.0;
    static constexpr std::chrono::milliseconds kLatency{100};

    SyncWake(std::filesystem::path folder, std::vector<std::filesystem::path> also, std::vector<std::string> ignoring,
             Timing timing = {}, double floor = kFloor);
    // Stops the stream; a wait still in progress is not ended.
    ~SyncWake();
    SyncWake(const SyncWake&) = delete;
    SyncWake& operator=(const SyncWake&) = delete;

    // What a machine's own card is ignored by: "/" and its path below `folder`, else "/" and its file
    // name (so "cards/A.card" never leaves out "oldcards/A.card").
    static std::string ignoringOfCard(const std::filesystem::path& folder, const std::filesystem::path& card);

    // Starts watching; true when a stream runs (also when one already did).
    bool start();
    // Stops and forgets the stream; waits then end by their timers alone.
    void stop();
    // One wait at a time: `done` gets why it ended, on the wake queue (or the test's timer). `due` in
    // seconds since 1970.
    void next(std::optional<double> due, std::function<void(Why)> done);
    // The same, waiting here until it ends.
    Why next(std::optional<double> due);
    // Whether an event for this path would end a wait.
    bool wakes(std::string_view path, bool isFolder) const;
    // One batch of events, as the stream delivers it.
    void take(const FileEventStream::Batch& batch);

    int woke() const;
    void setRecording(bool on);
    std::vector<std::string> heard() const;
    const FileEventStream* stream() const { return stream_.get(); }

    const std::filesystem::path folder;
    const double floor;
    const std::vector<std::string> ignoring;
    const std::vector<std::filesystem::path> also;

private:
    struct Waiter {
        int id = 0;
        std::function<void(Why)> done;
    };
    void timerStep(int id, Why why);

    Timing timing_;
    mutable std::mutex lock_;
    bool pending_ = false;
    std::optional<Waiter> waiter_;
    int nextID_ = 0;
    int woke_ = 0;
    bool recording_ = false;
    std::vector<std::string> heard_;
    // Last, so that it goes first: the batches and timers it still runs find the rest in place.
    SerialQueue queue_{"roza.sync.wake"};
    std::unique_ptr<FileEventStream> stream_;
};

} // namespace roza
