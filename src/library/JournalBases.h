#pragma once

// What the journal writer asks of the journal bases: whether a library has a base copy, keeping the
// saved file as its new base, and holding back a library whose journal cannot be trusted to follow
// its file. The base copies themselves (their folder, their files, the outside changes found by
// comparing with them) are the bases' own work.

#include <filesystem>
#include <string>
#include <string_view>

namespace roza::Journal {

namespace fs = std::filesystem;

// The key of a library on this Mac: its folder key, a line feed and the mac id.
std::string libraryKey(const fs::path& library, std::string_view mac);

// Whether a base of the mac id is kept.
bool hasBase(const std::string& mac);
// Keeps the saved library.json as the mac id's base; true when the base now holds it.
bool cloneBase(const fs::path& library, const std::string& mac, const std::string& saved, const std::string& ids);
// Keeps the bytes written as the mac id's pending base (a later call replaces an earlier one).
void keepBase(const std::string& mac, const std::string& saved, std::string_view bytes, std::string_view ids);
// Holds a library back with a reason: its saves are not recorded until the bases prepare it again.
// Writes "held/<mac>.json" in its sync folder the first time the reason is set.
void holdLibrary(const std::string& key, const fs::path& library, const std::string& mac, const std::string& reason);

} // namespace roza::Journal
