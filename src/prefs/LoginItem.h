#pragma once

// Opening at login: an autostart entry of the desktop ("<bundle id>.desktop" in the autostart
// folder) that starts this program when the user logs in.

#include <filesystem>
#include <optional>
#include <string>

namespace roza::LoginItem {

// Where the running flavour's entry lives.
std::filesystem::path entryPath();

// The entry's text for starting `executable`; nothing when the path cannot be written in an entry
// (it holds a line break).
std::optional<std::string> entryText(const std::filesystem::path& executable, const std::string& name,
                                     const std::string& bundleId);

// Writes the entry (starting the running program) or removes it. A failure goes to the log as
// "open at login: <reason>" and is never shown; the preference keeps the user's choice.
void setOpenAtLogin(bool enabled);

// Whether the entry is there.
bool isOpenAtLogin();

} // namespace roza::LoginItem
