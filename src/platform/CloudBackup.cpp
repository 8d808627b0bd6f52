#include "platform/CloudBackup.h"

#include "base/Text.h"
#include "platform/MachineFacts.h"

namespace roza::CloudBackup {

std::string macName() {
    std::string name = trimmed(MachineFacts::computerName());
    return name.empty() ? "This Mac" : name;
}

} // namespace roza::CloudBackup
