#pragma once

// The library folder operations the first start needs: asking for a folder, opening the library in
// a chosen folder, and starting a new library the way the first start makes one. The file work runs
// off the main thread; the window switches to the library and failures reach its notice line.

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace roza {

class AppModel;

namespace LibraryFolderChoice {

inline constexpr const char* kPanelTitle = "Choose a library folder";
inline constexpr const char* kStartFailed = "Couldn't start a new library. Use Add a library to pick a folder.";

// Asks for a folder on `window`; answers its path, or nothing when cancelled.
void pickLibraryFolder(QWidget* window, std::function<void(std::optional<std::string>)> done);
// Opens the library in `folder` (making one in an empty folder), records it as the open library
// and switches the window to it; answers whether it did.
void openFolder(AppModel& model, const std::string& folder, std::function<void(bool)> done);
// The welcome's chooser: asks, opens the chosen library, and answers its path when it opened.
void chooseAndOpen(AppModel& model, QWidget* window, std::function<void(std::optional<std::string>)> done);
// The choose-a-folder question's action: refuses with the read-only notice when the library may not
// be written, else asks and opens.
void chooseLibraryFolder(AppModel& model, QWidget* window);
// Makes a new library as the first start does and switches to it, or says it could not.
void startNewLibrary(AppModel& model);

} // namespace LibraryFolderChoice

} // namespace roza
