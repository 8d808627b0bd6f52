#pragma once

// Opening a web address with the desktop's handler for it (the default browser), and any other
// address or file with the desktop's program for its kind. The desktop's opener (xdg-open) runs as a
// child in a session of its own, and what it comes to is judged by how it ends: status 0 when a
// program took the address, any other when none did (no browser set up, or none installed), with the
// last line it wrote on its errors. A child that is still running after `takenAfter` has handed the
// address to a program it runs itself, which has it. Nothing here waits for the child.
//
// A web address is the text trimmed, given "https://" in front unless it begins with "http://" or
// "https://", and parsed as one; nothing else is ever handed to the desktop as a web address.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QUrl;

namespace roza {

// What the opener came to: whether a program took the address, and the last line it wrote on its
// errors (empty when it wrote none).
using Opened = std::function<void(bool taken, const std::string& said)>;

// The address that would be opened for the text; none when nothing is left or it does not parse.
std::optional<std::string> browserAddress(std::string_view text);
// Hands the text's address to the desktop, on the main thread; false at once, and `done` is never
// called, when the text gives no address. `done` hears on the main thread what the opener came to.
bool openInBrowser(std::string_view text, Opened done = {});
// The same for any address or file the desktop has a program for (a mail address, a local file).
void openWithDesktop(const QUrl& target, Opened done = {});

// How long a running opener is given to end before it counts as having handed the address on.
inline constexpr std::chrono::seconds takenAfter{5};
// The opener the desktop is asked through; a test names a program of its own.
inline std::string desktopOpener = "xdg-open";

// While set, it is called with the address instead of asking the desktop (checks and sweeps): what it
// answers is what the opener came to.
inline std::function<bool(const std::string&)> browserInterceptor;

} // namespace roza
