#pragma once

// The count on the program's launcher icon, as the docks and panels of the Linux desktops show it
// (Dash to Dock, Plank, the KDE and Budgie task bars): the launcher entry signal
// com.canonical.Unity.LauncherEntry.Update on the session bus, naming the program by its desktop
// entry and carrying "count" and "count-visible". A desktop with no such dock, or no session bus,
// shows nothing.

#include <QString>

#include <cstdint>
#include <optional>

namespace roza::LauncherBadge {

inline constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

// "application://" followed by the file name of the program's desktop entry.
QString appUri();

// Shows `count` on the launcher icon; 0 or less takes the count away. Any thread. `busAddress` is
// the bus to speak on, the user's session bus when none.
void show(std::int64_t count, const std::optional<QString>& busAddress = std::nullopt);

} // namespace roza::LauncherBadge
