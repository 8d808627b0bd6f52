/*
 * Turns Pinterest's JSON into feed items and into the cursor text that leads to the next page. For
 * the first page, readPinterestPage cuts the state out of the web page and picks the board, and
 * pinterestFirstPage builds the items and a cursor for page 2. Later pages go through
 * readPinterestResource, whose bookmark pinterestCursor can pack and splitPinterestCursor unpack.
 * Both paths meet in pinItem. A wrong shape around the pins throws Strict::Mismatch, while an odd
 * pin costs only itself.
 */
#include "boards/PinterestReader.h"

#include "base/Text.h"
#include "boards/BoardHosts.h"
#include "boards/StrictJSON.h"

#include <limits>

namespace roza::BoardSources {

namespace {

constexpr std::uint64_t kLastPage = 400;
// Matched byte for byte, attribute order included. A page whose tag differs gives the site-changed
// error.
constexpr std::string_view kScriptStart = R"(<script id="__PWS_INITIAL_PROPS__" type="application/json">)";
constexpr std::string_view kScriptEnd = "</script>";

// A member that may be missing but, when present, must be an object (null is another kind here).
const JSONObject* presentObject(const JSONObject& holder, std::string_view key) {
    const JSONValue* value = holder.find(key);
    if (!value) return nullptr;
    if (!value->objectValue()) throw Strict::Mismatch{};
    return value->objectValue();
}

std::uint64_t widthOf(const JSONValue& candidate) {
    const JSONValue* width = candidate.valueForKey("width");
    auto integer = width ? width->integerValue() : std::nullopt;
    if (integer) return *integer < 0 ? 0 : static_cast<std::uint64_t>(*integer);
    // A number that integerValue does not give, such as one above the signed range, may still fit
    // in unsigned 64 bits.
    if (width && width->numberValue()) return Strict::wholeValue(*width).value_or(0);
    return 0;
}

// The `url` of the widest of the candidates, in the object's key order.
std::optional<std::string> widestAddress(const std::vector<const JSONValue*>& candidates) {
    const JSONValue* pick = nullptr;
    // With widths 236, 736 and 736 the third is picked, and when no candidate has a usable width
    // the last one is.
    for (const JSONValue* candidate : candidates)
        if (!pick || widthOf(*candidate) >= widthOf(*pick)) pick = candidate;
    if (!pick) return std::nullopt;
    const JSONValue* url = pick->valueForKey("url");
    // The pick is final: if the widest candidate has no text address, a narrower one is not tried.
    if (!url || !url->stringValue()) return std::nullopt;
    return *url->stringValue();
}

// Only the test for a blank title trims; the title itself is returned with its white space.
std::optional<std::string> usableTitle(const JSONValue& pin, std::string_view key) {
    const JSONValue* value = pin.valueForKey(key);
    if (!value || !value->stringValue() || trimmed(*value->stringValue()).empty()) return std::nullopt;
    return *value->stringValue();
}

BoardImportError siteChanged() { return BoardImportError{std::string(kSiteChanged)}; }

} // namespace

std::uint64_t hashId(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    // Reading the bytes as unsigned keeps those above 127 from being sign-extended into the upper
    // bits of the hash. The multiplication is meant to wrap at 64 bits.
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

// "42" gives 42, while "18446744073709551616", one past the 64-bit range, is hashed like an id
// with letters.
std::uint64_t pinImageId(std::string_view pinId) { return Strict::decimalText(pinId).value_or(hashId(pinId)); }

std::string pinLink(std::string_view pinId) {
    return std::string(BoardHosts::kScheme) + "://" + std::string(BoardHosts::kPinterestSite) + "/pin/" +
           std::string(pinId) + "/";
}

std::optional<std::string> pinVideoAddress(const JSONValue& pin) {
    const JSONValue* videos = pin.valueForKey("videos");
    const JSONValue* list = videos ? videos->valueForKey("video_list") : nullptr;
    if (!list || !list->objectValue()) return std::nullopt;
    std::vector<const JSONValue*> candidates;
    for (const JSONMember& variant : *list->objectValue()) {
        const JSONValue* url = variant.value.valueForKey("url");
        // Only addresses that end in ".mp4" are kept, so a stream playlist is passed over, as is
        // an address with a query after the ending. If none is left, pinItem turns to the picture.
        if (url && url->stringValue() && url->stringValue()->ends_with(".mp4")) candidates.push_back(&variant.value);
    }
    return widestAddress(candidates);
}

std::optional<std::string> pinImageAddress(const JSONValue& pin) {
    const JSONValue* images = pin.valueForKey("images");
    if (!images || !images->objectValue()) return std::nullopt;
    // Once "orig" is there it decides alone: without a text address in it the result is nothing,
    // even if smaller sizes have one.
    if (const JSONValue* original = images->valueForKey("orig")) {
        const JSONValue* url = original->valueForKey("url");
        if (!url || !url->stringValue()) return std::nullopt;
        return *url->stringValue();
    }
    std::vector<const JSONValue*> candidates;
    for (const JSONMember& size : *images->objectValue()) candidates.push_back(&size.value);
    return widestAddress(candidates);
}

std::optional<BoardFeedItem> pinItem(const JSONValue& pin) {
    const JSONValue* idValue = pin.valueForKey("id");
    if (!idValue || !idValue->stringValue() || idValue->stringValue()->empty()) return std::nullopt;
    const std::string& id = *idValue->stringValue();
    BoardFeedItem item;
    item.key = "Pin:" + id;
    const JSONValue* type = pin.valueForKey("type");
    // A missing type, or one that is not a text, counts as a pin.
    if (type && type->stringValue() && *type->stringValue() != "pin") {
        item.skip = "advert or story card";
        return item;
    }
    // The clip is tried first, so a pin with both a clip and a cover picture imports as a video.
    std::string kind = "video";
    std::optional<std::string> address = pinVideoAddress(pin);
    if (!address) {
        kind = "image";
        address = pinImageAddress(pin);
    }
    if (!address) {
        item.skip = "pin without a picture";
        return item;
    }
    std::optional<std::string> title = usableTitle(pin, "grid_title");
    if (!title) title = usableTitle(pin, "title");
    if (!title) title = Strict::decimalText(id) ? "Pinterest pin " + id : std::string("Pinterest pin");
    item.image = BoardImportImage{pinImageId(id), std::move(*title), std::move(*address), pinLink(id), kind};
    return item;
}

PinterestBoardState readPinterestState(std::string_view stateText) {
    std::optional<JSONValue> root = JSONValue::decode(stateText);
    if (!root || !root->objectValue()) throw Strict::Mismatch{};
    const JSONObject* redux = presentObject(*root->objectValue(), "initialReduxState");
    if (!redux) throw Strict::Mismatch{};
    PinterestBoardState state;
    // A missing section leaves its part of the state empty; a section of another kind throws.
    if (const JSONObject* boards = presentObject(*redux, "boards")) {
        for (const JSONMember& entry : *boards) {
            if (!entry.value.objectValue()) throw Strict::Mismatch{};
            PinterestBoard board;
            // Id and name are required, so one board without them makes the whole state a
            // mismatch. A count that is null or not a whole number merely leaves pinCount empty.
            board.id = Strict::text(entry.value, "id");
            board.name = Strict::text(entry.value, "name");
            board.url = Strict::optionalText(entry.value, "url");
            if (const JSONValue* count = Strict::member(entry.value, "pin_count"))
                board.pinCount = Strict::wholeValue(*count);
            state.boards.emplace(entry.key, std::move(board));
        }
    }
    // The pins are taken over unchecked because pinItem judges them one at a time, and one odd pin
    // need not fail the page.
    if (const JSONObject* pins = presentObject(*redux, "pins")) state.pins = *pins;
    if (const JSONObject* feeds = presentObject(*redux, "feeds")) {
        for (const JSONMember& feed : *feeds) {
            const JSONValue::Array* entries = feed.value.arrayValue();
            if (!entries) throw Strict::Mismatch{};
            std::vector<std::string> ids;
            ids.reserve(entries->size());
            for (const JSONValue& entry : *entries) {
                if (!entry.objectValue()) throw Strict::Mismatch{};
                ids.push_back(Strict::text(entry, "id"));
            }
            state.feeds.emplace(feed.key, std::move(ids));
        }
    }
    if (const JSONObject* resources = presentObject(*redux, "resources")) {
        if (const JSONObject* feedResources = presentObject(*resources, "BoardFeedResource")) {
            for (const JSONMember& resource : *feedResources) {
                if (!resource.value.objectValue()) throw Strict::Mismatch{};
                // Bookmarks stay in the order of the JSON object, which pinterestFirstPage relies
                // on when it takes the front one. A resource without a bookmark adds nothing.
                if (auto bookmark = Strict::optionalText(resource.value, "nextBookmark"))
                    state.bookmarks.emplace_back(resource.key, std::move(*bookmark));
            }
        }
    }
    return state;
}

std::variant<std::pair<std::string, PinterestBoardState>, BoardImportError> readPinterestPage(std::string_view page,
                                                                                              std::string_view slug) {
    std::size_t start = page.find(kScriptStart);
    if (start == std::string_view::npos) return siteChanged();
    start += kScriptStart.size();
    // The search begins after the opening tag, since scripts earlier in the page have end tags of
    // their own.
    std::size_t end = page.find(kScriptEnd, start);
    if (end == std::string_view::npos) return siteChanged();
    PinterestBoardState state;
    try {
        state = readPinterestState(page.substr(start, end - start));
    } catch (const Strict::Mismatch&) {
        return siteChanged();
    }
    // A slug "Ann/Cats" becomes "/ann/cats/", and each board's address is lowercased too, so case
    // does not matter but the slashes must agree.
    std::string wanted = fullLowercased("/" + std::string(slug) + "/");
    const PinterestBoard* picked = nullptr;
    for (const auto& [key, board] : state.boards)
        if (board.url && fullLowercased(*board.url) == wanted) {
            picked = &board;
            break;
        }
    // If no address matches but the page holds exactly one board, that board is taken. With
    // several boards there is no guess and the no-board error follows.
    if (!picked && state.boards.size() == 1) picked = &state.boards.begin()->second;
    if (!picked) return BoardImportError{std::string(kPinterestNoBoard)};
    // The pick points into the state, so its id is copied out before the state is moved away.
    std::string boardId = picked->id;
    return std::pair{std::move(boardId), std::move(state)};
}

BoardPage pinterestFirstPage(const std::string& boardId, const PinterestBoardState& state) {
    BoardPage page;
    if (auto feed = state.feeds.find("boardfeed:" + boardId); feed != state.feeds.end()) {
        page.items.reserve(feed->second.size());
        for (const std::string& pinId : feed->second) {
            const JSONValue* pin = state.pins.find(pinId);
            // A pin that the feed names but the state lacks, or that has no text id, still gets an
            // item with a skip reason. The page thus has as many items as the feed has ids.
            std::optional<BoardFeedItem> item = pin ? pinItem(*pin) : std::nullopt;
            page.items.push_back(item ? std::move(*item)
                                      : BoardFeedItem{"Pin:" + pinId, std::nullopt, "pin without a picture"});
        }
    }
    std::optional<std::string> bookmark;
    if (!state.bookmarks.empty()) bookmark = state.bookmarks.front().second;
    // The embedded state was page 1, so the first request to the resource is for page 2.
    page.cursor = pinterestCursor(boardId, bookmark, 2);
    // Boards are filed under the page's own keys, so the one with this id has to be searched for.
    for (const auto& [key, board] : state.boards)
        if (board.id == boardId) {
            page.expected = board.pinCount;
            break;
        }
    return page;
}

std::optional<std::string> pinterestCursor(std::string_view boardId, const std::optional<std::string>& bookmark,
                                           std::uint64_t page) {
    if (!bookmark || bookmark->empty() || *bookmark == "-end-" || page > kLastPage) return std::nullopt;
    // The bookmark goes last because it may itself contain bars: "88|2|a|b" splits at the first
    // two into "88", 2 and "a|b".
    return std::string(boardId) + "|" + std::to_string(page) + "|" + *bookmark;
}

std::optional<PinterestCursor> splitPinterestCursor(std::string_view cursor) {
    std::size_t first = cursor.find('|');
    if (first == std::string_view::npos) return std::nullopt;
    std::size_t second = cursor.find('|', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    auto page = Strict::decimalText(cursor.substr(first + 1, second - first - 1));
    // A page of 4294967296 would become 0 when narrowed to 32 bits, so it is refused instead.
    if (!page || *page > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return PinterestCursor{std::string(cursor.substr(0, first)), static_cast<std::uint32_t>(*page),
                           std::string(cursor.substr(second + 1))};
}

std::pair<std::vector<BoardFeedItem>, std::optional<std::string>> readPinterestResource(const JSONValue& reply) {
    const JSONValue& response = Strict::object(reply, "resource_response");
    std::vector<BoardFeedItem> items;
    if (const JSONValue* data = Strict::optionalArray(response, "data")) {
        items.reserve(data->arrayValue()->size());
        // A pin without a text id is dropped here, since no feed list supplies an id to report it
        // under.
        for (const JSONValue& pin : *data->arrayValue())
            if (auto item = pinItem(pin)) items.push_back(std::move(*item));
    }
    // The bookmark is returned as it came, even "-end-"; pinterestCursor is what reads that as the
    // end of the board.
    return {std::move(items), Strict::optionalText(response, "bookmark")};
}

} // namespace roza::BoardSources
