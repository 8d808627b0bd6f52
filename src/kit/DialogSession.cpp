/*
 * Runs an in-window dialog from opening to answer, along with its keyboard. present() attaches a
 * session and adds it to a shared weak list, and close() takes it out. Escape, a permitted veil
 * click, a lost host and cancelAll() all end in cancel(), while a button press closes without
 * running onCancel. A key event is first reduced to a key and a situation, then judged by the
 * second handleKey(), which needs no window.
 */
#include "kit/DialogSession.h"

#include "desktop/TextFields.h"
#include "kit/KitOverlay.h"
#include "kit/menu/MenuController.h"
#include "kit/Tooltips.h"

#include "base/Digest.h"

#include <QApplication>

#include <algorithm>

namespace roza {

namespace {

// Weak entries, so being listed never keeps a dialog alive.
std::vector<std::weak_ptr<DialogSession>>& table() {
    static std::vector<std::weak_ptr<DialogSession>> sessions;
    return sessions;
}

// Drops the session by address and sweeps out freed entries on the same pass.
void unlist(const DialogSession* session) {
    auto& sessions = table();
    sessions.erase(std::remove_if(sessions.begin(), sessions.end(),
                                  [&](const std::weak_ptr<DialogSession>& weak) {
                                      auto strong = weak.lock();
                                      return !strong || strong.get() == session;
                                  }),
                   sessions.end());
}

} // namespace

DialogButton DialogButton::make(std::string title, Style style, std::function<void()> action) {
    return {uuidString(), std::move(title), style, std::nullopt, true, true, std::move(action)};
}

DialogSession::DialogSession(std::vector<DialogButton> buttons, int focus, bool shown)
    : OverlaySession(shown), focus_(focus), buttons_(std::move(buttons)) {}

std::shared_ptr<DialogSession> DialogSession::make(std::vector<DialogButton> buttons, int focus) {
    return std::shared_ptr<DialogSession>(new DialogSession(std::move(buttons), focus, false));
}

std::shared_ptr<DialogSession> DialogSession::still(std::vector<DialogButton> buttons, int focus) {
    return std::shared_ptr<DialogSession>(new DialogSession(std::move(buttons), focus, true));
}

void DialogSession::present(QWidget* host) {
    if (closed()) return;
    attach(host);
    // shared_from_this() needs a shared_ptr as owner; the private constructor leaves make() and
    // still() as the ways to get a session, and both return one.
    table().push_back(std::static_pointer_cast<DialogSession>(shared_from_this()));
}

void DialogSession::close() {
    if (closed()) return;
    unlist(this);
    closeOnce();
}

void DialogSession::cancel() {
    if (closed()) return;
    // Closing comes first, so onCancel finds this dialog already off the open list.
    close();
    if (onCancel) onCancel();
}

void DialogSession::veilClicked() {
    // A veil click dismisses only a dialog that allows it.
    if (dismissible) cancel();
}

void DialogSession::lost() { cancel(); }

void DialogSession::press(int index) {
    if (index < 0 || index >= static_cast<int>(buttons_.size())) return;
    const DialogButton& button = buttons_[static_cast<std::size_t>(index)];
    if (!button.isEnabled) return;
    // Copied before closing: `button` refers into buttons_, which would be gone if closing led to
    // the session being freed. After close() only this local is used.
    auto action = button.action;
    if (button.closes) close();
    if (action) action();
}

// Steps among the enabled buttons only and wraps at both ends. With buttons 0 and 2 enabled and
// the focus on 2, a step of 1 lands on 0, and from 0 a step of -1 lands on 2.
void DialogSession::moveFocus(int step) {
    std::vector<int> enabled;
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i].isEnabled) enabled.push_back(static_cast<int>(i));
    if (enabled.empty()) return;
    const int count = static_cast<int>(enabled.size());
    const auto at = std::find(enabled.begin(), enabled.end(), focus_);
    // A focus on a disabled or unknown button counts as the first enabled one, so a step forward
    // goes to the second.
    const int place = at == enabled.end() ? 0 : static_cast<int>(at - enabled.begin());
    // C++'s % keeps the sign, so count is added before the second %: place 0, step -1 and count 2
    // give -1, then 1.
    const int next = ((place + step) % count + count) % count;
    willChange(std::nullopt);
    focus_ = enabled[static_cast<std::size_t>(next)];
    ringVisible_ = true;
}

// True means the key was taken, even where nothing came of it, as with Return on a disabled
// button. While text is edited, Space, Tab and the arrows are left to the field.
bool DialogSession::handleKey(Press press, const Situation& situation) {
    if (closed() || situation.menuOpen || !situation.hostInKeyWindow) return false;
    const bool answersWhileEditing = press.key == Key::escape || press.key == Key::returnKey || press.key == Key::enter;
    if (situation.editingText && !answersWhileEditing) return false;
    switch (press.key) {
    case Key::returnKey:
    case Key::space:
    case Key::enter:
        // The parameter `press` hides the method of that name, hence `this->`.
        this->press(focus_);
        return true;
    case Key::tab:
        moveFocus(press.shift ? -1 : 1);
        return true;
    case Key::left:
        moveFocus(-1);
        return true;
    case Key::right:
        moveFocus(1);
        return true;
    case Key::escape:
        cancel();
        return true;
    case Key::other:
        return false;
    }
    return false;
}

DialogSession::Press DialogSession::pressOf(const QKeyEvent& event) {
    const bool shift = event.modifiers() & Qt::ShiftModifier;
    switch (event.key()) {
    case Qt::Key_Return:
        return {Key::returnKey, shift};
    case Qt::Key_Enter:
        return {Key::enter, shift};
    case Qt::Key_Space:
        return {Key::space, shift};
    case Qt::Key_Tab:
        return {Key::tab, shift};
    case Qt::Key_Backtab:
        // Qt reports Shift+Tab as Backtab, so shift is set outright to make the focus step back.
        return {Key::tab, true};
    case Qt::Key_Left:
        return {Key::left, shift};
    case Qt::Key_Right:
        return {Key::right, shift};
    case Qt::Key_Escape:
        return {Key::escape, shift};
    default:
        return {Key::other, shift};
    }
}

bool DialogSession::handleKey(const QKeyEvent& event) {
    Situation situation;
    situation.menuOpen = Dialogs::menuIsOpen();
    QWidget* window = host() ? host()->window() : nullptr;
    situation.hostInKeyWindow = window && window->isActiveWindow();
    // Only here is `window` known not to be null. Otherwise editingText stays false, which changes
    // nothing, as the rule has already refused the key.
    if (situation.hostInKeyWindow) {
        situation.editingText = isTextField(window->focusWidget());
    }
    return handleKey(pressOf(event), situation);
}

namespace Dialogs {

std::vector<std::shared_ptr<DialogSession>> openSessions() {
    std::vector<std::shared_ptr<DialogSession>> out;
    for (const auto& weak : table())
        if (auto session = weak.lock()) out.push_back(std::move(session));
    return out;
}

void cancelAll(const QWidget* window) {
    // Loops over a copy, because each cancel() edits the table. The copy also keeps the sessions
    // alive to the end, and a dialog presented by an onCancel on the way is not in it and stays
    // open.
    for (const auto& session : openSessions()) {
        QWidget* host = session->host();
        if (host && host->window() == window) session->cancel();
    }
}

bool menuIsOpen() { return MenuController::shared().isOpen(); }

} // namespace Dialogs

} // namespace roza
