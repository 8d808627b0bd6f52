#pragma once

// What the looks cache says of picked items for the tag suggestions: the tags of each pick's nearest
// look-alike pictures and each pick's picture words, with how common every word is in the library.
// Reads files and may read up to two pictures: call it off the main thread.

#include "library/LibraryItem.h"
#include "library/TagSuggest.h"

#include <vector>

namespace roza {

class LibraryReading;

namespace TagHints {

// The hints of the first eight picks, their recent part left empty for the caller.
TagSuggest::Hints read(const std::vector<LibraryItem>& picks, const LibraryReading& reading);

} // namespace TagHints
} // namespace roza
