/*
 * Finds whether a sync folder lies in a Google Drive folder, and from that the name used for it in
 * messages. It also picks the first upload error among given files and words the refusal.
 */
#include "sync/SyncCloudPlaces.h"

#include "base/Text.h"
#include "platform/CloudPlace.h"
#include "platform/GoogleDrive.h"

namespace roza {

std::vector<std::string> myDriveRoots(const std::filesystem::path& home) { return GoogleDrive::mirrorRoots(home); }

std::optional<std::filesystem::path> myDriveFolder(const std::filesystem::path& folder,
                                                   const std::filesystem::path& home) {
    std::filesystem::path candidate = folder;
    // Tries the folder, then each parent: /a/b, then /a, and stops before "/". A root with a
    // longer name is its own parent, which the check below catches.
    while (candidate.string().size() > 1) {
        if (GoogleDrive::account(candidate, home)) return candidate;
        std::filesystem::path parent = candidate.parent_path();
        if (parent == candidate) break;
        candidate = std::move(parent);
    }
    return std::nullopt;
}

std::string syncPlaceName(const std::filesystem::path& folder, const std::filesystem::path& home) {
    // An iCloud Drive folder is a sync folder of no known name here too.
    if (myDriveFolder(folder, home)) return "Google Drive";
    return std::string(kICloudWord);
}

std::optional<CloudUploadError> uploadError(const std::vector<std::filesystem::path>& files) {
    // One reader serves the whole list, and files after the first error are not asked about.
    const CloudUploadErrors::Reader reader = CloudUploadErrors::reader();
    for (const std::filesystem::path& file : files)
        if (std::optional<CloudUploadError> error = reader(file)) return error;
    return std::nullopt;
}

std::string uploadRefusalText(const std::string& place, const CloudUploadError& error) {
    // The codes count only within the file system domain; the same number from another domain gets
    // the error's own description.
    if (error.domain == CloudUploadError::kFileSystemDomain && (error.code == 4355 || error.code == 640))
        return startingSentence(place) + " is full or isn't taking files, so changes wait on this computer.";
    return startingSentence(place) + " refused the upload: " + error.description + ". Changes wait on this computer.";
}

} // namespace roza
