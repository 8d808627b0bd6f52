/*
 * Makes the input of drag and drop checks and reads back what a drop or a drag left behind. The
 * first functions build a DropRead as files, a bare address or a web page would give it;
 * nothingMessage runs one through the importer. The rest look at the outcome: libraryItems reads
 * the list from disk, and small helpers pick items, fields or ids out of it for comparison. Lists
 * keep the order of their input, so checks can compare them directly.
 */
#include "selftest/DragFixtures.h"

#include "base/JSONValue.h"
#include "library/LibraryReading.h"
#include "selftest/SelfTest.h"
#include "UI/Settings/plain/SettingsEntry.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace roza::SelfTest {

// Goes through DropSnapshot::ofFiles rather than filling the fields by hand, so the read has
// whatever shape that function gives a file drop.
DropRead fileDragRead(const std::vector<fs::path>& files) {
    std::vector<std::string> paths;
    for (const fs::path& file : files) paths.push_back(file.string());
    return DropSnapshot::ofFiles(std::move(paths)).read;
}

// Fills `uris` alone. Unlike webDragRead it leaves `url` unset, so the importer has to work from
// the address list.
DropRead uriDragRead(const std::string& address) {
    DropRead read;
    read.uris = {address};
    return read;
}

// The address is placed in both `url` and `uris`. Missing HTML and empty HTML remain different
// inputs, because the optional is passed on as it is.
DropRead webDragRead(const std::string& address, std::optional<std::string> html, std::vector<std::string> paths) {
    DropRead read;
    read.paths = std::move(paths);
    read.url = address;
    read.html = std::move(html);
    read.uris = {address};
    return read;
}

// No message can mean two things: the drop had another outcome, or the import threw, which is
// reported before nothing is returned. The import really runs, so a drop that is accepted can
// change the importer's library.
std::optional<std::string> nothingMessage(const DropRead& read, const DropImporter& importer) {
    try {
        DropSnapshot snapshot;
        snapshot.read = read;
        const DropOutcome outcome = importer.importDrop(snapshot, std::nullopt);
        if (const auto* nothing = outcome.nothingCase()) return nothing->text;
    } catch (const std::exception&) {
        reportThrown("drop: importing a drop");
    }
    return std::nullopt;
}

// Reads without a message leave no gap, so positions need not match: if the second of three reads
// is imported, the result has two messages. Compare the sizes to see that each read was turned
// away.
std::vector<std::string> nothingMessages(const std::vector<DropRead>& reads, const DropImporter& importer) {
    std::vector<std::string> messages;
    for (const auto& read : reads)
        if (auto message = nothingMessage(read, importer)) messages.push_back(std::move(*message));
    return messages;
}

bool isLibraryFile(const fs::path& file, const fs::path& library) {
    // The closing slash keeps a sibling such as "files-old/a.png" from matching. Normalising works
    // on the text, so "files/../a.png" is counted as outside, but symbolic links are not resolved.
    const std::string files = (library / "files").lexically_normal().string() + "/";
    std::error_code error;
    return file.lexically_normal().string().starts_with(files) && fs::is_regular_file(file, error);
}

// Reads the list from disk on each call, so it sees what has been written since the last one.
bool libraryLacksItem(const fs::path& library, std::string_view id) {
    return !itemWithId(libraryItems(library), id).has_value();
}

// The ids must match in number and order. Missing data, text that is not a JSON array, or one
// element that is not a string gives false; with no entries, an empty array must still be there.
bool pasteboardCarriesIds(const Pasteboard& pasteboard, const std::vector<DragOut::Entry>& entries) {
    const auto data = pasteboard.data(Pasteboard::itemIdsType);
    const auto value = data ? JSONValue::decode(*data) : std::nullopt;
    const auto* array = value ? value->arrayValue() : nullptr;
    if (!array) return false;
    std::vector<std::string> ids;
    for (const auto& element : *array) {
        const std::string* id = element.stringValue();
        if (!id) return false;
        ids.push_back(*id);
    }
    return ids == entryIds(entries);
}

std::vector<LibraryItem> libraryItems(const fs::path& library) {
    const LibraryReading reading(library);
    std::vector<LibraryItem> items;
    // The items are copied because `reading`, which gives access to the manifest, ends with this
    // function.
    for (const auto& item : reading.manifest().items) items.push_back(item);
    return items;
}

namespace {

// `field` is a pointer to a member, so one loop serves kind, format and title. There is one value
// per item, empty ones included, which keeps positions in line with `items`.
template <class Field> std::vector<std::string> fieldOf(const std::vector<LibraryItem>& items, Field field) {
    std::vector<std::string> values;
    values.reserve(items.size());
    for (const auto& item : items) values.push_back(item.*field);
    return values;
}

} // namespace

std::vector<std::string> kindsOf(const std::vector<LibraryItem>& items) { return fieldOf(items, &LibraryItem::kind); }

std::vector<std::string> formatsOf(const std::vector<LibraryItem>& items) {
    return fieldOf(items, &LibraryItem::format);
}

std::vector<std::string> titlesOf(const std::vector<LibraryItem>& items) { return fieldOf(items, &LibraryItem::title); }

std::map<std::string, std::string> titleMap(const std::vector<LibraryItem>& items) {
    std::map<std::string, std::string> map;
    for (const auto& item : items) map.emplace(item.title, item.id); // the first of a title stays
    return map;
}

// Follows the order of `titles`, repeats included, and skips unknown ones: "b", "x", "b" without
// an "x" in the map gives the id of "b" twice.
std::vector<std::string> idsForTitles(const std::vector<std::string>& titles,
                                      const std::map<std::string, std::string>& map) {
    std::vector<std::string> ids;
    for (const auto& title : titles)
        if (auto found = map.find(title); found != map.end()) ids.push_back(found->second);
    return ids;
}

// Returns a copy of the first match, so the result stays good after `items` is gone.
std::optional<LibraryItem> itemWithId(const std::vector<LibraryItem>& items, std::string_view id) {
    const auto found = std::find_if(items.begin(), items.end(), [&](const LibraryItem& item) { return item.id == id; });
    if (found == items.end()) return std::nullopt;
    return *found;
}

std::optional<LibraryItem> linkWithAddress(const std::vector<LibraryItem>& items, std::string_view address) {
    const auto found = std::find_if(items.begin(), items.end(), [&](const LibraryItem& item) {
        // The address is optional and must be present before it is compared. The comparison is
        // exact, so a trailing slash makes a different address.
        return item.kind == "link" && item.url && *item.url == address;
    });
    if (found == items.end()) return std::nullopt;
    return *found;
}

std::vector<std::string> entryIds(const std::vector<DragOut::Entry>& entries) {
    std::vector<std::string> ids;
    ids.reserve(entries.size());
    for (const auto& entry : entries) ids.push_back(entry.id);
    return ids;
}

std::vector<LibraryItem> savedAB(const std::vector<LibraryItem>& items) {
    std::vector<LibraryItem> ab;
    // Titles must match exactly, and repeats are kept: two items titled "a" both appear, in list
    // order.
    for (const auto& item : items)
        if (item.title == "a" || item.title == "b") ab.push_back(item);
    return ab;
}

std::vector<Pasteboard::Written> pasteboardItemsOf(const std::vector<DragOut::Entry>& entries) {
    const std::vector<std::string> ids = entryIds(entries);
    std::vector<Pasteboard::Written> items;
    items.reserve(entries.size());
    // Each pasteboard item is given the ids of the whole drag, not just its own, which is why they
    // are gathered before the loop.
    for (const auto& entry : entries) items.push_back(DragOut::pasteboardItem(entry, ids));
    return items;
}

std::vector<std::string> pathExtensions(const std::vector<std::string>& paths) {
    std::vector<std::string> extensions;
    extensions.reserve(paths.size());
    for (const auto& path : paths) {
        const std::string extension = fs::path(path).extension().string();
        // The dot is cut off, so "a/b.PNG" gives "PNG" and "x.tar.gz" gives "gz". The test for
        // empty is needed because substr(1) throws on an empty string. A path without an extension
        // keeps its place as an empty string.
        extensions.push_back(extension.empty() ? extension : extension.substr(1));
    }
    return extensions;
}

// An empty shelf counts as drawn, so check the number of staged items as well where that matters.
bool allThumbsDrawn(const ShelfModel& model) {
    const auto& staged = model.staged();
    return std::all_of(staged.begin(), staged.end(), [](const ShelfItem& item) { return item.thumb != nullptr; });
}

bool settingsFindDropStyle(std::string_view word) {
    for (const SettingsEntry& entry : SettingsEntry::all())
        if (entry.anchor == "dropStyle")
            return entry.label == word ||
                   std::find(entry.aliases.begin(), entry.aliases.end(), word) != entry.aliases.end();
    return false;
}

std::optional<std::uintmax_t> fileSize(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    // On failure file_size returns the largest value of its type, so the error has to be checked
    // before the size is used. An empty file gives 0, not nothing.
    if (error) return std::nullopt;
    return size;
}

} // namespace roza::SelfTest
