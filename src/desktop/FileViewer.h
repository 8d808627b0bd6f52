#pragma once

// Showing files in the desktop's file manager with them selected: the freedesktop file manager
// service ("ShowItems"), or, where none answers on the session bus, the folders that hold them
// opened through the desktop's opener, judged by how it ends (desktop/OpenInBrowser.h).

#include "desktop/OpenInBrowser.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace roza::FileViewer {

// Whether the files were taken and, when they were not, what the opener said and the folder of theirs
// it did not take (the first such; empty when taken).
using Shown = std::function<void(bool taken, const std::string& said, const std::filesystem::path& untaken)>;

// Main thread; never blocks on the file manager. `done` hears on the main thread what came of it.
void showItems(const std::vector<std::filesystem::path>& paths, Shown done = {});

// While set, it is called instead of asking the file manager (a scripted sweep's safety); it counts
// as taken.
inline std::function<void(const std::vector<std::filesystem::path>&)> interceptor;
// The bus name asked to show the items; empty: none is asked and the folders go to the opener (a
// test's, so that no file manager of the machine's comes up).
inline QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

// Opens a file in the desktop's default program for its type, the look at a file this desktop
// offers; main thread, never blocks. `done` as for showItems.
void openFile(const std::filesystem::path& path, Opened done = {});
// While set, it is called instead of asking the desktop; it counts as taken.
inline std::function<void(const std::filesystem::path&)> openInterceptor;

} // namespace roza::FileViewer
