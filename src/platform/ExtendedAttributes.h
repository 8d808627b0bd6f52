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

} // namespace roza::ExtendedAttributes
