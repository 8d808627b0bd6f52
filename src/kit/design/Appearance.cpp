/*
 * Holds the application's own choice and the desktop's in atomics that all threads share, and the
 * drawing scope's in a variable each thread has for itself. A lookup tries the scope, then the
 * application's choice, then the desktop's.
 */
#include "kit/design/Appearance.h"

#include <atomic>

namespace roza {

namespace {

// -1 none, else the Appearance's value.
std::atomic<int> ownAppearance{-1};
std::atomic<int> desktopAppearance{static_cast<int>(Appearance::light)};
thread_local std::optional<Appearance> scoped;

} // namespace

namespace Appearances {

void setApplicationOwn(std::optional<Appearance> own) { ownAppearance = own ? static_cast<int>(*own) : -1; }

std::optional<Appearance> applicationOwn() {
    const int value = ownAppearance;
    if (value < 0) return std::nullopt;
    return static_cast<Appearance>(value);
}

void setDesktop(Appearance desktop) { desktopAppearance = static_cast<int>(desktop); }

Appearance desktop() { return static_cast<Appearance>(desktopAppearance.load()); }

Appearance effective() { return applicationOwn().value_or(desktop()); }

Appearance current() { return scoped.value_or(effective()); }

std::optional<Appearance> fromThemeWord(std::string_view word) {
    if (word == "light") return Appearance::light;
    if (word == "dark") return Appearance::dark;
    return std::nullopt;
}

} // namespace Appearances

// Each scope remembers the value it replaced, possibly none, and its destructor puts that back, so
// nested scopes must end in reverse order on the thread that opened them.
DrawingAppearance::DrawingAppearance(Appearance appearance) : previous_(scoped) { scoped = appearance; }

DrawingAppearance::~DrawingAppearance() { scoped = previous_; }

} // namespace roza
