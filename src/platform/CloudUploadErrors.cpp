/*
 * Holds one process-wide reader, handed out by reference so that assigning to it replaces it.
 */
#include "platform/CloudUploadErrors.h"

namespace roza {

CloudUploadErrors::Reader& CloudUploadErrors::reader() {
    static Reader reader = [](const std::filesystem::path&) -> std::optional<CloudUploadError> { return std::nullopt; };
    return reader;
}

} // namespace roza
