#pragma once

// Fingerprints of files: the SHA-256 of their bytes, and the stat stamp of the file they were read
// from, so that a print handed on later can be told from one of a file changed since.

#include "library/Manifest.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

// The lower-case hexadecimal SHA-256 of a file's bytes, read in pieces of 1 MiB; nothing when the
// file cannot be opened or read, or is not a regular file.
std::optional<std::string> sha256HexOfFile(const std::filesystem::path& file);
// The same of the regular file at `relative` below `folder`, never read through a symbolic link.
std::optional<std::string> sha256HexOfFileBelow(const std::filesystem::path& folder, std::string_view relative);

struct FilePrint {
    // device, inode, size, modified seconds, modified nanoseconds
    using Stamp = std::array<std::int64_t, 5>;

    std::string hash;
    std::optional<Stamp> stamp; // of the file when it was read

    // Nothing when stat fails.
    static std::optional<Stamp> stampOf(const std::filesystem::path& file);
    // Whether the file is still the one this print was read from.
    bool matches(const std::filesystem::path& file) const;

    // The prints of the distinct paths, worked out at once on the shared thread pool; a file that
    // cannot be read has no entry. Never fails.
    static std::map<std::string, FilePrint> printsConcurrently(const std::vector<std::string>& paths);

    // Gives a print to every live item without one whose file is here (in the library's "files"
    // folder, or a font's own path); answers whether any was given. The caller writes the list.
    static bool fillMissing(const std::filesystem::path& filesFolder, Manifest& manifest);

    // The index of the first live item with that print.
    static std::optional<std::size_t> firstItemWithPrint(const std::string& hash, const Manifest& manifest);

    // Whether fillMissing would look for the item's print: a live item with a file and no print.
    static bool wantsPrint(const LibraryItem& item);
    // Whether the item is live with that print (never an empty one).
    static bool hasPrint(const LibraryItem& item, const std::string& hash);
};

} // namespace roza
