/*
 * Keeps the visible toasts, oldest first, with their actions in a map by id, and tells the
 * observers of each change. Cards, notices and delayed progress all go in through put, which also
 * starts the timer that takes them down; timer, button and caller all leave through dismiss.
 * Timers may outlast the object, so their closures check alive_ before touching it.
 */
#include "kit/Toasts.h"

#include "base/Digest.h"
#include "base/TellEach.h"
#include "kit/KitTimers.h"
#include "kit/Sounds.h"

#include <algorithm>

namespace roza {

namespace {
constexpr std::size_t mostCards = 3;
}

Toasts::Toasts() : alive_(std::make_shared<bool>(true)) {}

Toasts::~Toasts() { *alive_ = false; }

// Never deleted, so no destructor runs at exit while timers or views still refer to it.
Toasts& Toasts::shared() {
    static Toasts* instance = new Toasts;
    return *instance;
}

// A given title wins. Otherwise success and info without an action get no button, and the rest
// "Got it": an error with no title or action still has a button to close it.
std::optional<std::string> Toasts::caption(Tone tone, const std::optional<std::string>& actionTitle, bool hasAction) {
    if (actionTitle) return actionTitle;
    if ((tone == Tone::success || tone == Tone::info) && !hasAction) return std::nullopt;
    return std::string("Got it");
}

void Toasts::observe(std::function<void(const std::optional<Motion>&)> observer) {
    observers_.push_back(std::move(observer));
}

void Toasts::changed(const std::optional<Motion>& motion) { tellEach(observers_, motion); }

// Goes by id, so a toast already gone by then makes this a no-op in dismiss.
void Toasts::dismissLater(const std::string& id, double seconds) {
    std::weak_ptr<bool> alive = alive_;
    KitTimers::after(seconds, [this, alive, id] {
        auto live = alive.lock();
        if (live && *live) dismiss(id);
    });
}

std::string Toasts::put(Toast toast, Action action, bool trims, double seconds) {
    // One card goes for one that comes, so three stay three. Notices count here but do not trim,
    // so they can take the stack past three.
    if (trims && stack_.size() >= mostCards) {
        removeOldest();
        changed(std::nullopt);
    }
    const std::string id = toast.id;
    const Tone tone = toast.tone;
    // Every toast gets an entry, even one without an action, and has it before the observers hear
    // of the toast.
    actions_[id] = action ? std::move(action) : Action(&Toasts::noAction);
    stack_.push_back(std::move(toast));
    changed(showMotion());
    Sounds::onMain([tone](Sounds& sounds) { sounds.playToast(tone); });
    dismissLater(id, seconds);
    return id;
}

std::string Toasts::show(const std::string& text, Tone tone, std::optional<std::string> actionTitle,
                         std::optional<double> seconds, Action action) {
    Toast toast{uuidString(), text, tone, caption(tone, actionTitle, static_cast<bool>(action)), std::nullopt, false};
    const double shown = seconds.value_or(toast.actionTitle ? 6.0 : 2.0);
    return put(std::move(toast), std::move(action), true, shown);
}

std::string Toasts::showNotice(const std::string& text, const std::string& detail) {
    Toast toast{uuidString(), text, Tone::success, std::nullopt, detail, true};
    return put(std::move(toast), {}, false, 2.4);
}

std::function<void()> Toasts::progressAfterDelay(const std::string& text, Tone tone, double seconds) {
    struct Progress {
        bool done = false;
        std::optional<std::string> id;
    };
    auto progress = std::make_shared<Progress>();
    std::weak_ptr<bool> alive = alive_;
    KitTimers::after(0.3, [this, alive, progress, text, tone, seconds] {
        auto live = alive.lock();
        // Work that ended within 0.3 s has set done, and nothing is shown.
        if (progress->done || !live || !*live) return;
        Toast toast{uuidString(), text, tone, caption(tone, std::nullopt, false), std::nullopt, false};
        progress->id = put(std::move(toast), {}, true, seconds);
    });
    return [this, alive, progress] {
        progress->done = true;
        auto live = alive.lock();
        if (progress->id && live && *live) dismiss(*progress->id);
    };
}

void Toasts::dismiss(std::string id) {
    const auto gone = std::remove_if(stack_.begin(), stack_.end(), [&](const Toast& t) { return t.id == id; });
    // An unknown id changes nothing, and the observers are not told.
    if (gone == stack_.end()) return;
    stack_.erase(gone, stack_.end());
    actions_.erase(id);
    changed(dismissMotion());
}

void Toasts::perform(const std::string& id) {
    Action action;
    // Copied out first, since dismiss erases the entry; the action then runs on a stack that has
    // already let the toast go.
    if (auto it = actions_.find(id); it != actions_.end()) action = it->second;
    dismiss(id);
    if (action) action();
}

// Tells no observer; put does so after calling it.
void Toasts::removeOldest() {
    if (stack_.empty()) return;
    actions_.erase(stack_.front().id);
    stack_.erase(stack_.begin());
}

std::optional<Toasts::Toast> Toasts::latest() const {
    if (stack_.empty()) return std::nullopt;
    return stack_.back();
}

std::optional<std::string> Toasts::offeredUndo() const {
    for (auto toast = stack_.rbegin(); toast != stack_.rend(); ++toast)
        if (toast->actionTitle == "Undo" && hasAction(toast->id)) return toast->id;
    return std::nullopt;
}

} // namespace roza
