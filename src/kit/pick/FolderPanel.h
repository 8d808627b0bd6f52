#pragma once

// The desktop's panels for picking where something goes: the one folder panel of the program (exactly
// one folder, which may make new folders) and the save panel (a file name to save under). Over a
// visible window a panel is window-modal; otherwise it stands free. Each deletes itself when closed.
// Once a folder is chosen the window gets the keyboard back (raised and made active) after the panel
// has gone. Main thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace roza::FolderPanel {

struct Request {
    std::string title;                            // the panel's title and message; "Choose a folder" when empty
    std::optional<std::filesystem::path> startIn; // the folder shown first
    std::string accept; // the choosing button's word ("Export", "Back Up Here"); the desktop's own when empty
};

// The chosen folder's path, or nothing when the panel was cancelled.
using Chosen = std::function<void(std::optional<std::string>)>;

// Shows the panel on the main thread and answers once; a chosen folder is answered only after the
// window is back in front.
void chooseFolder(const Request& request, QWidget* window, Chosen chosen);

// The title the panel shows for a request.
std::string panelTitle(const Request& request);

// Waits up to 2 s while a modal panel is still attached to the window, then 0.35 s more, then raises
// the window and makes it active; `done` runs after that (at once without a window).
void waitForSheetsToClose(QWidget* window, std::function<void()> done);

// While set, answers in place of the desktop's folder panel (checks and scripted runs).
inline std::function<void(const Request&, QWidget* window, Chosen)> standIn;

// A save panel with `name` filled in and, when the name has an extension, its kind as the filter;
// `chosen` gets the path to save under, and nothing is called when the panel is cancelled.
void chooseSaveName(QWidget* window, const std::string& name, std::function<void(const std::filesystem::path&)> chosen);

} // namespace roza::FolderPanel
