#pragma once

// Opening a web address with the desktop's handler for it (the default browser). The text is
// trimmed, given "https://" in front unless it begins with "http://" or "https://", and must parse as
// a web address; nothing else is ever handed to the desktop.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

// The address that would be opened for the text; none when nothing is left or it does not parse.
std::optional<std::string> browserAddress(std::string_view text);
// Opens it on the main thread; whether the desktop took it.
bool openInBrowser(std::string_view text);

// While set, it is called with the address instead of asking the desktop (checks and sweeps).
inline std::function<bool(const std::string&)> browserInterceptor;

} // namespace roza
