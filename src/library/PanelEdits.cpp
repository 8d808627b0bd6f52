/*
 * Turns edits of notes, title, board and tags into JSON patches and has the store apply them. The
 * patch builders only compute; the functions that write take the library's line first and hold it
 * until the store is done. Edits that depend on an item's present notes or tags build their patch
 * from the item as the store gives it, not from a copy the caller holds.
 */
#include "library/PanelEdits.h"

#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/LibraryWriteError.h"

#include <algorithm>
#include <set>

namespace roza {

namespace {

JSONValue notesPatch(std::vector<JSONValue> notes) {
    JSONObject patch;
    patch.set("notes", JSONValue::array(std::move(notes)));
    return JSONValue::object(std::move(patch));
}

} // namespace

// The patch carries the item's whole list of notes with the new one added, so it must be built
// from the current item; an older copy would drop notes added since.
JSONValue patchAddingNote(const LibraryItem& item, const std::string& text, std::int64_t at) {
    return notesPatch(PanelNote::appending(text, at, item.notes));
}

// Gives nothing when the item lacks the tag, so there is no patch to apply. Tags are compared
// exactly: removing "b" from "a", "b", "B" leaves "a" and "B".
std::optional<JSONValue> patchRemovingTag(const LibraryItem& item, const std::string& tag) {
    if (std::find(item.tags.begin(), item.tags.end(), tag) == item.tags.end()) return std::nullopt;
    JSONValue::Array kept;
    for (std::string_view each : item.tags)
        if (each != tag) kept.push_back(JSONValue::string(std::string(each)));
    JSONObject patch;
    patch.set("tags", JSONValue::array(std::move(kept)));
    return JSONValue::object(std::move(patch));
}

void appendComment(const LibraryStore& store, const std::string& text, std::int64_t at,
                   const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    const std::set<std::string> chosen(ids.begin(), ids.end());
    LibraryLine::Guard line(store.root);
    store.updateItemsEach(chosen, [&](const LibraryItem& item) { return patchAddingNote(item, text, at); });
}

// The line is held from the read to the write, so no other holder of it can change the notes in
// between. The index alone may be out of date, so the comment's text and time go along with it; a
// missing item or comment throws instead of removing another.
void removeComment(std::ptrdiff_t index, const PanelNote& comment, const std::string& id, const LibraryStore& store) {
    LibraryLine::Guard line(store.root);
    const Manifest manifest = store.readManifest();
    const auto item = std::find_if(manifest.items.begin(), manifest.items.end(),
                                   [&](const LibraryItem& each) { return each.id == id; });
    if (item == manifest.items.end()) throw LibraryWriteError::itemChanged();
    std::optional<std::vector<JSONValue>> without = PanelNote::removing(index, comment.text, comment.at, item->notes);
    if (!without) throw LibraryWriteError::itemChanged();
    store.updateItems({id}, notesPatch(std::move(*without)));
}

void writeTitle(const LibraryStore& store, const std::string& id, const std::string& name) {
    JSONObject patch;
    patch.set("title", JSONValue::string(name));
    LibraryLine::Guard line(store.root);
    store.updateItems({id}, JSONValue::object(std::move(patch)));
}

int writeBoard(const LibraryStore& store, const std::vector<std::string>& ids,
               const std::optional<std::string>& board) {
    if (ids.empty()) return 0;
    JSONObject patch;
    // Without a board the key is still set, to an empty value, since a patch lacking it would say
    // nothing about the folder.
    patch.set("folder", board ? JSONValue::string(*board) : JSONValue());
    LibraryLine::Guard line(store.root);
    return store.updateItems(std::set<std::string>(ids.begin(), ids.end()), JSONValue::object(std::move(patch)));
}

int removeTagFrom(const LibraryStore& store, const std::vector<std::string>& ids, const std::string& tag) {
    if (ids.empty()) return 0;
    const std::set<std::string> chosen(ids.begin(), ids.end());
    LibraryLine::Guard line(store.root);
    // Each item gets its own patch, as the tags that remain differ from item to item.
    return store.updateItemsEach(chosen, [&](const LibraryItem& item) { return patchRemovingTag(item, tag); });
}

} // namespace roza
