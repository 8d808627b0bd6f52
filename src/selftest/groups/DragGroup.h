#pragma once

// The drag group's parts: reading drags, saving drops into its library and dragging cards out, run
// in that order by `drag()` over one copy of the edge library.

#include "selftest/Fixtures.h"

#include <filesystem>
#include <optional>
#include <string>

namespace roza::SelfTest::DragGroup {

// The files on the group's desk, a folder inside its library.
struct Desk {
    std::filesystem::path folder;
    std::string poster; // a 40 × 30 PNG
    std::string loop;   // a GIF
    std::string clip;   // named .mp4, not a film
    std::string photo;  // a JPEG
    std::string notes;  // a text file
};

// The article the saving checks save as a link and the drag-out checks drag out again.
inline constexpr const char* kArticleAddress = "https://news.example.com/article";

// Readings of pasteboards: files, browser pictures, design-tool shapes, the program's own drags and
// words. Main thread.
void readingChecks(const Desk& desk);
// Which ids a pressed card takes along; no library.
void dragOutIdChecks();
// Saves drops into the library; false when the first save failed and nothing after it may run. It
// puts the stand-in web in `web` for its web checks, where it stays until the group ends.
bool savingChecks(const std::filesystem::path& library, const Desk& desk, std::optional<StandInWeb>& web);
// What dragged cards of the library carry out. Main thread.
void dragOutChecks(const std::filesystem::path& library);

} // namespace roza::SelfTest::DragGroup
