#pragma once

// The library line: one lock per library folder that serialises the changes to it. Whoever reads a
// library for change, changes it and saves it holds the folder's line the whole time; a thread that
// holds it already takes it again at once. When a thread gives up its last hold of a folder, that
// folder's journal turn ends. No instances: process-wide state and per-thread holds.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace roza::LibraryLine {

// The three lines of one folder, independent of each other.
enum class Scope { whole, canvas, library };

// One hold of this thread.
struct Held {
    std::string key;
    bool locked = true; // the hold locked the key's lock and unlocks it on release
};

// The key of a folder's line: its resolved path, with "\ncanvas" or "\nlibrary" for those scopes.
std::string keyFor(const std::filesystem::path& folder, Scope scope = Scope::whole);

// Waits for the line, takes it and notes the hold on this thread.
void hold(const std::filesystem::path& folder, Scope scope = Scope::whole);
// Ends this thread's most recent hold; nothing when it holds none.
void release();
// Whether this thread holds the whole-folder line of the folder.
bool isHeld(const std::filesystem::path& folder);
// This thread's holds, oldest first.
const std::vector<Held>& heldByThisThread();

// Takes the whole-folder line only when it can be had within `seconds` (0: one try); false when the
// time passed first, and then nothing is held.
bool tryHold(const std::filesystem::path& folder, double seconds);

// Runs `body` under the whole-folder line when the line can be had within `seconds`, and releases
// it afterwards, also when the body throws. Busy (nothing, or false for a body without a result)
// when the time passes first.
template <class Body> auto holdWithin(const std::filesystem::path& folder, double seconds, Body&& body) {
    using Result = std::invoke_result_t<Body>;
    struct Releaser {
        ~Releaser() { release(); }
    };
    if constexpr (std::is_void_v<Result>) {
        if (!tryHold(folder, seconds)) return false;
        Releaser releaser;
        std::forward<Body>(body)();
        return true;
    } else {
        if (!tryHold(folder, seconds)) return std::optional<Result>();
        Releaser releaser;
        return std::optional<Result>(std::forward<Body>(body)());
    }
}

// Holds a line for a scope.
class Guard {
public:
    explicit Guard(const std::filesystem::path& folder, Scope scope = Scope::whole) { hold(folder, scope); }
    ~Guard() { release(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

// Folders whose library was moved away during this run (by resolved path).
void markMoved(const std::filesystem::path& folder);
void clearMoved(const std::filesystem::path& folder);
bool isMoved(const std::filesystem::path& folder);

// Saves made by threads that did not hold the line of the folder they saved.
void countUnlinedSave();
std::int64_t unlinedCount();

} // namespace roza::LibraryLine
