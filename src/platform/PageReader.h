#pragma once

// Pages (PDF, and Illustrator files, which are PDF inside) are drawn in a child process of their own,
// held to a memory and a time limit. Their loader takes a file of a few hundred bytes that claims a
// picture of 32000 × 32000 pixels and allocates all of it before it draws, so no pixel cap on the page
// itself bounds what drawing it costs; a child that runs out of memory or time ends, and the page
// gives no picture, while the program goes on.
//
// The child is this same program started again with the reader's arguments: PageReader.cpp catches
// them before main() runs, draws the page with Picture::decode and writes its pixels to its output.

#include "platform/Picture.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace roza::PageReader {

// Each child may take this long to draw one page; then it is stopped.
inline constexpr double kTimeLimitSeconds = 20;
// And this much address space (the program's own mapping and libraries included).
inline constexpr unsigned long long kMostAddressSpace = 4ULL << 30;

// True in the child: Picture then opens pages itself. Everywhere else the page loader stays off.
bool isReader();

// Whether the file or bytes begin as a page does ("%PDF"), which the page loader looks for.
bool looksLikePage(const std::filesystem::path& file);
bool looksLikePage(std::string_view bytes);

// The page drawn in a child with `options`; nothing when it is no page, the child fails, runs out of
// memory or time, or writes something other than the pixels it was asked for.
std::optional<Picture::Pixels> read(const std::filesystem::path& file, const Picture::DecodeOptions& options);
std::optional<Picture::Pixels> readData(std::string_view bytes, const Picture::DecodeOptions& options);

// The page's size as Picture::pixelSize gives it, found in a child likewise.
std::optional<Picture::Size> size(const std::filesystem::path& file);
std::optional<Picture::Size> sizeOfData(std::string_view bytes);

} // namespace roza::PageReader
