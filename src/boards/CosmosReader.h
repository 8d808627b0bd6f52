#pragma once

// Reading a public Cosmos cluster into board pages: the cluster's web page gives its numeric id (and
// shows that it is the cluster pasted); its elements come a page at a time from Cosmos's GraphQL
// endpoint. Only media on Cosmos's own media host is imported.

#include "library/BoardImportJob.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace roza {

class JSONValue;
struct WebAddress;

namespace BoardSources {

struct CosmosCluster {
    std::uint64_t id = 0;
    std::optional<std::string> name;
    bool operator==(const CosmosCluster&) const = default;
};

struct CosmosElement {
    std::uint64_t id = 0;
    std::optional<std::string> shareURL;
    std::optional<std::string> caption;
    bool hasMedia = false;
    std::optional<std::string> mediaURL;
    std::optional<std::string> mediaKind;
};

struct CosmosCursor {
    std::uint64_t clusterId = 0;
    std::string pageCursor;
};

inline constexpr std::string_view kCosmosDamagedPlace =
    "This import's place in the cluster is damaged. Start it again.";
inline constexpr std::string_view kCosmosNoCluster = "This cluster is private, empty, or no longer there.";
inline constexpr std::string_view kCosmosStopped =
    "Cosmos stopped part way through the cluster. Try again to continue.";
inline constexpr std::size_t kCosmosPageLimit = 8 * 1024 * 1024;
inline constexpr std::size_t kCosmosReplyLimit = 4 * 1024 * 1024;

// The bytes of the one JSON object or array that starts at `start` (after white space), or nothing
// when none is complete there. Brackets inside strings do not count.
std::optional<std::string_view> balancedJSON(std::string_view bytes, std::size_t start);
// The cluster of a cluster page, checked against the job's slug, or the error to show.
std::variant<CosmosCluster, BoardImportError> readCosmosCluster(std::string_view slug, std::string_view page);
// Throws Strict::Mismatch for an element of another shape.
CosmosElement readCosmosElement(const JSONValue& value);
BoardFeedItem cosmosItem(const CosmosElement& element);
BoardImportImage cosmosImage(const CosmosElement& element, std::string mediaAddress, std::string kind);
// The address of a file on Cosmos's media host without its query and fragment, or nothing for any
// other host.
std::optional<std::string> cosmosMediaAddress(const WebAddress& address);
std::string cosmosElementLink(std::uint64_t id);

std::optional<CosmosCursor> splitCosmosCursor(std::string_view cursor);
// The body of the GraphQL request for one page of a cluster.
std::string cosmosRequestBody(std::uint64_t clusterId, const std::optional<std::string>& pageCursor);
// The page of a GraphQL reply, or the stopped-part-way error; throws Strict::Mismatch for a reply of
// another shape.
std::variant<BoardPage, BoardImportError> readCosmosReply(const JSONValue& reply, std::uint64_t clusterId);

} // namespace BoardSources

} // namespace roza
