#include "intake/MotionPreviews.h"

namespace roza::MotionPreviews {

// Motion previews are made by the save enrichment; until it keeps any, there is nothing to forget.
void forget(std::string_view, const std::filesystem::path&) {}

} // namespace roza::MotionPreviews
