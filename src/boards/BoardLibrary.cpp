/*
 * Turns a downloaded picture into a file and a library item, and keeps the job record's counts and
 * pending list in step with them. saveImage() writes the file without touching the manifest;
 * place() then reads the manifest, decides between a new item, a skip and an error, and saves item
 * and record together. The methods that read the manifest, change it and write it back take no
 * lock themselves, so the caller must hold the library line around them.
 */
#include "boards/BoardLibrary.h"

#include "base/Files.h"
#include "base/InternedText.h"
#include "boards/ArenaReader.h"
#include "boards/CosmosReader.h"
#include "boards/PinterestReader.h"
#include "intake/FilePrint.h"
#include "intake/Importer.h"
#include "intake/SaveThumbnails.h"
#include "intake/VideoConverter.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/LibraryWriteError.h"
#include "platform/FilePlacing.h"
#include "platform/Places.h"
#include "platform/VideoProbe.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace fs = std::filesystem;

namespace roza {

namespace {

[[noreturn]] void fail(std::string text) { throw BoardImportError{std::move(text)}; }

// Lower case with the dot, compared exactly. saveImage() refuses a file with a picture ending that
// gives no thumbnail; an ending outside both lists counts as an image in place().
constexpr std::array<std::string_view, 10> kPictureEndings = {".png", ".jpg",  ".jpeg", ".webp", ".gif",
                                                              ".bmp", ".tiff", ".tif",  ".ico",  ".jfif"};
constexpr std::array<std::string_view, 8> kClipEndings = {".mp4", ".mov", ".webm", ".m4v",
                                                          ".3gp", ".3g2", ".mts",  ".m2ts"};

template <std::size_t N> bool among(const std::array<std::string_view, N>& endings, std::string_view ending) {
    return std::find(endings.begin(), endings.end(), ending) != endings.end();
}

fs::path savedPath(const fs::path& root, std::string_view name) {
    // An absolute name is used as it stands: "/x/a.png" stays, while "a.png" becomes
    // root/files/a.png.
    if (name.starts_with('/')) return fs::path(std::string(name));
    return root / "files" / std::string(name);
}

// The board is compared as the kept text it is: by its number, without reading the name of every
// item's board.
bool isBoardLink(const LibraryItem& item, const OptionalInternedText& board, const std::string& link) {
    return item.folder == board && item.url && *item.url == link;
}

bool hasBoardLink(const Manifest& manifest, const std::string& board, const std::string& link) {
    const OptionalInternedText kept(board);
    return std::any_of(manifest.items.begin(), manifest.items.end(),
                       [&](const LibraryItem& item) { return isBoardLink(item, kept, link); });
}

// The work folder of one conversion, gone when this ends.
struct WorkFolder {
    fs::path path;
    ~WorkFolder() {
        std::error_code ignored;
        // The error_code form reports a failed removal without throwing, which matters in a
        // destructor that may run while another exception is on its way.
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

} // namespace

// This link is how a picture is recognised in its board: isInBoard() and place() compare it with
// the items' url. Built in another form, it would miss the items already there, and their pictures
// would be downloaded again.
std::string boardSourceLink(const BoardImportImage& image, std::string_view provider) {
    if (!image.source.empty()) return image.source;
    if (provider == "pinterest") return BoardSources::pinLink(std::to_string(image.id));
    if (provider == "cosmos") return BoardSources::cosmosElementLink(image.id);
    return BoardSources::arenaBlockLink(image.id);
}

std::string boardSiteWord(std::string_view provider) {
    if (provider == "pinterest") return "pinterest.com";
    if (provider == "cosmos") return "cosmos.so";
    return "are.na";
}

std::string currentBoardErrorText() {
    try {
        // Rethrows the exception being handled to sort it by type, so this may only be called
        // while a catch block is at work; elsewhere `throw;` ends the program.
        throw;
    } catch (const BoardImportError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Something went wrong with this import.";
    }
}

std::string convertClip(std::string_view bytes, std::string_view ending) {
    const std::optional<fs::path> converter = findVideoConverter();
    if (!converter) fail("Roza can't convert " + std::string(ending) + " files on this computer");
    fs::path temporary = Places::temporary();
    if (std::error_code error; !fs::is_directory(temporary, error)) temporary = "/tmp";
    const auto nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // mkdtemp replaces the six X in place, so they must stay at the end and the string must be
    // writable.
    std::string pattern =
        (temporary / ("roza-convert-" + std::to_string(::getpid()) + "-" + std::to_string(nanos) + "-XXXXXX")).string();
    // mkdtemp makes the folder exclusively, mode 0700: nobody else can have planted it.
    if (!::mkdtemp(pattern.data())) throw FileError(std::strerror(errno), pattern, errno);
    // Created right after the folder, so a later throw removes it with the clip inside.
    WorkFolder work{pattern};
    const fs::path input = work.path / ("in" + std::string(ending));
    const fs::path output = work.path / "out.mp4";
    writeFresh(input, bytes);
    if (auto failure = runVideoConverter(*converter, input, output, true, true)) fail(*failure);
    return readFileOrThrow(output);
}

void BoardLibrary::write(Manifest&& manifest) const {
    try {
        LibraryStore(root).save(std::move(manifest), false);
    } catch (const LibraryWriteError&) {
        // Passed on with its own type, so callers can still tell it apart; other errors become a
        // BoardImportError.
        throw;
    } catch (const std::exception& error) {
        fail("Couldn't save import: " + std::string(error.what()));
    }
}

BoardImportJob BoardLibrary::addJob(BoardImportJob job) const {
    Manifest manifest = LibraryStore(root).readManifest();
    const auto taken = [&](const std::string& name) {
        return std::find(manifest.folders.begin(), manifest.folders.end(), name) != manifest.folders.end();
    };
    std::string name = job.board;
    // The number is added to the wanted name, not to the last try: with "Ideas" and "Ideas (2)"
    // taken, the result is "Ideas (3)".
    for (int suffix = 2; taken(name); ++suffix) name = job.board + " (" + std::to_string(suffix) + ")";
    manifest.folders.push_back(name);
    job.board = name;
    manifest.boardImports.push_back(job);
    // Folder and job go into one save, so the job isn't stored without its board. The returned job
    // carries the final name.
    write(std::move(manifest));
    return job;
}

std::string BoardLibrary::saveImage(std::string_view provider, const BoardImportImage& image, std::string_view bytes,
                                    std::string_view ending) const {
    const std::string stem = std::string(provider == "pinterest" ? "pin"
                                         : provider == "cosmos"  ? "cosmos"
                                                                 : "arena") +
                             "-" + std::to_string(image.id);
    const Importer importer(root);
    std::string name;
    try {
        // The name is free when chosen; should another writer take it first, the next one is chosen.
        for (;;) {
            name = importer.uniqueFileName(stem, ending);
            if (writeNewFile(root / "files" / name, bytes)) break;
        }
    } catch (const FileError& error) {
        fail("Couldn't save image: " + std::string(error.what()));
    }
    // Making the thumbnail is also the test that a picture can be read. A clip without one is
    // kept.
    const bool thumbnail = importer.thumbnailURLForSave(name).has_value();
    if (among(kPictureEndings, ending) && !thumbnail) {
        removeSaved(name);
        fail("The image is damaged or too large");
    }
    return name;
}

void BoardLibrary::removeSaved(std::string_view fileName) const {
    std::error_code ignored;
    fs::remove(savedPath(root, fileName), ignored);
    fs::remove(SaveThumbnails::bigThumbPath(root, fileName), ignored);
    fs::remove(SaveThumbnails::gridThumbPath(root, fileName), ignored);
}

bool BoardLibrary::isInBoard(std::string_view jobId, const BoardImportImage& image) const {
    const LibraryReading reading(root);
    const Manifest& manifest = reading.manifest();
    const BoardImportJob* job = manifest.boardImport(jobId);
    return job && hasBoardLink(manifest, job->board, boardSourceLink(image, job->provider));
}

std::optional<std::string> BoardLibrary::place(std::string_view jobId, const BoardImportImage& image,
                                               const std::string& fileName, std::string_view ending) const {
    Manifest manifest = LibraryStore(root).readManifest();
    BoardImportJob* job = manifest.boardImport(jobId);
    if (!job) {
        removeSaved(fileName);
        fail("Import no longer exists");
    }
    // The folder is checked too, because the board can be missing from the library while its job
    // still says "running".
    if (job->status != "running" ||
        std::find(manifest.folders.begin(), manifest.folders.end(), job->board) == manifest.folders.end()) {
        removeSaved(fileName);
        fail("Import stopped");
    }
    const std::string link = boardSourceLink(image, job->provider);
    const fs::path file = savedPath(root, fileName);
    // Without a print the picture can't match an existing item by its content, and is placed as
    // new unless the board holds its link.
    const std::optional<std::string> print = sha256HexOfFile(file);
    // One walk through the list answers what the placing asks of it: whether the board holds the link
    // already, which item has the picture's print, and whether any item still wants its print. Only
    // then are the prints filled in and looked through again: each walk of a long list costs a few
    // milliseconds of reaching for items no longer in the cache.
    bool linked = false, printsWanted = false;
    std::optional<std::size_t> printedAt;
    const ItemList& items = manifest.items;
    const OptionalInternedText board(job->board);
    for (std::size_t at = 0; at < items.size(); ++at) {
        const LibraryItem& item = items[at];
        linked = linked || isBoardLink(item, board, link);
        printsWanted = printsWanted || FilePrint::wantsPrint(item);
        if (!printedAt && print && FilePrint::hasPrint(item, *print)) printedAt = at;
    }
    // Filled-in prints can reveal an earlier item: if item 3 had none, the walk passed it by and
    // the second search can find it. `job` is looked up again because the manifest was changed.
    if (printsWanted && FilePrint::fillMissing(root / "files", manifest)) {
        job = manifest.boardImport(jobId);
        printedAt = print ? FilePrint::firstItemWithPrint(*print, manifest) : std::nullopt;
    }

    std::optional<std::string> newId;
    bool converting = false;
    // The link is asked first, so a picture already in this board is counted as that even when its
    // print matches too, and makes no entry for useExisting().
    if (linked) {
        removeSaved(fileName);
        ++job->skipped;
        ++job->skipNotes["already in this board"];
    } else if (const std::optional<std::size_t> at = printedAt) {
        removeSaved(fileName);
        ++job->skipped;
        ++job->skipNotes["already in Roza"];
        const LibraryItem& existing = std::as_const(manifest.items)[*at];
        if (existing.folder != std::optional<std::string>(job->board))
            job->existingMatches.push_back({existing.id, link});
    } else {
        LibraryItem item = Importer(root).makeItem(fileName, ending, image.title, boardSiteWord(job->provider), print);
        item.hash = print;
        if (among(kClipEndings, ending)) {
            item.kind = "video";
            if (std::optional<VideoProbe::Facts> facts = VideoProbe::probe(file)) {
                item.width = facts->width;
                item.height = facts->height;
                // A clip that doesn't play as it is, or that can't be probed, is marked for the
                // conversion started at the end.
                item.converting = !facts->plays;
            } else {
                item.converting = true;
            }
        } else {
            item.kind = "image";
            if (std::optional<PixelSize> size = imagePixelSize(file, ending)) {
                item.width = size->width;
                item.height = size->height;
            }
            // A GIF is marked animated without a look; for WebP and PNG the bytes decide, and an
            // unreadable file counts as still.
            if (ending == ".gif") {
                item.animated = true;
            } else if (ending == ".webp" || ending == ".png") {
                const std::optional<std::string> bytes = readFile(file);
                item.animated = bytes && (ending == ".webp" ? webpIsAnimated(*bytes) : pngIsAnimated(*bytes));
            }
        }
        item.folder = job->board;
        item.url = link;
        converting = item.converting;
        newId = item.id;
        manifest.items.push_back(std::move(item));
        ++job->imported;
        ++job->added;
    }
    // Done for a skip as for a new item, and in the same save, so a run that stops after it
    // neither repeats nor loses the picture.
    std::erase_if(job->pending, [&](const BoardImportImage& waiting) { return waiting.id == image.id; });
    try {
        write(std::move(manifest));
    } catch (...) {
        // In the skip cases the file is gone already; for a new item, a failed save leaves nothing
        // that names the file.
        if (newId) removeSaved(fileName);
        throw;
    }
    // Comes after the save, so that a failed one starts no conversion.
    if (converting) Importer::convertVideoInBackground(root);
    return newId;
}

std::vector<std::string> BoardLibrary::useExisting(std::string_view jobId) const {
    Manifest manifest = LibraryStore(root).readManifest();
    BoardImportJob* job = manifest.boardImport(jobId);
    if (!job) fail("Import no longer exists");
    const std::vector<BoardImportJob::ExistingMatch> matches = std::move(job->existingMatches);
    job->existingMatches.clear();
    std::vector<std::string> moved;
    std::unordered_set<std::string> done;
    for (const auto& match : matches) {
        // The first match wins: for a/link1, a/link2 and b/link3, a moves with link1, b with
        // link3, and both counts rise by 2.
        if (!done.insert(match.existingId).second) continue;
        const ItemList& items = manifest.items;
        const auto found = std::find_if(items.begin(), items.end(), [&](const LibraryItem& item) {
            // An item deleted since the match was noted is passed over; its match is cleared all
            // the same.
            return item.id == match.existingId && !item.deleted;
        });
        if (found == items.end()) continue;
        LibraryItem& item = *manifest.items.writable(found);
        item.folder = job->board;
        item.source = boardSiteWord(job->provider);
        item.url = match.sourceUrl;
        moved.push_back(item.id);
    }
    job->usedExisting += moved.size();
    job->imported += moved.size();
    // Written even when nothing moved, since the matches were cleared.
    write(std::move(manifest));
    return moved;
}

} // namespace roza
