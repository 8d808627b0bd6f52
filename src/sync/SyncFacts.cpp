/*
 * Puts a sync cloud into words, with kICloudWord both for iCloud and for a folder without a name.
 */
#include "sync/SyncFacts.h"
#include "platform/CloudPlace.h"

namespace roza {

std::string SyncCloud::serviceName() const {
    switch (kind) {
    case Kind::googleDrive:
        return "Google Drive";
    case Kind::iCloud:
        return std::string(kICloudWord);
    case Kind::folder:
        break;
    }
    return name.empty() ? std::string(kICloudWord) : name;
}

} // namespace roza
