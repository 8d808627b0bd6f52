/*
 * Runs one loop per followed folder, which update starts, keepRunning carries out and again
 * schedules anew. A round either refreshes the grid, when a bridge is held, or asks for one to be
 * opened, and opened then schedules the next round whatever the outcome. Each loop has its own
 * Tick, shared with the callbacks still pending, so setting its cancelled flag ends that loop
 * without reaching its timer. Callbacks hold the runner weakly through alive_ and do nothing to it
 * once it is destroyed.
 */
#include "sync/SharedFolderRunner.h"

#include "base/Environment.h"
#include "base/MainActor.h"
#include "base/MainTimer.h"
#include "base/ThreadPool.h"
#include "library/SharedLibrary.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <mutex>
#include <utility>

namespace roza {

namespace fs = std::filesystem;

namespace {

std::mutex placeLineLock;
// Hands out a reference to the shared text, so callers hold placeLineLock for as long as they use
// it.
std::string& placeLineText() {
    static std::string line = SharedFolderRunner::kOnlyHereLine;
    return line;
}

void setPlaceLine(bool shared) {
    std::lock_guard held(placeLineLock);
    placeLineText() = shared ? SharedFolderRunner::kSharedLine : SharedFolderRunner::kOnlyHereLine;
}

} // namespace

SharedFolderRunner& SharedFolderRunner::shared() {
    // Allocated and never deleted, so its destructor does not run among the other statics when the
    // process ends.
    static SharedFolderRunner* runner = new SharedFolderRunner(liveHooks());
    return *runner;
}

SharedFolderRunner::Hooks SharedFolderRunner::liveHooks() {
    Hooks hooks;
    hooks.after = [](double seconds, std::function<void()> work) {
        MainTimer::after(std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(seconds * 1000))),
                         std::move(work));
    };
    hooks.open = [](const Path& folder, std::function<void(Bridge)> opened) {
        ThreadPool::utility().async([folder, opened = std::move(opened)] {
            Bridge bridge;
            try {
                bridge = Bridge(SyncBridge::openShared(folder));
            } catch (const std::exception&) {
                // Not openable yet: the next tick tries again.
            }
            // Posted even when the bridge is null: the next try is scheduled from this answer, so
            // without it the loop would end at the first failure.
            MainActor::post([opened, bridge] { opened(bridge); });
        });
    };
    hooks.stop = [](Bridge bridge) {
        // The last hold of the bridge goes on the pool too: its end waits for the pass under way.
        ThreadPool::utility().async([bridge = std::move(bridge)] { bridge->stop(); });
    };
    hooks.isSet = [](const char* name) { return Environment::value(name).has_value(); };
    return hooks;
}

SharedFolderRunner::SharedFolderRunner(Hooks hooks)
    : hooks_(std::move(hooks)), alive_(std::make_shared<SharedFolderRunner*>(this)) {}

SharedFolderRunner::~SharedFolderRunner() {
    if (tick_) tick_->cancelled = true;
    if (bridge_) hooks_.stop(std::move(bridge_));
}

std::string SharedFolderRunner::placeLine() {
    std::lock_guard held(placeLineLock);
    return placeLineText();
}

void SharedFolderRunner::update(const std::optional<Path>& folder) {
    std::error_code ignored;
    // Done before the early returns below, so the line is right even in runs that start no bridge.
    // A folder that cannot be examined counts as not shared.
    setPlaceLine(folder && fs::is_directory(*folder, ignored) && libraryIsShared(*folder));
    // Snapshots show no sync unless asked to, and the self-tests run bridges of their own.
    if (hooks_.isSet("ROZA_SNAPSHOT") && !hooks_.isSet("ROZA_SHARED_RUN")) return;
    if (hooks_.isSet("ROZA_SELFTEST")) return;
    // The same folder again leaves its loop and bridge as they are.
    if (folder == root_) return;
    root_ = folder;
    if (tick_) tick_->cancelled = true;
    if (Bridge old = std::exchange(bridge_, nullptr)) hooks_.stop(std::move(old));
    if (!folder) return;
    tick_ = std::make_shared<Tick>(Tick{*folder});
    keepRunning(tick_);
}

void SharedFolderRunner::keepRunning(const std::shared_ptr<Tick>& tick) {
    if (tick->cancelled) return;
    if (bridge_) {
        if (refreshGrid) refreshGrid();
        again(tick);
        return;
    }
    std::weak_ptr<SharedFolderRunner*> weak = alive_;
    // The stop hook is copied into the callback because a bridge may arrive after the runner, and
    // its hooks, are gone.
    hooks_.open(tick->folder, [weak, tick, stop = hooks_.stop](Bridge bridge) {
        auto alive = weak.lock();
        SharedFolderRunner* runner = alive ? *alive : nullptr;
        // The window moved on while it opened: the bridge is not kept.
        if (!runner || tick->cancelled || runner->root_ != tick->folder) {
            if (bridge) stop(std::move(bridge));
            return;
        }
        runner->opened(tick, std::move(bridge));
    });
}

void SharedFolderRunner::opened(const std::shared_ptr<Tick>& tick, Bridge bridge) {
    if (bridge) {
        bridge_ = std::move(bridge);
        // Its reports are not shown: the runner says nothing but its place line.
        bridge_->run([](const SyncFacts&) {});
    }
    // Reached with or without a bridge: the next round refreshes the grid or tries the opening
    // again.
    again(tick);
}

void SharedFolderRunner::again(const std::shared_ptr<Tick>& tick) {
    std::weak_ptr<SharedFolderRunner*> weak = alive_;
    hooks_.after(kTick, [weak, tick] {
        auto alive = weak.lock();
        if (SharedFolderRunner* runner = alive ? *alive : nullptr) runner->keepRunning(tick);
    });
}

} // namespace roza
