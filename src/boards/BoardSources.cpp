/*
 * Checks pasted text against three sites and turns a match into a provider word and a slug,
 * working on the text alone. twoPieces does the shared address checks with a host rule supplied by
 * each site, and each site's check then applies its reserved words and its allowed characters.
 * recognize tries the sites in turn and takes the first match. fromText builds on recognize and
 * then tidies the address and derives a board name, so a text that fails recognize never reaches
 * that stage. A refusal is an empty optional, or in recognize a BoardImportError value.
 */
#include "boards/BoardSources.h"

#include "base/Text.h"
#include "base/WebAddress.h"

#include <algorithm>
#include <array>
#include <regex>

namespace roza::BoardSources {

namespace {

using Pieces = std::pair<std::string, std::string>;

// First path pieces that are not channel owners. Without them are.na/block/123 has two pieces and
// would pass as channel "123" of an owner "block".
constexpr std::array<std::string_view, 6> kArenaReserved = {"block",      "blocks", "settings",
                                                            "developers", "search", "explore"};
// A vector, unlike the other two lists, because pinterestBoardParts takes its reserved words as
// one.
const std::vector<std::string_view> kPinterestReserved = {"pin",      "search", "ideas", "settings",
                                                          "business", "today",  "_"};
constexpr std::array<std::string_view, 21> kCosmosReserved = {
    "settings", "admin",         "login",   "signup",   "api",   "studio",   "explore",
    "search",   "notifications", "account", "external", "about", "download", "privacy",
    "terms",    "pricing",       "help",    "legal",    "tag",   "e",        "_"};

bool isSlugCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The comparison is exact, letter case included.
template <class List> bool listed(const List& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool bareOrWww(std::string_view host, std::string_view domain) {
    return host == domain || (host.size() == domain.size() + 4 && host.starts_with("www.") && host.substr(4) == domain);
}

// The common steps of the three checks: an http or https address with no user, password or port,
// whose host passes `hostRule`, and whose path holds exactly two pieces between its slashes.
template <class HostRule> std::optional<Pieces> twoPieces(std::string_view text, HostRule hostRule) {
    // The pieces are copied into strings on return, because path is a view into address, which
    // ends with this call.
    const std::string trimmedText = trimmed(text);
    const std::optional<WebAddress> address = WebAddress::parse(trimmedText);
    if (!address) return std::nullopt;
    if (address->scheme != "http" && address->scheme != "https") return std::nullopt;
    // An empty user is let through, but a password is refused even when it is empty.
    if ((address->user && !address->user->empty()) || address->password) return std::nullopt;
    if (address->port) return std::nullopt;
    if (!address->host || !hostRule(*address->host)) return std::nullopt;
    const std::string_view path = trimSlashes(address->path);
    const std::size_t slash = path.find('/');
    // Exactly one inner slash may remain: "/a/b/" gives "a" and "b", while "/a" has none and
    // "/a//b" has two, so both are refused.
    if (slash == std::string_view::npos || path.find('/', slash + 1) != std::string_view::npos) return std::nullopt;
    return Pieces{std::string(path.substr(0, slash)), std::string(path.substr(slash + 1))};
}

// Emptiness is tested separately because hasNonSlugCharacter finds nothing wrong with an empty
// text.
bool slugPieces(const Pieces& pieces) {
    return !pieces.first.empty() && !pieces.second.empty() && !hasNonSlugCharacter(pieces.first) &&
           !hasNonSlugCharacter(pieces.second);
}

} // namespace

std::string_view trimSlashes(std::string_view path) {
    while (path.starts_with('/')) path.remove_prefix(1);
    while (path.ends_with('/')) path.remove_suffix(1);
    return path;
}

bool hasNonSlugCharacter(std::string_view text) { return !std::all_of(text.begin(), text.end(), isSlugCharacter); }

bool hasNonHandleCharacter(std::string_view text) {
    return !std::all_of(text.begin(), text.end(), [](char c) { return isSlugCharacter(c) || c == '.'; });
}

bool isPinterestHost(std::string_view host) {
    static const std::regex pattern(
        R"(^(www\.)?([a-z]{2}\.)?pinterest\.(com|co\.uk|ca|de|fr|es|it|com\.au|jp|pt|ch|se|at|dk|nz|co\.kr)$)");
    return std::regex_match(host.begin(), host.end(), pattern);
}

std::optional<Pieces> arenaChannel(std::string_view text) {
    auto pieces = twoPieces(text, [](std::string_view host) { return bareOrWww(host, "are.na"); });
    if (!pieces || listed(kArenaReserved, pieces->first) || !slugPieces(*pieces)) return std::nullopt;
    return pieces;
}

std::optional<Pieces> pinterestBoardParts(std::string_view text, const std::vector<std::string_view>& reserved) {
    auto pieces = twoPieces(text, isPinterestHost);
    if (!pieces || listed(reserved, pieces->first) || !slugPieces(*pieces)) return std::nullopt;
    return pieces;
}

std::optional<std::string> pinterestBoard(std::string_view text) {
    auto pieces = pinterestBoardParts(text, kPinterestReserved);
    if (!pieces) return std::nullopt;
    return pieces->first + "/" + pieces->second;
}

// The user piece may hold dots and the cluster piece may not, which is why slugPieces is not used
// here.
std::optional<std::string> cosmosCluster(std::string_view text) {
    auto pieces = twoPieces(text, [](std::string_view host) { return bareOrWww(host, "cosmos.so"); });
    if (!pieces || pieces->first.empty() || pieces->second.empty()) return std::nullopt;
    if (hasNonHandleCharacter(pieces->first) || hasNonSlugCharacter(pieces->second)) return std::nullopt;
    if (listed(kCosmosReserved, pieces->first)) return std::nullopt;
    return pieces->first + "/" + pieces->second;
}

// Are.na's slug is the channel alone, without its owner; the other two keep both pieces joined by
// "/".
std::variant<BoardSource, BoardImportError> recognize(std::string_view text) {
    const std::string url = trimmed(text);
    if (auto channel = arenaChannel(text)) return BoardSource{"arena", channel->second, url, {}};
    if (auto board = pinterestBoard(text)) return BoardSource{"pinterest", *board, url, {}};
    if (auto cluster = cosmosCluster(text)) return BoardSource{"cosmos", *cluster, url, {}};
    return BoardImportError{std::string(kNotABoard)};
}

} // namespace roza::BoardSources

namespace roza {

std::optional<BoardSource> BoardSource::fromText(std::string_view text) {
    const std::string pasted = trimmed(text);
    auto recognised = BoardSources::recognize(pasted);
    auto* source = std::get_if<BoardSource>(&recognised);
    if (!source) return std::nullopt;
    // The address is kept as pasted but for its query and fragment, which go, and its host, which is
    // put in lower case: "HTTPS://Are.na:443/a/b?x" is kept as "HTTPS://are.na:443/a/b".
    std::optional<WebAddress> address = WebAddress::asWritten(pasted);
    if (!address) return std::nullopt;
    address->query.reset();
    address->fragment.reset();
    // Split after decoding, so "a/channel%2Fname" is three pieces and refused: a "/" inside a name.
    const std::string path = address->decodedPath().value_or(address->path);
    // The pieces are views into path, so path must live until suggestedName is built.
    const std::vector<std::string_view> pieces = splitNonEmpty(path, '/');
    if (pieces.size() != 2) return std::nullopt;
    static const std::regex runs("[-_]+");
    source->url = address->text();
    // Each run becomes one space: "my--cool_board" gives "my cool board".
    source->suggestedName = std::regex_replace(std::string(pieces[1]), runs, " ");
    return std::move(*source);
}

// Blank text is not refused, although fromText gives nothing for it.
bool BoardSource::refuses(std::string_view text) {
    const std::string pasted = trimmed(text);
    return !pasted.empty() && !fromText(pasted);
}

} // namespace roza
