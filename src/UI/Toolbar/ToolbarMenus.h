#pragma once

// The rows of the Sort and Add cards, built afresh from the window's model each time one opens.

#include "library/LibraryFilter.h"

#include <vector>

namespace roza {

class AppModel;
struct MenuEntry;

// "Sort by", then "Newest first", "Oldest first", "Name A–Z", the current order on.
std::vector<MenuEntry> sortMenuEntries(AppModel& model);
// Publishes the view with that order (also when it is the same) and saves it when its saved form
// changed.
void pickSort(AppModel& model, LibrarySort sort);
// "Add files" (⌘O), "Add link", "Paste" (⌘V); disabled in the Trash.
std::vector<MenuEntry> addMenuEntries(AppModel& model);

} // namespace roza
