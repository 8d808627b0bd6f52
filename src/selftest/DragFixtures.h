#pragma once

// What the drag, notch and shelf checks build and look at: drag readings made by hand, the words of a
// drop that saved nothing, whether a dragged file is the library's own, whether an item has left the
// library and whether a drag carries the program's item ids, the shelf's pictures drawn, the drop
// style's settings entry; and the small list operations over saved items, dragged entries and paths
// that they use.

#include "desktop/Pasteboard.h"
#include "library/LibraryItem.h"
#include "UI/Drag/DragOut.h"
#include "UI/Drag/DropImporter.h"
#include "UI/Drag/DropRead.h"
#include "UI/Shelf/plain/ShelfModel.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza::SelfTest {

// A drag of these files from the file manager: their paths in order, everything else empty.
DropRead fileDragRead(const std::vector<std::filesystem::path>& files);
// A drag of one address: it as the only URI, everything else empty.
DropRead uriDragRead(const std::string& address);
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
// Whether a fresh reading of the library holds no item with the id (true for an empty library).
bool libraryLacksItem(const std::filesystem::path& library, std::string_view id);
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
// The items titled "a" or "b", in their order.
std::vector<LibraryItem> savedAB(const std::vector<LibraryItem>& items);
// One pasteboard item per entry, each carrying the ids of all the entries.
std::vector<Pasteboard::Written> pasteboardItemsOf(const std::vector<DragOut::Entry>& entries);
// The paths' extensions without their dots, in order.
std::vector<std::string> pathExtensions(const std::vector<std::string>& paths);

// Whether every item on the shelf has its picture drawn (true when nothing is staged).
bool allThumbsDrawn(const ShelfModel& model);
// Whether the settings entry of the drop style is found by the word: its label or one of its other
// names.
bool settingsFindDropStyle(std::string_view word);
// The file's size; none when it cannot be read.
std::optional<std::uintmax_t> fileSize(const std::filesystem::path& file);

} // namespace roza::SelfTest
