#pragma once

// The site readers over the network: one page of a board at a job's cursor, the title of a board for
// the naming dialog, and the download of one picture or clip. Each fetches through a BoardNet and
// reads the answer with its site's reader; every failure is thrown as a BoardImportError whose text
// the user sees. They keep no state and may run on any thread.

#include "library/BoardImportJob.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace roza {

struct BoardNet;

namespace BoardSources {

struct CosmosCluster;
struct PinterestBoardState;

// The site's address for a path on one of the hosts of BoardHosts.
std::string siteAddress(std::string_view host, std::string_view path);

// One page at `cursor` ("1", "2", ... for Are.na; "start" or a reader's own cursor otherwise).
BoardPage arenaPage(const BoardNet& net, std::string_view slug, std::string_view cursor);
BoardPage pinterestPage(const BoardNet& net, std::string_view slug, std::string_view cursor);
BoardPage cosmosPage(const BoardNet& net, std::string_view slug, std::string_view cursor);
// The page of the job's provider.
BoardPage providerPage(const BoardNet& net, std::string_view provider, std::string_view slug, std::string_view cursor);

std::string arenaChannelTitle(const BoardNet& net, std::string_view slug);
std::pair<std::string, PinterestBoardState> fetchPinterestBoard(const BoardNet& net, std::string_view slug);
CosmosCluster fetchCosmosCluster(const BoardNet& net, std::string_view slug);
// The title a board shows on its site, when it has one.
std::optional<std::string> boardTitle(const BoardNet& net, std::string_view provider, std::string_view slug);

// The picture's or clip's bytes and their file ending (with its dot), told from the bytes.
struct Download {
    std::string bytes;
    std::string ending;
};
Download downloadOriginal(const BoardNet& net, const BoardImportImage& image);

} // namespace BoardSources

} // namespace roza
