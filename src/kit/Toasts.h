#pragma once

// Toasts: the program's transient notices. One line with a tone at the bottom of a window, maybe one
// button, gone after a few seconds. This is the model: the stack of visible toasts, their buttons'
// actions, and the operations that show, time, dismiss and run them. `Toasts::shared()` serves the
// main window, its sheets and dialogs; the settings window and the developer sheets keep their own.

#include "kit/design/Spring.h"
#include "prefs/ToastTone.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class Toasts {
public:
    using Tone = ToastTone;
    using Action = std::function<void()>;

    struct Toast {
        std::string id; // fresh UUID for every toast shown
        std::string text;
        Tone tone = Tone::defaultTone;
        std::optional<std::string> actionTitle; // none: no button
        std::optional<std::string> detail;      // only notices carry one
        bool notice = false;                    // drawn as a small pill instead of a card

        bool operator==(const Toast& other) const { return id == other.id; }
    };

    // How a change of the stack moves on screen; none means at once.
    struct Motion {
        TimingCurve curve;
        double seconds = 0;
    };
    static Motion showMotion() { return {{0.34, 1.36, 0.64, 1.0}, 0.2}; }
    static Motion dismissMotion() { return {TimingCurve::dismiss(), 0.08}; }

    Toasts();
    ~Toasts();
    Toasts(const Toasts&) = delete;
    Toasts& operator=(const Toasts&) = delete;

    static Toasts& shared();

    // Shows a card toast; returns its id. Without `seconds` it stays 6 s with a button, 2 s without.
    std::string show(const std::string& text, Tone tone = Tone::defaultTone,
                     std::optional<std::string> actionTitle = std::nullopt,
                     std::optional<double> seconds = std::nullopt, Action action = {});
    // Shows a notice pill for 2.4 s; it never trims the stack.
    std::string showNotice(const std::string& text, const std::string& detail);
    // Shows a toast only when the work is still running 0.3 s from now; call the closure when the work
    // ends, whatever its outcome.
    std::function<void()> progressAfterDelay(const std::string& text, Tone tone, double seconds);

    // Takes the toast down with its action. The id is its own copy: it may be the toast's own, in the
    // stack it leaves.
    void dismiss(std::string id);
    // Takes the toast down, then runs its button's action.
    void perform(const std::string& id);
    // Removes the first toast and its action.
    void removeOldest();
    static void noAction() {}

    std::optional<Toast> latest() const;
    // The newest toast on screen whose button offers to undo what it tells of ("Undo"), while its
    // action waits; none when nothing offers it.
    std::optional<std::string> offeredUndo() const;
    const std::vector<Toast>& stack() const { return stack_; }
    bool hasAction(const std::string& id) const { return actions_.count(id) != 0; }
    std::size_t actionCount() const { return actions_.size(); }

    // Called after every change of the stack, with the motion it is drawn with.
    void observe(std::function<void(const std::optional<Motion>&)> observer);

    // The caption a toast shown with this tone, title and action gets.
    static std::optional<std::string> caption(Tone tone, const std::optional<std::string>& actionTitle, bool hasAction);

private:
    std::string put(Toast toast, Action action, bool trims, double seconds);
    void changed(const std::optional<Motion>& motion);
    void dismissLater(const std::string& id, double seconds);

    std::vector<Toast> stack_;
    std::map<std::string, Action> actions_;
    std::vector<std::function<void(const std::optional<Motion>&)>> observers_;
    std::shared_ptr<bool> alive_;
};

} // namespace roza
