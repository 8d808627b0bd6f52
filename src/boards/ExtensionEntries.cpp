/*
 * Turns one entry from the browser extension into a feed item: a picture or clip to import, or a
 * key with the reason it is skipped. extensionItem settles the key first because each item carries
 * one, lets a stated skip reason win over the media fields, and then branches by provider. Members
 * of the wrong kind read as missing instead of throwing Strict::Mismatch. An entry with a usable
 * key therefore comes back as an item even when its other fields fail.
 */
#include "boards/ExtensionEntries.h"

#include "base/JSONValue.h"
#include "base/Text.h"
#include "base/WebAddress.h"
#include "boards/BoardHosts.h"
#include "boards/CosmosReader.h"
#include "boards/PinterestReader.h"
#include "boards/StrictJSON.h"

#include <array>
#include <utility>

namespace roza::BoardSources {

namespace {

constexpr std::size_t kLongestKey = 200;
constexpr std::size_t kLongestPinId = 120;
constexpr std::size_t kLongestTitle = 300;

// A member that is a text; any other kind counts as missing.
const std::string* textMember(const JSONValue& entry, std::string_view key) {
    const JSONValue* value = entry.valueForKey(key);
    return value ? value->stringValue() : nullptr;
}

bool isMediaKind(const std::string* kind) { return kind && (*kind == "image" || *kind == "video"); }

// Accepts the media domain itself or a name below it. With a domain of `d.com`, `a.d.com` passes,
// `xd.com` fails the dot test, and `.d.com` fails the size test, which wants at least one byte
// before the dot.
bool onPinterestMedia(const WebAddress& address) {
    if (address.scheme != "https" || !address.host) return false;
    std::string host = fullLowercased(*address.host);
    std::string_view domain = BoardHosts::kPinterestMediaDomain;
    return host == domain ||
           (host.size() > domain.size() + 1 && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
}

// Trimming comes first so that leading white space does not use up the 300 characters. A blank
// title ends up empty, which both callers replace with a name of their own.
std::string shortTitle(std::string_view text) { return clippedCharacters(trimmed(text), kLongestTitle); }

BoardFeedItem skip(const std::string& key, std::string reason) { return {key, std::nullopt, std::move(reason)}; }

} // namespace

bool isExtensionSkipReason(std::string_view provider, std::string_view reason) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> reasons = {{
        {"pinterest", "advert or story card"},
        {"pinterest", "pin without a picture"},
        {"cosmos", "picture on another site"},
        {"cosmos", "unsupported media"},
        {"cosmos", "text or link post"},
    }};
    for (const auto& [site, known] : reasons)
        if (site == provider && known == reason) return true;
    return false;
}

BoardFeedItem cosmosExtensionItem(const JSONValue& entry, const std::string& key) {
    const std::string* idText = textMember(entry, "id");
    std::optional<std::uint64_t> id = idText ? Strict::decimalText(*idText) : std::nullopt;
    // The key must match the id as a number prints: id "007" reads as 7, so it goes with
    // "Cosmos:7" and not with "Cosmos:007".
    if (!id || key != "Cosmos:" + std::to_string(*id)) return skip(key, "unreadable entry");
    const std::string* url = textMember(entry, "url");
    const std::string* kind = textMember(entry, "kind");
    std::optional<WebAddress> address = url ? WebAddress::parse(*url) : std::nullopt;
    std::optional<std::string> media;
    if (address && address->scheme == "https" && (!address->user || address->user->empty()) && !address->password)
        media = cosmosMediaAddress(*address);
    if (!media || !isMediaKind(kind)) return skip(key, "unsupported media");
    const std::string* title = textMember(entry, "title");
    std::string shown = title ? shortTitle(replacingAll(replacingAll(*title, "<n>", ""), "</n>", "")) : "";
    if (shown.empty()) shown = "Cosmos image " + std::to_string(*id);
    return {key, BoardImportImage{*id, std::move(shown), std::move(*media), cosmosElementLink(*id), *kind},
            std::nullopt};
}

std::optional<BoardFeedItem> extensionItem(const JSONValue& entry, std::string_view provider) {
    if (!entry.objectValue()) return std::nullopt;
    const std::string* keyText = textMember(entry, "key");
    if (!keyText || keyText->empty() || keyText->size() > kLongestKey) return std::nullopt;
    const std::string& key = *keyText;
    // A stated reason ends the work even if the entry also has media. An unlisted reason is
    // replaced, so wording from outside does not reach the item.
    if (const std::string* reason = textMember(entry, "skip"))
        return skip(key, isExtensionSkipReason(provider, *reason) ? *reason : std::string("unreadable entry"));
    // Any provider other than "cosmos" is read as Pinterest from here on.
    if (provider == "cosmos") return cosmosExtensionItem(entry, key);

    const std::string* id = textMember(entry, "id");
    const std::string* url = textMember(entry, "url");
    const std::string* kind = textMember(entry, "kind");
    std::optional<WebAddress> address = url ? WebAddress::parse(*url) : std::nullopt;
    if (!id || id->empty() || id->size() > kLongestPinId || !address || !onPinterestMedia(*address) ||
        !isMediaKind(kind))
        return skip(key, "pin without a picture");
    const std::string* title = textMember(entry, "title");
    std::string shown = title ? shortTitle(*title) : "";
    if (shown.empty()) shown = Strict::decimalText(*id) ? "Pinterest pin " + *id : std::string("Pinterest pin");
    return BoardFeedItem{key, BoardImportImage{pinImageId(*id), std::move(shown), *url, pinLink(*id), *kind},
                         std::nullopt};
}

} // namespace roza::BoardSources
