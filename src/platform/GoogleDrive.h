#pragma once

// What the program may do with a folder that the system may guard: whether it may list it.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace roza {

struct GoogleDrive {
    enum class Access { allowed, asking, refused };
    // Why Google Drive carries nothing for a My Drive folder: not installed, installed but the folder
    // is not there (signed out), or the folder there but the drive client not running.
    enum class Trouble { notInstalled, signedOut, closed };

    // Lists the folder: `refused` when the system says the operation is not permitted (EPERM),
    // `allowed` when the listing works or fails for any other reason. Never `asking`; never throws.
    static Access listingAccess(const std::filesystem::path& folder);
    // The folders Google Drive for desktop mirrors for the home folder ("My Drive" roots of DriveFS's
    // root_preference_sqlite.db, read without changing it); empty when there is none. Never throws.
    static std::vector<std::string> mirrorRoots(const std::filesystem::path& home);

    // The account of a "My Drive" folder: the folder is exactly
    // <home>/Library/CloudStorage/GoogleDrive-<account>/My Drive (standardized paths). None otherwise.
    static std::optional<std::string> account(const std::filesystem::path& folder, const std::filesystem::path& home);
    // Whether Google Drive for desktop is installed; it has no Linux build, so false.
    static bool isInstalled();
    // The replaceable check the callers ask (checks put their own answer in place); isInstalled by default.
    static std::function<bool()>& installedCheck();
    // Whether the drive client runs; it has no Linux build, so false.
    static bool isRunning();
    // The replaceable check of a running client; isRunning by default.
    static std::function<bool()>& runningCheck();
    // What keeps Google Drive from carrying the My Drive folder `myDrive`; none when nothing does.
    static std::optional<Trouble> trouble(const std::filesystem::path& myDrive);
};

} // namespace roza
