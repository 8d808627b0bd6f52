#pragma once

// Telling saved links apart: one key per address, so that letter case in the host, a trailing "/"
// and a fragment never make a second link of the same page.

#include "library/Manifest.h"

#include <optional>
#include <string>
#include <string_view>

namespace roza {

// Trimmed of white space, cut before its first "#", stripped of trailing "/" characters, with the
// part up to the end of the host (the first "/" or "?" after "://") lower-cased and the rest
// unchanged. Total and idempotent; callers only compare keys.
std::string normalisedLinkKey(std::string_view address);

// The position of the first item not in the Trash whose address has the same key.
std::optional<std::size_t> findSavedLink(std::string_view address, const Manifest& manifest);

} // namespace roza
