// The MCP server's tools: the check that a call may run, the five reading tools over a kept reading
// of the open library, and the two saving tools, which save through the intake as every other save.

#include "base/BestKept.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "base/Text.h"
#include "bridge/MCPServer.h"
#include "chat/AskSearch.h"
#include "intake/FilePrint.h"
#include "intake/Importer.h"
#include "intake/LinkSaves.h"
#include "intake/LooksReader.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/SharedLibrary.h"
#include "platform/Picture.h"
#include "prefs/Channel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>

namespace roza {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSearchCandidates = 500;

// A text argument counts only when it is a JSON string.
std::optional<std::string> textArgument(const JSONValue& arguments, std::string_view key) {
    const JSONValue* value = arguments.valueForKey(key);
    if (!value || !value->stringValue()) return std::nullopt;
    return *value->stringValue();
}

// A text argument whose trimmed form is not empty, as it was given.
std::optional<std::string> filledArgument(const JSONValue& arguments, std::string_view key) {
    auto value = textArgument(arguments, key);
    if (value && trimmed(*value).empty()) return std::nullopt;
    return value;
}

std::string cut(std::string_view text, std::size_t count) {
    // A character is rarely more than a few bytes: the count is looked for in a bounded head, so a
    // text of many megabytes costs no more than a short one.
    std::string kept = clippedCharacters(text.substr(0, std::min(text.size(), count * 64)), count);
    if (kept.size() < text.size()) kept += "\u2026";
    return kept;
}

JSONValue text(std::string value) { return JSONValue::string(std::move(value)); }

// An icon's markup as UTF-8 text: the whole file, or of a longer one its first kMostIconBytes cut
// back to a whole character (`whole` then false); none when it cannot be read or is no UTF-8 text.
std::optional<std::string> iconMarkup(const fs::path& file, bool& whole) {
    const int fd = openRegularFile(file);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    const bool read = readOpenedInto(fd, bytes, 0, MCPServer::kMostIconBytes + 1);
    ::close(fd);
    if (!read) return std::nullopt;
    whole = bytes.size() <= MCPServer::kMostIconBytes;
    if (!whole) {
        std::size_t end = MCPServer::kMostIconBytes;
        while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
        bytes.resize(end);
    }
    if (!isValidUtf8(bytes)) return std::nullopt;
    return bytes;
}

JSONValue texts(const std::vector<std::string>& values) {
    JSONValue::Array array;
    array.reserve(values.size());
    for (const std::string& value : values) array.push_back(JSONValue::string(value));
    return JSONValue::array(std::move(array));
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a == b || fullLowercased(a) == fullLowercased(b);
}

struct Filters {
    std::optional<std::string> kind, board, tag;
    bool passes(const LibraryItem& item) const {
        if (kind && item.kind != *kind) return false;
        if (board && !(item.folder && sameIgnoringCase(*item.folder, *board))) return false;
        if (tag && std::none_of(item.tags.begin(), item.tags.end(),
                                [&](std::string_view own) { return sameIgnoringCase(own, *tag); }))
            return false;
        return true;
    }
};

// The first `limit` of the live items that pass, newest first (equal times keep the library's
// order), and how many passed: one walk that keeps only the newest `limit` on a small heap.
std::vector<const LibraryItem*> newestFirst(const ItemList& items, const Filters& filters, std::size_t limit,
                                            std::size_t& matches) {
    struct Kept {
        std::uint64_t addedAt;
        std::size_t at;
        const LibraryItem* item;
    };
    // The heap's top is the one to give up first: the oldest, and of equal times the later in the list.
    const auto newer = [](const Kept& a, const Kept& b) {
        return a.addedAt != b.addedAt ? a.addedAt > b.addedAt : a.at < b.at;
    };
    BestKept<Kept, decltype(newer)> best(limit, newer);
    matches = 0;
    // Saves are added at the end, so from the end the newest come first and the rest are turned
    // away by one comparison.
    std::size_t place = items.size();
    for (auto walk = items.rbegin(); walk != items.rend(); ++walk) {
        const LibraryItem& item = *walk;
        --place;
        if (item.deleted || !filters.passes(item)) continue;
        ++matches;
        best.offer(Kept{item.addedAt, place, &item});
    }
    const std::vector<Kept> kept = best.takeBestFirst();
    std::vector<const LibraryItem*> shown;
    shown.reserve(kept.size());
    for (const Kept& one : kept) shown.push_back(one.item);
    return shown;
}

JSONValue summaries(const std::vector<const LibraryItem*>& items, const ItemLabels& labels) {
    JSONValue::Array array;
    array.reserve(items.size());
    // The list stops well before the bound of a whole answer; "matches" still says how many there were.
    std::size_t bytes = 0;
    for (const LibraryItem* item : items) {
        JSONValue summary = MCPServer::itemSummary(*item, labels);
        bytes += summary.encoded().size() + 8;
        if (bytes > MCPServer::kMostAnswerTextBytes * 3 / 4) break;
        array.push_back(std::move(summary));
    }
    return JSONValue::array(std::move(array));
}

// What each picture of the library shows, from its labels file; none to look up without one.
std::shared_ptr<const ItemLabels> labelsOf(const LibraryReading& reading) {
    if (AskSearch::labelsStamp(LooksReader::labelsURL(reading.root())) == "0 0")
        return std::make_shared<const ItemLabels>();
    return AskSearch::shared().matcher(reading).labels;
}

struct CachedReading {
    fs::path root;
    std::int64_t stamp = 0;
    std::optional<LibraryReading> reading;
    // The live places of its list newest first, made on the first call that asks for them.
    std::shared_ptr<const std::vector<std::uint32_t>> newest;
};

std::mutex& readingLock() {
    static std::mutex lock;
    return lock;
}

CachedReading& readingCache() {
    static CachedReading cache;
    return cache;
}

// The live places of the reading's list, newest first (equal times in list order): kept with the
// kept reading, so that asking for the newest again reads as many places as it shows.
std::shared_ptr<const std::vector<std::uint32_t>> newestPlaces(const LibraryReading& reading) {
    const auto keptFor = [&](const CachedReading& cache) {
        return cache.reading && cache.reading->sharedManifest() == reading.sharedManifest();
    };
    {
        std::lock_guard guard(readingLock());
        if (keptFor(readingCache()) && readingCache().newest) return readingCache().newest;
    }
    const ItemList& items = reading.manifest().items;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> live;
    live.reserve(items.size());
    for (std::size_t place = 0; place < items.size(); ++place)
        if (!items[place].deleted) live.emplace_back(items[place].addedAt, static_cast<std::uint32_t>(place));
    std::sort(live.begin(), live.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    auto places = std::make_shared<std::vector<std::uint32_t>>();
    places->reserve(live.size());
    for (const auto& [addedAt, place] : live) places->push_back(place);
    std::lock_guard guard(readingLock());
    if (keptFor(readingCache())) readingCache().newest = places;
    return places;
}

// The first `limit` of the live items that pass, newest first (equal times keep the library's order).
std::vector<const LibraryItem*> newestPassing(const LibraryReading& reading, const Filters& filters,
                                              std::size_t limit) {
    const ItemList& items = reading.manifest().items;
    std::vector<const LibraryItem*> shown;
    for (const std::uint32_t place : *newestPlaces(reading)) {
        if (shown.size() == limit) break;
        if (filters.passes(items[place])) shown.push_back(&items[place]);
    }
    return shown;
}

} // namespace

std::optional<std::int64_t> MCPServer::intArgument(const JSONValue* value) {
    if (!value) return std::nullopt;
    if (auto whole = value->integerValue()) return whole;
    if (const JSONValue::Number* number = value->numberValue()) {
        if (!std::isfinite(number->value)) return std::nullopt;
        const double truncated = std::trunc(number->value);
        if (truncated >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
        if (truncated <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(truncated);
    }
    if (const std::string* digits = value->stringValue()) {
        std::string_view rest = *digits;
        if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
        if (rest.empty() || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        auto parsed = wholeDecimal(*digits);
        if (!parsed) return std::nullopt;
        return static_cast<std::int64_t>(*parsed);
    }
    return std::nullopt;
}

LibraryReading MCPServer::reading(const fs::path& root) {
    struct stat info {};
    const std::int64_t stamp =
        ::stat((root / LibraryReading::kListName).c_str(), &info) == 0
            ? static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec
            : std::numeric_limits<std::int64_t>::min();
    {
        std::lock_guard guard(readingLock());
        const CachedReading& cache = readingCache();
        if (cache.reading && cache.root == root && cache.stamp == stamp) return *cache.reading;
    }
    LibraryReading fresh(root);
    std::lock_guard guard(readingLock());
    readingCache() = CachedReading{root, stamp, fresh, nullptr};
    return fresh;
}

JSONValue MCPServer::callTool(std::string_view name, const JSONValue& arguments) const {
    if (name == "save_link" || name == "save_image") {
        if (!canSave())
            return errorResult("Saving is off. To turn it on, choose Look and save in Roza, under Settings \u203a AI "
                               "\u203a What AI apps can do.");
        const Folder root = hooks_.writable ? hooks_.writable() : std::nullopt;
        if (!root) return errorResult(Channel::current().name + " cannot change this library (it opens it read-only).");
        return name == "save_link" ? saveLinkTool(arguments, *root) : saveImageTool(arguments, *root);
    }
    const Folder root = hooks_.open ? hooks_.open() : std::nullopt;
    if (!root) return errorResult("No library is open in Roza.");
    const LibraryReading library = reading(*root);
    const ItemList& items = library.manifest().items;

    const std::optional<std::int64_t> asked = intArgument(arguments.valueForKey("limit"));
    const auto limit = static_cast<std::size_t>(asked ? std::clamp<std::int64_t>(*asked, 1, 50) : 20);
    Filters filters;
    filters.kind = textArgument(arguments, "kind");
    if (filters.kind && filters.kind->empty()) filters.kind.reset();

    if (name == "search_library") {
        const std::string query = trimmed(textArgument(arguments, "query").value_or(""));
        filters.board = textArgument(arguments, "board");
        if (filters.board && filters.board->empty()) filters.board.reset();
        filters.tag = textArgument(arguments, "tag");
        if (filters.tag && filters.tag->empty()) filters.tag.reset();
        std::vector<const LibraryItem*> shown;
        std::vector<LibraryItem> candidates;
        std::size_t matches = 0;
        if (!query.empty()) {
            candidates = AskSearch::shared().find(query, kSearchCandidates, library);
            for (const LibraryItem& item : candidates) {
                if (!filters.passes(item)) continue;
                if (++matches <= limit) shown.push_back(&item);
            }
        } else {
            if (!filters.kind && !filters.board && !filters.tag)
                return errorResult("Give some words, a board, a tag or a kind.");
            shown = newestFirst(items, filters, limit, matches);
        }
        if (shown.empty())
            return textResult("Nothing in the library matches \"" + query +
                              "\". Try other words, a tag or a board (list_boards).");
        const std::shared_ptr<const ItemLabels> labels = labelsOf(library);
        return textResult(indentedText(JSONValue::object(
            JSONObject::fromMembers({{"matches", JSONValue::integer(static_cast<std::int64_t>(matches))},
                                     {"items", summaries(shown, *labels)}}))));
    }
    if (name == "recent_items") {
        const std::vector<const LibraryItem*> shown = newestPassing(library, filters, limit);
        const std::shared_ptr<const ItemLabels> labels =
            shown.empty() ? std::make_shared<const ItemLabels>() : labelsOf(library);
        return textResult(
            indentedText(JSONValue::object(JSONObject::fromMembers({{"items", summaries(shown, *labels)}}))));
    }
    if (name == "list_boards") {
        std::map<std::string, std::int64_t> boards, tags;
        std::int64_t live = 0;
        for (const LibraryItem& item : items) {
            if (item.deleted) continue;
            ++live;
            if (item.folder && !item.folder->empty()) ++boards[*item.folder];
            for (std::string_view tag : item.tags) ++tags[std::string(tag)];
        }
        const Manifest& manifest = library.manifest();
        std::vector<std::string> tagList = manifest.tags;
        const std::set<std::string> listed(tagList.begin(), tagList.end());
        std::vector<std::string> unlisted;
        for (const auto& [tag, count] : tags)
            if (!listed.count(tag)) unlisted.push_back(tag);
        // The map's order is the bytes' order, which for UTF-8 is the order of the Unicode scalars.
        tagList.insert(tagList.end(), unlisted.begin(), unlisted.end());
        const fs::path folder = root->has_filename() ? *root : root->parent_path();
        return textResult(indentedText(JSONValue::object(JSONObject::fromMembers({
            {"library", text(folder.filename().string())},
            {"items", JSONValue::integer(live)},
            {"boards", countList(manifest.folders, boards)},
            {"tags", countList(tagList, tags)},
        }))));
    }
    if (name == "get_item" || name == "view_item") {
        const std::string id = textArgument(arguments, "id").value_or("");
        const auto& items = library.manifest().items;
        const auto found =
            std::find_if(items.begin(), items.end(), [&](const LibraryItem& item) { return item.id == id; });
        if (found == items.end()) return errorResult("No save has the id \"" + id + "\".");
        const LibraryItem& item = *found;
        if (item.deleted) return errorResult("That save is in Roza's Trash.");
        if (name == "view_item") return viewItem(item, library);
        return textResult(indentedText(itemDetails(item, library, *labelsOf(library))));
    }
    return errorResult("Roza has no tool called \"" + std::string(name) + "\".");
}

JSONValue MCPServer::itemSummary(const LibraryItem& item, const ItemLabels& labels) {
    JSONObject summary = JSONObject::fromMembers(
        {{"id", text(item.id)}, {"title", text(item.title)}, {"kind", text(item.kind)}, {"saved", text(item.date)}});
    if (!item.format.empty()) summary.set("format", text(item.format));
    if (!item.tags.empty()) summary.set("tags", texts(item.tags.texts()));
    if (item.folder && !item.folder->empty()) summary.set("board", text(*item.folder));
    if (item.url)
        summary.set("url", text(std::string(*item.url)));
    else if (item.source.starts_with("http"))
        summary.set("url", text(item.source));
    if (item.ocr && !item.ocr->empty()) summary.set("words", text(cut(*item.ocr, 160)));
    if (const auto shows = labels.find(item.id); shows != labels.end() && !shows->second.empty())
        summary.set("shows", text(shows->second));
    if (item.starred) summary.set("starred", JSONValue::boolean(true));
    return JSONValue::object(std::move(summary));
}

JSONValue MCPServer::itemDetails(const LibraryItem& item, const LibraryReading& reading, const ItemLabels& labels) {
    JSONValue details = itemSummary(item, labels);
    JSONObject& members = *details.objectValue();
    members.set("source", text(item.source));
    members.set("file", text(item.filePath(reading.root())));
    if (item.bytes != 0) members.set("size", text(item.size));
    if (item.width != 0 && item.height != 0)
        members.set("pixels", text(std::to_string(item.width) + " \u00d7 " + std::to_string(item.height)));
    // Colours read from a file that is a link out of the library are not the library's to tell.
    if (!item.palette.empty() && !item.fileLeavesLibrary(reading.root())) members.set("colours", texts(item.palette));
    if (item.ocr && !item.ocr->empty()) members.set("words", text(cut(*item.ocr, 4000)));
    // Every note, each cut at 4000 characters. Only the bound of a whole answer ends the list early, so
    // that the details stay whole JSON rather than being cut through.
    std::vector<std::string> notes;
    std::size_t noteBytes = 0;
    for (const JSONValue& note : item.notes) {
        const std::string* value = note.stringValue();
        if (!value)
            if (const JSONValue* inner = note.valueForKey("text")) value = inner->stringValue();
        if (!value || trimmed(*value).empty()) continue;
        std::string shown = cut(*value, 4000);
        noteBytes += shown.size() + 8;
        if (noteBytes > MCPServer::kMostAnswerTextBytes / 2) break;
        notes.push_back(std::move(shown));
    }
    if (!notes.empty()) members.set("notes", texts(notes));
    if (item.rare().previewTitle && !item.rare().previewTitle->empty())
        members.set("pageTitle", text(std::string(*item.rare().previewTitle)));
    if (item.rare().previewDescription && !item.rare().previewDescription->empty())
        members.set("pageDescription", text(cut(*item.rare().previewDescription, 600)));
    if (item.rare().family && !item.rare().family->empty())
        members.set("family", text(std::string(*item.rare().family)));
    if (item.rare().foundry && !item.rare().foundry->empty())
        members.set("foundry", text(std::string(*item.rare().foundry)));
    if (item.rare().weights && !item.rare().weights->empty()) members.set("weights", texts(*item.rare().weights));
    if (item.animated) members.set("animated", JSONValue::boolean(true));
    return details;
}

JSONValue MCPServer::countList(const std::vector<std::string>& names,
                               const std::map<std::string, std::int64_t>& counts) {
    JSONValue::Array list;
    list.reserve(names.size());
    for (const std::string& name : names) {
        const auto found = counts.find(name);
        list.push_back(JSONValue::object(JSONObject::fromMembers(
            {{"name", text(name)}, {"items", JSONValue::integer(found == counts.end() ? 0 : found->second)}})));
    }
    return JSONValue::array(std::move(list));
}

std::optional<fs::path> MCPServer::fileInLibrary(const fs::path& root, const fs::path& file) {
    return pictureInsideLibrary(file, root);
}

std::optional<std::string> MCPServer::jpegPreview(const fs::path& file) {
    return Picture::thumbnailJPEG(file, 1024, 1024, 85);
}

JSONValue MCPServer::viewItem(const LibraryItem& item, const LibraryReading& reading) {
    std::string label = item.title + " \u2014 " + item.kind;
    if (!item.format.empty()) label += ", " + item.format;
    const fs::path& root = reading.root();
    const auto textBlock = [](std::string value) {
        return JSONValue::object(JSONObject::fromMembers({{"type", text("text")}, {"text", text(std::move(value))}}));
    };
    const std::string nothingToShow = label + ". There is no picture of this save to show; get_item has its details.";
    // Nothing drawn from a file that is a link out of the library is shown, its thumbnails included.
    if (item.fileLeavesLibrary(root)) return textResult(nothingToShow);
    if (item.kind == "icon" && !item.file.empty())
        if (const auto file = fileInLibrary(root, item.filePath(root))) {
            bool whole = true;
            if (const auto svg = iconMarkup(*file, whole)) {
                std::string shown = cut(*svg, 20000);
                if (!whole && shown.size() == svg->size()) shown += "\u2026"; // the file goes on past what was read
                JSONValue::Array content;
                content.push_back(textBlock(label));
                content.push_back(textBlock(std::move(shown)));
                return JSONValue::object(JSONObject::fromMembers({{"content", JSONValue::array(std::move(content))}}));
            }
        }
    std::optional<std::string> chosen = reading.thumbPath(item);
    if (!chosen && item.rare().previewImage) chosen = reading.thumbFilePath(*item.rare().previewImage);
    if (!chosen && item.kind == "image" && !item.file.empty()) chosen = item.filePath(root);
    if (chosen)
        if (const auto file = fileInLibrary(root, *chosen))
            if (const auto jpeg = jpegPreview(*file)) {
                JSONValue::Array content;
                content.push_back(textBlock(label));
                content.push_back(JSONValue::object(JSONObject::fromMembers(
                    {{"type", text("image")}, {"data", text(base64Encode(*jpeg))}, {"mimeType", text("image/jpeg")}})));
                return JSONValue::object(JSONObject::fromMembers({{"content", JSONValue::array(std::move(content))}}));
            }
    return textResult(nothingToShow);
}

// --- saving ------------------------------------------------------------------------------------------

JSONValue MCPServer::saveLinkTool(const JSONValue& arguments, const fs::path& root) const {
    const std::string address = trimmed(textArgument(arguments, "url").value_or(""));
    if (!address.starts_with("http://") && !address.starts_with("https://"))
        return errorResult("The address must start with http:// or https://.");
    const std::string title = filledArgument(arguments, "title").value_or(address);
    const std::optional<std::string> board = filledArgument(arguments, "board");
    const std::optional<std::string> note = textArgument(arguments, "note");
    // The page is fetched before anything of the library is locked.
    const LinkMaterial material = LinkSaves::linkMaterial(root, address);
    std::optional<SaveOutcome> outcome;
    try {
        // Under the line from the first read to the answer: the files without a fingerprint get one,
        // and the list is written back, before the address is looked for. A failed read or write
        // throws: Roza could not save it.
        LibraryLine::Guard line(root);
        const LibraryStore store(root);
        Manifest manifest = store.readManifest();
        if (FilePrint::fillMissing(root / "files", manifest)) store.save(manifest);
        const LinkSaveAnswer saved =
            LinkSaves::saveLinkWithMaterial(root, title, address, address, board, {}, note, material);
        // A repeat's held-back save stays for the window's repeat-save question (the intake tells it).
        if (saved.heldBack)
            outcome = SaveOutcome{std::nullopt, true};
        else if (saved.item)
            outcome = SaveOutcome{saved.item, false};
    } catch (...) {
        LinkSaves::removeThumbs(root, material);
    }
    return saveAnswer(outcome);
}

JSONValue MCPServer::saveImageTool(const JSONValue& arguments, const fs::path& root) const {
    const std::string address = trimmed(textArgument(arguments, "url").value_or(""));
    Bridge::MediaResult media = Bridge::fetchMedia(address);
    if (const auto* failure = std::get_if<std::string>(&media))
        return errorResult("Could not fetch that picture: " + *failure);
    const Bridge::Media& found = std::get<Bridge::Media>(media);
    const std::string title = filledArgument(arguments, "title").value_or("From AI");
    const std::string source = filledArgument(arguments, "source").value_or(address);
    const std::optional<std::string> board = filledArgument(arguments, "board");
    std::optional<SaveOutcome> outcome;
    try {
        const Importer::SaveResult saved =
            Importer(root).saveMediaData(found.bytes, title, source, found.extension, board);
        // A repeat's held-back save stays for the window's repeat-save question, as a link's does.
        outcome = SaveOutcome{saved.item, saved.alreadySaved};
    } catch (...) {
        // No outcome: the answer says Roza could not save it.
    }
    return saveAnswer(outcome);
}

JSONValue MCPServer::saveAnswer(const std::optional<SaveOutcome>& outcome) const {
    if (!outcome) return errorResult("Roza could not save it.");
    if (outcome->duplicate) return textResult("Roza already has this save. Nothing was added.");
    if (!outcome->item) return errorResult("That is not something Roza keeps.");
    if (hooks_.saved) hooks_.saved(*outcome->item);
    return textResult(
        indentedText(JSONValue::object(JSONObject::fromMembers({{"saved", JSONValue::boolean(true)},
                                                                {"id", text(outcome->item->id)},
                                                                {"title", text(outcome->item->title)}}))));
}

} // namespace roza
