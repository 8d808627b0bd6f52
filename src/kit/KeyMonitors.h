#pragma once

// Local key monitors: an ordered chain of key-down handlers that see every key press of the
// application before the focused widget does, each able to swallow it. The newest handler is asked
// first. The same filter tells mouse-down watchers of every press (left, right or other button)
// before the widget under the pointer gets it, and key-up watchers of every key release (a modifier
// key's included); they never swallow it.

#include <QKeyEvent>
#include <QMouseEvent>

#include <functional>

namespace roza::KeyMonitors {

using Handler = std::function<bool(const QKeyEvent&)>; // true swallows the key
using Token = unsigned long long;

Token add(Handler handler);
void remove(Token token);
std::size_t count();

// Offers a key press to the chain as the application's event filter does; whether it was swallowed.
bool offer(const QKeyEvent& event);

// A key that only changes the modifiers: Ctrl held before a Ctrl-click, Shift before a Shift-click,
// Alt or Super on the way to switching windows. Qt reports each as a key press of its own, where the
// Mac's key-down monitors see no key at all; a handler that acts on "any key" leaves these alone.
bool modifierAlone(int key);

// Shortcut claims: asked before a key press may fire a menu's shortcut (Qt's shortcut override); a
// claim keeps the shortcut from firing, so the press reaches the key-down chain as a plain key.
using ShortcutClaim = std::function<bool(const QKeyEvent&)>;
Token addShortcutClaim(ShortcutClaim claim);
void removeShortcutClaim(Token token);
// Whether any claim takes the press, as the application's event filter asks.
bool claimsShortcut(const QKeyEvent& event);

using KeyUpHandler = std::function<void(const QKeyEvent&)>;
Token addKeyUp(KeyUpHandler handler);
void removeKeyUp(Token token);
// Tells every key-up watcher of a release, newest first, as the application's event filter does.
void offerKeyUp(const QKeyEvent& event);

using MouseDownHandler = std::function<void(const QMouseEvent&)>;
Token addMouseDown(MouseDownHandler handler);
void removeMouseDown(Token token);
// Tells every mouse-down watcher of a press, newest first, as the application's event filter does.
void offerMouseDown(const QMouseEvent& event);

} // namespace roza::KeyMonitors
