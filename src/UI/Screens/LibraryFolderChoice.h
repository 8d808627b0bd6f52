#pragma once

// The library folder questions the screens ask (the welcome's chooser, the choose-a-folder and the
// missing-library questions), answered by the library switcher of the window's sidebar.

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace roza {

class AppModel;

namespace LibraryFolderChoice {

// The welcome's chooser: asks for a library folder, opens it, and answers the folder the window
// then shows (nothing when nothing changed).
void chooseAndOpen(AppModel& model, QWidget* window, std::function<void(std::optional<std::string>)> done);
// The choose-a-folder question's action: the library menu's "Add a library".
void chooseLibraryFolder(AppModel& model, QWidget* window);
// Makes a new library as the first start does and switches to it, or says it could not.
void startNewLibrary(AppModel& model);

} // namespace LibraryFolderChoice

} // namespace roza
