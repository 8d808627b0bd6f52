#pragma once

// What the live runs between two processes do to the libraries they watch: each look reads the list
// afresh from disk (the other process, or this one's bridge, may have written it a moment ago), and
// each change goes through the store under the library line, as the window's own changes do.

#include "base/JSONValue.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "selftest/LiveRun.h"
#include "selftest/SelfTest.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace roza {
class SyncBridge;
}

namespace roza::SelfTest {

// The library's list as it is on disk now; an empty one when it does not read.
Manifest liveList(const std::filesystem::path& library);
// The first item of that id, or of that title, Trash included.
std::optional<LibraryItem> liveItem(const std::filesystem::path& library, std::string_view id);
std::optional<LibraryItem> liveTitled(const std::filesystem::path& library, std::string_view title);
// A patch of one member.
JSONValue livePatch(std::string_view key, JSONValue value);

// A store change made under the library line, as every writer of the self-tests makes one. A change
// that throws (or a line that cannot be taken) did not happen, and shows up in whatever check looks
// for it.
template <class Change> void underLine(const std::filesystem::path& library, Change&& change) {
    quietly([&] {
        LibraryLine::Guard line(library);
        change(LibraryStore(library));
    });
}

// Saves the list through the store (pretty) under the library line; a save that fails is dropped.
void saveManifest(const std::filesystem::path& library, const Manifest& manifest);

// Makes "files" and "thumbs" in the folder (and the folder) and writes an empty list there under the
// library line, which brings its "ids.json" after it; failures are dropped.
void makeEmptyLibrary(const std::filesystem::path& library);

// Saves a text picture of the lines' title, side and word (so no two saves are the same bytes);
// none when the save fails.
std::optional<LibraryItem> saveLivePicture(const std::filesystem::path& library, const std::string& title,
                                           const std::string& role, const std::string& word,
                                           const std::optional<std::string>& board);

// Runs the bridge's loop with nowhere to report to and no window to reload; none stays none.
std::unique_ptr<SyncBridge> runQuietly(std::unique_ptr<SyncBridge> bridge);

} // namespace roza::SelfTest
