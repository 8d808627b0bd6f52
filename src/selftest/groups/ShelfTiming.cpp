// The "shelf-timing" group: the work of a shelf drop and send broken into its pieces and each timed
// by itself on real files and a throw-away copy of a real library, without a window; then
// everything sent at once through the shelf's own send. It prints a line per piece and checks
// nothing. Run by name only.

#include "base/Collator.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/Text.h"
#include "desktop/RunEnd.h"
#include "intake/FilePrint.h"
#include "intake/LinkSaves.h"
#include "intake/LiveWeb.h"
#include "intake/SaveThumbnails.h"
#include "library/ItemTexts.h"
#include "library/LibraryLine.h"
#include "library/LibraryQuery.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/ReadMemory.h"
#include "platform/FilePlacing.h"
#include "platform/Places.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/probes/ShelfProbe.h"
#include "selftest/SelfTest.h"
#include "UI/Shelf/plain/ShelfSend.h"
#include "UI/Shelf/Shelf.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

void line(const std::string& text) { RunEnd::say("[shelf-timing] " + text); }

template <class Work> void timed(const char* label, Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char text[160];
    std::snprintf(text, sizeof text, "%s: %.0f ms", label, ms);
    line(text);
}

// A copy of the library folder under the scratch folder; failures are ignored.
fs::path copyFolder(const fs::path& scratch, const std::string& name, const fs::path& source) {
    std::error_code ignored;
    fs::create_directories(scratch, ignored);
    const fs::path copy = scratch / name;
    // Like the file manager's copy, an item already at the copy's place is left as it is.
    if (!fs::exists(fs::symlink_status(copy, ignored))) fs::copy(source, copy, fs::copy_options::recursive, ignored);
    return copy;
}

std::string extensionText(const fs::path& file) { return asciiLowercased(file.extension().string()); }

std::optional<std::string> bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void fileTimings(const fs::path& file, const fs::path& pieces) {
    line("— " + file.filename().string());
    const std::string extension = extensionText(file);
    timed("  shelf picture", [&] { (void)ShelfModel::filePicture(file.string()); });
    timed("  shelf key (main thread, at the drop)",
          [&] { (void)ShelfModel::fileKey(file.string(), ShelfModel::FileFacts::of(file.string())); });
    timed("  fingerprint of the dropped file", [&] { (void)sha256HexOfFile(file); });
    const std::string name = "timing-" + file.filename().string();
    const fs::path copy = pieces / "files" / name;
    timed("  copy into files/", [&] {
        std::error_code ignored;
        fs::remove_all(copy, ignored);
        // A save's own copy, which brings the file's attributes along; a folder is copied whole.
        if (fs::is_directory(file, ignored))
            fs::copy(file, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ignored);
        else
            try {
                copyPlaced(file, copy, Placing::replacing);
            } catch (const FileError&) {
                // A copy that fails is timed all the same: the row says how long the attempt took.
            }
    });
    timed("  fingerprint of the copy", [&] { (void)sha256HexOfFile(copy); });
    timed("  size of the picture", [&] { (void)imagePixelSize(copy, extension); });
    timed("  does it move", [&] {
        if (extension != ".webp" && extension != ".png") return; // a GIF moves by its name alone
        if (const auto bytes = bytesOf(copy))
            (void)(extension == ".webp" ? webpIsAnimated(*bytes) : pngIsAnimated(*bytes));
    });
    timed("  big thumbnail", [&] { (void)SaveThumbnails::bigThumbnail(pieces, name); });
    timed("  grid thumbnail", [&] { (void)SaveThumbnails::existingThumbnail(pieces, name); });
}

void libraryTimings(const fs::path& pieces) {
    line("— library.json");
    ReadMemory::shared().clear();
    std::optional<LibraryReading> first, second;
    timed("  read, first time", [&] { first.emplace(pieces); });
    timed("  read again, unchanged", [&] { second.emplace(pieces); });
    timed("  write", [&] {
        try {
            LibraryLine::Guard held(pieces);
            LibraryStore(pieces).save(second->manifest());
        } catch (const std::exception&) {
            // a refused write is timed all the same
        }
    });
    timed("  search words for the window",
          [&] { const LibraryQuery query(second->manifest().items, Collator::userLocale()); });
    line("  " + std::to_string(second->manifest().items.size()) + " saves");
}

void linkTimings(const std::string& link, const fs::path& pieces) {
    line("— " + link);
    timed("  tried as a picture first", [&] { (void)LiveWeb::tryMedia(link, {link}); });
    std::optional<LinkMaterial> material;
    timed("  page, its picture", [&] { material = LinkSaves::linkMaterial(pieces, link); });
    if (material) LinkSaves::removeThumbs(pieces, *material);
}

} // namespace

void shelfTiming() {
    const auto library = Environment::value("ROZA_SHELF_LIBRARY");
    const auto folder = Environment::value("ROZA_SHELF_FILES");
    if (!library || !folder) {
        RunEnd::say("shelf-timing needs ROZA_SHELF_LIBRARY and ROZA_SHELF_FILES");
        return;
    }
    const std::vector<fs::path> files = ShelfProbe::filesIn(*folder);
    std::optional<std::string> link = Environment::value("ROZA_SHELF_LINK");
    if (link && link->empty()) link.reset();
    const fs::path scratch = Places::temporary() / ("roza-shelf-timing-" + uuidString());
    // "release build" in every build a person is given; a developer's debug build says so (buildKind).
    line(std::string(SelfTest::buildKind()) + " build");

    const fs::path pieces = copyFolder(scratch, "pieces", *library);
    for (const fs::path& file : files) fileTimings(file, pieces);
    libraryTimings(pieces);
    if (link) linkTimings(*link, pieces);

    const fs::path send = copyFolder(scratch, "send", *library);
    ReadMemory::shared().clear();
    std::vector<ShelfDrop> drops;
    std::vector<bool> carries;
    for (const fs::path& file : files) {
        ShelfDrop drop;
        drop.paths = {file.string()};
        drops.push_back(std::move(drop));
        carries.push_back(true);
    }
    if (link) {
        ShelfDrop drop;
        drop.uris = {*link};
        drop.text = *link;
        drop.types = {"public.url", "public.utf8-plain-text"};
        drops.push_back(std::move(drop));
        carries.push_back(false);
    }
    // The shelf's own send, off the main thread; its answer comes back here.
    const auto start = std::chrono::steady_clock::now();
    std::optional<ShelfSend::Tally> tally;
    Shelf::services().importRun(
        std::move(drops), ShelfSend::plan(carries), send, std::nullopt, [](std::size_t, std::size_t, bool) {},
        [&tally](ShelfSend::Tally done) { tally = std::move(done); });
    while (!tally) sleepFor(10);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const std::string fail = tally->fail();
    line("send: saved " + std::to_string(tally->saved().size()) + ", already " + std::to_string(tally->already()) +
         ", " + (fail.empty() ? std::string("no failures") : fail));
    char text[80];
    std::snprintf(text, sizeof text, "send, all: %.0f ms", ms);
    line(text);
    removeQuietly(scratch);
}

} // namespace roza::SelfTest
