/*
 * Turns a Cosmos cluster page and the replies to its paged query into board import values. The
 * cluster id read from the page goes into the request body, and each reply becomes a page of feed
 * items, pictures or skips with a reason. The cursor handed out with a page joins the cluster id
 * and the site's own cursor, and is split again to ask for the next one. The functions keep no
 * state between calls.
 */
#include "boards/CosmosReader.h"

#include "base/JSONValue.h"
#include "base/JSONWriter.h"
#include "base/Text.h"
#include "base/WebAddress.h"
#include "boards/BoardHosts.h"
#include "boards/BoardNet.h"
#include "boards/StrictJSON.h"

namespace roza::BoardSources {

namespace {

// Matched byte for byte, so a page with a space inside this text counts as having no cluster.
constexpr std::string_view kClusterMarker = R"("data":{"cluster":)";
constexpr std::string_view kQuery =
    "query GetClusterElements($clusterId: ClusterId, $pageCursor: String, $pageSize: Int) { "
    "clusterConnections(clusterId: $clusterId, meta: { pageSize: $pageSize, pageCursor: $pageCursor }) { items { "
    "element { id shareUrl generatedCaption { text } ... on MediaElementTile { media { url __typename } } ... on "
    "WebsiteElementTile { media { url __typename } } ... on TextElementTile { text } } } meta { nextPageCursor count "
    "} } }";

BoardImportError error(std::string_view text) { return BoardImportError{std::string(text)}; }

} // namespace

// Finds where a JSON object or array ends by counting nesting, without parsing it. Both bracket
// kinds share one depth, so a balanced result still has to be decoded to know it is valid JSON.
// The result is a view into the given bytes and must not outlive them. Text that ends before the
// nesting closes gives nothing.
std::optional<std::string_view> balancedJSON(std::string_view bytes, std::size_t start) {
    std::size_t at = start;
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\n' || bytes[at] == '\r')) ++at;
    if (at >= bytes.size() || (bytes[at] != '{' && bytes[at] != '[')) return std::nullopt;
    std::size_t first = at;
    std::size_t depth = 0;
    bool inString = false;
    for (; at < bytes.size(); ++at) {
        char c = bytes[at];
        if (inString) {
            // Steps over the escaped character, so an escaped quote does not end the string and
            // brackets after it are not counted.
            if (c == '\\')
                ++at;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // The depth cannot drop below zero: the first character is an opening bracket, and the
            // function returns as soon as the depth is back at 0.
            if (--depth == 0) return bytes.substr(first, at - first + 1);
        }
    }
    return std::nullopt;
}

std::variant<CosmosCluster, BoardImportError> readCosmosCluster(std::string_view slug, std::string_view page) {
    std::size_t marker = page.find(kClusterMarker);
    if (marker == std::string_view::npos) return error(kCosmosNoCluster);
    // The 7 skips the quoted name data and its colon, so the slice begins at the brace of the
    // object that holds the cluster.
    std::optional<std::string_view> text = balancedJSON(page, marker + 7);
    std::optional<JSONValue> value = text ? JSONValue::decode(*text) : std::nullopt;
    if (!value) return error(kSiteChanged);
    CosmosCluster cluster;
    std::optional<std::string> clusterSlug;
    std::optional<std::string> username;
    bool isPrivate = false;
    try {
        const JSONValue& record = Strict::object(*value, "cluster");
        cluster.id = Strict::whole(record, "id");
        cluster.name = Strict::optionalText(record, "name");
        clusterSlug = Strict::optionalText(record, "slug");
        // A record without this member is treated as public.
        if (Strict::member(record, "isPrivate")) isPrivate = Strict::flag(record, "isPrivate");
        if (const JSONValue* owner = Strict::optionalObject(record, "owner"))
            username = Strict::optionalText(*owner, "username");
    } catch (const Strict::Mismatch&) {
        return error(kSiteChanged);
    }
    if (isPrivate) return error(kBoardPrivate);
    // Guards against a page that shows another cluster, and runs only when the record gives both
    // names. A slug of Ann/Red-Rooms is compared as user ann and rest red-rooms, ignoring case. A
    // slug without a slash leaves the user empty, so it matches only an empty username.
    if (clusterSlug && username) {
        std::string lower = fullLowercased(slug);
        std::size_t bar = lower.find('/');
        std::string user = bar == std::string::npos ? "" : lower.substr(0, bar);
        std::string rest = bar == std::string::npos ? lower : lower.substr(bar + 1);
        if (rest != fullLowercased(*clusterSlug) || user != fullLowercased(*username)) return error(kSiteChanged);
    }
    return cluster;
}

CosmosElement readCosmosElement(const JSONValue& value) {
    CosmosElement element;
    element.id = Strict::whole(value, "id");
    element.shareURL = Strict::optionalText(value, "shareUrl");
    if (const JSONValue* caption = Strict::optionalObject(value, "generatedCaption"))
        element.caption = Strict::optionalText(*caption, "text");
    if (const JSONValue* media = Strict::optionalObject(value, "media")) {
        // Set even when the address or kind is absent, because cosmosItem picks its skip reason by
        // it.
        element.hasMedia = true;
        element.mediaURL = Strict::optionalText(*media, "url");
        element.mediaKind = Strict::optionalText(*media, "__typename");
    }
    return element;
}

std::string cosmosElementLink(std::uint64_t id) {
    return std::string(BoardHosts::kScheme) + "://" + std::string(BoardHosts::kCosmosSite) + "/e/" + std::to_string(id);
}

// Accepts only the media host, in any letter case, and rebuilds the address from its scheme, user
// part, host, port and path. Nothing else of the address is carried over.
std::optional<std::string> cosmosMediaAddress(const WebAddress& address) {
    if (!address.host || fullLowercased(*address.host) != BoardHosts::kCosmosMedia) return std::nullopt;
    std::string text = address.scheme + "://";
    if ((address.user && !address.user->empty()) || address.password) {
        text += address.user.value_or("");
        if (address.password) text += ":" + *address.password;
        text += "@";
    }
    text += *address.host;
    if (address.port) text += ":" + std::to_string(*address.port);
    text += address.path;
    return text;
}

BoardImportImage cosmosImage(const CosmosElement& element, std::string mediaAddress, std::string kind) {
    std::string title;
    // Drops the n tags but keeps the words between them. A caption of only tags and blanks ends up
    // empty and takes the numbered title below.
    if (element.caption) title = trimmed(replacingAll(replacingAll(*element.caption, "<n>", ""), "</n>", ""));
    if (title.empty()) title = "Cosmos image " + std::to_string(element.id);
    std::string source =
        element.shareURL && !element.shareURL->empty() ? *element.shareURL : cosmosElementLink(element.id);
    return BoardImportImage{element.id, std::move(title), std::move(mediaAddress), std::move(source), std::move(kind)};
}

BoardFeedItem cosmosItem(const CosmosElement& element) {
    BoardFeedItem item;
    // Set before the early returns, so skipped items carry a key too.
    item.key = "Cosmos:" + std::to_string(element.id);
    std::string kind;
    if (element.mediaKind == "StaticImage" || element.mediaKind == "AnimatedImage")
        kind = "image";
    else if (element.mediaKind == "Video")
        kind = "video";
    if (kind.empty()) {
        item.skip = element.hasMedia ? "unsupported media" : "text or link post";
        return item;
    }
    std::optional<WebAddress> address = element.mediaURL ? WebAddress::parse(*element.mediaURL) : std::nullopt;
    std::optional<std::string> media = address ? cosmosMediaAddress(*address) : std::nullopt;
    if (!media) {
        // Also the reason given when the media has no address or one that does not parse.
        item.skip = "picture on another site";
        return item;
    }
    item.image = cosmosImage(element, std::move(*media), std::move(kind));
    return item;
}

// Splits at the first bar only, so the site's cursor may hold bars itself: 42|ab|c gives 42 and
// ab|c.
std::optional<CosmosCursor> splitCosmosCursor(std::string_view cursor) {
    std::size_t bar = cursor.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    auto id = Strict::decimalText(cursor.substr(0, bar));
    if (!id) return std::nullopt;
    return CosmosCursor{*id, std::string(cursor.substr(bar + 1))};
}

std::string cosmosRequestBody(std::uint64_t clusterId, const std::optional<std::string>& pageCursor) {
    JSONWriter writer(false);
    writer.writeObject([&](ObjectWriter& body) {
        body.key("query").writeString(kQuery);
        body.key("variables").writeObject([&](ObjectWriter& variables) {
            variables.key("clusterId").writeUnsigned(clusterId);
            // Without a cursor an explicit null is sent, so the variable is present in every
            // request.
            if (pageCursor)
                variables.key("pageCursor").writeString(*pageCursor);
            else
                variables.key("pageCursor").writeNull();
            variables.key("pageSize").writeInteger(100);
        });
    });
    return writer.takeBytes();
}

// A reply of the wrong shape leaves by a thrown Strict::Mismatch, not by the returned error, so
// callers have to handle both. One malformed item discards the whole page.
std::variant<BoardPage, BoardImportError> readCosmosReply(const JSONValue& reply, std::uint64_t clusterId) {
    const JSONValue& connections = Strict::object(Strict::object(reply, "data"), "clusterConnections");
    const JSONValue::Array& items = *Strict::array(connections, "items").arrayValue();
    std::optional<std::string> next = Strict::optionalText(Strict::object(connections, "meta"), "nextPageCursor");
    BoardPage page;
    page.items.reserve(items.size());
    for (const JSONValue& entry : items) {
        if (!entry.objectValue()) throw Strict::Mismatch{};
        page.items.push_back(cosmosItem(readCosmosElement(Strict::object(entry, "element"))));
    }
    if (next) {
        // A next cursor with no items is an error, so paging cannot go on through empty pages.
        if (items.empty()) return error(kCosmosStopped);
        // An empty cursor after some items marks the last page, and the page's cursor stays unset.
        if (!next->empty()) page.cursor = std::to_string(clusterId) + "|" + *next;
    }
    return page;
}

} // namespace roza::BoardSources
