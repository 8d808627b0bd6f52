#pragma once

// The desktop's own settings as the freedesktop settings portal hands them out (Qt 6.4 reads none of
// them itself).

#include <QVariant>

#include <optional>
#include <string>

namespace roza::DesktopSettings {

// One setting, unwrapped from the variants the portal puts it in; nothing when no portal answers
// within half a second or it has no such setting.
std::optional<QVariant> read(const QString& space, const QString& key);

// What a double-click on a window's title bar does here: GNOME's "action-double-click-titlebar"
// ("toggle-maximize", "minimize", "none", ...); nothing when the desktop says nothing.
std::optional<std::string> titleBarDoubleClick();

// Where the desktop puts its windows' title-bar buttons: GNOME's "button-layout" ("appmenu:close",
// "close,minimize,maximize:"), through the settings portal, else as gsettings reads it; nothing when
// neither says (another desktop, or no GNOME settings on this computer).
std::optional<std::string> titleBarButtonLayout();

} // namespace roza::DesktopSettings
