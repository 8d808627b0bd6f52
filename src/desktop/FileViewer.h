#pragma once

// Showing files in the desktop's file manager with them selected: the freedesktop file manager
// service ("ShowItems"), or, where none answers on the session bus, the folders that hold them
// opened with the desktop's default handler.

#include <filesystem>
#include <functional>
#include <vector>

namespace roza::FileViewer {

// Main thread; never blocks on the file manager.
void showItems(const std::vector<std::filesystem::path>& paths);

// While set, it is called instead of asking the file manager (a scripted sweep's safety).
inline std::function<void(const std::vector<std::filesystem::path>&)> interceptor;

// Opens a file in the desktop's default program for its type, the look at a file this desktop
// offers; main thread, never blocks.
void openFile(const std::filesystem::path& path);
// While set, it is called instead of asking the desktop.
inline std::function<void(const std::filesystem::path&)> openInterceptor;

} // namespace roza::FileViewer
