/*
 * Decides whether cards may play by themselves, chooses which ones and starts them in paced
 * batches. The desktop conditions and the listener list each have their own lock, and a condition
 * that changes posts a notice that runs the listeners on the main actor. While the grid moves,
 * scrolled narrows the playing set and arms a rest timer; when that fires, refresh chooses cards
 * afresh. Both hand their ids to setWantsPlaying, which stops what is no longer wanted and leaves
 * the newcomers to startQueued.
 */
#include "UI/Grid/plain/GridAutoplay.h"

#include "base/Environment.h"
#include "base/MainActor.h"
#include "prefs/Prefs.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

namespace roza {

const std::vector<AutoplaySignalSource>& autoplaySignals() {
    static const std::vector<AutoplaySignalSource> signals{
        {AutoplaySignal::autoplayChanged, "process", kAutoplayChangedName},
        {AutoplaySignal::powerState, "system bus", "org.freedesktop.UPower.PowerProfiles ActiveProfile"},
        {AutoplaySignal::reduceMotion, "session bus", "org.freedesktop.portal.Settings SettingChanged"},
    };
    return signals;
}

bool autoplayAnswer(bool snapshot, bool probe, const JSONValue& autoplayMedia, const AutoplayConditions& conditions) {
    if (snapshot && !probe) return false; // snapshots render still pictures unless the autoplay probe runs
    if (autoplayMedia.boolValue() == false) return false; // only a stored false turns it off
    // The desktop's conditions are tested after the preference, so a stored true cannot override
    // reduced motion or the power saver.
    if (conditions.reduceMotion || conditions.lowPower) return false;
    return conditions.animatedImagesAllowed;
}

bool autoplayIsOn(const Prefs* prefs) {
    const bool snapshot = Environment::value("ROZA_SNAPSHOT").has_value();
    const bool probe = Environment::value("ROZA_AUTOPLAY_PROBE").has_value();
    return autoplayAnswer(snapshot, probe, prefs ? prefs->value(PrefKeys::autoplayMedia) : JSONValue(),
                          AutoplaySystem::current());
}

std::vector<std::string> autoplayCandidates(std::vector<AutoplayCandidate> candidates, std::size_t limit,
                                            const GridRect& rect) {
    // Filtering comes before the limit, so cards outside the rectangle use up none of the places.
    std::erase_if(candidates, [&rect](const AutoplayCandidate& c) { return !c.frame.intersects(rect); });
    std::stable_sort(candidates.begin(), candidates.end(), [](const AutoplayCandidate& a, const AutoplayCandidate& b) {
        if (a.frame.y != b.frame.y) return a.frame.y < b.frame.y;
        return a.frame.x < b.frame.x;
    });
    std::vector<std::string> ids;
    const std::size_t count = std::min(limit, candidates.size());
    ids.reserve(count);
    for (std::size_t i = 0; i < count; ++i) ids.push_back(std::move(candidates[i].id));
    return ids;
}

GridRect unboundedRect() { return GridRect{-1e150, -1e150, 2e150, 2e150}; }

namespace AutoplayBudget {

namespace {
// A level outside 0 to 4 takes the nearest row, which keeps the array index valid: level 9 gives a
// cap of 32.
std::size_t row(int level) { return static_cast<std::size_t>(std::clamp(level, 0, 4)); }
} // namespace

int cap(int level) {
    static constexpr std::array<int, 5> caps{4, 8, 16, 24, 32};
    return caps[row(level)];
}

int batch(int level) {
    static constexpr std::array<int, 5> batches{1, 2, 3, 4, 6};
    return batches[row(level)];
}

} // namespace AutoplayBudget

namespace {

std::mutex& conditionsLock() {
    static std::mutex lock;
    return lock;
}

AutoplayConditions& conditions() {
    static AutoplayConditions held;
    return held;
}

struct Listeners {
    std::mutex lock;
    // Raised before use, so the first id handed out is 1.
    int next = 0;
    std::vector<std::pair<int, std::function<void()>>> entries;
};

Listeners& listeners() {
    static Listeners* made = new Listeners; // lives for the process, as do its listeners
    return *made;
}

} // namespace

namespace AutoplaySystem {

AutoplayConditions current() {
    std::lock_guard held(conditionsLock());
    return conditions();
}

void setReduceMotion(bool on) {
    {
        // The inner block releases the lock before the notice is posted. The mutex is not
        // recursive, and a listener that asks for current() takes it again. Setting the value
        // already held posts nothing.
        std::lock_guard held(conditionsLock());
        if (conditions().reduceMotion == on) return;
        conditions().reduceMotion = on;
    }
    autoplayChanges::post(AutoplaySignal::reduceMotion);
}

void setLowPower(bool on) {
    {
        std::lock_guard held(conditionsLock());
        if (conditions().lowPower == on) return;
        conditions().lowPower = on;
    }
    autoplayChanges::post(AutoplaySignal::powerState);
}

} // namespace AutoplaySystem

namespace autoplayChanges {

int observe(std::function<void()> listener) {
    Listeners& all = listeners();
    std::lock_guard held(all.lock);
    all.entries.emplace_back(++all.next, std::move(listener));
    return all.next;
}

void stopObserving(int id) {
    Listeners& all = listeners();
    std::lock_guard held(all.lock);
    std::erase_if(all.entries, [id](const auto& entry) { return entry.first == id; });
}

void post(AutoplaySignal) {
    MainActor::post([] {
        Listeners& all = listeners();
        // The ids are copied first, so a listener added during this round waits for the next
        // notice.
        std::vector<int> ids;
        {
            std::lock_guard held(all.lock);
            for (const auto& entry : all.entries) ids.push_back(entry.first);
        }
        // Each listener is looked up again before it runs: an earlier one may have stopped it.
        for (int id : ids) {
            std::function<void()> listener;
            {
                std::lock_guard held(all.lock);
                auto found = std::find_if(all.entries.begin(), all.entries.end(),
                                          [id](const auto& entry) { return entry.first == id; });
                if (found == all.entries.end()) continue;
                // The function is copied out and called with the lock released, so a listener may
                // call observe or stopObserving, even to remove itself, without deadlock.
                listener = found->second;
            }
            listener();
        }
    });
}

} // namespace autoplayChanges

void postAutoplayChanged() { autoplayChanges::post(AutoplaySignal::autoplayChanged); }

// --- the grid's motion ----------------------------------------------------------------------------

GridMotion::GridMotion(Hooks hooks, WidthMotion::Clock clock)
    : hooks_(std::move(hooks)), clock_(std::move(clock)), self_(std::make_shared<GridMotion*>(this)) {}

// Timer callbacks hold only a weak pointer to this cell, so one that fires later finds it gone or
// null and does nothing.
GridMotion::~GridMotion() { *self_ = nullptr; }

void GridMotion::setMoving(bool moving) {
    if (moving == moving_) return;
    moving_ = moving;
    if (hooks_.movingChanged) hooks_.movingChanged(moving);
}

void GridMotion::scrolled() {
    setMoving(true);
    const GridRect visible = hooks_.visibleRect();
    // Only cards already playing can enter this set, so setWantsPlaying starts nothing and also
    // clears any starts still waiting from an earlier refresh.
    std::set<std::string> keep;
    for (const std::string& id : autoplaying_) {
        std::optional<GridRect> frame = hooks_.builtFrame(id);
        if (frame && frame->intersects(visible)) keep.insert(id);
    }
    setWantsPlaying(std::move(keep));

    // Older timers are not cancelled but outdated by number. With steps at 0 s and 0.1 s, the
    // callback at 0.2 s sees a newer number and returns, and the one at 0.3 s refreshes. Counting
    // starts at 1 because 0 means no timer.
    const unsigned long timer = ++nextTimer_;
    restTimer_ = timer;
    std::weak_ptr<GridMotion*> held = self_;
    clock_.after(kRestSeconds, [held, timer] {
        auto self = held.lock();
        if (!self || !*self || (*self)->restTimer_ != timer) return; // gone, or replaced by a later step
        (*self)->refresh();
    });
}

void GridMotion::refresh() {
    // Clearing the number also disarms a pending timer when refresh is called directly, and
    // resting() is already true when the movingChanged hook runs.
    restTimer_ = 0;
    setMoving(false);
    if (!hooks_.runs()) {
        setWantsPlaying({});
        return;
    }
    const int level = hooks_.level();
    std::vector<std::string> ids = autoplayCandidates(
        hooks_.candidates(), static_cast<std::size_t>(AutoplayBudget::cap(level)), hooks_.visibleRect());
    setWantsPlaying(std::set<std::string>(ids.begin(), ids.end()));
}

void GridMotion::setWantsPlaying(std::set<std::string> ids) {
    wantsPlaying_ = std::move(ids);
    std::vector<std::string> stopped;
    // Stopped ids leave the playing set before any restate hook runs, so a hook that reads
    // autoplaying() sees the finished set and cannot disturb this iteration.
    for (auto it = autoplaying_.begin(); it != autoplaying_.end();) {
        if (wantsPlaying_.count(*it)) {
            ++it;
            continue;
        }
        stopped.push_back(*it);
        it = autoplaying_.erase(it);
    }
    for (const std::string& id : stopped)
        if (hooks_.builtFrame(id)) hooks_.restate(id);

    std::vector<AutoplayCandidate> starting;
    for (const std::string& id : wantsPlaying_) {
        if (autoplaying_.count(id)) continue;
        if (std::optional<GridRect> frame = hooks_.builtFrame(id)) starting.push_back({id, *frame});
    }
    // The count is taken before the list is moved, since the order in which arguments are
    // evaluated is not fixed. As the limit equals the list's own size, the call below serves to
    // put the ids in reading order.
    const std::size_t count = starting.size();
    toStart_ = autoplayCandidates(std::move(starting), count, unboundedRect());
    startQueued();
}

void GridMotion::startQueued() {
    if (startsQueued_) return; // the step already scheduled reads the new list
    if (!toStart_.empty()) {
        // At level 2 the batch is 3, so eight waiting cards start as 3, 3 and 2, one step apart.
        const std::size_t n =
            std::min(toStart_.size(), static_cast<std::size_t>(AutoplayBudget::batch(hooks_.level())));
        std::vector<std::string> batch(toStart_.begin(), toStart_.begin() + static_cast<std::ptrdiff_t>(n));
        toStart_.erase(toStart_.begin(), toStart_.begin() + static_cast<std::ptrdiff_t>(n));
        for (const std::string& id : batch) {
            // Checked for each id because a restate hook earlier in this loop may have changed
            // either set. The batch is a separate copy for the same reason.
            if (!wantsPlaying_.count(id) || autoplaying_.count(id)) continue;
            autoplaying_.insert(id);
            if (hooks_.builtFrame(id)) hooks_.restate(id);
        }
    }
    if (toStart_.empty()) return;
    // Keeps at most one step scheduled. The callback must clear it before calling startQueued,
    // which would otherwise return at its first test and leave the remaining cards waiting.
    startsQueued_ = true;
    std::weak_ptr<GridMotion*> held = self_;
    clock_.after(kStartSeconds, [held] {
        auto self = held.lock();
        if (!self || !*self) return;
        (*self)->startsQueued_ = false;
        (*self)->startQueued();
    });
}

} // namespace roza
