#pragma once

// The text of `library.json`: the eight top-level members in their fixed order, each item, group
// and board import with its members in their fixed order, and the raw entries the reader kept put
// back after the readable ones of their list. The file is always written whole from the records.

#include "library/Manifest.h"

#include <string>

namespace roza {

// The bytes of library.json for the manifest, pretty (two-space indent) or compact. Throws
// LibraryWriteError::unreadable for a manifest whose file could not be read as a whole: such a
// manifest is never written back.
std::string manifestText(const Manifest& manifest, bool pretty);

} // namespace roza
