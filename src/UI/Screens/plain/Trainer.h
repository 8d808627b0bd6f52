#pragma once

// The shortcut trainer without a window: its twelve lessons, the key ids that tie a lesson's labels,
// the keys a person holds and the drawn keyboard's caps together, the keyboard's layout and its
// wave, the places of the big keys on the stage, and the state of one opening of the trainer with
// its looping demo. Every change of the state is announced with the motion it is drawn in; the
// demo's waits run on a timer that is given to it (the main thread's by default), so tests drive it
// on a virtual clock. Main thread only.

#include "prefs/Accelerator.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

struct TrainerShortcut {
    std::string title;
    std::vector<std::string> keys; // the key caps as shown (Accelerator::keyCaps): modifiers first, then the key

    bool operator==(const TrainerShortcut&) const = default;

    // The twelve lessons, in order.
    static const std::vector<TrainerShortcut>& all();
};

// A rectangle in points, y growing downwards.
struct TrainerRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const TrainerRect&) const = default;
};

// A key event as the trainer reads it: a key going down or up, or a modifier key pressed or
// released (the modifiers then are those held after it).
struct TrainerKeyEvent {
    enum class Type { keyDown, keyUp, modifiersChanged };
    Type type = Type::keyDown;
    std::optional<int> macKeyCode; // the Mac virtual key code, when the key has one
    std::string characters;        // what the key types ignoring modifiers (the shifted symbol for punctuation)
    ModifierFlags modifiers;
};

namespace TrainerKeyboard {

enum class Align { leading, centre, trailing };

struct Key {
    std::string label;
    std::string id;
    std::optional<double> width; // none: the cap stretches
    Align align = Align::centre;
};

// The five rows of the drawn keyboard; the arrow cluster follows the keys of the last row.
const std::vector<std::vector<Key>>& rows();
// The shifted characters and the ids of the keys that type them ("?" → "/").
const std::map<std::string, std::string>& shiftedKeys();

// The id of a lesson's label: "Shift", "Ctrl", "Alt" and "Super" name the left-hand keys, "Space" and
// "space" the space bar, any other label its upper-case form.
std::string keyId(std::string_view label);
// The id of the key an event carries; none when it names no single key.
std::optional<std::string> eventKeyId(const TrainerKeyEvent& event);
// The held modifiers, plus the event's own key for a key-down.
std::set<std::string> heldKeyIds(const TrainerKeyEvent& event);
// The held set equals the set of the labels' ids.
bool chordMatches(const std::set<std::string>& held, const std::vector<std::string>& keys);

constexpr double kCapHeight = 38, kGap = 4, kHeight = 206, kArrowsWidth = 132;

// A cap's place in the keyboard's own coordinates.
struct Cap {
    std::string id; // empty for the arrow caps
    std::string label;
    Align align = Align::centre;
    bool small = false;
    TrainerRect frame;
};
// Every cap of a keyboard `width` points wide: the keyed caps row by row, then the four arrows.
std::vector<Cap> layout(double width);

// The delay of a cap's appearing (`showing`) or leaving, `distance` points from the ripple origin.
double capDelay(bool showing, double distance);
constexpr double kArrowsDelay = 0.4;
// The length of a cap's move: the trainer's move curve sped up by 19/13 when showing, 19/9 when hiding.
double capDuration(bool showing);

} // namespace TrainerKeyboard

namespace TrainerStageLayout {

constexpr double kTop = 56, kBottom = 36, kSides = 28;
constexpr double kHeight = kTop + TrainerKeyboard::kHeight + kBottom; // 298

// The caps' frames in the stage's coordinates for a stage `width` wide, by id.
std::map<std::string, TrainerRect> spots(double width);
// Where the wave starts: the spot of the lesson's last key ("N" without keys), else the space bar's,
// else the zero rectangle.
TrainerRect rippleOrigin(const std::vector<std::string>& keys, const std::map<std::string, TrainerRect>& spots);
// The label a big key shows ("space" for "Space").
std::string heroLabel(const std::string& label);
// The rectangle of big key `i` in a hero layer `width` × `height`: its cap's spot once it has landed
// and the spot is known, else its place in the big row.
TrainerRect heroRect(const std::vector<std::string>& keys, std::size_t i, const std::vector<bool>& atSpot,
                     const std::map<std::string, TrainerRect>& spots, double width, double height);
// The big key lies on its spot (drawn small).
bool heroSmall(const std::vector<bool>& atSpot, std::size_t i);

} // namespace TrainerStageLayout

// One animation: a timing curve through two control points, its length and a delay.
struct TrainerMotion {
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    double seconds = 0;
    double delay = 0;
    bool operator==(const TrainerMotion&) const = default;

    static TrainerMotion live() { return {0.22, 1, 0.36, 1, 0.2}; }
    static TrainerMotion held() { return {0.22, 1, 0.36, 1, 0.08}; }
    static TrainerMotion done() { return {0.34, 1.36, 0.64, 1, 0.2}; }
    static TrainerMotion press() { return {0.22, 1, 0.36, 1, 0.14}; }
    static TrainerMotion move() { return {0.32, 0.72, 0, 1, 0.76}; }
    static TrainerMotion moveAway() { return {0.32, 0.72, 0, 1, 0.76 / (19.0 / 9.0)}; }
    static TrainerMotion release() { return {0.2, 0, 0, 1, 0.14}; }
};

class TrainerState {
public:
    enum class Field { index, atSpot, keyboardShown, pressed, held, done, showAll, live };
    struct Change {
        Field field;
        std::optional<TrainerMotion> motion; // none: at once
        int position = -1;                   // the `atSpot` entry that changed, for `atSpot` alone
    };
    using After = std::function<void(double seconds, std::function<void()> work)>;
    // The main thread's timer.
    static After mainTimer();

    // Non-empty lessons; the start brought inside them. No demo starts.
    TrainerState(std::vector<TrainerShortcut> shortcuts, int start, After after = mainTimer());
    ~TrainerState();
    TrainerState(const TrainerState&) = delete;
    TrainerState& operator=(const TrainerState&) = delete;

    const std::vector<TrainerShortcut>& shortcuts() const { return shortcuts_; }
    int index() const { return index_; }
    const TrainerShortcut& current() const { return shortcuts_[std::size_t(index_)]; }
    bool isLast() const { return index_ + 1 == int(shortcuts_.size()); }
    const std::vector<bool>& atSpot() const { return atSpot_; }
    bool keyboardShown() const { return keyboardShown_; }
    const std::set<int>& pressed() const { return pressed_; }
    const std::set<std::string>& held() const { return held_; }
    bool done() const { return done_; }
    bool showAll() const { return showAll_; }
    bool live() const { return live_; }
    bool demoRunning() const { return demo_ != nullptr; }

    bool still = false;        // no demo ever starts
    bool reduceMotion = false; // the demo runs its reduced form

    // Told of every change, after it is made.
    std::function<void(const Change&)> changed;
    // Asked to play the cue of a completed lesson.
    std::function<void()> playDone;

    // Another lesson (clamped); nothing at all for the one shown.
    void goTo(int position);
    // A key-down or a modifier change; whether the trainer took it.
    bool handleKey(const TrainerKeyEvent& event);
    // The keys still held after a key-up.
    void release(std::set<std::string> held);
    bool isLit(const std::string& id) const;
    void startDemo();
    void stopDemo();
    void setShowAll(bool showAll);

    // The still pictures' states: every change at once, as a snapshot sets them.
    void setKeyboardShown(bool shown);
    void setAllAtSpot(bool atSpot);
    void setPressed(std::set<int> pressed);
    void setHeld(std::set<std::string> held);
    void setDone(bool done);

    // Mac key codes and modifier flags the trainer leaves to its sheet.
    static constexpr int kEscape = 53, kReturn = 36, kKeypadEnter = 76;
    static bool isPassKey(int macKeyCode) {
        return macKeyCode == kEscape || macKeyCode == kReturn || macKeyCode == kKeypadEnter;
    }

private:
    struct Demo {};
    void tell(Field field, std::optional<TrainerMotion> motion = std::nullopt, int position = -1);
    void goLive();
    // The demo's steps: after each wait, unless the demo was stopped meanwhile, the step runs.
    using Step = std::pair<double, std::function<void()>>;
    void runCycle();
    void runSteps(std::shared_ptr<std::vector<Step>> steps, std::size_t next, std::weak_ptr<Demo> demo);
    void addPlayKeys(std::vector<Step>& steps, double before);
    void setKeyboard(bool show);

    std::vector<TrainerShortcut> shortcuts_;
    int index_ = 0;
    std::vector<bool> atSpot_;
    bool keyboardShown_ = false;
    std::set<int> pressed_;
    std::set<std::string> held_;
    bool done_ = false;
    bool showAll_ = false;
    bool live_ = false;
    After after_;
    std::shared_ptr<Demo> demo_;
};

} // namespace roza
