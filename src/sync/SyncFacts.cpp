#include "sync/SyncFacts.h"

namespace roza {

std::string SyncCloud::serviceName() const {
    switch (kind) {
    case Kind::googleDrive:
        return "Google Drive";
    case Kind::iCloud:
        return "iCloud";
    case Kind::folder:
        break;
    }
    return name.empty() ? "the sync folder" : name;
}

} // namespace roza
