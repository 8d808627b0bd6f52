#pragma once

// Small named values kept with a file: the extended attribute "user." + name, and where the file
// system refuses user attributes, a sidecar file beside it (".<file name>.<name>.xattr") that is
// written whole and renamed into place. Readers look at both.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace roza::ExtendedAttributes {

// The sidecar file that stands in for the attribute `name` of `file`.
std::filesystem::path sidecarFor(const std::filesystem::path& file, std::string_view name);

// Sets the attribute; false when neither the attribute nor its sidecar could be written.
bool set(const std::filesystem::path& file, std::string_view name, std::string_view value);
// The attribute's value (from the attribute itself, else from its sidecar), or nothing.
std::optional<std::string> get(const std::filesystem::path& file, std::string_view name);
// Removes the attribute and its sidecar; a missing one is no failure.
void remove(const std::filesystem::path& file, std::string_view name);

// The attribute itself, without a sidecar: set, refused by the file system (it keeps no user
// attributes there), or failed for another reason (a missing file, say).
enum class Outcome { set, refused, failed };
Outcome setOnFile(const std::filesystem::path& file, std::string_view name, std::string_view value);
// The attribute itself when it is there and at most `limit` bytes long; nothing otherwise.
std::optional<std::string> getOnFile(const std::filesystem::path& file, std::string_view name,
                                     std::size_t limit = static_cast<std::size_t>(-1));
// Copies every user attribute of `from` onto `to`; false when one could not be copied.
bool copyAll(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace roza::ExtendedAttributes
