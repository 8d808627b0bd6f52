#pragma once

// Backups of a library to a cloud folder, and the facts of this machine they are labelled with.

#include <string>

namespace roza::CloudBackup {

// This machine's name as people see it, trimmed; "This Mac" when it has none.
std::string macName();

} // namespace roza::CloudBackup
