#pragma once

// One open in-window dialog: whether it shows, which button has the keyboard focus and whether the
// focus ring shows, its buttons and what cancelling does. It attaches to the widget that hosts its
// overlay, is listed among the open dialogs, handles the keys through a local key monitor, and
// closes exactly once. `Once` hands a dialog's answer to its caller at most once.

#include "kit/design/Spring.h"
#include "kit/DialogButton.h"
#include "kit/KeyMonitors.h"
#include "kit/KitTimers.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace roza {

template <class T> class Once {
public:
    explicit Once(std::function<void(T)> answer) : answer_(std::move(answer)) {}
    void fire(T value) {
        auto answer = std::move(answer_);
        answer_ = nullptr;
        if (answer) answer(std::move(value));
    }
    bool answered() const { return !answer_; }

private:
    std::function<void(T)> answer_;
};

class DialogSession : public std::enable_shared_from_this<DialogSession> {
public:
    // The keys a dialog acts on.
    enum class Key { returnKey, space, enter, tab, left, right, escape, other };
    struct Press {
        Key key = Key::other;
        bool shift = false;
    };
    // What stands around a key press when it arrives.
    struct Situation {
        bool menuOpen = false;
        bool hostInKeyWindow = false;
        bool editingText = false;
    };
    // How `shown` changes on screen.
    struct Motion {
        TimingCurve curve;
        double seconds;
    };
    static Motion showMotion() { return {{0.34, 1.36, 0.64, 1.0}, 0.2}; }
    static Motion closeMotion() { return {TimingCurve::dismiss(), 0.14}; }

    // A live dialog, not yet presented.
    static std::shared_ptr<DialogSession> make(std::vector<DialogButton> buttons, int focus);
    // A dialog drawn as a still picture: shown from the start, never presented.
    static std::shared_ptr<DialogSession> still(std::vector<DialogButton> buttons, int focus);
    ~DialogSession();

    bool shown() const { return shown_; }
    int focus() const { return focus_; }
    bool ringVisible() const { return ringVisible_; }
    bool closed() const { return closed_; }
    const std::vector<DialogButton>& buttons() const { return buttons_; }
    QWidget* host() const { return host_; }
    bool monitored() const { return monitor_.has_value(); }

    bool dismissible = false;
    std::function<void()> onCancel = [] {};

    // Told before each change of shown, focus or ring, with the motion of a change of shown.
    void observe(std::function<void(const std::optional<Motion>&)> observer);

    void present(QWidget* host);
    void close();
    // Close, then onCancel: Escape, the close mark, a veil click on a dismissible dialog, cancelAll.
    void cancel();
    void press(int index);
    void moveFocus(int step);
    bool handleKey(const QKeyEvent& event);
    // The keyboard rule itself, given the key and what stands around it.
    bool handleKey(Press press, const Situation& situation);

    static Press pressOf(const QKeyEvent& event);

private:
    DialogSession(std::vector<DialogButton> buttons, int focus, bool shown);
    void willChange(const std::optional<Motion>& motion);

    bool shown_;
    int focus_;
    bool ringVisible_ = false;
    std::vector<DialogButton> buttons_;
    QPointer<QWidget> host_;
    std::optional<KeyMonitors::Token> monitor_;
    bool closed_ = false;
    std::vector<std::function<void(const std::optional<Motion>&)>> observers_;
};

namespace Dialogs {

// The open sessions, held weakly, in the order they were presented; freed ones are left out.
std::vector<std::shared_ptr<DialogSession>> openSessions();
// Cancels every open dialog hosted in `window`.
void cancelAll(const QWidget* window);
// Whether a menu of the window's own menu system is open.
bool menuIsOpen();

} // namespace Dialogs

} // namespace roza
