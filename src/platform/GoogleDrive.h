#pragma once

// What the program may do with a folder that the system may guard: whether it may list it.

#include <filesystem>
#include <string>
#include <vector>

namespace roza {

struct GoogleDrive {
    enum class Access { allowed, asking, refused };

    // Lists the folder: `refused` when the system says the operation is not permitted (EPERM),
    // `allowed` when the listing works or fails for any other reason. Never `asking`; never throws.
    static Access listingAccess(const std::filesystem::path& folder);
    // The folders Google Drive for desktop mirrors for the home folder ("My Drive" roots of DriveFS's
    // root_preference_sqlite.db, read without changing it); empty when there is none. Never throws.
    static std::vector<std::string> mirrorRoots(const std::filesystem::path& home);
};

} // namespace roza
