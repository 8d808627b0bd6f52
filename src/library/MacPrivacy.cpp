/*
 * Turns a folder's path into the wording shown when Roza can't use it. needFor sorts the path by
 * its text into a cloud, guarded, mounted or other place, and the Need it returns carries the name
 * the text functions build their sentences around. isFolderRefused is a separate test that asks
 * the system, so a Need alone doesn't tell whether access is refused.
 */
#include "library/MacPrivacy.h"

#include "base/Text.h"
#include "platform/CloudPlace.h"
#include "platform/GoogleDrive.h"
#include "platform/Volumes.h"

#include <system_error>

namespace roza {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The folder itself or anything inside it.
bool isAtOrInside(std::string_view path, std::string_view folder) {
    // The added slash keeps a sibling out: "/home/a/Desktop2" is not inside "/home/a/Desktop".
    return path == folder || startsWith(path, std::string(folder) + "/");
}

// The name of a cloud provider's folder without its account part ("Acme-Personal" gives "Acme").
std::string providerShortName(std::string_view insideStorage) {
    auto pieces = splitNonEmpty(insideStorage, '/');
    if (pieces.empty()) return {};
    auto parts = splitNonEmpty(pieces.front(), '-');
    return std::string(parts.empty() ? pieces.front() : parts.front());
}

// Matches the literal needFor returns, so the two must change together; other names go into the
// sentence as they are.
std::string place(const MacPrivacy::Need& need) {
    return need.name == "Google Drive" ? std::string("your Google Drive folder") : need.name;
}

} // namespace

bool MacPrivacy::isFolderRefused(const std::filesystem::path& folder) {
    std::error_code error;
    // The error_code form doesn't throw: a folder that is missing or can't be examined counts as
    // not refused.
    if (!std::filesystem::is_directory(folder, error)) return false;
    return GoogleDrive::listingAccess(folder) == GoogleDrive::Access::refused;
}

MacPrivacy::Need MacPrivacy::needFor(const std::filesystem::path& folder, const std::filesystem::path& home) {
    const std::string f = CloudPlace::standardizedPath(folder);
    const std::string h = CloudPlace::standardizedPath(home);

    const std::string storage = h + "/Library/CloudStorage/";
    if (startsWith(f, storage)) {
        std::string_view inside = std::string_view(f).substr(storage.size());
        // Tested before providerShortName, which would cut the name to "GoogleDrive".
        if (startsWith(inside, "GoogleDrive-")) return {"Google Drive", Pane::filesAndFolders, std::nullopt};
        std::string name = providerShortName(inside);
        return {name.empty() ? std::string("that cloud folder") : name, Pane::filesAndFolders, std::nullopt};
    }
    if (isAtOrInside(f, h + "/Library/Mobile Documents"))
        return {std::string(kICloudWord), Pane::filesAndFolders, std::nullopt};
    for (std::string_view guarded : {"Desktop", "Documents", "Downloads"}) {
        if (isAtOrInside(f, h + "/" + std::string(guarded)))
            return {"your " + std::string(guarded) + " folder", Pane::filesAndFolders,
                    std::string(guarded) + " Folder"};
    }
    // Comes after the home folder's places, so a home on a mounted disk still gets names such as
    // "your Desktop folder". With a root "/media/", "/media/Backup/photos" gives the disk
    // “Backup”.
    for (const std::string& root : Volumes::mountRoots()) {
        if (!startsWith(f, root)) continue;
        auto pieces = splitNonEmpty(std::string_view(f).substr(root.size()), '/');
        std::string name =
            pieces.empty() ? std::string("that disk") : "the disk \u201C" + std::string(pieces.front()) + "\u201D";
        // Only a definite "not local" picks the network label; an unknown answer falls to
        // "Removable Volumes".
        auto local = Volumes::isLocal(folder);
        std::string toggle = local && !*local ? "Network Volumes" : "Removable Volumes";
        return {name, Pane::filesAndFolders, toggle};
    }
    return {"that folder", Pane::fullDisk, std::nullopt};
}

std::string MacPrivacy::asksText(const Need& need) {
    return "The desktop asks before Roza can use " + place(need) + ".";
}

std::string MacPrivacy::keptOutText(const Need& need) {
    return "The desktop is keeping Roza out of " + place(need) + ".";
}

std::string MacPrivacy::accessTitle(const Need& need, bool refused) {
    return (refused ? "Roza can't use " : "Allow Roza to use ") + need.name;
}

// This desktop has no privacy settings that give a program a folder: what keeps Roza out is the
// folder's own permissions, whatever the place, so one remedy serves every need.
std::string MacPrivacy::turnOnText(const Need&) {
    return "Give your user read and write access to it in its Properties in the file manager.";
}

// The name goes in bare, without place(), so "Google Drive" stays as it is here.
std::string MacPrivacy::notAllowedText(std::string_view name, Pane pane) {
    return "Roza isn't allowed to use " + std::string(name) + ". " +
           turnOnText({std::string(name), pane, std::nullopt});
}

} // namespace roza
