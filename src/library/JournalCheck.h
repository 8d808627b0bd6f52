#pragma once

// Checking a library against this machine's base: once per library folder and process, the list on
// disk against the base copy (the open check); at every read for change, the list just read against
// the last list known (the read check). A change found that this machine did not journal is recorded
// as an outside change before the program's own next change; a list that is still in the cloud,
// will not read or was emptied holds the library instead: it is used as found, but its saves are not
// journalled until a check lifts the hold. Nothing here refuses a read or a save.

#include "library/Manifest.h"

#include <filesystem>
#include <set>
#include <string>

namespace roza::Journal {

// Hold reasons.
inline constexpr const char* kHeldListMissing = "index-missing";
inline constexpr const char* kHeldListUnreadable = "index-unreadable";
inline constexpr const char* kHeldListEmptied = "index-emptied";
inline constexpr const char* kHeldIdsUnreadable = "ids-unreadable";
inline constexpr const char* kHeldUnrecorded = "unrecorded";

// The open check, unless the folder was checked already in this process.
void checkLibraryOnce(const std::filesystem::path& library);
// The open check; runs under the library's line.
void checkLibraryBase(const std::filesystem::path& library);
// The read check of a list just read for change with the stamp it was read at; the reader holds
// the library's line.
void checkRead(const Manifest& manifest, const std::filesystem::path& library, const std::string& stamp);
// The open check ahead of time, this machine's book read back, and "ids.json" brought up to date.
void prepareLibrary(const std::filesystem::path& library);
// The stamps this machine's newest journal segments of the library name as saved or recorded.
std::set<std::string> recentSavedStamps(const std::filesystem::path& library, const std::string& mac);

} // namespace roza::Journal
