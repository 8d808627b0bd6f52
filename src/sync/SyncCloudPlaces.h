#pragma once

// Where a sync folder lives among the cloud drives of this computer, named for messages, and the
// upload errors the drive reports on this machine's own files.

#include "platform/CloudUploadErrors.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace roza {

// Google Drive's own list of its My Drive roots for the home folder (empty when it cannot be read).
std::vector<std::string> myDriveRoots(const std::filesystem::path& home);
// The My Drive folder of a Google Drive account that holds `folder` (at any depth), or none.
std::optional<std::filesystem::path> myDriveFolder(const std::filesystem::path& folder,
                                                   const std::filesystem::path& home);
// "Google Drive", or "the sync folder" (an iCloud Drive folder's too).
std::string syncPlaceName(const std::filesystem::path& folder, const std::filesystem::path& home);
// The first upload error the drive reports for these files, in order; none when it reports none.
std::optional<CloudUploadError> uploadError(const std::vector<std::filesystem::path>& files);
// The sentence for an upload refused by `place`.
std::string uploadRefusalText(const std::string& place, const CloudUploadError& error);

} // namespace roza
