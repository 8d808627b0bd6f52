#pragma once

// Where backups go: the places this computer offers, the place of a folder the user picked, and the
// folder inside a place that holds one library's backup from this computer.

#include "platform/CloudBackup.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace roza::CloudBackup {

// The iCloud folder backups may use. Linux has no iCloud container of the program's own, so the real
// home has none; a stand-in home (the checks') offers "Library/Mobile Documents/com~apple~CloudDocs".
std::optional<std::filesystem::path> iCloudRoot(const std::filesystem::path& home);
// The places of the home: the folders its sync apps carry (kind `folder`, titled by the app:
// "Nextcloud", "Syncthing · Photos"), after the Mac's own cloud folders of a stand-in home (the
// checks'): its iCloud place, then one Google Drive place per account folder. The user's real home
// never offers a Mac folder, which no Linux client keeps.
std::vector<Place> places(const std::filesystem::path& home);
// The place of a picked folder; its url is that folder. Any folder a sync client carries (Dropbox,
// Nextcloud, a mounted drive) is a plain `folder` place.
Place placeForFolder(const std::filesystem::path& folder, const std::filesystem::path& home);
// The backup folder of the library inside the place (which may not exist yet): its own marked folder,
// else the first free name. Throws LibraryActionError when a candidate's mark can't be read and
// `explain` holds.
std::filesystem::path backupFolder(const std::filesystem::path& placeRoot, const std::filesystem::path& library,
                                   const std::string& mac, bool explain);
// The remembered folder when it is still the library's own backup inside the place, else backupFolder.
std::filesystem::path chooseFolder(const std::filesystem::path& placeRoot, const std::filesystem::path& library,
                                   const std::string& mac, const std::optional<std::filesystem::path>& remembered);
// The text that tells the user the system's privacy guard keeps the program out of the folder.
std::string privacyText(const std::filesystem::path& folder);
// The newest modification time (seconds since 1970) of "library.json", "files" and "canvas".
std::optional<double> libraryChangedAt(const std::filesystem::path& library);

} // namespace roza::CloudBackup
