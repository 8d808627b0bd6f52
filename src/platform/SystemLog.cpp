#include "platform/SystemLog.h"

#include <string>

#include <syslog.h>

namespace roza::SystemLog {

void notice(std::string_view text) {
    static const bool opened = [] {
        openlog("roza", LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    const std::string line(text);
    syslog(LOG_USER | LOG_NOTICE, "%s", line.c_str());
}

} // namespace roza::SystemLog
