#pragma once

// The desktop's panels for picking where something goes: a folder, or a file name to save under.
// Each is attached to the window when it shows (a free panel otherwise), deletes itself when closed
// and hands the picked path to `chosen`; a cancelled panel calls nothing. Main thread.

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace roza::FolderPanel {

using Chosen = std::function<void(const std::filesystem::path&)>;

// A folder panel titled `message`, its button saying `accept` ("Export", "Choose").
void chooseFolder(QWidget* window, const std::string& message, const std::string& accept, Chosen chosen);
// A save panel with `name` filled in and, when the name has an extension, its kind as the filter.
void chooseSaveName(QWidget* window, const std::string& name, Chosen chosen);

} // namespace roza::FolderPanel
