#pragma once

// Every place on disk that the program names by its Mac role, mapped to the Linux desktop's folders
// (the XDG base directories). Variables are read afresh on each call: checks change them mid-run.

#include <filesystem>
#include <string_view>

namespace roza::Places {

namespace fs = std::filesystem;

// The user's home folder ($HOME, else the password database).
fs::path home();
// The folder `ROZA_HOME` names while it is set, else home(). Only the places that the program lets
// checks move follow it.
fs::path homeFollowingOverride();

// "Library/Application Support": $XDG_DATA_HOME, default ~/.local/share.
fs::path applicationSupport();
// A flavour's support folder: its bundle id in applicationSupport().
fs::path supportFolder(std::string_view bundleId);
// The support folder that all flavours share.
fs::path sharedSupport();
// "Library/Logs": $XDG_STATE_HOME, default ~/.local/state.
fs::path logs();
// A flavour's logs folder: its bundle id in logs().
fs::path logsFolder(std::string_view bundleId);
// "Library/Caches": $XDG_CACHE_HOME, default ~/.cache.
fs::path caches();
// The Pictures folder: XDG_PICTURES_DIR of the user's user-dirs.dirs, default ~/Pictures.
fs::path pictures();
// The temporary folder: $TMPDIR, default /tmp.
fs::path temporary();
// The login items: the desktop's autostart folder, $XDG_CONFIG_HOME/autostart (default ~/.config).
fs::path autostart();

// The bundle id of the shared support folder.
inline constexpr std::string_view kSharedSupportName = "com.gantrelle.roza.shared";

} // namespace roza::Places
