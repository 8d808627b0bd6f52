#pragma once

// The entries of a Pinterest board or Cosmos cluster that the browser extension read in the user's
// browser and sends in batches. They come from outside, so each passes strict checks (its key, its
// stated reason, an https address on the provider's own media host, its kind) before it becomes a
// feed item like those the site readers find.

#include "library/BoardImportJob.h"

#include <optional>
#include <string_view>

namespace roza {

class JSONValue;

namespace BoardSources {

// Whether the extension may send this skip reason for the provider.
bool isExtensionSkipReason(std::string_view provider, std::string_view reason);
// The item of one entry, or nothing when the entry is dropped (not an object, or no key of 1 to 200
// bytes).
std::optional<BoardFeedItem> extensionItem(const JSONValue& entry, std::string_view provider);
BoardFeedItem cosmosExtensionItem(const JSONValue& entry, const std::string& key);

} // namespace BoardSources

} // namespace roza
