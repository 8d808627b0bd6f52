#pragma once

// One open in-window dialog, the kit overlay's dialog kind (kit/KitOverlay.h): which button has the
// keyboard focus and whether the focus ring shows, its buttons and what cancelling does. Presented in
// the frame of its overlay, it is listed among the open dialogs and answers its keys; lost while open
// (its window closed under it), it cancels. `Once` hands a dialog's answer to its caller at most once.

#include "kit/DialogButton.h"
#include "kit/KitOverlay.h"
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

class DialogSession : public OverlaySession {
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

    // A live dialog, not yet presented.
    static std::shared_ptr<DialogSession> make(std::vector<DialogButton> buttons, int focus);
    // A dialog drawn as a still picture: shown from the start, never presented.
    static std::shared_ptr<DialogSession> still(std::vector<DialogButton> buttons, int focus);

    int focus() const { return focus_; }
    bool ringVisible() const { return ringVisible_; }
    const std::vector<DialogButton>& buttons() const { return buttons_; }

    bool dismissible = false;
    std::function<void()> onCancel = [] {};

    // Hosts the dialog in `host` (its overlay's frame) and lists it among the open dialogs.
    void present(QWidget* host);
    void close();
    // Close, then onCancel: Escape, the close mark, a veil click on a dismissible dialog, cancelAll.
    void cancel();
    void press(int index);
    void moveFocus(int step);
    bool handleKey(const QKeyEvent& event) override;
    // The keyboard rule itself, given the key and what stands around it.
    bool handleKey(Press press, const Situation& situation);
    void veilClicked() override;
    void lost() override;

    static Press pressOf(const QKeyEvent& event);

private:
    DialogSession(std::vector<DialogButton> buttons, int focus, bool shown);

    int focus_;
    bool ringVisible_ = false;
    std::vector<DialogButton> buttons_;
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
