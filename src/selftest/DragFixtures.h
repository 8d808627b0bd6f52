#pragma once

// What the drag checks build and look at: drag readings made by hand, the words of a drop that saved
// nothing, whether a dragged file is the library's own and whether a drag carries the program's item
// ids; and the small list operations over saved items, dragged entries and paths that they use.

#include "desktop/Pasteboard.h"
#include "library/LibraryItem.h"
#include "UI/Drag/DragOut.h"
#include "UI/Drag/DropImporter.h"
#include "UI/Drag/DropRead.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza::SelfTest {

// A drag from a web page: the address as its URL and its only URI, the HTML and paths as given;
// everything else empty.
DropRead webDragRead(const std::string& address, std::optional<std::string> html = std::nullopt,
                     std::vector<std::string> paths = {});
// The words of the importer's answer when the drop (the read, with no offer and no picture file)
// saved nothing; none for a save, a repeat held back or a save that threw.
std::optional<std::string> nothingMessage(const DropRead& read, const DropImporter& importer);
// The words of each read that saved nothing, in order; the others add nothing.
std::vector<std::string> nothingMessages(const std::vector<DropRead>& reads, const DropImporter& importer);
// Whether the file lies inside the library's "files" folder and exists.
bool isLibraryFile(const std::filesystem::path& file, const std::filesystem::path& library);
// Whether the pasteboard's own item ids ("com.gantrelle.roza.native.ids", a JSON array of texts) are
// exactly the entries' ids, in order.
bool pasteboardCarriesIds(const Pasteboard& pasteboard, const std::vector<DragOut::Entry>& entries);

// A fresh reading's items of the library, in library order (none for a library that cannot be read).
std::vector<LibraryItem> libraryItems(const std::filesystem::path& library);
std::vector<std::string> kindsOf(const std::vector<LibraryItem>& items);
std::vector<std::string> formatsOf(const std::vector<LibraryItem>& items);
std::vector<std::string> titlesOf(const std::vector<LibraryItem>& items);
// Title to id; of items sharing a title the first one's id.
std::map<std::string, std::string> titleMap(const std::vector<LibraryItem>& items);
// The ids of the titles, in the order given; a title the map lacks adds nothing.
std::vector<std::string> idsForTitles(const std::vector<std::string>& titles,
                                      const std::map<std::string, std::string>& map);
// The first item with the id, or none.
std::optional<LibraryItem> itemWithId(const std::vector<LibraryItem>& items, std::string_view id);
// The first link item saved with that address, or none.
std::optional<LibraryItem> linkWithAddress(const std::vector<LibraryItem>& items, std::string_view address);
std::vector<std::string> entryIds(const std::vector<DragOut::Entry>& entries);
// One pasteboard item per entry, each carrying the ids of all the entries.
std::vector<Pasteboard::Written> pasteboardItemsOf(const std::vector<DragOut::Entry>& entries);
// The paths' extensions without their dots, in order.
std::vector<std::string> pathExtensions(const std::vector<std::string>& paths);

} // namespace roza::SelfTest
