#pragma once

// The text of `library.json`: the eight top-level members in their fixed order, each item, group
// and board import with its members in their fixed order, and the raw entries the reader kept put
// back after the readable ones of their list. The file is always written whole from the records.

#include "library/Manifest.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace roza {

// The bytes of library.json for the manifest, pretty (two-space indent) or compact. Throws
// LibraryWriteError::unreadable for a manifest whose file could not be read as a whole: such a
// manifest is never written back.
std::string manifestText(const Manifest& manifest, bool pretty);

// Where each item's object lies in the bytes of a list: from its "{" to after its "}".
using ItemPlaces = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// A list written earlier in the same form (pretty or compact), open for reading: a later writing of
// the list copies the bytes of every item that is the very same item (the same shared node of an
// ItemList, which is never changed while another list holds it) from this file, file to file,
// rather than encoding it again.
struct EarlierList {
    const ItemList* items = nullptr;
    const ItemPlaces* places = nullptr; // of `items` in `file`
    int file = -1;
    // The file's stamp (Journal::fileStamp) and change time when it was found to be that list: one
    // changed since (rewritten in place by another program) is copied from no more.
    std::string stamp;
    struct timespec changed {};
};

// Writes the bytes manifestText makes as a new file at `path` (in place of whatever stood there; a
// symbolic link is replaced, never written through), flushed, without holding the whole text in
// memory: the items are encoded a slice at a time and written as they come, and those unchanged
// since `earlier` (when given) are copied from its file. A copy that fails, or one from a file that
// changed while it was copied (rewritten in place by another program, so that its bytes were a mix
// of both lists), starts the file over with every item encoded. Notes where each item lies in the file in `places`.
// Throws LibraryWriteError::unreadable as manifestText does, and FileError when the file cannot be written (and then
// leaves nothing at `path`).
void writeManifestFile(const std::filesystem::path& path, const Manifest& manifest, bool pretty,
                       const EarlierList* earlier, ItemPlaces& places);

} // namespace roza
