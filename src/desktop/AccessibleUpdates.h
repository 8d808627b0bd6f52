#pragma once

// Every accessibility update the program sends (a focus, a name that changed, a caret that moved)
// passes here on its way to the platform, the bridge a screen reader listens to: a filter may stop
// one that would name an element no reader reaches. A test's listener can stand in for the platform
// and hear what it would. Main thread.

#include <QAccessible>

#include <functional>

namespace roza::AccessibleUpdates {

// Answers false for an update that is to go no further.
using Filter = bool (*)(QAccessibleEvent* event);
// Adds `filter` unless it is there already.
void addFilter(Filter filter);
// Hands every update that passes the filters to `listener` instead of the platform; an empty one
// gives them to the platform again.
void listen(std::function<void(QAccessibleEvent*)> listener);

} // namespace roza::AccessibleUpdates
