#pragma once

// Every place on disk that the program names by its Mac role, mapped to the Linux desktop's folders
// (the XDG base directories). Variables are read afresh on each call: checks change them mid-run.

#include <filesystem>
#include <string_view>

namespace roza::Places {

// The user's home folder ($HOME, else the password database).
std::filesystem::path home();
// The folder `ROZA_HOME` names while it is set, else home(). Only the places that the program lets
// checks move follow it.
std::filesystem::path homeFollowingOverride();

// "Library/Application Support": $XDG_DATA_HOME, default ~/.local/share.
std::filesystem::path applicationSupport();
// A flavour's support folder: its bundle id in applicationSupport().
std::filesystem::path supportFolder(std::string_view bundleId);
// The support folder that all flavours share.
std::filesystem::path sharedSupport();
// "Library/Logs": $XDG_STATE_HOME, default ~/.local/state.
std::filesystem::path logs();
// A flavour's logs folder: its bundle id in logs().
std::filesystem::path logsFolder(std::string_view bundleId);
// The desktop's settings folder, where other programs keep theirs: $XDG_CONFIG_HOME, default ~/.config.
std::filesystem::path config();
// The folder of this login's running programs ($XDG_RUNTIME_DIR), or an empty path without one.
std::filesystem::path runtime();
// "Library/Caches": $XDG_CACHE_HOME, default ~/.cache.
std::filesystem::path caches();
// The Pictures folder: XDG_PICTURES_DIR of the user's user-dirs.dirs, default ~/Pictures.
std::filesystem::path pictures();
// The Pictures folder of the given home: XDG_PICTURES_DIR of its user-dirs.dirs ("$HOME" read as that
// home), default <home>/Pictures. The user's own home reads the file in config(), any other home (a
// check's) in its own ".config", so a check's home never leads to the user's folders.
std::filesystem::path pictures(const std::filesystem::path& home);
// The Downloads folder: XDG_DOWNLOAD_DIR of the user's user-dirs.dirs, default ~/Downloads.
std::filesystem::path downloads();
// The inbox that each launch sweeps into the library: "Roza Inbox" in the Downloads folder.
std::filesystem::path captureInbox();
// The temporary folder: $TMPDIR, default /tmp.
std::filesystem::path temporary();
// The login items: the desktop's autostart folder, $XDG_CONFIG_HOME/autostart (default ~/.config).
std::filesystem::path autostart();
// The Trash of the home folder's disk: $XDG_DATA_HOME/Trash (the freedesktop Trash).
std::filesystem::path homeTrash();
// The Trash this user has at the top of another disk: "<top>/.Trash-<uid>".
std::filesystem::path mountTrash(const std::filesystem::path& top);

// The bundle id of the shared support folder.
inline constexpr std::string_view kSharedSupportName = "com.gantrelle.roza.shared";

} // namespace roza::Places
