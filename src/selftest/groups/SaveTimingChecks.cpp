// The "save-timing" group: how long one change to a real library takes when it is saved at once, on a
// copy of the library.json that ROZA_TIMING_LIBRARY names. Stars, boards, comments and tags are each
// timed on many items; then five drops of 50 noise pictures are imported on their own thread while a
// star waits for the line the drop holds. The figures are printed, never judged: the benchmarks hold
// the aims.

#include "base/Clock.h"
#include "base/Environment.h"
#include "base/JSONValue.h"
#include "base/Text.h"
#include "desktop/RunEnd.h"
#include "intake/Importer.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "library/PanelEdits.h"
#include "library/TagWriter.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/groups/WriteLineGroup.h"
#include "selftest/LiveLibrary.h"
#include "selftest/SelfTest.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

constexpr int kDropPictures = 50;
constexpr int kDrops = 5;

struct Series {
    std::string name;
    std::vector<double> milliseconds;
};

// Holds the library's line around one change and gives its milliseconds; a failed change still
// counts as timed.
template <class Change> double timedChange(const fs::path& library, Change&& change) {
    const auto start = std::chrono::steady_clock::now();
    underLine(library, std::forward<Change>(change));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

JSONValue patchOf(const std::string& key, JSONValue value) {
    JSONObject patch;
    patch.set(key, std::move(value));
    return JSONValue::object(std::move(patch));
}

std::string format(const char* pattern, double first, double second = 0) {
    char line[160];
    std::snprintf(line, sizeof line, pattern, first, second);
    return line;
}

// Picture l of a drop: 1200 × 900 RGB noise from Knuth's MMIX generator, seeded by l.
std::string noisePicture(int index) {
    constexpr std::uint64_t kMultiplier = 0x5851F42D4C957F2DULL;
    constexpr std::uint64_t kIncrement = 0x14057B7EF767814FULL;
    constexpr int kWidth = 1200;
    constexpr int kHeight = 900;
    std::vector<unsigned char> rgb(std::size_t(kWidth) * kHeight * 3);
    std::uint64_t state = std::uint64_t(index + 1) * kMultiplier;
    for (unsigned char& byte : rgb) {
        state = state * kMultiplier + kIncrement;
        byte = static_cast<unsigned char>(state >> 33);
    }
    return makePNG(kWidth, kHeight, rgb).value_or("");
}

// The four series on the live items, then the drops; a library too small for them fails its check.
void timeChanges(const fs::path& library, std::int64_t rounds) {
    std::vector<LibraryItem> live;
    const LibraryReading reading(library);
    for (const LibraryItem& item : reading.manifest().items)
        if (!item.deleted) live.push_back(item);
    const std::vector<std::string> boards = LibraryReading(library).manifest().folders;
    if (static_cast<std::int64_t>(live.size()) < rounds || boards.empty()) {
        check("save-timing: the library has items and a board", false);
        return;
    }
    // "release" in every build a person is given; a developer's debug build says so (buildKind).
    RunEnd::say("  " + std::to_string(live.size()) + " live items, " + std::string(buildKind()) + " build, " +
                std::to_string(rounds) + " of each");

    timedChange(library, [&](const LibraryStore& store) {
        store.updateItems({live[0].id}, patchOf("starred", JSONValue::boolean(true)));
    });
    std::vector<Series> series = {{"star", {}}, {"board", {}}, {"comment", {}}, {"tag", {}}};
    for (std::int64_t k = 0; k < rounds; ++k) {
        const std::string id = live[static_cast<std::size_t>(k)].id;
        series[0].milliseconds.push_back(timedChange(library, [&](const LibraryStore& store) {
            store.updateItems({id}, patchOf("starred", JSONValue::boolean(k % 2 == 0)));
        }));
    }
    for (std::int64_t k = 0; k < rounds; ++k) {
        const std::string id = live[static_cast<std::size_t>(k)].id;
        series[1].milliseconds.push_back(timedChange(library, [&](const LibraryStore& store) {
            store.updateItems({id}, patchOf("folder", JSONValue::string(boards.front())));
        }));
    }
    for (std::int64_t k = 0; k < rounds; ++k) {
        const std::string id = live[static_cast<std::size_t>(k)].id;
        series[2].milliseconds.push_back(timedChange(library, [&](const LibraryStore& store) {
            store.updateItemsEach({id}, [&](const LibraryItem& item) -> std::optional<JSONValue> {
                return patchAddingNote(item, "timing " + std::to_string(k), wallMillis());
            });
        }));
    }
    for (std::int64_t k = 0; k < rounds; ++k) {
        const std::string id = live[static_cast<std::size_t>(k)].id;
        series[3].milliseconds.push_back(timedChange(library, [&](const LibraryStore& store) {
            store.updateItemsEach({id},
                                  [](const LibraryItem& item) { return TagWriter::patchAddingTag(item, "timing"); });
        }));
    }
    bool allTimed = true;
    for (Series& one : series) {
        std::sort(one.milliseconds.begin(), one.milliseconds.end());
        const std::size_t n = one.milliseconds.size();
        allTimed = allTimed && static_cast<std::int64_t>(n) == rounds;
        if (n == 0) continue;
        RunEnd::say(
            "  " + one.name +
            format(": median %.1f ms, 9 in 10 under %.1f ms", one.milliseconds[n / 2], one.milliseconds[9 * n / 10]));
    }
    check("save-timing: every change was timed", allTimed);

    const fs::path drop = library / "drop";
    std::error_code ignored;
    fs::create_directories(drop, ignored);
    std::vector<fs::path> pictures;
    for (int l = 0; l < kDropPictures; ++l) {
        pictures.push_back(drop / ("drop-" + std::to_string(l) + ".png"));
        writeInPlace(pictures.back(), noisePicture(l));
    }
    const Importer importer(library);
    std::vector<double> starsDuringDrops;
    for (int d = 0; d < kDrops; ++d) {
        std::vector<std::string> files;
        for (const fs::path& picture : pictures) {
            const fs::path copy = drop / ("r" + std::to_string(d) + "-" + picture.filename().string());
            fs::copy_file(picture, copy, fs::copy_options::overwrite_existing, ignored);
            files.push_back(copy.string());
        }
        const auto start = std::chrono::steady_clock::now();
        // A drop's own path: the fingerprints before the line, the import under it, the thumbnails after.
        std::thread dropThread([&] {
            try {
                Importer::ImportOptions options;
                options.fillMissingPrints = true;
                importer.importFilesAndFinish(files, std::move(options));
            } catch (const std::exception&) {
                // A drop that fails still ends; the star it held up is what this times.
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string id = live[static_cast<std::size_t>(d)].id;
        starsDuringDrops.push_back(timedChange(library, [&](const LibraryStore& store) {
            store.updateItems({id}, patchOf("starred", JSONValue::boolean(d % 2 == 0)));
        }));
        dropThread.join();
        const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        RunEnd::say(format("  drop of 50 took %.0f ms", took));
    }
    std::sort(starsDuringDrops.begin(), starsDuringDrops.end());
    RunEnd::say(format("  star during a drop of 50: median %.1f ms, slowest %.1f ms", starsDuringDrops[kDrops / 2],
                       starsDuringDrops.back()));
}

} // namespace

void saveTiming() {
    const auto named = Environment::value("ROZA_TIMING_LIBRARY");
    if (!named) {
        check("save-timing: ROZA_TIMING_LIBRARY names a library.json", false);
        return;
    }
    const fs::path library = makeTempLibrary("save-timing");
    std::error_code failed;
    fs::copy_file(*named, library / LibraryStore::kListName, fs::copy_options::overwrite_existing, failed);
    if (failed) {
        check("save-timing: the library copies", false);
        removeQuietly(library);
        return;
    }
    // Fewer than one round would leave nothing to take a median of.
    const auto asked = wholeDecimal(Environment::value("ROZA_TIMING_ROUNDS").value_or(""));
    const std::int64_t rounds = asked && *asked >= 1 ? *asked : 40;
    timeChanges(library, rounds);
    removeQuietly(library);
}

} // namespace roza::SelfTest
