#pragma once

// Local key monitors: an ordered chain of key-down handlers that see every key press of the
// application before the focused widget does, each able to swallow it. The newest handler is asked
// first.

#include <QKeyEvent>

#include <functional>

namespace roza::KeyMonitors {

using Handler = std::function<bool(const QKeyEvent&)>; // true swallows the key
using Token = unsigned long long;

Token add(Handler handler);
void remove(Token token);
std::size_t count();

// Offers a key press to the chain as the application's event filter does; whether it was swallowed.
bool offer(const QKeyEvent& event);

} // namespace roza::KeyMonitors
