#pragma once

// What the program may do with a folder that the system may guard: whether it may list it, and what
// stands in the way of a Google Drive folder.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace roza {

struct GoogleDrive {
    enum class Access { allowed, asking, refused };
    // The case's name: "allowed", "asking" or "refused".
    static const char* accessName(Access access);
    // Why Google Drive carries nothing for a My Drive folder: not installed, installed but the folder
    // is not there (signed out), or the folder there but the drive client not running.
    enum class Trouble { notInstalled, signedOut, closed };

    // Lists the folder: `refused` when the system says the operation is not permitted (EPERM),
    // `allowed` when the listing works or fails for any other reason. Never `asking`; never throws.
    static Access listingAccess(const std::filesystem::path& folder);
    // The replaceable listing that `access` runs (checks put their own in place); listingAccess by default.
    static std::function<Access(const std::filesystem::path&)>& listingProbe();

    using Answer = std::function<void(Access)>;
    // Whether the program may read the folder, asked on the main thread: the folder is listed off it
    // (a guarding system asks the user then, and the listing may wait for that answer). `answer` is
    // called once on the main thread, with the listing's answer when it comes within `wait` seconds,
    // else with `asking`. A caller for a folder whose listing is under way joins it; `again` starts
    // another beside it. Every listing's answer is kept as the folder's known one.
    static void access(const std::filesystem::path& folder, double wait, bool again, Answer answer);
    // The last answer a listing gave for the folder (by standardized path); none before the first.
    // Main thread only.
    static std::optional<Access> known(const std::filesystem::path& folder);
    // Opens Google Drive for desktop and brings it to the front. It has no Linux build: a My Drive
    // folder here is kept by another sync client, which the program cannot open, so nothing happens.
    static void open();
    // The folders Google Drive for desktop mirrors for the home folder ("My Drive" roots of DriveFS's
    // root_preference_sqlite.db, read without changing it); empty when there is none. Never throws.
    static std::vector<std::string> mirrorRoots(const std::filesystem::path& home);

    // The account of a "My Drive" folder: the folder is exactly
    // <home>/Library/CloudStorage/GoogleDrive-<account>/My Drive (standardized paths). None otherwise.
    static std::optional<std::string> account(const std::filesystem::path& folder, const std::filesystem::path& home);
    // Whether something keeps Google Drive folders here. Google Drive for desktop has no Linux build:
    // an account's folder is kept by another sync client, so this is whether the home's
    // Library/CloudStorage holds a "GoogleDrive-<account>" folder.
    static bool isInstalled();
    // The replaceable check the callers ask (checks put their own answer in place); isInstalled by default.
    static std::function<bool()>& installedCheck();
    // Whether the drive client runs. The sync client keeping the folders here tells nothing of that,
    // so a kept folder counts as carried: the same answer as isInstalled.
    static bool isRunning();
    // The replaceable check of a running client; isRunning by default.
    static std::function<bool()>& runningCheck();
    // What keeps Google Drive from carrying the My Drive folder `myDrive`; none when nothing does.
    static std::optional<Trouble> trouble(const std::filesystem::path& myDrive);
};

} // namespace roza
