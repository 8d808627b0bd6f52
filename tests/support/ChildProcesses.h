#pragma once

// Whether this process has a child of the name (its command name, as /proc gives it), ended or not,
// that it has not yet reaped: a child opener told of by its end is gone once it has been reaped.

#include "base/Files.h"

#include <filesystem>
#include <sstream>
#include <string>

#include <unistd.h>

namespace roza {

inline bool hasChildNamed(const std::string& name) {
    const std::string self = std::to_string(::getpid());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string stat = readFile(entry.path() / "stat").value_or(std::string());
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        if (stat.substr(open + 1, close - open - 1) != name) continue;
        // After the name: the state, then the parent's id.
        std::istringstream fields(stat.substr(close + 1));
        std::string state, parent;
        fields >> state >> parent;
        if (parent == self) return true;
    }
    return false;
}

} // namespace roza
