#pragma once

// The one copy of library items to the clipboard, shared by the grid and the item panel.

#include "library/LibraryItem.h"
#include "library/LibraryReading.h"

#include <vector>

namespace roza {

// Puts the items on the clipboard, one entry per item in order: a link's web address when it has a
// usable one, else the item's file when it exists (an item whose file is gone is passed over). Says
// "Copied" (or "Copied N") and answers true when anything was written; with nothing to write it
// leaves the clipboard as it was, says "Couldn't copy" and answers false.
bool copyItems(const std::vector<LibraryItem>& items, const LibraryReading& reading);

} // namespace roza
