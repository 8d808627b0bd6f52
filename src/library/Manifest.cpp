#include "library/Manifest.h"

#include "base/JSONFields.h"
#include "base/JSONParser.h"
#include "base/ThreadPool.h"
#include "library/ItemBlock.h"
#include "library/ManifestSlices.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace roza {

namespace {

template <class Record, class List> void readList(const JSONElement& list, List& records, std::vector<JSONValue>& raw) {
    records.reserve(records.size() + list.count());
    for (JSONElement entry : list.elements()) {
        if (auto record = Record::decode(entry))
            records.push_back(std::move(*record));
        else
            raw.push_back(entry.value());
    }
}

// "version" of the tolerant reading: a number, not a flag, whole, from 0 to 2^32 - 1.
std::optional<std::uint32_t> versionOf(const JSONElement& element) {
    constexpr double most = std::numeric_limits<std::uint32_t>::max();
    switch (element.type()) {
    case JSONElement::Type::signedInteger:
    case JSONElement::Type::unsignedInteger:
    case JSONElement::Type::floating: {
        double value = *element.number();
        if (value >= 0 && value <= most && std::floor(value) == value) return static_cast<std::uint32_t>(value);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

void trimItems(Manifest& manifest) {
    auto& items = manifest.items;
    if ((items.capacity() - items.size()) * 8 > items.size()) items.shrink_to_fit();
}

std::vector<std::string> sorted(std::set<std::string, CanonicalLess> texts) {
    return {std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end())};
}

// A file that is not a JSON object with an "items" list: only what can be rescued, for showing.
Manifest unreadableManifest(std::string_view bytes) {
    Manifest manifest;
    manifest.fileUnreadable = true;
    manifest.items = Manifest::salvageItems(bytes);
    std::set<std::string, CanonicalLess> folders, tags;
    for (const LibraryItem& item : manifest.items) {
        if (item.folder && !item.folder->empty()) folders.insert(*item.folder);
        tags.insert(item.tags.begin(), item.tags.end());
    }
    manifest.folders = sorted(std::move(folders));
    manifest.tags = sorted(std::move(tags));
    trimItems(manifest);
    return manifest;
}

// Items in slices of this many, each decoded on its own thread and joined in order.
constexpr std::size_t kDecodeSlice = 1024;
// From this many slices on, the list is walked alongside their decoding (see readItems).
constexpr std::size_t kSlicesWalkedAlongside = 32;

// A parse of a long list leaves some two bytes of buffers per byte of text, which the kernel takes
// some 10 ms to take back for a list of 100,000 items; the reading does not wait for that, and a
// short text's parser goes at once.
void letGoOfParser(std::unique_ptr<JSONParser> parser, std::size_t textBytes) {
    constexpr std::size_t kLongText = std::size_t(1) << 20;
    if (textBytes < kLongText) return;
    ThreadPool::userInitiated().async([parser = std::shared_ptr<JSONParser>(std::move(parser))] {});
}

// `text`, when given, is the text `bytes` views, read only for this parse: the parse holds every
// value of a list that reads whole, so the text is let go of before the items are decoded beside it.
Manifest readParsed(const std::optional<JSONElement>& root, std::string_view bytes, std::string* text = nullptr) {
    if (!root || !root->isObject()) return unreadableManifest(bytes);
    static constexpr std::array<std::string_view, 8> keys = {
        "version", "items", "tags", "folders", "folder_colors", "folder_icons", "board_groups", "board_imports"};
    auto m = collectMembers(*root, keys);
    if (!m[1] || !m[1]->isArray()) return unreadableManifest(bytes);
    if (text) std::string().swap(*text);

    Manifest manifest;
    Manifest::readItems(*m[1], manifest);
    if (m[6] && m[6]->isArray()) Manifest::readGroups(*m[6], manifest);
    if (m[7] && m[7]->isArray()) Manifest::readImports(*m[7], manifest);
    if (m[0])
        if (auto version = versionOf(*m[0])) manifest.version = *version;
    manifest.tags = Manifest::textList(*root, "tags");
    manifest.folders = Manifest::textList(*root, "folders");
    manifest.folderColors = Manifest::textMap(*root, "folder_colors");
    manifest.folderIcons = Manifest::textMap(*root, "folder_icons");
    trimItems(manifest);
    return manifest;
}

// Lets go of the parse of the entries the slices of a list have decoded, once all those before a
// place are (slices end in any order), a few slices at a time.
class ParseLetGo {
public:
    ParseLetGo(const std::vector<JSONElement>& entries, std::size_t slices, bool longList)
        : entries_(entries), done_(longList ? slices : 0, false) {}

    void decoded(std::size_t slice) {
        if (done_.empty()) return;
        std::lock_guard guard(lock_);
        done_[slice] = true;
        while (decodedUpTo_ < done_.size() && done_[decodedUpTo_]) ++decodedUpTo_;
        // The last slice keeps its entries, and with them the end of the list.
        if (decodedUpTo_ >= done_.size() || decodedUpTo_ - letGoUpTo_ < kSlicesAtOnce) return;
        JSONElement::letGoBetween(entries_[letGoUpTo_ * kDecodeSlice], entries_[decodedUpTo_ * kDecodeSlice]);
        letGoUpTo_ = decodedUpTo_;
    }

private:
    static constexpr std::size_t kSlicesAtOnce = 8;
    const std::vector<JSONElement>& entries_;
    std::mutex lock_;
    std::vector<bool> done_;
    std::size_t decodedUpTo_ = 0, letGoUpTo_ = 0;
};

} // namespace

// One reading serves both the whole-file decode and the entry-by-entry one: when every entry is a
// valid record the entry-by-entry result is the whole decode's, and the text is parsed only once.
bool Manifest::isBlank(std::string_view bytes) {
    for (char c : bytes)
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ') return false;
    return true;
}

Manifest Manifest::parse(std::string_view bytes) {
    if (isBlank(bytes)) return empty();
    if (auto sliced = readListTextInSlices(bytes)) return std::move(*sliced);
    auto parser = std::make_unique<JSONParser>(JSONShape::manyValues);
    Manifest manifest = readParsed(parser->parse(bytes), bytes);
    letGoOfParser(std::move(parser), bytes.size());
    return manifest;
}

// A list that reads whole lets go of its text once parsed (the bytes are left empty). Read by one
// parse, it lets go of it before its items are decoded, the text and the items never held at once;
// read in slices, the text is held beside the items, but not the parse of the whole beside either.
Manifest Manifest::parseInPlace(std::string& bytes) {
    if (isBlank(bytes)) return empty();
    if (auto sliced = readListTextInSlices(bytes)) {
        std::string().swap(bytes);
        return std::move(*sliced);
    }
    return parseWholeInPlace(bytes);
}

Manifest Manifest::parseWholeInPlace(std::string& bytes) {
    if (isBlank(bytes)) return empty();
    auto parser = std::make_unique<JSONParser>(JSONShape::manyValues);
    const std::size_t size = bytes.size();
    // Parsed before the text is viewed: the parse may move the bytes to make room for its padding.
    const std::optional<JSONElement> root = parser->parseInPlace(bytes);
    Manifest manifest = readParsed(root, bytes, &bytes);
    letGoOfParser(std::move(parser), size);
    return manifest;
}

void Manifest::readItems(const JSONElement& list, Manifest& into) {
    const std::size_t count = list.count();
    if (count < 2 * kDecodeSlice) {
        readList<LibraryItem>(list, into.items, into.unreadableItems);
        return;
    }
    // The entries are found by walking the list, one read through the parse after another (some
    // 5 ms for 100,000 items). A long list's walk is the first task of the loop, and each slice is
    // decoded as soon as the walk has passed it; a shorter list is walked first, as waking its
    // slices one by one as the walk passed them took longer than its walk (0.5 ms for 10,000).
    const std::size_t slices = (count + kDecodeSlice - 1) / kDecodeSlice;
    const bool walkAlongside = slices >= kSlicesWalkedAlongside;
    std::vector<JSONElement> entries(count, list);
    std::vector<std::atomic<int>> walked(slices); // 1 once the walk has passed the slice
    auto walk = [&] {
        std::size_t at = 0;
        for (JSONElement entry : list.elements()) {
            entries[at++] = entry;
            if (at % kDecodeSlice == 0 || at == count) {
                std::atomic<int>& passed = walked[(at - 1) / kDecodeSlice];
                passed.store(1, std::memory_order_release);
                passed.notify_one();
            }
        }
    };
    if (!walkAlongside) walk();
    // Each slice decodes its entries into their places; an entry that is not an item leaves its
    // place empty and its value is kept for the raw entries below, in file order as the records do.
    std::vector<ItemList::Kept> decoded(count);
    std::vector<std::vector<JSONValue>> unreadable(slices); // each slice's, in order
    // The parse of a long list gives back what the slices decoded so far as they go, so that the
    // parse and the items are not both held whole (some 0.9 and 1.1 GB at a million items).
    ParseLetGo letGo(entries, slices, walkAlongside);
    ThreadPool::userInitiated().parallelFor(slices + (walkAlongside ? 1 : 0), [&](std::size_t task) {
        if (walkAlongside) {
            if (task == 0) return walk();
            --task;
        }
        const std::size_t from = task * kDecodeSlice, to = std::min(count, from + kDecodeSlice);
        walked[task].wait(0, std::memory_order_acquire);
        ItemBlock block(to - from);
        for (std::size_t at = from; at < to; ++at) {
            if (block.readNext(JSONTapeValue(entries[at])))
                decoded[at] = block.keepLast();
            else
                unreadable[task].push_back(entries[at].value());
        }
        letGo.decoded(task);
    });
    into.items.reserve(into.items.size() + count);
    for (std::size_t slice = 0; slice < slices; ++slice) {
        auto raw = unreadable[slice].begin();
        const std::size_t from = slice * kDecodeSlice, to = std::min(count, from + kDecodeSlice);
        for (std::size_t at = from; at < to; ++at) {
            if (decoded[at])
                into.items.pushNode(std::move(decoded[at]));
            else
                into.unreadableItems.push_back(std::move(*raw++));
        }
    }
}

void Manifest::readGroups(const JSONElement& list, Manifest& into) {
    readList<BoardGroup>(list, into.boardGroups, into.unreadableGroups);
}

void Manifest::readImports(const JSONElement& list, Manifest& into) {
    readList<BoardImportJob>(list, into.boardImports, into.unreadableImports);
}

std::vector<std::string> Manifest::textList(const JSONElement& top, std::string_view key) {
    std::vector<std::string> texts;
    auto list = top.member(key);
    if (!list || !list->isArray()) return texts;
    texts.reserve(list->count());
    for (JSONElement entry : list->elements())
        if (auto text = entry.string()) texts.emplace_back(*text);
    return texts;
}

TextMap Manifest::textMap(const JSONElement& top, std::string_view key) {
    TextMap texts;
    auto object = top.member(key);
    if (!object || !object->isObject()) return texts;
    for (auto [name, value] : object->members())
        if (auto text = value.string()) texts.insert_or_assign(std::string(name), std::string(*text));
    return texts;
}

Manifest Manifest::unreadable(std::string_view bytes) { return unreadableManifest(bytes); }

std::vector<LibraryItem> Manifest::salvageItems(std::string_view bytes) {
    std::vector<LibraryItem> items;
    std::size_t key = bytes.find("\"items\"");
    if (key == std::string_view::npos) return items;
    std::size_t open = bytes.find('[', key + 7);
    if (open == std::string_view::npos) return items;

    JSONParser parser;
    long depth = 0;
    bool inString = false;
    bool escaped = false;
    std::size_t start = 0;
    for (std::size_t at = open + 1; at < bytes.size(); ++at) {
        char c = bytes[at];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{') {
            if (depth == 0) start = at;
            ++depth;
        } else if (c == '}') {
            if (depth == 1) {
                auto object = parser.parse(bytes.substr(start, at + 1 - start));
                if (object)
                    if (auto item = LibraryItem::decode(*object)) items.push_back(std::move(*item));
                depth = 0;
            } else {
                --depth;
            }
        } else if (c == ']' && depth == 0) {
            break;
        }
    }
    return items;
}

BoardImportJob* Manifest::boardImport(std::string_view id) {
    return const_cast<BoardImportJob*>(std::as_const(*this).boardImport(id));
}

const BoardImportJob* Manifest::boardImport(std::string_view id) const {
    for (const BoardImportJob& job : boardImports)
        if (job.id == id) return &job;
    return nullptr;
}

} // namespace roza
