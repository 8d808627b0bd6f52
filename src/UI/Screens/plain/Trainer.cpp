/*
 * Reduces a lesson's labels, a key event and the drawn caps to one set of string ids, so that
 * matching a chord, lighting a cap and finding its place are plain comparisons and lookups.
 * Geometry flows from the key table through layout to spots, where heroRect and rippleOrigin look
 * ids up. TrainerState holds one lesson at a time and runs its demo as a chain of timed steps,
 * each scheduling the next; the chain lives as long as the demo_ token. A key the trainer takes
 * ends the demo until goTo or startDemo begins another.
 */
#include "UI/Screens/plain/Trainer.h"

#include "base/MainTimer.h"
#include "base/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace roza {

// Built once, on the first call, and kept for the life of the program, so the returned reference
// stays valid.
const std::vector<TrainerShortcut>& TrainerShortcut::all() {
    // Each lesson's keys as Accelerator::keyCaps writes them: "Shift+Command+N" is Ctrl, Shift, N.
    static const std::vector<TrainerShortcut> lessons = [] {
        const std::pair<const char*, const char*> table[] = {
            {"Search your library", "Command+F"},
            {"Quick Look", "Space"},
            {"Start a new board", "Shift+Command+N"},
            {"Import", "Command+O"},
            {"Show or hide the sidebar", "Command+B"},
            {"Ask AI", "Alt+Command+C"},
            {"Show or hide the item panel", "Alt+Command+I"},
            {"Select everything", "Command+A"},
            {"Copy", "Command+C"},
            {"Group boards", "Command+G"},
            {"Open Settings", "Command+,"},
            {"Every shortcut", "Command+/"},
        };
        std::vector<TrainerShortcut> out;
        for (const auto& [title, keys] : table) out.push_back({title, Accelerator::keyCaps(keys)});
        return out;
    }();
    return lessons;
}

// --- key ids -----------------------------------------------------------------------------------------

namespace TrainerKeyboard {

namespace {

// Label and id are the same text here, so letters must be given in upper case: keyId and
// eventKeyId look them up in that form.
std::vector<Key> characterKeys(std::initializer_list<const char*> characters) {
    std::vector<Key> keys;
    for (const char* c : characters) keys.push_back({c, c, 40.0, Align::centre});
    return keys;
}

std::vector<Key> joined(std::vector<Key> a, std::vector<Key> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// A PC keyboard: Ctrl, Super and Alt on either side of the space bar and no fn key; Backspace bears
// its arrow, as on PC keyboards, and Caps Lock its short name, so both fit their caps.
const std::vector<std::vector<Key>>& rows() {
    // The ids must be exactly what keyId and eventKeyId return: "Enter" upper-cased gives ENTER,
    // while the modifiers carry an L or R suffix. A key without a width shares what its row has
    // left over.
    static const std::vector<std::vector<Key>> table = {
        joined(characterKeys({"`", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "="}),
               {{"←", "BACKSPACE", std::nullopt, Align::trailing}}),
        joined({{"Tab", "TAB", std::nullopt, Align::leading}},
               characterKeys({"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "\\"})),
        joined(joined({{"Caps", "CAPS LOCK", std::nullopt, Align::leading}},
                      characterKeys({"A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "'"})),
               {{"Enter", "ENTER", std::nullopt, Align::trailing}}),
        joined(joined({{"Shift", "ShiftL", std::nullopt, Align::leading}},
                      characterKeys({"Z", "X", "C", "V", "B", "N", "M", ",", ".", "/"})),
               {{"Shift", "ShiftR", std::nullopt, Align::trailing}}),
        {{"Ctrl", "CtrlL", 52.0, Align::centre},
         {"Super", "SuperL", 48.0, Align::centre},
         {"Alt", "AltL", 48.0, Align::centre},
         {"", "space", std::nullopt, Align::centre},
         {"Alt", "AltR", 48.0, Align::centre},
         {"Ctrl", "CtrlR", 52.0, Align::centre}},
    };
    return table;
}

// Punctuation and digits as a US keyboard shifts them. Letters are absent because upper-casing
// already brings "n" and "N" to the same id.
const std::map<std::string, std::string>& shiftedKeys() {
    static const std::map<std::string, std::string> table = {
        {"?", "/"},  {"|", "\\"}, {"@", "2"}, {"<", ","}, {":", ";"}, {"#", "3"}, {">", "."},
        {"\"", "'"}, {"$", "4"},  {"_", "-"}, {"~", "`"}, {"%", "5"}, {"+", "="}, {"!", "1"},
        {"^", "6"},  {"{", "["},  {"(", "9"}, {"&", "7"}, {"}", "]"}, {")", "0"}, {"*", "8"},
    };
    return table;
}

// "Shift" becomes "ShiftL", "Space" becomes "space" and "f" becomes "F". The right-hand modifiers
// are not reachable from a label, so a lesson lights only the left ones.
std::string keyId(std::string_view label) {
    for (std::string_view modifier : {"Shift", "Ctrl", "Alt", "Super"})
        if (label == modifier) return std::string(label) + "L";
    if (label == "Space" || label == "space") return "space";
    return fullUppercased(label);
}

std::optional<std::string> eventKeyId(const TrainerKeyEvent& event) {
    // Enter, Tab, space and Backspace are told by key code, before the characters are looked at,
    // because what they type is not the name their caps go by. Both Enter keys share one id.
    if (event.macKeyCode) {
        switch (*event.macKeyCode) {
        case 36:
        case 76:
            return "ENTER";
        case 48:
            return "TAB";
        case 49:
            return "space";
        case 51:
            return "BACKSPACE";
        default:
            break;
        }
    }
    // Empty text or more than one scalar names no single cap, so the event then adds nothing to
    // the held set.
    if (event.characters.empty() || scalarCount(event.characters) != 1) return std::nullopt;
    const auto& shifted = shiftedKeys();
    // The shifted symbol is undone before upper-casing: "?" has no cap of its own and must become
    // "/", or a lesson on "/" could not match while Shift is down.
    if (auto found = shifted.find(event.characters); found != shifted.end()) return found->second;
    return fullUppercased(event.characters);
}

// The set is built afresh from this one event and not added to an earlier one. Command and Shift
// with "n" going down give CtrlL, ShiftL and N; a key-up or a modifier change gives the modifiers
// alone.
std::set<std::string> heldKeyIds(const TrainerKeyEvent& event) {
    std::set<std::string> held;
    // Command is Ctrl and Control is Super, as everywhere in the program.
    if (event.modifiers.contains(Modifier::shift)) held.insert("ShiftL");
    if (event.modifiers.contains(Modifier::command)) held.insert("CtrlL");
    if (event.modifiers.contains(Modifier::option)) held.insert("AltL");
    if (event.modifiers.contains(Modifier::control)) held.insert("SuperL");
    if (event.type == TrainerKeyEvent::Type::keyDown)
        if (auto key = eventKeyId(event)) held.insert(*key);
    return held;
}

// Order and repeats do not count, but an extra key does: Ctrl, Shift and F held together do not
// match a lesson of Ctrl and F. No keys at all match only an empty held set.
bool chordMatches(const std::set<std::string>& held, const std::vector<std::string>& keys) {
    std::set<std::string> wanted;
    for (const auto& label : keys) wanted.insert(keyId(label));
    return held == wanted;
}

// Each row's fixed widths and gaps are summed first, and the stretching keys divide the rest
// equally. At 664 points the first row has 13 caps of 40 and 13 gaps of 4, 572 in all, so
// Backspace gets 92; in the third row Caps and Enter get 88 each. The five rows make 5 × 38 + 4 ×
// 4 = 206, which is kHeight.
std::vector<Cap> layout(double width) {
    std::vector<Cap> caps;
    const auto& table = rows();
    for (std::size_t r = 0; r < table.size(); ++r) {
        const auto& row = table[r];
        const bool arrows = r + 1 == table.size();
        // The arrow cluster counts as one more part of the last row, so the gap before it is
        // included in the sum.
        const std::size_t parts = row.size() + (arrows ? 1 : 0);
        double fixed = kGap * double(parts > 0 ? parts - 1 : 0) + (arrows ? kArrowsWidth : 0);
        int stretching = 0;
        for (const auto& key : row) {
            if (key.width)
                fixed += *key.width;
            else
                ++stretching;
        }
        // In a room narrower than the fixed parts the stretching keys shrink to zero and the row
        // overhangs equally on both sides: at 500 points the first row starts at x = -36.
        const double stretch = stretching > 0 ? std::max(0.0, (width - fixed) / stretching) : 0;
        double total = fixed + stretch * stretching;
        double x = (width - total) / 2;
        const double y = double(r) * (kCapHeight + kGap);
        for (const auto& key : row) {
            const double w = key.width.value_or(stretch);
            caps.push_back({key.id, key.label, key.align, false, {x, y, w, kCapHeight}});
            x += w + kGap;
        }
        if (arrows) {
            // Three parts sharing the cluster's width, at the bottom of the row: ◀, ▲ over ▼, ▶.
            const double part = (kArrowsWidth - 2 * kGap) / 3;
            const double half = (kCapHeight - 2) / 2;
            const double bottom = y + kCapHeight;
            caps.push_back({"", "◀", Align::centre, true, {x, bottom - half, part, half}});
            caps.push_back({"", "▲", Align::centre, true, {x + part + kGap, y, part, half}});
            caps.push_back({"", "▼", Align::centre, true, {x + part + kGap, y + half + 2, part, half}});
            caps.push_back({"", "▶", Align::centre, true, {x + 2 * (part + kGap), bottom - half, part, half}});
        }
    }
    return caps;
}

// The wave runs outwards when showing and inwards when leaving: a cap 100 points away waits 0.24 s
// to appear but 0.17 s to go, and beyond about 667 points it leaves at once.
double capDelay(bool showing, double distance) {
    if (showing) return 0.15 + 0.0009 * distance;
    return std::max(0.0, 0.2 - 0.0003 * distance);
}

// These come to 0.52 s for showing and 0.36 s for hiding; the latter equals the length of
// TrainerMotion::moveAway and should change with it.
double capDuration(bool showing) { return showing ? 0.76 / (19.0 / 13.0) : 0.76 / (19.0 / 9.0); }

} // namespace TrainerKeyboard

// --- the stage ---------------------------------------------------------------------------------------

namespace TrainerStageLayout {

// The keyboard is laid out between the side margins and then moved into the stage, so a stage 720
// wide holds a keyboard of 664. Arrow caps are skipped: their shared empty id would make them
// overwrite one another in the map.
std::map<std::string, TrainerRect> spots(double width) {
    std::map<std::string, TrainerRect> out;
    const double inner = std::max(0.0, width - 2 * kSides);
    for (const auto& cap : TrainerKeyboard::layout(inner)) {
        if (cap.id.empty()) continue;
        TrainerRect frame = cap.frame;
        frame.x += kSides;
        frame.y += kTop;
        out[cap.id] = frame;
    }
    return out;
}

TrainerRect rippleOrigin(const std::vector<std::string>& keys, const std::map<std::string, TrainerRect>& spots) {
    const std::string id = TrainerKeyboard::keyId(keys.empty() ? std::string("N") : keys.back());
    if (auto found = spots.find(id); found != spots.end()) return found->second;
    if (auto space = spots.find("space"); space != spots.end()) return space->second;
    return {};
}

std::string heroLabel(const std::string& label) { return label == "Space" ? "space" : label; }

bool heroSmall(const std::vector<bool>& atSpot, std::size_t i) { return i < atSpot.size() && atSpot[i]; }

// i must be below keys.size(), since both branches read keys[i]. In the big row, caps are 76 wide
// (190 for Space) and 12 apart: Ctrl and F in a layer of 720 × 298 total 164, so they start at x =
// 278 and 366 with y = 113. A landed key whose id has no spot falls back to this row.
TrainerRect heroRect(const std::vector<std::string>& keys, std::size_t i, const std::vector<bool>& atSpot,
                     const std::map<std::string, TrainerRect>& spots, double width, double height) {
    if (heroSmall(atSpot, i)) {
        if (auto found = spots.find(TrainerKeyboard::keyId(keys[i])); found != spots.end()) return found->second;
    }
    const auto keyWidth = [&](std::size_t k) { return keys[k] == "Space" ? 190.0 : 76.0; };
    double total = keys.empty() ? 0 : 12.0 * double(keys.size() - 1);
    for (std::size_t k = 0; k < keys.size(); ++k) total += keyWidth(k);
    double x = (width - total) / 2;
    for (std::size_t k = 0; k < i; ++k) x += keyWidth(k) + 12;
    return {x, (height - 72) / 2, keyWidth(i), 72};
}

} // namespace TrainerStageLayout

// --- the state ---------------------------------------------------------------------------------------

TrainerState::After TrainerState::mainTimer() {
    return [](double seconds, std::function<void()> work) {
        // Rounded rather than cut off, so a product just below a whole number does not lose a
        // millisecond.
        MainTimer::after(std::chrono::milliseconds(static_cast<long long>(std::lround(seconds * 1000))),
                         std::move(work));
    };
}

TrainerState::TrainerState(std::vector<TrainerShortcut> shortcuts, int start, After after)
    : shortcuts_(std::move(shortcuts)), after_(std::move(after)) {
    if (shortcuts_.empty()) shortcuts_.push_back({"", {}}); // never empty
    // Relies on the list having been filled above: with no lessons the upper bound would be -1,
    // below the lower one, which std::clamp does not allow. A start of 20 among twelve lessons
    // becomes 11.
    index_ = std::clamp(start, 0, int(shortcuts_.size()) - 1);
    atSpot_.assign(current().keys.size(), false);
}

// Waits already handed to the timer are not cancelled. Destroying demo_ expires their weak
// pointers, and each then returns before it touches the state.
TrainerState::~TrainerState() = default;

void TrainerState::tell(Field field, std::optional<TrainerMotion> motion, int position) {
    if (changed) changed({field, motion, position});
}

// Only the index is announced, although the held, pressed, done, live and keyboard states are
// reset too, so a listener must reread all of them on that change. The demo starts again even if
// the person had taken over the previous lesson.
void TrainerState::goTo(int position) {
    const int n = std::clamp(position, 0, int(shortcuts_.size()) - 1);
    if (n == index_) return;
    // Stopped before the index moves, because pending steps press keys by position and would
    // otherwise act on the new lesson's row.
    stopDemo();
    index_ = n;
    live_ = false;
    done_ = false;
    held_.clear();
    pressed_.clear();
    keyboardShown_ = false;
    // Sized anew, since atSpot_ needs one entry for each key of the current lesson.
    atSpot_.assign(current().keys.size(), false);
    tell(Field::index);
    startDemo();
}

// All three fields are set before the first is announced, so a listener that reads the whole state
// sees the final picture at once.
void TrainerState::goLive() {
    keyboardShown_ = true;
    std::fill(atSpot_.begin(), atSpot_.end(), true);
    pressed_.clear();
    tell(Field::keyboardShown, TrainerMotion::live());
    tell(Field::atSpot, TrainerMotion::live());
    tell(Field::pressed, TrainerMotion::live());
}

// Ctrl going down arrives as a modifier change and gives CtrlL; F going down then gives CtrlL and
// F, which completes the first lesson. Only a key-down can complete a lesson, and only a key-down
// is reported as taken, though other events still update the held keys.
bool TrainerState::handleKey(const TrainerKeyEvent& event) {
    if (showAll_) return false;
    const bool down = event.type == TrainerKeyEvent::Type::keyDown;
    const bool plain = !event.modifiers.contains(Modifier::shift) && !event.modifiers.contains(Modifier::control) &&
                       !event.modifiers.contains(Modifier::option) && !event.modifiers.contains(Modifier::command);
    // Escape, Return and keypad Enter without modifiers go back to the sheet before anything
    // changes, so they do not end the demo. With a modifier they are treated as part of a chord.
    if (down && event.macKeyCode && isPassKey(*event.macKeyCode) && plain) return false;
    // Runs for the first key taken in a lesson; live_ then stays set until goTo clears it.
    if (!live_) {
        live_ = true;
        tell(Field::live);
        stopDemo();
        goLive();
    }
    held_ = TrainerKeyboard::heldKeyIds(event);
    tell(Field::held, TrainerMotion::held());
    if (down && TrainerKeyboard::chordMatches(held_, current().keys)) {
        done_ = true;
        tell(Field::done, TrainerMotion::done());
        if (playDone) playDone();
    }
    return down;
}

// done_ is left alone, so a completed chord stays lit after the fingers are lifted.
void TrainerState::release(std::set<std::string> held) {
    held_ = std::move(held);
    tell(Field::held, TrainerMotion::release());
}

// Once the lesson is done its keys count as lit even when not held. The demo's pressed_ positions
// are not considered here.
bool TrainerState::isLit(const std::string& id) const {
    if (held_.count(id)) return true;
    if (!done_) return false;
    for (const auto& label : current().keys)
        if (TrainerKeyboard::keyId(label) == id) return true;
    return false;
}

void TrainerState::setShowAll(bool showAll) {
    showAll_ = showAll;
    tell(Field::showAll);
}

void TrainerState::setKeyboardShown(bool shown) {
    keyboardShown_ = shown;
    tell(Field::keyboardShown);
}

// Changes the entries but not their number, which stays that of the lesson's keys.
void TrainerState::setAllAtSpot(bool atSpot) {
    std::fill(atSpot_.begin(), atSpot_.end(), atSpot);
    tell(Field::atSpot);
}

// These are positions in the lesson's keys, unlike the held set, which contains key ids.
void TrainerState::setPressed(std::set<int> pressed) {
    pressed_ = std::move(pressed);
    tell(Field::pressed);
}

void TrainerState::setHeld(std::set<std::string> held) {
    held_ = std::move(held);
    tell(Field::held);
}

void TrainerState::setDone(bool done) {
    done_ = done;
    tell(Field::done);
}

// demo_ is the only strong reference to the token, so resetting it expires the pointer that a
// waiting step checks.
void TrainerState::stopDemo() { demo_.reset(); }

// The old chain is ended even when still is set. A fresh token keeps a late step of the earlier
// chain from joining the new one. The first cycle is set up before this returns, and in the
// reduced form its first changes are announced by then.
void TrainerState::startDemo() {
    stopDemo();
    if (still) return;
    demo_ = std::make_shared<Demo>();
    runCycle();
}

// One cycle of the demo as a list of steps, each run after its wait; at its end the next cycle.
void TrainerState::runCycle() {
    if (!demo_) return;
    auto steps = std::make_shared<std::vector<Step>>();
    if (reduceMotion) {
        keyboardShown_ = true;
        std::fill(atSpot_.begin(), atSpot_.end(), true);
        tell(Field::keyboardShown);
        tell(Field::atSpot);
        addPlayKeys(*steps, 0.5);
        steps->push_back({0.8, [this] { runCycle(); }});
    } else {
        // The lesson's keys light while the demo presses them, in the big row and again on the
        // keyboard; landed on their places, they look as the keyboard's caps do until pressed.
        addPlayKeys(*steps, 0.5);
        steps->push_back({0, [this] { setKeyboard(true); }});
        // The wait covers the 0.76 s move of the big keys and leaves 0.5 s, so the presses begin
        // after the first keys have landed.
        addPlayKeys(*steps, 1.26);
        steps->push_back({0.3, [this] { setKeyboard(false); }});
        steps->push_back({0.96, [this] { runCycle(); }});
    }
    runSteps(std::move(steps), 0, demo_);
}

// The presses one by one 0.3 s apart after `before`, the release 0.95 s after the last press, then a
// rest of 0.35 s that the next step's wait begins after.
void TrainerState::addPlayKeys(std::vector<Step>& steps, double before) {
    const int n = int(current().keys.size());
    double wait = before;
    for (int i = 0; i < n; ++i) {
        steps.push_back({wait, [this, i] {
                             pressed_.insert(i);
                             tell(Field::pressed, TrainerMotion::press());
                         }});
        wait = 0.3;
    }
    // wait is 0.3 after at least one press, which gives the 0.95 s; without keys it is still
    // `before`.
    steps.push_back({wait + 0.65, [this] {
                         pressed_.clear();
                         tell(Field::pressed, TrainerMotion::press());
                     }});
    // The rest after the release is the wait of the step that follows.
    steps.push_back({0.35, [] {}});
}

// The pending closure shares ownership of the list, which keeps it alive between steps, but holds
// the token weakly: a strong copy would keep a stopped demo running. If a step's own announcement
// stops the demo, the following step finds the token expired.
void TrainerState::runSteps(std::shared_ptr<std::vector<Step>> steps, std::size_t next, std::weak_ptr<Demo> demo) {
    if (next >= steps->size()) return;
    const double wait = (*steps)[next].first;
    auto run = [this, steps, next, demo] {
        if (demo.expired()) return; // stopped, or the state is gone: no further change
        (*steps)[next].second();
        // The last step of a cycle starts the next cycle itself.
        if (next + 1 < steps->size()) runSteps(steps, next + 1, demo);
    };
    // A step without a wait runs inside the current call and does not pass through the timer.
    if (wait <= 0)
        run();
    else
        after_(wait, std::move(run));
}

// Big keys are announced one by one, each 0.04 s later than the one before, so the third starts
// after 0.08 s. They take the 0.76 s move in both directions, while the keyboard leaves in 0.36 s.
void TrainerState::setKeyboard(bool show) {
    keyboardShown_ = show;
    tell(Field::keyboardShown, show ? TrainerMotion::move() : TrainerMotion::moveAway());
    for (std::size_t i = 0; i < atSpot_.size(); ++i) {
        atSpot_[i] = show;
        TrainerMotion motion = TrainerMotion::move();
        motion.delay = 0.04 * double(i);
        tell(Field::atSpot, motion, int(i));
    }
}

} // namespace roza
