// The writeline group's move section: a library moved while a change that keeps library.json the
// same length is made, and the folder the move left behind, which refuses changes until it is opened
// again as a library.

#include "base/JSONValue.h"
#include "library/LibraryLine.h"
#include "library/LibraryMove.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/LibraryWriteError.h"
#include "library/Manifest.h"
#include "library/ReadMemory.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include <atomic>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

const std::set<std::string> kMoved = {"m1"};

JSONValue titlePatch(const std::string& title) {
    JSONObject patch;
    patch.set("title", JSONValue::string(title));
    return JSONValue::object(std::move(patch));
}

// Under the folder's line; the store's refusal, when it refuses, else how many items changed.
struct Outcome {
    std::optional<LibraryWriteError::Kind> refused;
    std::optional<int> changed;
};

Outcome retitle(const fs::path& folder, const std::string& title) {
    Outcome outcome;
    try {
        LibraryLine::Guard line(folder);
        outcome.changed = LibraryStore(folder).updateItems(kMoved, titlePatch(title));
    } catch (const LibraryWriteError& error) {
        outcome.refused = error.kind();
    } catch (const std::exception&) {
        // neither changed nor refused as a moved folder is
    }
    return outcome;
}

} // namespace

void writeLineMove() {
    const fs::path temp = makeTempLibrary("writeline-move");
    const fs::path library = temp / "Library";
    std::error_code ignored;
    fs::create_directories(library / "files", ignored);
    fs::create_directories(library / "thumbs", ignored);
    {
        Manifest manifest;
        manifest.items = {fixtureLink("m1", "aaaa")};
        try {
            LibraryLine::Guard line(library);
            LibraryStore(library).writeManifest(manifest, false);
        } catch (const std::exception&) {
            // the check below finds nothing moved
        }
    }

    LibraryPrefs prefs = LibraryPrefs::load(temp / "prefs.json");
    const fs::path destination = temp / "Elsewhere";
    const CancelFlag cancel;
    std::atomic<bool> changed{false};
    std::optional<fs::path> open = library;
    // At the first report of a copy complete, the library changes under its line while the move
    // still runs; the move must carry the change over.
    const auto changeDuringMove = [&](std::uint64_t done, std::uint64_t total, const std::string&) {
        if (done < total || changed.exchange(true)) return;
        retitle(library, "bbbb");
    };
    std::optional<std::string> moved;
    try {
        moved = LibraryMove::move(library, destination, open, prefs, cancel, {}, changeDuringMove);
    } catch (const std::exception&) {
        // no moved library: the check below says so
    }
    ReadMemory::shared().clear();
    std::optional<std::string> title;
    if (moved) {
        const LibraryReading reading{fs::path(*moved)};
        if (!reading.manifest().items.empty()) title = reading.manifest().items.front().title;
    }
    check("writeline: a change of the same length made during a move reaches the moved library",
          changed && title == "bbbb");

    const Outcome leftBehind = retitle(library, "cccc");
    try {
        LibraryStore(library).ensureLibrary();
    } catch (const std::exception&) {
        // the change after it is refused, and the check says so
    }
    const Outcome reopened = retitle(library, "dddd");
    check("writeline: the folder a move left behind refuses changes until it is opened again",
          leftBehind.refused == LibraryWriteError::Kind::moved && reopened.changed == 1);

    removeQuietly(temp);
}

} // namespace roza::SelfTest
