#include "cloud/ArchiveList.h"

#include "base/JSONParser.h"
#include "base/Text.h"
#include "base/ThreadPool.h"
#include "intake/LinkKey.h"
#include "library/BoardImportJob.h"
#include "library/LibraryActionError.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <iterator>

namespace roza {

namespace {

enum Field {
    kId,
    kKind,
    kTitle,
    kFile,
    kTags,
    kFolder,
    kNotes,
    kStarred,
    kDeleted,
    kUrl,
    kHash,
    kSetId,
    kPreviewImage,
    kPreviewTitle,
    kPreviewDescription,
    kFieldCount
};
constexpr std::array<std::string_view, kFieldCount> kFieldKeys = {
    "id",     "kind",  "title",        "file",         "tags",
    "folder", "notes", "starred",      "deleted",      "url",
    "hash",   "setId", "previewImage", "previewTitle", "previewDescription"};

using Slots = std::array<std::optional<JSONElement>, kFieldCount>;

// The field a member name stands for, or kFieldCount. An item of a list holds many members no field
// reads (sizes, dates, colours): one look at the name's length passes most of them over.
Field fieldNamed(std::string_view name) {
    const auto either = [&](Field a, Field b) {
        return name == kFieldKeys[a] ? a : name == kFieldKeys[b] ? b : kFieldCount;
    };
    switch (name.size()) {
    case 2:
        return either(kId, kId);
    case 3:
        return either(kUrl, kUrl);
    case 4:
        return name == kFieldKeys[kKind] ? kKind : name == kFieldKeys[kFile] ? kFile : either(kTags, kHash);
    case 5:
        return name == kFieldKeys[kTitle] ? kTitle : either(kNotes, kSetId);
    case 6:
        return either(kFolder, kFolder);
    case 7:
        return either(kStarred, kDeleted);
    case 12:
        return either(kPreviewImage, kPreviewTitle);
    case 18:
        return either(kPreviewDescription, kPreviewDescription);
    default:
        return kFieldCount;
    }
}

// The members of an item under the fields' names, of repeated names the last.
Slots slotsOf(const JSONElement& value) {
    Slots slots;
    for (const auto [name, member] : value.members())
        if (const Field field = fieldNamed(name); field != kFieldCount) slots[field] = member;
    return slots;
}

// Whether an item's members have the types a readable item has: texts and flags that, when present,
// are one; board, address, fingerprint and set that may also be null; tags all texts; notes a list.
// The id and the preview fields never refuse an item.
bool readable(const Slots& slots) {
    const auto text = [&](Field field) { return !slots[field] || slots[field]->string(); };
    const auto flag = [&](Field field) { return !slots[field] || slots[field]->boolean(); };
    const auto textOrNull = [&](Field field) {
        return !slots[field] || slots[field]->isNull() || slots[field]->string();
    };
    if (!text(kKind) || !text(kTitle) || !text(kFile) || !flag(kStarred) || !flag(kDeleted) || !textOrNull(kFolder) ||
        !textOrNull(kUrl) || !textOrNull(kHash) || !textOrNull(kSetId))
        return false;
    if (const auto& tags = slots[kTags]) {
        if (!tags->isArray()) return false;
        for (const JSONElement tag : tags->elements())
            if (!tag.string()) return false;
    }
    return !slots[kNotes] || slots[kNotes]->isArray();
}

// A member of a readable item as a text: empty when missing.
std::string_view textOf(const Slots& slots, Field field) {
    return slots[field] ? *slots[field]->string() : std::string_view();
}

// A member of a readable item that may be missing or null.
std::optional<std::string_view> optionalTextOf(const Slots& slots, Field field) {
    if (!slots[field] || slots[field]->isNull()) return std::nullopt;
    return slots[field]->string();
}

std::optional<std::string> copied(std::optional<std::string_view> text) {
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// A text taken when it is one, never a reason to refuse.
std::optional<std::string> looseText(const std::optional<JSONElement>& value, bool nonEmpty) {
    if (!value) return std::nullopt;
    const auto text = value->string();
    if (!text || (nonEmpty && text->empty())) return std::nullopt;
    return std::string(*text);
}

// The item of readable members.
ArchivedItem itemOf(const Slots& slots) {
    ArchivedItem item;
    item.kind = textOf(slots, kKind);
    item.title = textOf(slots, kTitle);
    item.file = textOf(slots, kFile);
    item.starred = slots[kStarred] && *slots[kStarred]->boolean();
    item.deleted = slots[kDeleted] && *slots[kDeleted]->boolean();
    item.folder = copied(optionalTextOf(slots, kFolder));
    item.url = copied(optionalTextOf(slots, kUrl));
    item.hash = copied(optionalTextOf(slots, kHash));
    item.setId = copied(optionalTextOf(slots, kSetId));
    if (const auto& tags = slots[kTags])
        for (const JSONElement tag : tags->elements()) item.tags.emplace_back(*tag.string());
    if (const auto& notes = slots[kNotes])
        for (const JSONElement note : notes->elements()) item.notes.push_back(note.value());
    item.id = looseText(slots[kId], false);
    item.previewImage = looseText(slots[kPreviewImage], false);
    item.previewTitle = looseText(slots[kPreviewTitle], true);
    item.previewDescription = looseText(slots[kPreviewDescription], true);
    return item;
}

std::vector<std::string> textElements(const JSONElement& array) {
    std::vector<std::string> out;
    for (const JSONElement element : array.elements())
        if (const auto text = element.string()) out.emplace_back(*text);
    return out;
}

[[noreturn]] void refuse(std::string_view failureText) { throw LibraryActionError(std::string(failureText)); }

// A map of texts; false when the value is not an object or a member is not a text.
bool readTextMap(const std::optional<JSONElement>& value, std::map<std::string, std::string>& out) {
    if (!value) return true;
    if (!value->isObject()) return false;
    for (const auto [key, member] : value->members()) {
        const auto text = member.string();
        if (!text) return false;
        out.insert_or_assign(std::string(key), std::string(*text));
    }
    return true;
}

} // namespace

std::optional<ArchivedItem> ArchivedItem::read(const JSONElement& value) {
    if (!value.isObject()) return std::nullopt;
    const Slots slots = slotsOf(value);
    if (!readable(slots)) return std::nullopt;
    return itemOf(slots);
}

JSONValue ArchivedItem::patch() const {
    JSONObject members;
    if (!trimmed(title).empty()) members.set("title", JSONValue::string(title));
    if (folder) members.set("folder", JSONValue::string(*folder));
    if (!tags.empty()) {
        JSONValue::Array list;
        list.reserve(tags.size());
        for (const std::string& tag : tags) list.push_back(JSONValue::string(tag));
        members.set("tags", JSONValue::array(std::move(list)));
    }
    if (!notes.empty()) members.set("notes", JSONValue::array(notes));
    if (starred) members.set("starred", JSONValue::boolean(true));
    if (url && !url->empty()) members.set("url", JSONValue::string(*url));
    return JSONValue::object(std::move(members));
}

namespace LibraryArchive {

namespace {

// Items of a list checked by one task of the pool at a time.
constexpr std::size_t kSliceItems = 2048;

// Reads every item of the list, each slice of kSliceItems items by one task of the pool into its own
// `Slice`, `take(slice, slots)` called for each readable item of the slice in order. A list of
// 100,000 items takes some 1 µs an item to check: one thread took most of a run's first pass.
// The slices are found by walking the list (6 to 17 ms for 100,000 items), the pool's first task,
// and each is checked as soon as the walk has passed its start. False when an item is not an object
// or its members have types that refuse it.
template <class Slice, class Take>
bool readItems(const JSONElement& items, std::vector<Slice>& slices, const Take& take) {
    const std::size_t count = items.count();
    slices.assign((count + kSliceItems - 1) / kSliceItems, Slice{});
    std::vector<std::optional<JSONElement::ArrayIterator>> starts(slices.size());
    std::vector<std::atomic<int>> walked(slices.size()); // 1 once the walk has passed the slice's start
    const auto walk = [&] {
        std::size_t at = 0;
        for (auto element = items.elements().begin(), end = items.elements().end(); element != end; ++element, ++at) {
            if (at % kSliceItems != 0) continue;
            starts[at / kSliceItems] = element;
            walked[at / kSliceItems].store(1, std::memory_order_release);
            walked[at / kSliceItems].notify_one();
        }
    };
    std::atomic<bool> refused{false};
    // Tasks are begun in order, so the walk has begun before any slice waits for it.
    ThreadPool::userInitiated().parallelFor(slices.size() + 1, [&](std::size_t task) {
        if (task == 0) return walk();
        const std::size_t slice = task - 1;
        walked[slice].wait(0, std::memory_order_acquire);
        auto element = *starts[slice];
        for (std::size_t left = std::min(kSliceItems, count - slice * kSliceItems); left > 0; --left, ++element) {
            if (refused.load(std::memory_order_relaxed)) return;
            const JSONElement item = *element;
            if (!item.isObject()) return refused.store(true);
            const Slots slots = slotsOf(item);
            if (!readable(slots)) return refused.store(true);
            take(slices[slice], slots);
        }
    });
    return !refused;
}

// The list but its items, which `readItems` reads.
ArchivedList readList(const std::optional<JSONElement>& root, std::string_view failureText,
                      std::optional<JSONElement>& items) {
    if (!root || !root->isObject()) refuse(failureText);
    static constexpr std::array<std::string_view, 6> keys = {"items", "folder_colors", "folder_icons",
                                                             "tags",  "folders",       "board_groups"};
    std::array<std::optional<JSONElement>, keys.size()> slots;
    root->collectMembers(keys.data(), keys.size(), slots.data());
    if (slots[0] && !slots[0]->isArray()) refuse(failureText);
    items = slots[0];
    ArchivedList list;
    if (!readTextMap(slots[1], list.folderColors) || !readTextMap(slots[2], list.folderIcons)) refuse(failureText);
    if (slots[3] && slots[3]->isArray()) list.tags = textElements(*slots[3]);
    if (slots[4] && slots[4]->isArray()) list.folders = textElements(*slots[4]);
    if (slots[5] && slots[5]->isArray()) {
        for (const JSONElement element : slots[5]->elements()) {
            if (!element.isObject()) continue;
            const auto name = element.member("name");
            const auto text = name ? name->string() : std::nullopt;
            if (!text) continue;
            BoardGroup group;
            group.name = std::string(*text);
            if (const auto boards = element.member("boards"); boards && boards->isArray())
                group.boards = textElements(*boards);
            list.boardGroups.push_back(std::move(group));
        }
    }
    return list;
}

ArchivedList readWholeList(const std::optional<JSONElement>& root, std::string_view failureText) {
    std::optional<JSONElement> items;
    ArchivedList list = readList(root, failureText, items);
    if (!items) return list;
    std::vector<std::vector<ArchivedItem>> slices;
    if (!readItems(*items, slices,
                   [](std::vector<ArchivedItem>& slice, const Slots& slots) { slice.push_back(itemOf(slots)); }))
        refuse(failureText);
    list.items.reserve(items->count());
    for (auto& slice : slices) std::move(slice.begin(), slice.end(), std::back_inserter(list.items));
    return list;
}

} // namespace

ArchivedList parseList(std::string_view bytes, std::string_view failureText) {
    JSONParser parser(JSONShape::manyValues);
    return readWholeList(parser.parse(bytes), failureText);
}

ArchivedList parseList(std::string& bytes, std::string_view failureText, JSONParser& parser) {
    return readWholeList(parser.parseInPlace(bytes), failureText);
}

ListToBring parseListToBring(std::string& bytes, std::string_view failureText, JSONParser& parser,
                             const KnownSets& known) {
    return parseListToBring(bytes, failureText, parser, [&]() -> const KnownSets& { return known; });
}

ListToBring parseListToBring(std::string& bytes, std::string_view failureText, JSONParser& parser,
                             const std::function<const KnownSets&()>& knownOnceParsed) {
    ListToBring read;
    std::optional<JSONElement> items;
    read.list = readList(parser.parseInPlace(bytes), failureText, items);
    if (!items) return read;
    const KnownSets& known = knownOnceParsed();
    // What a slice keeps: the items it brings, and those already here, each with its place among
    // the slice's items to bring.
    struct Slice {
        std::vector<ArchivedItem> bring;
        std::vector<ItemHere> here;
        std::int64_t hereCount = 0;
    };
    std::vector<Slice> slices;
    if (!readItems(*items, slices, [&](Slice& slice, const Slots& slots) {
            if (slots[kDeleted] && *slots[kDeleted]->boolean()) return;
            const auto url = optionalTextOf(slots, kUrl);
            const auto hash = optionalTextOf(slots, kHash);
            if (!isAlreadyHere(textOf(slots, kKind), textOf(slots, kFile), url, hash, known))
                return slice.bring.push_back(itemOf(slots));
            ++slice.hereCount;
            if (auto id = looseText(slots[kId], false))
                slice.here.push_back({std::move(*id), copied(hash), copied(url), slice.bring.size()});
        }))
        refuse(failureText);
    std::size_t bring = 0, here = 0;
    for (const Slice& slice : slices) {
        bring += slice.bring.size();
        here += slice.here.size();
    }
    read.list.items.reserve(bring);
    read.here.reserve(here);
    for (Slice& slice : slices) {
        const std::size_t before = read.list.items.size();
        for (ItemHere& here : slice.here) {
            here.bringBefore += before;
            read.here.push_back(std::move(here));
        }
        read.hereCount += slice.hereCount;
        std::move(slice.bring.begin(), slice.bring.end(), std::back_inserter(read.list.items));
    }
    return read;
}

std::optional<std::string> safeFileName(std::string_view file) {
    std::string name = trimmed(file);
    if (name.empty() || name.front() == '.' || name.find_first_of("/\\:") != std::string::npos ||
        hasControlCharacter(name))
        return std::nullopt;
    return name;
}

bool isAlreadyHere(std::string_view kind, std::string_view file, std::optional<std::string_view> url,
                   std::optional<std::string_view> hash, const KnownSets& known) {
    if (ArchivedItem::isLinkEntry(kind, file)) return url && known.linkKeys.contains(normalisedLinkKey(*url));
    return hash && known.hashes.contains(*hash);
}

bool isAlreadyHere(const ArchivedItem& item, const KnownSets& known) {
    return isAlreadyHere(item.kind, item.file, item.url, item.hash, known);
}

void ImportSummary::fail(const std::string& title) {
    ++failed;
    if (failedTitles.size() < kMostFailedTitles) failedTitles.push_back(title);
}

std::optional<ArchivedItem> takeByHash(Buckets& buckets, const std::string& hash) {
    // std::map orders its keys by their bytes, which is UTF-8 byte order.
    for (auto bucket = buckets.begin(); bucket != buckets.end(); ++bucket) {
        auto& items = bucket->second;
        for (auto item = items.begin(); item != items.end(); ++item) {
            if (item->hash != hash) continue;
            ArchivedItem taken = std::move(*item);
            items.erase(item);
            if (items.empty()) buckets.erase(bucket);
            return taken;
        }
    }
    return std::nullopt;
}

std::vector<std::size_t> batchSizes(const std::vector<const ArchivedItem*>& items) {
    std::vector<std::size_t> sizes;
    for (std::size_t at = 0; at < items.size(); ++at) {
        const ArchivedItem& item = *items[at];
        const bool startsBatch = at == 0 || (items[at - 1]->kind == "icon") != (item.kind == "icon") ||
                                 (item.kind == "icon" && items[at - 1]->setId != item.setId);
        if (startsBatch)
            sizes.push_back(1);
        else
            ++sizes.back();
    }
    return sizes;
}

} // namespace LibraryArchive

} // namespace roza
