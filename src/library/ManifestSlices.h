#pragma once

// Reading a long `library.json` in slices: the items list is cut into slices at the items' edges.
// Each chunk of the text gives the first item that begins in it; the stretch from one such item to
// the next is parsed and decoded whole when it holds whole entries of the list, and scanned for the
// list's edges when it does not (the document's head and end), on the pool's threads, each with a
// parser whose buffers serve one stretch or slice after another; the rest of the document (its
// frame, with the list emptied) is parsed apart. The slices and the frame together being valid is the
// whole text being valid, so the manifest is the one Manifest::parse gives. Read from the file, the
// text is never held whole; a text at hand is parsed without the buffers of a parse of the whole
// (some 1.8 bytes a byte of text), which the kernel would have to hand over page by page.

#include "library/Manifest.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

// How a list is cut; the defaults are the reading's, smaller ones let a test cross many edges.
struct ManifestSlicing {
    std::size_t longFrom = std::size_t(4) << 20;   // files shorter than this are left to the whole parse
    std::size_t chunkBytes = std::size_t(1) << 18; // a quarter of a MB
    std::size_t sliceItems = 1024;
};

// The threads a long list is read on: the caller's and one of the pool's, and three of the pool's
// for a list of kManyThreadsFrom bytes or more (see ManifestSlices.cpp).
inline constexpr std::size_t kListReadingThreads = 2;
inline constexpr std::size_t kLongListReadingThreads = 4;
inline constexpr std::uint64_t kManyThreadsFrom = std::uint64_t(32) << 20;
inline std::size_t listReadingThreads(std::uint64_t bytes) {
    return bytes >= kManyThreadsFrom ? kLongListReadingThreads : kListReadingThreads;
}
// body(i) for every i below count, spread over that many threads (the caller's among them);
// returns when every call has ended.
void spreadOverListThreads(std::size_t count, const std::function<void(std::size_t)>& body,
                           std::size_t threads = kListReadingThreads);

// The manifest of the list file, read in slices on the pool; nothing when the file is short, cannot
// be read, or is not plainly a valid list with its items where the writer puts them (an "items" list
// of objects, once, at the top): the whole parse then reads it, with all its tolerance.
std::optional<Manifest> readManifestInSlices(const std::filesystem::path& file, const ManifestSlicing& slicing = {});
// The same for the first `size` bytes of a list file open as `fd`.
std::optional<Manifest> readManifestInSlices(int fd, std::uint64_t size, const ManifestSlicing& slicing = {});
// The same for the text of a list at hand.
std::optional<Manifest> readListTextInSlices(std::string_view text, const ManifestSlicing& slicing = {});
// The same for a text at hand the reading may write into: with the parser's padding after its end, its
// stretches are parsed where they lie, and it is as it was again when the reading returns.
std::optional<Manifest> readListTextInSlices(std::string& text, const ManifestSlicing& slicing = {});

} // namespace roza
