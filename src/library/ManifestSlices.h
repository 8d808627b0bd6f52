#pragma once

// Reading a long `library.json` without holding its text: the items list is cut into slices at the
// items' edges, found by scanning chunks of the file in parallel, and each slice is read from the
// file and parsed on its own thread; the rest of the document (its frame, with the list emptied) is
// parsed apart. The slices and the frame together being valid is the whole text being valid, so the
// manifest is the one Manifest::parse gives.

#include "library/Manifest.h"

#include <cstddef>
#include <filesystem>
#include <optional>

namespace roza {

// How a list is cut; the defaults are the reading's, smaller ones let a test cross many edges.
struct ManifestSlicing {
    std::size_t longFrom = std::size_t(4) << 20; // files shorter than this are left to the whole parse
    std::size_t chunkBytes = std::size_t(4) << 20;
    std::size_t sliceItems = 1024;
};

// The manifest of the list file, read in slices on the pool; nothing when the file is short, cannot
// be read, or is not plainly a valid list with its items where the writer puts them (an "items" list
// of objects, once, at the top): the whole parse then reads it, with all its tolerance.
std::optional<Manifest> readManifestInSlices(const std::filesystem::path& file, const ManifestSlicing& slicing = {});

} // namespace roza
