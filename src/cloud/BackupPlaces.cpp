/*
 * Lists the cloud folders a home offers and settles which folder inside a place belongs to one
 * library on one computer. chooseFolder tries the remembered folder first and falls back to
 * backupFolder, which walks numbered names; both go by the mark that markState reads, not by the
 * name alone. Nothing here creates a folder, so a returned path may not exist yet.
 */
#include "cloud/BackupPlaces.h"

#include "base/Clock.h"
#include "base/Files.h"
#include "base/Text.h"
#include "library/LibraryActionError.h"
#include "library/MacPrivacy.h"
#include "platform/CloudPlace.h"
#include "platform/GoogleDrive.h"
#include "platform/Places.h"
#include "platform/SyncClientFolders.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace roza::CloudBackup {

namespace fs = std::filesystem;

namespace {

// The error_code form makes a missing or unreachable path count as no folder instead of throwing.
bool isFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

fs::path cloudDocs(const fs::path& home) { return home / "Library" / "Mobile Documents" / "com~apple~CloudDocs"; }

} // namespace

std::string privacyText(const fs::path& folder) {
    const MacPrivacy::Need need = MacPrivacy::needFor(folder, Places::home());
    return MacPrivacy::notAllowedText(need.name, need.pane);
}

std::optional<fs::path> iCloudRoot(const fs::path& home) {
    if (standardized(home) == standardized(Places::home())) return std::nullopt;
    fs::path docs = cloudDocs(home);
    if (isFolder(docs)) return docs;
    return std::nullopt;
}

std::vector<Place> places(const fs::path& home) {
    std::vector<Place> found;
    // iCloud Drive and Google Drive have no Linux client: their Mac folders are only a stand-in home's.
    const bool standIn = standardized(home) != standardized(Places::home());
    if (std::optional<fs::path> root = iCloudRoot(home))
        found.push_back({Place::Kind::icloud, startingSentence(kICloudWord), *root});
    std::vector<std::string> names;
    std::error_code error;
    if (standIn)
        for (fs::directory_iterator entry(home / "Library" / "CloudStorage", error), end; !error && entry != end;
             entry.increment(error))
            names.push_back(entry->path().filename().string());
    // A directory is read in no particular order; sorting keeps the account places in the same
    // order from call to call.
    std::sort(names.begin(), names.end());
    constexpr std::string_view prefix = "GoogleDrive-";
    for (const std::string& name : names) {
        // What follows the prefix becomes the title, so "GoogleDrive-work" is shown as "Google
        // Drive · work". Names with a space are passed over.
        if (!name.starts_with(prefix) || name.find(' ') != std::string::npos) continue;
        fs::path myDrive = home / "Library" / "CloudStorage" / name / "My Drive";
        if (isFolder(myDrive))
            found.push_back({Place::Kind::google, "Google Drive · " + name.substr(prefix.size()), myDrive});
    }
    const SyncClientFolders::Sources sources =
        standIn ? SyncClientFolders::Sources::ofHome(home) : SyncClientFolders::Sources::ofThisUser();
    for (SyncClientFolders::Folder& folder : SyncClientFolders::find(sources))
        found.push_back({Place::Kind::folder, std::move(folder.name), std::move(folder.path)});
    return found;
}

// Goes by the path alone and doesn't ask whether the folder exists. The iCloud test comes first,
// then Google Drive; whatever matches neither is titled by its own folder name.
Place placeForFolder(const fs::path& folder, const fs::path& home) {
    if (standardized(folder) == standardized(cloudDocs(home)))
        return {Place::Kind::icloud, startingSentence(kICloudWord), folder};
    if (std::optional<std::string> account = GoogleDrive::account(folder, home))
        return {Place::Kind::google, "Google Drive · " + *account, folder};
    return {Place::Kind::folder, standardized(folder).filename().string(), folder};
}

fs::path backupFolder(const fs::path& placeRoot, const fs::path& library, const std::string& mac, bool explain) {
    const fs::path root = placeRoot / kBackupRootName;
    const std::string base = backupBaseName(standardized(library).filename().string(), mac);
    const std::string libraryPath = standardized(library).string();
    // Tries "base", then "base 2" up to "base 99", and stops at the first name that is free or
    // already carries this library's mark.
    for (int attempt = 1; attempt <= 99; ++attempt) {
        const fs::path candidate = root / (attempt == 1 ? base : base + " " + std::to_string(attempt));
        struct stat facts {};
        // lstat doesn't follow links, so a link whose target is gone still counts as a taken name.
        // Errors other than ENOENT don't prove the name free and are left to markState.
        if (::lstat(candidate.c_str(), &facts) != 0 && errno == ENOENT) return candidate;
        MarkState state = markState(candidate);
        switch (state.kind) {
        case MarkState::Kind::mark:
            // Both must match: two libraries with the same folder name, or one library moved to
            // another path, get separate folders.
            if (state.mark->library == libraryPath && state.mark->mac == mac) return candidate;
            continue;
        case MarkState::Kind::notAMark:
        case MarkState::Kind::missing:
            continue;
        case MarkState::Kind::notAllowed:
        case MarkState::Kind::unreadable:
            // An unreadable mark may be this library's own, so going on to the next number could
            // start a second backup beside it. The caller gets either this candidate or, with
            // `explain`, an error.
            if (!explain) return candidate;
            if (state.kind == MarkState::Kind::notAllowed) throw LibraryActionError(privacyText(candidate));
            {
                std::string title = placeForFolder(placeRoot, Places::home()).title;
                // Drops the account: "Google Drive · work" gives "Waiting for Google Drive".
                // Without a separator, find returns npos and substr keeps the whole title.
                throw LibraryActionError("Waiting for " + title.substr(0, title.find(" · ")));
            }
        }
    }
    // With all 99 names taken, the clock's milliseconds stand in for the number; this name isn't
    // looked up on the disk.
    return root / (base + " " + std::to_string(wallMillis()));
}

fs::path chooseFolder(const fs::path& placeRoot, const fs::path& library, const std::string& mac,
                      const std::optional<fs::path>& remembered) {
    if (!remembered) return backupFolder(placeRoot, library, mac, true);
    // The closing slash makes the prefix test stop at a whole folder name; without it a sibling
    // whose name merely begins like the backup root would pass as inside it.
    const std::string inside = standardized(placeRoot / kBackupRootName).string() + "/";
    if (!standardized(*remembered).string().starts_with(inside) || !isFolder(*remembered))
        return backupFolder(placeRoot, library, mac, true);
    MarkState state = markState(*remembered);
    switch (state.kind) {
    case MarkState::Kind::mark:
        if (state.mark->library == standardized(library).string() && state.mark->mac == mac) return *remembered;
        return backupFolder(placeRoot, library, mac, true);
    case MarkState::Kind::notAMark:
        return backupFolder(placeRoot, library, mac, true);
    case MarkState::Kind::missing:
    case MarkState::Kind::notAllowed:
        return backupFolder(placeRoot, library, mac, true);
    // A mark that can't be read just now doesn't disprove the remembered folder, so it is kept. A
    // refused one goes through backupFolder instead, which can throw the privacy text.
    case MarkState::Kind::unreadable:
        return *remembered;
    }
    return *remembered;
}

std::optional<double> libraryChangedAt(const fs::path& library) {
    std::optional<double> newest;
    // A folder's time moves when entries are added, removed or renamed in it, not when a file
    // inside is rewritten in place. Names that can't be read are skipped, and the result is empty
    // when none can.
    for (const char* name : {"library.json", "files", "canvas"}) {
        struct stat facts {};
        if (::stat((library / name).c_str(), &facts) != 0) continue;
        double when = static_cast<double>(facts.st_mtim.tv_sec) + static_cast<double>(facts.st_mtim.tv_nsec) / 1e9;
        if (!newest || when > *newest) newest = when;
    }
    return newest;
}

} // namespace roza::CloudBackup
