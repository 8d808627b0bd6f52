#pragma once

// The system log: a notice under the ident "roza" in the user facility (syslog(3), which the
// journal takes in). For diagnostics worth finding later; never for a line per event.

#include <string_view>

namespace roza::SystemLog {

void notice(std::string_view text);

} // namespace roza::SystemLog
