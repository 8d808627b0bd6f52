/*
 * Works out what the manifest becomes when the synced view is laid over it, and in what order the
 * things on each canvas stand. The planning step leaves its inputs alone and returns a new
 * manifest with lists of names to adopt, items to forget and items waiting for a file. It settles
 * boards, groups and tags first, because the view links them by id while the manifest goes by
 * name, and the resulting id-to-name table is then used for every item. Existing and new items go
 * through the same applyItem. The canvas functions stand apart from the plan and share only the
 * small field readers.
 */
#include "sync/SyncApply.h"

#include "base/JSONParser.h"
#include "base/JSONValue.h"
#include "library/JournalDerivedIds.h"
#include "sync/SyncOrder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace roza {

namespace {

// The result points into the given fields, or is null for a missing key. The readers below take
// that null, so a lookup and a read chain without a check between them.
const SyncValue* valueOf(const SyncFields& fields, std::string_view key) {
    auto found = fields.find(key);
    return found == fields.end() ? nullptr : &found->second;
}

const std::string* textIn(const SyncValue* value) { return value ? std::get_if<std::string>(&value->value) : nullptr; }

// A value of another type reads as absent, as it does in the other readers here.
std::optional<bool> flagIn(const SyncValue* value) {
    const bool* flag = value ? std::get_if<bool>(&value->value) : nullptr;
    return flag ? std::optional<bool>(*flag) : std::nullopt;
}

std::optional<double> numberIn(const SyncValue* value) {
    const double* number = value ? std::get_if<double>(&value->value) : nullptr;
    return number ? std::optional<double>(*number) : std::nullopt;
}

// A number truncated toward zero into an unsigned field; one the field cannot hold (not finite, at or
// below -1, at or above 2^64 or 2^32) counts as absent.
template <class Unsigned> std::optional<Unsigned> wholeIn(const SyncValue* value) {
    std::optional<double> number = numberIn(value);
    if (!number || !std::isfinite(*number) || *number <= -1.0) return std::nullopt;
    // The digits are 32 or 64, so the limit is exactly 2^32 or 2^64. The check has to come before
    // the cast, since converting a double the type cannot hold is undefined. For a 32-bit field
    // 3.9 gives 3, -0.5 gives 0 and 4294967296 gives none.
    const double limit = std::ldexp(1.0, std::numeric_limits<Unsigned>::digits);
    if (*number >= limit) return std::nullopt;
    return static_cast<Unsigned>(std::trunc(*number));
}

// For fields where absence means something: assigning the result clears the old value when the
// view has no text. keepText and keepFlag do the opposite and leave the old value standing.
std::optional<std::string> optionalTextIn(const SyncValue* value) {
    const std::string* text = textIn(value);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

template <class Text> void keepText(const SyncValue* value, Text& into) {
    if (const std::string* text = textIn(value)) into = *text;
}

void keepFlag(const SyncValue* value, bool& into) {
    if (auto flag = flagIn(value)) into = *flag;
}

const std::string* textOf(const SyncFields& fields, std::string_view key) { return textIn(valueOf(fields, key)); }
std::optional<double> numberOf(const SyncFields& fields, std::string_view key) {
    return numberIn(valueOf(fields, key));
}

// The keys an item's synced maps are read for: each map is walked once and its values put in place,
// rather than looked up key by key (a library has many items).
enum ItemKey : std::uint8_t {
    // The order matters: ItemValues takes a first and a last key, so the person's fields must stay
    // one unbroken run and the machine's another. A new key goes inside its own run and into the
    // name table below.
    kTitle,
    kStarred,
    kTrash,
    kTrashedAt,
    kUrl,
    kBoard,
    kAddedAt, // the person's fields
    kKind,
    kFile,
    kFormat,
    kSize,
    kBytes,
    kWidth,
    kHeight,
    kFingerprint,
    kAnimated,
    kPalette,
    kWords,
    kConverting,
    kConvertError,
    kLinkTitle,
    kLinkDescription,
    kSource,
    kDate,
    kFamily,
    kFoundry,
    kWeights,
    kStyles,
    kSet,
    kDrawing,
    kViewBox,
    kStroke,
    kColor, // the machine work
    // Sizes the slot array, so it stays last.
    kItemKeyCount
};

// Holds pointers into the map it was built from, so it must not outlive that map. A slot is null
// when the key was missing.
struct ItemValues {
    std::array<const SyncValue*, kItemKeyCount> slots{};

    ItemValues(const SyncFields& fields, ItemKey first, ItemKey last) {
        static const std::unordered_map<std::string_view, ItemKey> keys{{"title", kTitle},
                                                                        {"starred", kStarred},
                                                                        {"trash", kTrash},
                                                                        {"trashedAt", kTrashedAt},
                                                                        {"url", kUrl},
                                                                        {"board", kBoard},
                                                                        {"addedAt", kAddedAt},
                                                                        {"kind", kKind},
                                                                        {"file", kFile},
                                                                        {"format", kFormat},
                                                                        {"size", kSize},
                                                                        {"bytes", kBytes},
                                                                        {"width", kWidth},
                                                                        {"height", kHeight},
                                                                        {"fingerprint", kFingerprint},
                                                                        {"animated", kAnimated},
                                                                        {"palette", kPalette},
                                                                        {"words", kWords},
                                                                        {"converting", kConverting},
                                                                        {"convertError", kConvertError},
                                                                        {"linkTitle", kLinkTitle},
                                                                        {"linkDescription", kLinkDescription},
                                                                        {"source", kSource},
                                                                        {"date", kDate},
                                                                        {"family", kFamily},
                                                                        {"foundry", kFoundry},
                                                                        {"weights", kWeights},
                                                                        {"styles", kStyles},
                                                                        {"set", kSet},
                                                                        {"drawing", kDrawing},
                                                                        {"viewBox", kViewBox},
                                                                        {"stroke", kStroke},
                                                                        {"color", kColor}};
        for (const auto& [name, value] : fields) {
            // Keys are one when canonically equal: a key that is not ASCII is looked up composed.
            const std::string composed = hasNonAscii(name) ? nfc(name) : std::string();
            auto found = keys.find(composed.empty() ? std::string_view(name) : std::string_view(composed));
            // A key outside the asked range is dropped, so a "kind" among the person's fields
            // never passes for the machine's.
            if (found != keys.end() && found->second >= first && found->second <= last) slots[found->second] = &value;
        }
    }
    const SyncValue* operator[](ItemKey key) const { return slots[key]; }
};

// Of texts or of an item's tags.
template <class Texts> bool containsCanonically(const Texts& list, std::string_view name) {
    return std::any_of(list.begin(), list.end(), [&](std::string_view entry) { return canonicallyEqual(entry, name); });
}

using Ordered = std::vector<std::string>;

// The ids of a map ordered by "place" ascending, ties by id.
Ordered placeOrdered(const SyncView::FieldsByID& entries) {
    Ordered ids;
    ids.reserve(entries.size());
    for (const auto& [id, fields] : entries) ids.push_back(id);
    std::stable_sort(ids.begin(), ids.end(),
                     [&](const std::string& a, const std::string& b) { return SyncView::placeOrder(a, b, entries); });
    return ids;
}

// Whether a name of the manifest stands for a thing the replica has never carried: no id in the
// catalogue, or an id no entity of the replica holds.
bool neverSynced(const TextMap& catalogue, const SyncApply::IDSet& entityIds, std::string_view name) {
    // The catalogue leads from a name to its id, and entityIds holds the ids the replica has
    // entities for, deleted ones included.
    auto id = catalogue.find(name);
    return id == catalogue.end() || !entityIds.contains(id->second);
}

// The view's items by id, for one lookup per item of the manifest: an open-addressed table of each
// id's hash and its place in the view's order, canonically equal ids alike. A library's items are
// too many for tree lookups, and a table of nodes costs an allocation and a cache miss each.
class ItemPlaces {
public:
    // The table stores views and pointers into the given items, which must outlive it. Places
    // count in the order the items are iterated, and plan relies on that when it walks the same
    // items again.
    explicit ItemPlaces(const SyncView::Items& items) {
        // The capacity is a power of two, so the mask can replace a division, and at least twice
        // the item count, so empty slots remain to end each probe. 100 items need 200 slots and
        // get 256; no items still get 16.
        std::size_t capacity = 16;
        while (capacity < items.size() * 2) capacity <<= 1;
        slots_.resize(capacity);
        mask_ = capacity - 1;
        entries_.reserve(items.size());
        for (const auto& [id, item] : items) {
            const std::size_t hash = canonicalHash(id);
            std::size_t at = hash & mask_;
            while (slots_[at].entry != 0) at = (at + 1) & mask_;
            entries_.push_back({id, &item});
            // The size is read after the push, which makes it the place plus one: the first item
            // is stored as 1, leaving 0 to mean empty.
            slots_[at] = {hash, entries_.size()};
        }
    }

    struct Entry {
        std::string_view id;
        const SyncView::Item* item;
    };
    // The id's place in the view's order, or none.
    std::optional<std::size_t> find(std::string_view id) const {
        const std::size_t hash = canonicalHash(id);
        // Probes from the hash's own slot, wrapping at the end, until an empty slot shows that the
        // id is not there. The full hashes are compared first, so the costlier canonical
        // comparison runs only when they agree.
        for (std::size_t at = hash & mask_; slots_[at].entry != 0; at = (at + 1) & mask_)
            if (slots_[at].hash == hash && canonicallyEqual(entries_[slots_[at].entry - 1].id, id))
                return slots_[at].entry - 1;
        return std::nullopt;
    }
    const Entry& operator[](std::size_t place) const { return entries_[place]; }

private:
    struct Slot {
        std::size_t hash = 0;
        std::size_t entry = 0; // place plus one; 0 for an empty slot
    };
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::vector<Entry> entries_;
};

} // namespace

// Splits at every comma and keeps empty pieces: "a,,b" gives "a", "" and "b", and "a," gives "a"
// and "". A value that is not text, or is empty, gives no pieces at all.
std::vector<std::string> SyncApply::commaList(const SyncValue& value) {
    const std::string* text = std::get_if<std::string>(&value.value);
    std::vector<std::string> pieces;
    if (!text || text->empty()) return pieces;
    std::size_t at = 0;
    while (true) {
        const std::size_t comma = text->find(',', at);
        if (comma == std::string::npos) {
            pieces.push_back(text->substr(at));
            break;
        }
        pieces.push_back(text->substr(at, comma - at));
        at = comma + 1;
    }
    return pieces;
}

// Lays one synced item over a local one. Fields read with keepText or keepFlag stay as they were
// when the view lacks them, while the optional ones are cleared. boardNames leads from a board's
// id to its name.
void SyncApply::applyItem(const SyncView::Item& from, LibraryItem& item, const TextMap& boardNames, bool shared) {
    const ItemValues fields(from.fields, kTitle, kAddedAt);
    keepText(fields[kTitle], item.title);
    keepFlag(fields[kStarred], item.starred);
    keepFlag(fields[kTrash], item.deleted);
    // Assigned even when absent, so an item whose trashedAt is gone from the view loses its date.
    item.makeRare().deletedAt = wholeIn<std::uint64_t>(fields[kTrashedAt]);
    item.url = optionalTextIn(fields[kUrl]);
    // Cleared first, so an item ends up in no folder when its board is missing, unknown or without
    // a name.
    item.folder.reset();
    if (const std::string* board = textIn(fields[kBoard]))
        if (auto name = boardNames.find(*board); name != boardNames.end()) item.folder = name->second;
    if (auto addedAt = wholeIn<std::uint64_t>(fields[kAddedAt])) item.addedAt = *addedAt;

    // Tags: those the item has that still count, in its order, then the new ones ascending.
    std::vector<std::string> tags;
    // With item tags b, x, a and view tags a, b, c the result is b, a, c. The list is built aside
    // because the second loop still compares against the item's old tags.
    tags.reserve(from.tags.size());
    for (std::string_view tag : item.tags)
        if (from.tags.contains(tag)) tags.emplace_back(tag);
    for (const std::string& tag : from.tags)
        if (!containsCanonically(item.tags, tag)) tags.push_back(tag);
    item.tags = std::move(tags);

    // Comments travel under the ids the journal derives for the notes.
    if (!item.notes.empty() || !from.comments.empty()) {
        std::vector<JSONValue> notes;
        std::set<std::string, CanonicalLess> kept;
        // A local note whose id the view no longer holds is dropped. The others keep their order
        // and their local content, and their ids are remembered so that the next loop does not add
        // them twice.
        for (auto& [id, note] : Journal::commentIds(item.notes)) {
            if (!from.comments.contains(id)) continue;
            kept.insert(id);
            notes.push_back(std::move(note));
        }
        // Comments the item does not have yet follow in id order. One that is not text, or does
        // not decode, is skipped without stopping the rest.
        for (const auto& [id, value] : from.comments) {
            if (kept.contains(id)) continue;
            const std::string* text = std::get_if<std::string>(&value.value);
            if (!text) continue;
            if (auto note = JSONValue::decode(*text)) notes.push_back(std::move(*note));
        }
        item.notes = std::move(notes);
    }

    // Without this return, an item with no machine fields would lose its fingerprint, palette and
    // other optional values to the assignments below.
    if (from.machine.empty()) return;
    const ItemValues machine(from.machine, kKind, kColor);
    keepText(machine[kKind], item.kind);
    // The file name is taken from the view only in a shared folder; elsewhere the item keeps its
    // own. The name is checked against item.kind, so the kind has to be set before this.
    if (shared)
        if (const std::string* file = textIn(machine[kFile]);
            file && !file->empty() && LibraryItem::fileNameStaysInside(*file, item.kind))
            item.file = *file;
    keepText(machine[kFormat], item.format);
    keepText(machine[kSize], item.size);
    if (auto bytes = wholeIn<std::uint64_t>(machine[kBytes])) item.bytes = *bytes;
    if (auto width = wholeIn<std::uint32_t>(machine[kWidth])) item.width = *width;
    if (auto height = wholeIn<std::uint32_t>(machine[kHeight])) item.height = *height;
    // Cleared when the view has none, and plan then adds a new item without looking for its file.
    item.hash = optionalTextIn(machine[kFingerprint]);
    keepFlag(machine[kAnimated], item.animated);
    item.palette = machine[kPalette] ? commaList(*machine[kPalette]) : std::vector<std::string>{};
    item.ocr = optionalTextIn(machine[kWords]);
    keepFlag(machine[kConverting], item.converting);
    item.makeRare().convertError = optionalTextIn(machine[kConvertError]);
    item.makeRare().previewTitle = optionalTextIn(machine[kLinkTitle]);
    item.makeRare().previewDescription = optionalTextIn(machine[kLinkDescription]);
    keepText(machine[kSource], item.source);
    keepText(machine[kDate], item.date);
    item.makeRare().family = optionalTextIn(machine[kFamily]);
    item.makeRare().foundry = optionalTextIn(machine[kFoundry]);
    // Reset first to tell absent from empty: no text leaves no weights, while an empty text leaves
    // a list that is present and has no entries.
    item.makeRare().weights.reset();
    if (textIn(machine[kWeights])) item.makeRare().weights = commaList(*machine[kWeights]);
    item.makeRare().styles = wholeIn<std::uint32_t>(machine[kStyles]);
    item.makeRare().setId = optionalTextIn(machine[kSet]);
    item.makeRare().path = optionalTextIn(machine[kDrawing]);
    item.makeRare().viewBox = optionalTextIn(machine[kViewBox]);
    item.makeRare().stroke = numberIn(machine[kStroke]);
    item.makeRare().color = optionalTextIn(machine[kColor]);
}

// Gathers what neverSynced needs: the ids of the board, group and tag entities, and the catalogue
// that leads from names to ids.
SyncApply::Known SyncApply::known(const SyncEntities& entities, NameIds::Catalogue catalogue) {
    using Kind = SyncTarget::Kind;
    auto ids = SyncReplica::EntityIDs::of(entities, {Kind::board, Kind::group, Kind::tag});
    return Known{std::move(ids.boards), std::move(ids.groups), std::move(ids.tags), std::move(catalogue)};
}

std::vector<std::string> SyncApply::entityIDs(const SyncEntities& entities) {
    std::vector<std::string> ids;
    ids.reserve(entities.size());
    for (const auto& [target, entity] : entities) ids.push_back(target.id);
    return ids;
}

// Copies out just the items marked as forgotten, then turns their ids into a set so that plan can
// test each item quickly.
SyncApply::IDSet SyncApply::forgottenItems(const SyncEntities& entities) {
    SyncEntities narrowed;
    for (const auto& [target, entity] : entities)
        if (target.kind == SyncTarget::Kind::item && entity.forgotten) narrowed.emplace(target, entity);
    std::vector<std::string> ids = entityIDs(narrowed);
    return IDSet(ids.begin(), ids.end());
}

// Starts from an empty manifest and fills it section by section. Whatever is not copied or rebuilt
// here is missing from the result, so a new manifest field needs a line of its own. forgotten
// holds item ids, and files leads from a fingerprint to the name of a local file.
SyncApply::Plan SyncApply::plan(const SyncView& view, const IDSet& forgotten, const Manifest& manifest,
                                const TextMap& files, bool shared, const Known& known) {
    Plan plan;
    Manifest& out = plan.manifest;
    // These are carried over unchanged, as the view has no say in them.
    out.version = manifest.version;
    out.boardImports = manifest.boardImports;
    out.unreadableItems = manifest.unreadableItems;
    out.unreadableGroups = manifest.unreadableGroups;
    out.unreadableImports = manifest.unreadableImports;
    out.fileUnreadable = manifest.fileUnreadable;

    // Boards, in board order, those without a name left out.
    const Ordered boardOrder = view.boardOrder();
    TextMap boardNames;
    for (const std::string& id : boardOrder)
        if (const std::string* name = textOf(view.boards.at(id), "name")) {
            boardNames[id] = *name;
            // Pairs the name with the id the view uses for it, as is done for groups and tags
            // below.
            plan.adopt.push_back({NameIds::Kind::board, *name, id});
        }
    TextMap groupNames;
    for (const auto& [id, fields] : view.groups)
        if (const std::string* name = textOf(fields, "name")) {
            groupNames[id] = *name;
            plan.adopt.push_back({NameIds::Kind::group, *name, id});
        }
    std::set<std::string, CanonicalLess> tagNames;
    for (const auto& [id, fields] : view.tags)
        if (const std::string* name = textOf(fields, "name")) {
            tagNames.insert(*name);
            plan.adopt.push_back({NameIds::Kind::tag, *name, id});
        }

    for (const std::string& id : boardOrder) {
        auto name = boardNames.find(id);
        if (name == boardNames.end()) continue;
        // Two synced boards of the same name become one folder. Colors and icons are keyed by name
        // too, so the later board in the order wins where both have one.
        if (!containsCanonically(out.folders, name->second)) out.folders.push_back(name->second);
        const SyncFields& fields = view.boards.at(id);
        if (const std::string* color = textOf(fields, "color")) out.folderColors[name->second] = *color;
        if (const std::string* icon = textOf(fields, "icon")) out.folderIcons[name->second] = *icon;
    }
    // The view holds only what a sync has carried. A board, group or tag made here that no sync has
    // carried yet (no id, or one no entity of the replica has, live or deleted) was not deleted
    // elsewhere, only not sent yet: it stays, or an apply before the next send would delete what the
    // person just made. One the replica carried and deleted goes. Kept boards follow the synced ones.
    for (const std::string& board : manifest.folders) {
        // Say "Ideas" is here but not in the view. If the catalogue has no id for it, it stays; if
        // it has one that is among known.boards, the replica once carried the board and it is
        // dropped.
        if (containsCanonically(out.folders, board) || !neverSynced(known.catalogue.boards, known.boards, board))
            continue;
        out.folders.push_back(board);
        if (auto color = manifest.folderColors.find(board); color != manifest.folderColors.end())
            out.folderColors[board] = color->second;
        if (auto icon = manifest.folderIcons.find(board); icon != manifest.folderIcons.end())
            out.folderIcons[board] = icon->second;
    }

    for (const std::string& groupId : placeOrdered(view.groups)) {
        auto name = groupNames.find(groupId);
        if (name == groupNames.end()) continue;
        Ordered members;
        for (const std::string& boardId : boardOrder) {
            const std::string* group = textOf(view.boards.at(boardId), "group");
            // Boards name their group by id, so the members are gathered from the boards rather
            // than read from the group.
            if (group && canonicallyEqual(*group, groupId)) members.push_back(boardId);
        }
        // A board without a groupPlace counts as 0, and equal places fall back to the id, so
        // machines with the same view list the members alike.
        std::stable_sort(members.begin(), members.end(), [&](const std::string& a, const std::string& b) {
            const double placeA = numberOf(view.boards.at(a), "groupPlace").value_or(0);
            const double placeB = numberOf(view.boards.at(b), "groupPlace").value_or(0);
            if (placeA != placeB) return placeA < placeB;
            return canonicalOrder(a, b) < 0;
        });
        BoardGroup group{name->second, {}};
        for (const std::string& boardId : members)
            if (auto boardName = boardNames.find(boardId); boardName != boardNames.end())
                group.boards.push_back(boardName->second);
        out.boardGroups.push_back(std::move(group));
    }
    for (const BoardGroup& group : manifest.boardGroups)
        if (neverSynced(known.catalogue.groups, known.groups, group.name)) out.boardGroups.push_back(group);

    // Tags come in three steps: those of the manifest that the view still has, in their old order,
    // then the view's new ones, then those never synced. With b, x, a here, a, b, c in the view
    // and x never sent, the result is b, a, c, x.
    for (const std::string& tag : manifest.tags)
        if (tagNames.contains(tag) && !containsCanonically(out.tags, tag)) out.tags.push_back(tag);
    for (const std::string& tag : tagNames)
        if (!containsCanonically(manifest.tags, tag)) out.tags.push_back(tag);
    for (const std::string& tag : manifest.tags)
        if (!containsCanonically(out.tags, tag) && neverSynced(known.catalogue.tags, known.tags, tag))
            out.tags.push_back(tag);

    // Existing items, in their order.
    bool itemsChanged = false;
    out.items = manifest.items;
    // The view's items by id, and whether the manifest has each.
    const ItemPlaces synced(view.items);
    // One mark per view item, by its place in the view. Items left unmarked after this loop are
    // the new ones.
    std::vector<char> present(view.items.size(), 0);
    LibraryItem scratch;
    for (std::size_t at = 0; at < out.items.size(); ++at) {
        const LibraryItem& item = out.items[at];
        const std::optional<std::size_t> from = synced.find(item.id);
        if (from) present[*from] = 1;
        if (!forgotten.empty() && forgotten.contains(item.id)) {
            // The item is only named in plan.forget; its entry stays in this manifest, without the
            // view's fields applied.
            plan.forget.push_back(item.id);
            continue;
        }
        // An item the view does not hold stays exactly as it is.
        if (!from) continue;
        // One scratch item for all: assigning into it reuses its texts' memory.
        scratch = item;
        applyItem(*synced[*from].item, scratch, boardNames, shared);
        // An item that comes out the same is not written back, so a view that brings nothing new
        // leaves plan.changed false.
        if (scratch.isEqual(item)) continue;
        out.items.changing(at) = scratch;
        itemsChanged = true;
    }

    // New items, in ascending id order, after the existing ones.
    std::size_t place = 0;
    for (const auto& [id, viewItem] : view.items) {
        // The place must move on for every view item, skipped or not, to stay level with the
        // marks. It does, because the increment sits in the first operand, which is always
        // evaluated.
        if (present[place++] || (!forgotten.empty() && forgotten.contains(id))) continue;
        LibraryItem item;
        item.id = id;
        // A dash stands as the size until the machine fields bring a text for it.
        item.size = "\u2014";
        item.addedAt = wholeIn<std::uint64_t>(valueOf(viewItem.fields, "addedAt")).value_or(0);
        applyItem(viewItem, item, boardNames, shared);
        // Outside a shared folder the file has to be found here by its fingerprint. Links, and
        // items without a fingerprint, go in without one.
        if (!shared && item.hash && item.kind != "link") {
            auto file = files.find(*item.hash);
            if (file == files.end()) {
                // The waiting entry holds a signed count, so a size above 2^63 - 1 is given as 0
                // rather than turning negative.
                const std::int64_t bytes = item.bytes > std::uint64_t(std::numeric_limits<std::int64_t>::max())
                                               ? 0
                                               : static_cast<std::int64_t>(item.bytes);
                // A waiting item is left out of the manifest and does not count as a change. Its
                // id is still missing next time, so a later plan meets it as new again and can add
                // it once files has its fingerprint.
                plan.waiting.push_back({item.id, *item.hash, item.format, item.title, bytes});
                continue;
            }
            item.file = file->second;
        }
        out.items.push_back(std::move(item));
        itemsChanged = true;
    }

    // Order counts here: the same folders or tags in another sequence are a change. Adopted names,
    // forgotten items and waiting ones are not, so callers must look at those lists even when this
    // is false.
    plan.changed = itemsChanged || out.folders != manifest.folders || out.tags != manifest.tags ||
                   out.folderColors != manifest.folderColors || out.folderIcons != manifest.folderIcons ||
                   out.boardGroups != manifest.boardGroups;
    return plan;
}

// Copies the fields that canvasThingRefs only points to, so this result may outlive the maps it
// came from.
CanonicalMap<SyncApply::Things> SyncApply::canvasThings(const SyncView::FieldsByID& boards,
                                                        const SyncView::FieldsByID& things,
                                                        const CanonicalFlatMap<SyncOrder>& made) {
    CanonicalMap<Things> result;
    for (const auto& [board, refs] : canvasThingRefs(boards, things, made)) {
        Things& list = result[board];
        list.reserve(refs.size());
        for (const auto& [id, fields] : refs) list.emplace_back(std::string(id), *fields);
    }
    return result;
}

// The result refers into things, which must stay alive and unchanged while it is used. A null only
// means every board; otherwise boards outside the set are left out.
CanonicalMap<SyncApply::ThingRefs> SyncApply::canvasThingRefs(const SyncView::FieldsByID& boards,
                                                              const SyncView::FieldsByID& things,
                                                              const CanonicalFlatMap<SyncOrder>& made,
                                                              const IDSet* only) {
    struct Entry {
        std::string_view id;
        const SyncFields* fields;
        const SyncOrder* made;
    };
    CanonicalMap<std::vector<Entry>> byBoard;
    // Keys are in order, so the things of one board come together: the board is looked up once a run.
    std::vector<Entry>* current = nullptr; // none while the run's board is not wanted
    std::optional<std::string_view> currentBoard;
    auto order = made.begin();
    for (const auto& [key, fields] : things) {
        // A key is the board's id, a slash and the thing's id: "b1/t9" is thing t9 on board b1.
        // The first slash splits it, so later ones belong to the thing, and a key without a slash
        // is skipped.
        const std::size_t slash = key.find('/');
        if (slash == std::string::npos) continue;
        const std::string_view board = std::string_view(key).substr(0, slash);
        if (board != currentBoard) {
            current = !only || only->contains(board) ? &byBoard[std::string(board)] : nullptr;
            currentBoard = board;
        }
        if (!current) continue;
        // `made` has mostly the same keys as `things`: walk it alongside, searching only when it differs.
        if (order == made.end() || order->first != key) order = made.find(key);
        const SyncOrder* madeOrder = order == made.end() ? nullptr : &order->second;
        current->push_back({std::string_view(key).substr(slash + 1), &fields, madeOrder});
        if (order != made.end()) ++order;
    }

    CanonicalMap<ThingRefs> result;
    JSONParser parser;
    for (auto& [board, entries] : byBoard) {
        // Things with no known making order come first, by id, and the rest follow in the order
        // they were made. Putting one kind wholly before the other keeps the comparison consistent
        // for the sort.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (!a.made || !b.made) {
                if (a.made != b.made) return a.made == nullptr;
                return canonicalOrder(a.id, b.id) < 0;
            }
            return *a.made < *b.made;
        });
        std::vector<std::string> canvasOrder;
        if (auto fields = boards.find(board); fields != boards.end())
            if (const std::string* text = textOf(fields->second, "canvasOrder"))
                if (auto root = parser.parse(*text); root && root->isArray()) {
                    std::vector<std::string> ids;
                    // The stored order is used whole or not at all: a single element that is not
                    // text discards it, and the board falls back to the making order.
                    bool allTexts = true;
                    for (JSONElement element : root->elements()) {
                        auto id = element.string();
                        if (!id) {
                            allTexts = false;
                            break;
                        }
                        ids.emplace_back(*id);
                    }
                    if (allTexts) canvasOrder = std::move(ids);
                }
        ThingRefs& list = result[board];
        list.reserve(entries.size());
        std::vector<bool> placed(entries.size(), false);
        if (!canvasOrder.empty()) {
            CanonicalMap<std::size_t> places;
            for (std::size_t at = 0; at < entries.size(); ++at) places.emplace(std::string(entries[at].id), at);
            // Ids with no thing on the board, and repeats, are passed over. With things t1, t2, t3
            // and a stored order of t3, t9, t1, t3 this places t3 and t1, and t2 follows from the
            // loop below.
            for (const std::string& id : canvasOrder) {
                auto found = places.find(id);
                if (found == places.end() || placed[found->second]) continue;
                placed[found->second] = true;
                list.emplace_back(entries[found->second].id, entries[found->second].fields);
            }
        }
        // Things the stored order does not name go last, in their sorted order, so none is lost.
        // With no stored order this loop places them all.
        for (std::size_t at = 0; at < entries.size(); ++at)
            if (!placed[at]) list.emplace_back(entries[at].id, entries[at].fields);
    }
    return result;
}

} // namespace roza
