#pragma once

// The one folder panel of the program: the desktop's folder chooser for exactly one folder, which may
// make new folders. Over a visible window it is window-modal; otherwise it stands free. Once a folder
// is chosen the window gets the keyboard back (raised and made active) after the panel has gone.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace roza::FolderPanel {

struct Request {
    std::string title;                            // the panel's title and message; "Choose a folder" when empty
    std::optional<std::filesystem::path> startIn; // the folder shown first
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

// While set, answers in place of the desktop's panel (checks and scripted runs).
inline std::function<void(const Request&, QWidget* window, Chosen)> standIn;

} // namespace roza::FolderPanel
