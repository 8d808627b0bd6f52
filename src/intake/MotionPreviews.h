#pragma once

// The cached motion previews of moving pictures and videos, kept outside the library.

#include <filesystem>
#include <string_view>

namespace roza::MotionPreviews {

// Deletes the cached previews (both qualities) of a library's file; what is missing is no failure.
void forget(std::string_view file, const std::filesystem::path& root);

} // namespace roza::MotionPreviews
