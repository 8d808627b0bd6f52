#pragma once

// What the desktop asks for, light or dark: the freedesktop settings portal's colour scheme. Qt 6.4
// has no colour-scheme query of its own.

#include <optional>

namespace roza::DesktopAppearance {

// True for dark, false for light; nothing when no portal answers or it states no preference.
std::optional<bool> prefersDark();

} // namespace roza::DesktopAppearance
