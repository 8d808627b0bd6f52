#pragma once

// The small texts the settings panes and their neighbours share: a size in units of 1024, the name
// of a cloud storage folder, where a library folder lives, a path with "~" for the home folder, and
// the words of versions and update channels. Pure functions of their arguments.
//
// A folder under /media/<user>/<volume> or /run/media/<user>/<volume> is on another volume, and
// reads as the Mac's /Volumes/<volume> does.

#include "base/ByteCount.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace roza::SettingsTexts {

// A size in bytes (base/ByteCount.h), under the name the settings panes call it by.
using roza::byteCountText;
// "Google Drive (account)", "Box", "Dropbox", …: a folder name of the cloud storage folder; any
// other name unchanged.
std::string cloudPlaceName(std::string_view folderName);
// One line for where the folder at `path` lives: "The sync folder › Pages", "Box › Team",
// "… › Design › Boards", "Home folder", "This computer". While ROZA_HOME is set, its folder is the home.
std::string placeTrail(std::string_view path, std::string_view home);
// "~" for the home folder, "~/rest" inside it, else the path unchanged; the home follows ROZA_HOME
// while it is set, as placeTrail's does.
std::string tildePath(std::string_view path, std::string_view home);
std::string tildePath(std::string_view path);
// "v1.4", "v1.4.2", "Beta v1.7" for 1.4.0-beta.7; a text that is not three numbers unchanged.
std::string versionText(std::string_view version);
// versionText with "Stable " or "Beta " before it, unless it already starts with "Beta".
std::string channelVersionText(std::string_view version);
// The rail foot's version: versionText alone for a build that is not the stable flavour or already
// starts with "Beta"; else "Stable · " or "Beta · " before it.
std::string versionLabel(std::string_view version, std::string_view bundleId);
// Where a library lives, for its row: the place text of the folder (or of the folder its "files"
// link points into) alone on another volume or in a cloud place, else "This computer › " before it.
std::string placeLabel(std::string_view libraryPath, std::string_view home);

} // namespace roza::SettingsTexts
