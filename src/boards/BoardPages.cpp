/*
 * Reads collections from three sites page by page, finds their titles and downloads their original
 * files. providerPage and boardTitle pick the site, BoardNet fetches, and the site's reader turns
 * the reply into a BoardPage or a title. The place in a collection lives entirely in the cursor
 * string, so nothing is kept between calls: "start" makes the Pinterest and Cosmos paths look up
 * the collection's id first, and later cursors carry that id with them. Failures leave as
 * BoardImportError.
 */
#include "boards/BoardPages.h"

#include "base/JSONValue.h"
#include "base/JSONWriter.h"
#include "base/Text.h"
#include "boards/ArenaReader.h"
#include "boards/BoardHosts.h"
#include "boards/BoardNet.h"
#include "boards/CosmosReader.h"
#include "boards/MediaChoice.h"
#include "boards/PinterestReader.h"
#include "boards/StrictJSON.h"
#include "intake/FormText.h"

namespace roza::BoardSources {

namespace {

[[noreturn]] void fail(std::string_view text) { throw BoardImportError{std::string(text)}; }

// Bridges the readers, which return their errors, to this code, which throws them. The error keeps
// its own text, so the user sees the reader's reason.
template <class Value> Value valueOrThrow(std::variant<Value, BoardImportError> result) {
    if (auto* error = std::get_if<BoardImportError>(&result)) throw std::move(*error);
    return std::move(std::get<Value>(result));
}

// The bracketed words are sent literally; no user name or slug is filled in. Only the feed
// requests carry this header, while the board page is fetched with the default ones.
BoardHeaders pinterestResourceHeaders() {
    BoardHeaders headers = BoardNet::defaultHeaders();
    headers.emplace_back("X-Pinterest-PWS-Handler", "www/[username]/[slug].js");
    return headers;
}

} // namespace

// Adds no separator between host and path, so the path must bring its own leading slash.
std::string siteAddress(std::string_view host, std::string_view path) {
    return std::string(BoardHosts::kScheme) + "://" + std::string(host) + std::string(path);
}

BoardPage arenaPage(const BoardNet& net, std::string_view slug, std::string_view cursor) {
    const std::optional<std::uint32_t> page = arenaPageNumber(cursor);
    // An unreadable cursor fails here, before any request is made.
    if (!page) fail(kArenaDamagedPlace);
    const JSONValue reply = net.getJSON(siteAddress(BoardHosts::kArenaAPI, arenaContentsPath(slug, *page)));
    try {
        return valueOrThrow(readArenaContents(reply, *page));
    } catch (const Strict::Mismatch&) {
        // A reply of an unexpected shape becomes the general "site changed" text, while an error
        // the reader returned passes through with its own.
        fail(kSiteChanged);
    }
}

std::string arenaChannelTitle(const BoardNet& net, std::string_view slug) {
    const JSONValue reply = net.getJSON(siteAddress(BoardHosts::kArenaAPI, arenaChannelPath(slug)));
    return valueOrThrow(readArenaChannelTitle(reply));
}

// Shared by the first page of a board and by its title, so asking for both loads the board's page
// twice.
std::pair<std::string, PinterestBoardState> fetchPinterestBoard(const BoardNet& net, std::string_view slug) {
    const std::string body = net.fetch("GET", siteAddress(BoardHosts::kPinterestSite, "/" + std::string(slug) + "/"),
                                       std::nullopt, kPinterestPageLimit, BoardNet::defaultHeaders());
    return valueOrThrow(readPinterestPage(validUtf8(body), slug));
}

// The first page is built from the state embedded in the board's own page. Later pages come from
// the feed resource, with the board id and bookmark taken from the cursor, so the board's page
// isn't loaded again.
BoardPage pinterestPage(const BoardNet& net, std::string_view slug, std::string_view cursor) {
    if (cursor == "start") {
        const auto [boardId, state] = fetchPinterestBoard(net, slug);
        return pinterestFirstPage(boardId, state);
    }
    const std::optional<PinterestCursor> place = splitPinterestCursor(cursor);
    if (!place) fail(kPinterestDamagedPlace);
    JSONWriter data(false);
    data.writeObject([&](ObjectWriter& top) {
        top.key("context").writeObject([](ObjectWriter&) {});
        top.key("options").writeObject([&](ObjectWriter& options) {
            options.key("board_id").writeString(place->boardId);
            // The request takes a list of bookmarks, so the single one from the cursor is wrapped
            // in an array.
            options.key("bookmarks").writeStringArray(std::vector<std::string>{place->bookmark});
            options.key("field_set_key").writeString("react_grid_pin");
            options.key("page_size").writeInteger(25);
        });
    });
    // The JSON options travel as one form-encoded query value, next to the same board path that
    // fetchPinterestBoard requests.
    const std::string query = formQuery({{"source_url", "/" + std::string(slug) + "/"}, {"data", data.takeBytes()}});
    const std::string body =
        net.fetch("GET", siteAddress(BoardHosts::kPinterestSite, "/resource/BoardFeedResource/get/?" + query),
                  std::nullopt, kPinterestResourceLimit, pinterestResourceHeaders());
    const std::optional<JSONValue> reply = JSONValue::decode(body);
    if (!reply) fail(kSiteChanged);
    try {
        auto [items, bookmark] = readPinterestResource(*reply);
        BoardPage page;
        page.items = std::move(items);
        // The next cursor keeps the board id and raises the page count, so page 3 leads to 4.
        // Widening before the addition keeps the sum from wrapping in a narrower type.
        page.cursor = pinterestCursor(place->boardId, bookmark, std::uint64_t(place->page) + 1);
        return page;
    } catch (const Strict::Mismatch&) {
        fail(kSiteChanged);
    }
}

CosmosCluster fetchCosmosCluster(const BoardNet& net, std::string_view slug) {
    const std::string body = net.fetch("GET", siteAddress(BoardHosts::kCosmosSite, "/" + std::string(slug)),
                                       std::nullopt, kCosmosPageLimit, BoardNet::defaultHeaders());
    return valueOrThrow(readCosmosCluster(slug, validUtf8(body)));
}

// The first page costs two requests, one for the cluster's id and one for its items; later pages
// need just the second. Without a page cursor the request body is made for the beginning of the
// cluster.
BoardPage cosmosPage(const BoardNet& net, std::string_view slug, std::string_view cursor) {
    std::uint64_t clusterId = 0;
    std::optional<std::string> pageCursor;
    if (cursor == "start") {
        clusterId = fetchCosmosCluster(net, slug).id;
    } else {
        const std::optional<CosmosCursor> place = splitCosmosCursor(cursor);
        if (!place) fail(kCosmosDamagedPlace);
        clusterId = place->clusterId;
        pageCursor = place->pageCursor;
    }
    const std::string body = net.postJSON(siteAddress(BoardHosts::kCosmosAPI, "/graphql"),
                                          cosmosRequestBody(clusterId, pageCursor), kCosmosReplyLimit);
    const std::optional<JSONValue> reply = JSONValue::decode(body);
    if (!reply) fail(kSiteChanged);
    try {
        return valueOrThrow(readCosmosReply(*reply, clusterId));
    } catch (const Strict::Mismatch&) {
        fail(kSiteChanged);
    }
}

// A provider other than "pinterest" or "cosmos" is treated as Are.na, so a new one needs its own
// branch both here and in boardTitle.
BoardPage providerPage(const BoardNet& net, std::string_view provider, std::string_view slug, std::string_view cursor) {
    if (provider == "pinterest") return pinterestPage(net, slug, cursor);
    if (provider == "cosmos") return cosmosPage(net, slug, cursor);
    return arenaPage(net, slug, cursor);
}

std::optional<std::string> boardTitle(const BoardNet& net, std::string_view provider, std::string_view slug) {
    if (provider == "pinterest") {
        const auto [boardId, state] = fetchPinterestBoard(net, slug);
        // The state can hold several boards, so the name is taken from the one whose id matches
        // the page's board. If none matches there is no title, which is not an error.
        for (const auto& [key, board] : state.boards)
            if (board.id == boardId) return board.name;
        return std::nullopt;
    }
    if (provider == "cosmos") return fetchCosmosCluster(net, slug).name;
    return arenaChannelTitle(net, slug);
}

// The whole file is held in memory, up to a limit that depends on the image's kind. Its ending is
// worked out from the bytes received, not from the address, and bytes that downloadEnding rejects
// throw its error.
Download downloadOriginal(const BoardNet& net, const BoardImportImage& image) {
    const std::string address = valueOrThrow(originalAddress(image.url));
    Download download;
    download.bytes = net.fetch("GET", address, std::nullopt, static_cast<std::int64_t>(downloadLimit(image.kind)),
                               BoardNet::defaultHeaders());
    download.ending = valueOrThrow(downloadEnding(download.bytes));
    return download;
}

} // namespace roza::BoardSources
