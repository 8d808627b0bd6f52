#include "platform/GoogleDrive.h"

#include <system_error>

namespace roza {

GoogleDrive::Access GoogleDrive::listingAccess(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    // Read the whole listing: a guard may let the folder open and refuse its entries.
    while (!error && entries != std::filesystem::directory_iterator()) entries.increment(error);
    if (error == std::errc::operation_not_permitted) return Access::refused;
    return Access::allowed;
}

} // namespace roza
