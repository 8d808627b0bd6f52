#pragma once

// The "video-timing" run's rules that need no film: how its variables read, its report lines and
// the words that say what a save left in a library.

#include "UI/Drag/DropImporter.h"
#include "library/LibraryItem.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza::SelfTest::VideoTiming {

namespace fs = std::filesystem;

// The folders a kept library may be made in: the program's temporary folder and the system's.
std::vector<fs::path> keepFolders();
// Where ROZA_VIDEO_KEEP may make the kept library, whatever stands there being removed first: the
// path with "." and ".." taken out and symbolic links followed, only when it lies strictly inside
// one of `folders`; nothing for any other value (a relative path, a folder itself, one that climbs
// out).
std::optional<fs::path> keptLibraryPath(std::string_view value, const std::vector<fs::path>& folders);

// The time limit of every timed save: ROZA_VIDEO_WAIT when its whole text is one number (no blank
// before or after it) that is finite and at most a day, else 120 s.
double waitLimit(const std::optional<std::string>& text);
// "not saved after <whole seconds of the limit> s".
std::string timeoutWords(double limit);

// "[video-timing]   <label>: <ms rounded> ms · <words>".
std::string videoLineText(std::string_view label, double milliseconds, std::string_view words);

// What a save left in the library at `root`, from the first saved item: its kind and format, size,
// shape, thumbnail, conversion state and, for a video not waiting to convert, whether it plays.
std::string outcomeWords(const DropOutcome& outcome, const fs::path& root);
// "plays (<length> s)", "the Mac can't play it" or "the Mac can't open it".
std::string playWords(const fs::path& file);
// "saved as a link · "<title>" · " and its cover's size or "no cover picture".
std::string linkWords(const LibraryItem& item, const fs::path& root);

} // namespace roza::SelfTest::VideoTiming
