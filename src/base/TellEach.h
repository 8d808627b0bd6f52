#pragma once

// Tells each observer of a list, in the order they came, those there when the telling began, each
// through a copy of itself: an observer may add another as it hears (a view made then), which moves
// the list under the walk.

#include <cstddef>
#include <vector>

namespace roza {

template <class Observer, class... Args> void tellEach(const std::vector<Observer>& observers, const Args&... args) {
    for (std::size_t i = 0, count = observers.size(); i < count; ++i) {
        const Observer observer = observers[i];
        observer(args...);
    }
}

} // namespace roza
