#pragma once

// What the program may do with a folder that the system may guard: whether it may list it.

#include <filesystem>

namespace roza {

struct GoogleDrive {
    enum class Access { allowed, asking, refused };

    // Lists the folder: `refused` when the system says the operation is not permitted (EPERM),
    // `allowed` when the listing works or fails for any other reason. Never `asking`; never throws.
    static Access listingAccess(const std::filesystem::path& folder);
};

} // namespace roza
