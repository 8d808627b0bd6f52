#pragma once

// Waits for the file of a shown item that is not on this machine. A file kept in the cloud is asked
// for once (the pretend mode takes the request first, else `FileHere::download`); then, twice a
// second, the watcher looks whether the file is here. It reports the arrival, gives up on a cloud
// file after 60 seconds, and ends at the first look after its canvas has gone or loaded something
// else. The file system is only ever touched off the main thread.

#include "platform/FileHere.h"

#include <functional>
#include <memory>
#include <string>

namespace roza {

class ArrivalWatch : public std::enable_shared_from_this<ArrivalWatch> {
public:
    struct Hooks {
        // Seconds on a clock that never runs backwards.
        std::function<double()> now;
        // Runs `work` on the main thread after `seconds`.
        std::function<void(double seconds, std::function<void()> work)> after;
        // Runs `work` off the main thread, then `then` on the main thread.
        std::function<void(std::function<void()> work, std::function<void()> then)> offMain;
        // Whether the canvas still shows the load the watcher was started for.
        std::function<bool()> current;
        std::function<void()> arrived;
        std::function<void()> gaveUp;
        std::function<FileHere::State(const std::string& path)> state = FileHere::state;
    };

    // The production clock, timer and worker; `current`, `arrived` and `gaveUp` are the caller's.
    static Hooks systemHooks();

    // Starts watching for a file in state `inCloud` or `absent`.
    static std::shared_ptr<ArrivalWatch> start(FileHere::State state, std::string path, Hooks hooks);

    static constexpr double checkSeconds = 0.5;
    static constexpr double giveUpSeconds = 60;

    bool ended() const { return ended_; }

private:
    ArrivalWatch(FileHere::State state, std::string path, Hooks hooks);
    void begin();
    void next();
    void look();

    FileHere::State state_;
    std::string path_;
    Hooks hooks_;
    double start_ = 0;
    bool ended_ = false;
};

} // namespace roza
