#pragma once

// The text "Copy diagnostics" puts on the clipboard for a support request: the program's version,
// flavour and update track, the system, the build, the library's size and the last 100 lines of
// the crash log, with the home folder shown as "~". It reads files: build it off the main thread.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace roza::Diagnostics {

inline constexpr std::size_t kLogLines = 100;

// `items` is the library's live item count, none when no library is open.
std::string text(std::optional<std::size_t> items, const std::filesystem::path& log);

// "<PRETTY_NAME of /etc/os-release>, Linux <kernel release>".
std::string systemLine();

} // namespace roza::Diagnostics
