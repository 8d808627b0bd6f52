#pragma once

// The progress file of a pass over a library: one item id a line, appended as items are done.

#include <filesystem>
#include <set>
#include <string>

namespace roza {

// The ids a progress file holds: its non-empty lines that end in a newline (a line cut short by an
// interrupted append is not counted). Empty when the file is missing or unreadable.
std::set<std::string> idsInProgressFile(const std::filesystem::path& file);

} // namespace roza
