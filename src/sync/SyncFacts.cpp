#include "sync/SyncFacts.h"

namespace roza {

std::string SyncCloud::serviceName() const { return kind == Kind::googleDrive ? "Google Drive" : "iCloud"; }

} // namespace roza
