#pragma once

// Light and dark appearance. Colours resolve for the appearance in force where they are drawn: a
// drawing scope (a widget painting itself, a snapshot render) may set one on its thread, and
// everything else draws in the application's effective appearance.

#include <optional>
#include <string_view>

namespace roza {

enum class Appearance { light, dark };

namespace Appearances {

// The application's own appearance: none follows the desktop.
void setApplicationOwn(std::optional<Appearance> own);
std::optional<Appearance> applicationOwn();
// What the desktop asks for, as last read; light until something tells otherwise.
void setDesktop(Appearance desktop);
Appearance desktop();
// The application's own appearance when it has one, else the desktop's.
Appearance effective();

// The appearance colours resolve in on this thread: the innermost drawing scope's, else effective().
Appearance current();

// The theme word of the preferences mapped to an appearance of the application's own: "light" and
// "dark" give theirs, "system" and every other word none.
std::optional<Appearance> fromThemeWord(std::string_view word);

} // namespace Appearances

// Sets the appearance colours resolve in on this thread for as long as it lives (scopes nest).
class DrawingAppearance {
public:
    explicit DrawingAppearance(Appearance appearance);
    ~DrawingAppearance();
    DrawingAppearance(const DrawingAppearance&) = delete;
    DrawingAppearance& operator=(const DrawingAppearance&) = delete;

private:
    std::optional<Appearance> previous_;
};

} // namespace roza
