#pragma once

// When moving pictures and videos play by themselves, which of them, in what order and at what pace.
// The answer to "on or off" comes afresh on every call from the environment, the "autoplayMedia"
// preference and the desktop's conditions (reduced motion, the power saver); each change of those
// is announced to every listener of `autoplayChanges` on the main actor. The grid's cycle of
// motion and rest (`GridMotion`) keeps the sets of playing and waiting cards, its 0.2 s rest timer
// and its paced starts, on a clock it is given. Main actor only.

#include "base/JSONValue.h"
#include "prefs/WidthMotion.h"
#include "UI/Grid/plain/GridLayout.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

class Prefs;

// The in-process notice that something the user controls about autoplay changed.
inline constexpr std::string_view kAutoplayChangedName = "RozaAutoplayChanged";

// A card that may autoplay: its item's id and its frame in the grid's coordinates.
struct AutoplayCandidate {
    std::string id;
    GridRect frame;
};

// The desktop's part of the answer. This desktop has no setting that turns animated images off, so
// they are always allowed.
struct AutoplayConditions {
    bool reduceMotion = false;
    bool lowPower = false;
    bool animatedImagesAllowed = true;
    bool operator==(const AutoplayConditions&) const = default;
};

// The notices after which the answer may differ, in the order they are listed.
enum class AutoplaySignal {
    autoplayChanged, // "RozaAutoplayChanged", in the process
    powerState,      // the power profile in force changed (the power saver switched)
    reduceMotion,    // the desktop's animation setting changed
};
// Where each notice comes from and its name.
struct AutoplaySignalSource {
    AutoplaySignal signal;
    std::string_view centre;
    std::string_view name;
};
const std::vector<AutoplaySignalSource>& autoplaySignals();

// The answer from its parts: `snapshot` and `probe` whether ROZA_SNAPSHOT and ROZA_AUTOPLAY_PROBE
// are set, `autoplayMedia` the preference's value (null when missing).
bool autoplayAnswer(bool snapshot, bool probe, const JSONValue& autoplayMedia, const AutoplayConditions& conditions);
// The answer now, with the given preferences (may be none).
bool autoplayIsOn(const Prefs* prefs);

// The candidates whose frame meets `rect` with a positive width and height, in reading order (top
// edge, then left edge; equal frames keep their given order), at most `limit` of them.
std::vector<std::string> autoplayCandidates(std::vector<AutoplayCandidate> candidates, std::size_t limit,
                                            const GridRect& rect);
// A rectangle that every card meets, for putting cards in reading order.
GridRect unboundedRect();

namespace AutoplayBudget {
// Cards that may play at once, and cards started per 1/60 s, at a headroom level 0 to 4.
int cap(int level);
int batch(int level);
} // namespace AutoplayBudget

// The desktop's current conditions; setting one that changed posts its notice.
namespace AutoplaySystem {
AutoplayConditions current();
void setReduceMotion(bool on);
void setLowPower(bool on);
} // namespace AutoplaySystem

// The shared publisher: every notice of `autoplaySignals`, delivered to each listener on the main
// actor, without a value.
namespace autoplayChanges {
int observe(std::function<void()> listener);
void stopObserving(int id);
// Posts a notice (from any thread); its listeners run later on the main actor.
void post(AutoplaySignal signal);
} // namespace autoplayChanges
// Posts "RozaAutoplayChanged": for whoever changes an autoplay setting.
void postAutoplayChanged();

// The grid's cycle of motion and rest, and the playing set it keeps. The canvas gives it its cards
// and is told when to restate them; the rest timer and the paced starts run on `clock`.
class GridMotion {
public:
    static constexpr double kRestSeconds = 0.2;
    static constexpr double kStartSeconds = 1.0 / 60;

    struct Hooks {
        // The grid started or stopped moving (after `moving` changed).
        std::function<void(bool moving)> movingChanged;
        // The frame of the built card of an id, none without one.
        std::function<std::optional<GridRect>(const std::string& id)> builtFrame;
        std::function<GridRect()> visibleRect;
        // Whether autoplay runs now (the policy and the window's visibility).
        std::function<bool()> runs;
        // The qualifying built cards, in no particular order.
        std::function<std::vector<AutoplayCandidate>()> candidates;
        std::function<int()> level;
        // The card of an id must take its state again (its `autoplay` changed); ids without a built card
        // are never passed.
        std::function<void(const std::string& id)> restate;
    };

    GridMotion(Hooks hooks, WidthMotion::Clock clock = WidthMotion::systemClock());
    ~GridMotion();
    GridMotion(const GridMotion&) = delete;
    GridMotion& operator=(const GridMotion&) = delete;

    void setMoving(bool moving);
    // One scroll step or layout pass: moving, what left the view stops, nothing starts, and the
    // rest timer starts again.
    void scrolled();
    // Decides afresh which cards play.
    void refresh();
    void setWantsPlaying(std::set<std::string> ids);
    void startQueued();

    bool moving() const { return moving_; }
    bool resting() const { return restTimer_ == 0; }
    const std::set<std::string>& autoplaying() const { return autoplaying_; }
    const std::set<std::string>& wantsPlaying() const { return wantsPlaying_; }
    const std::vector<std::string>& toStart() const { return toStart_; }
    bool startsQueued() const { return startsQueued_; }

private:
    Hooks hooks_;
    WidthMotion::Clock clock_;
    bool moving_ = false;
    unsigned long restTimer_ = 0; // the rest timer in force; 0 for none
    unsigned long nextTimer_ = 0;
    std::set<std::string> autoplaying_;
    std::set<std::string> wantsPlaying_;
    std::vector<std::string> toStart_;
    bool startsQueued_ = false;
    std::shared_ptr<GridMotion*> self_; // what timers hold, emptied when the motion goes
};

} // namespace roza
