#pragma once

// Keeps a library kept in a shared cloud folder syncing for as long as the window shows it: one sync
// bridge for the window's library while that library is shared, the grid refreshed every 5 seconds
// while the bridge runs, and opening tried again every 5 seconds while it cannot be opened yet. It
// also says in one line where the window's library lives, which the backup card shows.
//
// Lives on the main actor; the opening runs away from it and comes back to it. A bridge that opens
// after the window moved on to another library is stopped at once.

#include "sync/SyncBridge.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace roza {

class SharedFolderRunner {
public:
    using Path = std::filesystem::path;
    using Bridge = std::shared_ptr<SyncBridge>;

    // What the runner does outside itself, replaceable by the tests.
    struct Hooks {
        // Runs the work on the main actor once the seconds have passed on the steady clock.
        std::function<void(double seconds, std::function<void()> work)> after;
        // Opens the folder's shared bridge away from the main actor and hands it back (or none) on it.
        std::function<void(const Path& folder, std::function<void(Bridge)> opened)> open;
        // Stops a bridge and lets it go, away from the main actor (its end waits for a pass under way).
        std::function<void(Bridge)> stop;
        // Whether a variable of the process environment is set, whatever its value.
        std::function<bool(const char* name)> isSet;
    };

    static constexpr double kTick = 5.0;
    static constexpr const char* kSharedLine = "This library is in its shared folder.";
    static constexpr const char* kOnlyHereLine = "Your library is only on this computer.";

    // The one runner of the process, on the live hooks.
    static SharedFolderRunner& shared();
    static Hooks liveHooks();

    explicit SharedFolderRunner(Hooks hooks);
    ~SharedFolderRunner();
    SharedFolderRunner(const SharedFolderRunner&) = delete;
    SharedFolderRunner& operator=(const SharedFolderRunner&) = delete;

    // Follows the window's library folder (none when no library is open).
    void update(const std::optional<Path>& folder);

    // Where the window's library lives, for the whole process; readable from any thread.
    static std::string placeLine();

    // Asks the grid to refresh itself, every tick while a bridge runs (installed by the window side).
    std::function<void()> refreshGrid;

    const std::optional<Path>& root() const { return root_; }
    const Bridge& bridge() const { return bridge_; }
    // Whether a ticking loop follows the root.
    bool ticking() const { return tick_ != nullptr && !tick_->cancelled; }

private:
    struct Tick {
        Path folder;
        bool cancelled = false;
    };
    // One round of the loop that follows the tick's folder.
    void keepRunning(const std::shared_ptr<Tick>& tick);
    void opened(const std::shared_ptr<Tick>& tick, Bridge bridge);
    void again(const std::shared_ptr<Tick>& tick);

    Hooks hooks_;
    std::optional<Path> root_;
    Bridge bridge_;
    std::shared_ptr<Tick> tick_;
    // The loop's steps hold the runner through this, weakly.
    std::shared_ptr<SharedFolderRunner*> alive_;
};

} // namespace roza
