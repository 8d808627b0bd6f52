/*
 * Lets threads of one process take turns on a library folder, through one recursive timed lock per
 * key, the key being the folder's resolved path plus a scope. A take pushes a record on the
 * calling thread's own stack and release pops the newest, so takes and releases must pair on the
 * same thread, last in first out. The marks for moved folders and the count of unlined saves are
 * shared by all threads under one mutex.
 */
#include "library/LibraryLine.h"

#include "base/Files.h"
#include "base/TimedLock.h"
#include "library/Journal.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace fs = std::filesystem;

namespace roza::LibraryLine {

namespace {

using LineLock = std::recursive_timed_mutex; // one per line key: "roza.library-line"

struct Global {
    std::mutex lock; // never held while waiting for a line
    std::map<std::string, std::shared_ptr<LineLock>> locks;
    std::set<std::string> moved;
    std::int64_t unlined = 0;
};

Global& global() {
    static Global* state = new Global; // lives until the process ends, past static destruction
    return *state;
}

thread_local std::vector<Held> threadHolds;

std::shared_ptr<LineLock> lockFor(const std::string& key) {
    Global& state = global();
    std::lock_guard guard(state.lock);
    auto& slot = state.locks[key];
    // Entries are never erased, so a key leads to the same lock for the life of the process, and
    // release can find it again by key alone.
    if (!slot) slot = std::make_shared<LineLock>();
    return slot;
}

} // namespace

// Each scope gives a separate lock: "/a/Lib" and "/a/Lib\ncanvas" do not exclude each other.
std::string keyFor(const fs::path& folder, Scope scope) {
    std::string key = resolvedPath(folder).string();
    switch (scope) {
    case Scope::whole:
        break;
    case Scope::canvas:
        key += "\ncanvas";
        break;
    case Scope::library:
        key += "\nlibrary";
        break;
    }
    return key;
}

void hold(const fs::path& folder, Scope scope) {
    std::string key = keyFor(folder, scope);
    lockFor(key)->lock();
    threadHolds.push_back({std::move(key), true});
}

bool tryHold(const fs::path& folder, double seconds) {
    std::string key = keyFor(folder);
    auto lock = lockFor(key);
    bool taken = seconds <= 0
                     ? lock->try_lock()
                     : takeTimedLock(*lock, [&] { return lock->try_lock_for(std::chrono::duration<double>(seconds)); });
    if (!taken) return false;
    // Recorded only once taken, so a failed try must not be followed by release.
    threadHolds.push_back({std::move(key), true});
    return true;
}

void release() {
    if (threadHolds.empty()) return;
    Held last = std::move(threadHolds.back());
    threadHolds.pop_back();
    // With the same key held twice, the first release finds the other record and only unlocks one
    // level; the second ends the turn.
    bool stillHeld = false;
    for (const Held& held : threadHolds)
        if (held.key == last.key) stillHeld = true;
    // The turn ends while the line is still ours, so no other thread's change slips in before it.
    if (!stillHeld) Journal::endTurn(last.key);
    if (last.locked) lockFor(last.key)->unlock();
}

bool isHeld(const fs::path& folder) {
    if (threadHolds.empty()) return false;
    std::string key = keyFor(folder);
    for (const Held& held : threadHolds)
        if (held.key == key) return true;
    return false;
}

const std::vector<Held>& heldByThisThread() { return threadHolds; }

void markMoved(const fs::path& folder) {
    std::string key = keyFor(folder);
    Global& state = global();
    std::lock_guard guard(state.lock);
    // A set: marking twice is undone by one clearMoved.
    state.moved.insert(std::move(key));
}

void clearMoved(const fs::path& folder) {
    std::string key = keyFor(folder);
    Global& state = global();
    std::lock_guard guard(state.lock);
    state.moved.erase(key);
}

bool isMoved(const fs::path& folder) {
    std::string key = keyFor(folder);
    Global& state = global();
    std::lock_guard guard(state.lock);
    return state.moved.count(key) > 0;
}

void countUnlinedSave() {
    Global& state = global();
    std::lock_guard guard(state.lock);
    ++state.unlined;
}

std::int64_t unlinedCount() {
    Global& state = global();
    std::lock_guard guard(state.lock);
    return state.unlined;
}

} // namespace roza::LibraryLine
