#pragma once

// Showing files in the desktop's file manager with them selected: the freedesktop file manager
// service ("ShowItems"), or, where none answers on the session bus, the folders that hold them
// opened with the desktop's default handler.

#include <filesystem>
#include <vector>

namespace roza::FileViewer {

// Main thread; never blocks on the file manager.
void showItems(const std::vector<std::filesystem::path>& paths);

} // namespace roza::FileViewer
