#pragma once

// A link a person clicked, opened as the desktop opens its kind: a web address in the browser, any
// other (mail) in the desktop's program for it. Where nothing takes it (a desktop with no browser set
// up, or none installed), as the desktop's opener tells by how it ends, a dialog over the window says
// so and gives the address, with a button that copies it: the click never ends in nothing.

#include <filesystem>
#include <string_view>
#include <vector>

class QWidget;

namespace roza::OpenLink {

// Opens `address`; when nothing took it, asks over `window` (the window dialogs go into when none;
// nothing once a window given has gone) and copies the address on "Copy address". Main thread; the
// question comes once the desktop's opener has ended.
void open(std::string_view address, QWidget* window);

// The same for files: shows them selected in the desktop's file manager (FileViewer::showItems), or
// opens one in the desktop's program for its kind; when nothing took it, the dialog gives the folder's
// or the file's path and "Copy path" copies it.
void showItems(const std::vector<std::filesystem::path>& paths, QWidget* window);
void openFile(const std::filesystem::path& path, QWidget* window);

} // namespace roza::OpenLink
