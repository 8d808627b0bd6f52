#pragma once

// The desktop's own notifications (org.freedesktop.Notifications on the session bus): what the
// program says while its window, which holds its own notices on a desktop that places windows
// itself, cannot be seen. Each notice names the program's desktop entry, so the desktop shows it with
// the program's name and icon. A desktop without the service shows nothing. Nothing here waits for the
// service's answer: the call goes out and the main thread moves on.

#include <QString>

#include <optional>

class QWidget;

namespace roza::DesktopNotices {

inline constexpr const char* kService = "org.freedesktop.Notifications";
inline constexpr const char* kPath = "/org/freedesktop/Notifications";

// Whether a notice drawn in `window` goes unseen now: no window, or one hidden or minimised.
bool unseenIn(const QWidget* window);

// Asks the desktop to show `summary` with `body` (none: the summary alone). Main thread. `busAddress`
// is the bus to speak on, the user's session bus when none.
void show(const QString& summary, const std::optional<QString>& body,
          const std::optional<QString>& busAddress = std::nullopt);

} // namespace roza::DesktopNotices
