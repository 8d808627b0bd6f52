/*
 * Brings files, raw bytes and links into a library: puts the content under "files", appends an
 * item to the manifest and saves it. Content whose fingerprint the list already holds is staged
 * under "pending/<token>" with a record in PendingSaves, which discardPending completes or drops.
 * importFiles and saveData read, change and save the list without taking the library line, so
 * their callers hold it around them. Films that need it are converted afterwards by one background
 * thread per library, which takes the line itself. Notices go through a single process-wide sink.
 */
#include "intake/Importer.h"

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONParser.h"
#include "base/JSONValue.h"
#include "base/Text.h"
#include "base/ThreadPool.h"
#include "intake/FontNames.h"
#include "intake/KnownExtensions.h"
#include "intake/LinkKey.h"
#include "intake/LinkPreviews.h"
#include "intake/LinkSaves.h"
#include "intake/SaveThumbnails.h"
#include "intake/VideoConverter.h"
#include "library/IconPaint.h"
#include "library/ItemIds.h"
#include "library/ItemTexts.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/SharedLibrary.h"
#include "platform/FilePlacing.h"
#include "platform/Places.h"
#include "platform/VideoProbe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace roza {

namespace {

constexpr std::string_view kImported = "Imported";

// The stem and ending when no file of that name is in the library's "files", else the stem followed
// by "-2", "-3" and so on.
std::string freeNameInFiles(const fs::path& root, std::string_view stem, std::string_view ending) {
    const fs::path files = root / "files";
    std::error_code error;
    std::string name = std::string(stem) + std::string(ending);
    // exists follows a link and says no for one whose target is gone, so is_symlink is asked too;
    // otherwise a name taken by a dangling link would count as free. With "a.png" and "a-2.png"
    // present the result is "a-3.png". The name is only looked up, not reserved.
    for (int n = 2; fs::exists(files / name, error) || fs::is_symlink(files / name, error); ++n)
        name = std::string(stem) + "-" + std::to_string(n) + std::string(ending);
    return name;
}

// Releases the library line at the end of a scope, also when the body throws.
struct LineHold {
    // Held over the whole of reading, changing and saving the list: a save by another holder in
    // between would otherwise be overwritten from the older copy read here.
    explicit LineHold(const fs::path& root) { LibraryLine::hold(root); }
    ~LineHold() { LibraryLine::release(); }
    LineHold(const LineHold&) = delete;
    LineHold& operator=(const LineHold&) = delete;
};

// Files a save copied in, removed again unless the save went through.
struct Undo {
    // A scope adds the paths it creates and sets kept once its work is done. A return or throw
    // before that removes them, and errors while removing are ignored, because a destructor that
    // runs during a throw must not throw itself.
    std::vector<fs::path> paths;
    bool kept = false;
    ~Undo() {
        if (kept) return;
        std::error_code ignored;
        for (const auto& path : paths) fs::remove_all(path, ignored);
    }
};

std::string nameOf(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Only lengths are compared, so the ending has to be the name's own, as fileExtension gives it. A
// name that is nothing but its ending, such as ".png", stays whole rather than becoming empty.
std::string stemOf(std::string_view name, std::string_view ending) {
    if (!ending.empty() && name.size() > ending.size()) return std::string(name.substr(0, name.size() - ending.size()));
    return std::string(name);
}

// Names the folder under "pending" as well as the record in PendingSaves, so one token leads to
// both.
std::string newToken() { return asciiLowercased(uuidString()); }

// Now in milliseconds since 1970, on the checks' fixed clock when one is set.
std::uint64_t nowMillis() {
    if (const auto fixed = Environment::value("ROZA_TEST_NOW_SECS"); fixed && !fixed->empty())
        return LibraryStore::nowSeconds() * 1000;
    return std::uint64_t(wallMillis());
}

// Width, height, movement and conversion of a new item, by its kind.
void fillFacts(LibraryItem& item, const fs::path& file, const std::string& ending) {
    // Needs item.kind to be set already, which is why callers set it between makeItem and this
    // call. A picture or film that can't be read keeps the width and height it had.
    if (item.kind == "image") {
        if (const auto size = imagePixelSize(file, ending)) {
            item.width = size->width;
            item.height = size->height;
        }
        item.animated = isMovingPicture(file, ending);
    } else if (item.kind == "video") {
        const auto facts = VideoProbe::probe(file);
        if (facts) {
            item.width = facts->width;
            item.height = facts->height;
        }
        const bool toConvert =
            std::find(KnownExtensions::videosToConvert().begin(), KnownExtensions::videosToConvert().end(), ending) !=
            KnownExtensions::videosToConvert().end();
        // A film the player does not play, or cannot read at all, waits for conversion.
        item.converting = toConvert || !facts || !facts->plays;
    } else if (item.kind == "font") {
        fillFontFields(item, file);
    }
}

// An icon item's drawing from its SVG file; false when the file holds no SVG.
bool fillIcon(LibraryItem& item, const fs::path& file) {
    const auto text = readFile(file);
    if (!text) return false;
    const auto parsed = IconPaint::parseSVG(*text);
    if (!parsed) return false;
    // An SVG whose root names no fill paints its shapes black by the format's own rule, but an icon
    // is drawn under a root that fills nothing: the drawing says the fill itself, in the ink.
    item.makeRare().path = parsed->rootFills ? parsed->drawing : "<g fill=\"currentColor\">" + parsed->drawing + "</g>";
    item.makeRare().viewBox = parsed->viewBox;
    return true;
}

void addBoard(Manifest& manifest, const std::optional<std::string>& board) {
    if (!board || board->empty()) return;
    if (std::find(manifest.folders.begin(), manifest.folders.end(), *board) == manifest.folders.end())
        manifest.folders.push_back(*board);
}

DuplicateHit hitFor(const std::string& token, const std::string& title, const LibraryItem* existing,
                    const fs::path& root, const std::optional<std::string>& incoming) {
    DuplicateHit hit;
    hit.token = token;
    hit.title = title;
    hit.incomingPath = incoming;
    if (!existing) return hit;
    hit.existingId = existing->id;
    hit.existingTitle = existing->title;
    hit.existingKind = existing->kind;
    hit.existingAddedAt = existing->addedAt;
    hit.existingFolder = existing->folder.value_or("");
    hit.existingFilePath = existing->file.empty() ? std::string() : existing->filePath(root);
    const fs::path thumb = SaveThumbnails::bigThumbPath(root, existing->file);
    std::error_code error;
    if (!existing->file.empty() && fs::exists(thumb, error)) hit.existingThumbPath = thumb.string();
    hit.existingUrl = existing->url.value_or("");
    return hit;
}

// Stages a held-back file under "pending/<token>/<name>"; its path relative to the library.
std::optional<std::string> stageFile(const fs::path& root, const std::string& token, const fs::path& source,
                                     const std::string& name) {
    // A folder for each token lets the staged file keep its own name, which later gives the
    // ending, and lets the whole save be dropped by removing one folder.
    const fs::path folder = root / "pending" / token;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return std::nullopt;
    try {
        copyPlaced(source, folder / name, Placing::replacing);
    } catch (const FileError&) {
        return std::nullopt;
    }
    return "pending/" + token + "/" + name;
}

std::optional<std::string> stageBytes(const fs::path& root, const std::string& token, std::string_view bytes,
                                      const std::string& name) {
    const fs::path folder = root / "pending" / token;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return std::nullopt;
    writeReplacing(folder / name, bytes);
    return "pending/" + token + "/" + name;
}

// Function-local statics are made at first use, so the lock and the sink exist even when another
// file's start-up code calls in first.
std::mutex& noticeLock() {
    static std::mutex lock;
    return lock;
}
Importer::NoticeSink& noticeSink() {
    static Importer::NoticeSink sink;
    return sink;
}

std::mutex& conversionLock() {
    static std::mutex lock;
    return lock;
}
std::function<void(const std::string&)>& conversionHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}
// Per library path: whether a run goes on, and whether another was asked for meanwhile.
std::map<std::string, bool>& conversionRuns() {
    static std::map<std::string, bool> runs;
    return runs;
}

void makeThumbnailsConcurrently(const Importer& importer, const std::vector<std::string>& names) {
    ThreadPool::userInitiated().parallelFor(names.size(),
                                            [&](std::size_t i) { importer.thumbnailURLForSave(names[i]); });
}

bool hasThumbnails(const LibraryItem& item) {
    // A film waiting for conversion is left out; the conversion run draws its thumbnails from the
    // new file. SVG files get none.
    return (item.kind == "image" || item.kind == "video") && !item.file.empty() && !item.converting &&
           KnownExtensions::fileExtension(item.file) != ".svg";
}

} // namespace

// --- names and new items --------------------------------------------------------------------------------

std::string Importer::fileExtension(std::string_view nameOrPath) { return KnownExtensions::fileExtension(nameOrPath); }

std::string Importer::sizeText(std::uint64_t bytes) { return formatFileSize(bytes); }

std::string Importer::safeFileTitle(std::string_view title) {
    std::string safe(title);
    // These characters become "-" before the trim: " a/b: c " gives "a-b- c". A title with nothing
    // left is named "capture".
    for (char& c : safe)
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '-';
    safe = trimmed(safe);
    return safe.empty() ? std::string("capture") : safe;
}

std::string Importer::uniqueFileName(std::string_view stem, std::string_view ending) const {
    if (!libraryIsShared(root)) return freeNameInFiles(root, stem, ending);
    // Another machine may be saving a file of this stem into the shared folder right now: a part of
    // a fresh id keeps the two names apart.
    const std::string id = newItemIdInLibrary(root);
    // The last six characters of the id, or the whole id when it is shorter; with "x1y2z3" as the
    // mark, "photo" becomes "photo-x1y2z3.png".
    const std::string mark = id.substr(id.size() - std::min<std::size_t>(6, id.size()));
    return freeNameInFiles(root, std::string(stem) + "-" + mark, ending);
}

std::string Importer::freeFileName(std::string_view title, std::string_view ending) const {
    return uniqueFileName(safeFileTitle(title), ending);
}

// The file has to stand in "files" already: its size and, without a given fingerprint, its hash
// are read from there. The kind, folder and dimensions are left for the caller, and a size that
// can't be read counts as 0.
LibraryItem Importer::makeItem(std::string_view fileName, std::string_view ending, std::string_view title,
                               std::string_view source, const std::optional<std::string>& fingerprint) const {
    LibraryItem item;
    item.id = newItemIdInLibrary(root);
    item.title = std::string(title);
    item.file = std::string(fileName);
    const fs::path file = root / "files" / std::string(fileName);
    std::error_code error;
    const auto bytes = fs::file_size(file, error);
    item.bytes = error ? 0 : std::uint64_t(bytes);
    item.size = sizeText(item.bytes);
    std::string format(ending);
    // ".png" becomes "png" and then "PNG". With no character but dots, find_first_not_of gives
    // npos and the erase empties the text.
    format.erase(0, format.find_first_not_of('.'));
    item.format = fullUppercased(format);
    item.source = std::string(source);
    item.addedAt = nowMillis();
    item.date = itemDateText(double(item.addedAt) / 1000.0);
    item.hash = fingerprint ? fingerprint : sha256HexOfFile(file);
    return item;
}

// --- files ----------------------------------------------------------------------------------------------

Importer::ImportResult Importer::importFiles(const std::vector<std::string>& paths, ImportOptions options) const {
    // Each path ends in one of three ways: turned away by name, held back as a duplicate, or
    // copied and appended. The list is read once and written at most once, after the loop, so a
    // throw on the way leaves the saved list untouched while Undo clears the copies.
    const LibraryStore store(root);
    Manifest manifest = store.readManifest();
    ImportResult result;
    bool changed = false;
    // Items without a fingerprint could not match below. Prints found here count as a change, so
    // they are saved even when no file is added.
    if (options.fillMissingPrints) changed = FilePrint::fillMissing(root / "files", manifest);
    Undo undo;
    std::uint64_t lastAdded = 0;
    std::vector<std::pair<std::string, PendingSave>> staged;
    std::error_code error;
    fs::create_directories(root / "files", error);

    for (const std::string& path : paths) {
        const std::string name = nameOf(path);
        const std::string ending = fileExtension(name);
        const std::string kind = KnownExtensions::kindFor(ending, options.kindOverride.value_or(""));
        if (kind.empty() || !fs::is_regular_file(path, error)) {
            result.turnedAway.push_back(name);
            continue;
        }
        std::optional<std::string> hash;
        // A print worked out earlier is used only while it still matches the path; otherwise the
        // file is hashed again here, so an outdated print can't decide about duplicates.
        if (const auto given = options.prints.find(path); given != options.prints.end() && given->second.matches(path))
            hash = given->second.hash;
        else
            hash = sha256HexOfFile(path);
        if (!hash) {
            result.turnedAway.push_back(name);
            continue;
        }
        const std::string title = stemOf(name, ending);
        // The manifest holds this call's earlier files too, so a twin within the call is held back.
        const auto existing = FilePrint::firstItemWithPrint(*hash, manifest);
        if (existing) {
            const std::string token = newToken();
            const auto heldAt = stageFile(root, token, path, name);
            if (!heldAt) {
                result.turnedAway.push_back(name);
                continue;
            }
            // Registered at once, so a later throw removes the staged copy too; its record waits
            // in `staged` until the list is saved.
            undo.paths.push_back(root / "pending" / token);
            PendingSave save;
            save.staged = heldAt;
            save.asKind = options.kindOverride;
            save.setId = options.setId;
            save.title = title;
            save.source = std::string(kImported);
            save.folder = options.board;
            save.originPath = path;
            save.existingId = manifest.items[*existing].id;
            save.root = root.string();
            result.duplicates.push_back(
                hitFor(token, title, &manifest.items[*existing], root, (root / *heldAt).string()));
            result.duplicatePaths.push_back(path);
            staged.emplace_back(token, std::move(save));
            continue;
        }
        const std::string fileName = freeNameInFiles(root, title, ending);
        const fs::path destination = root / "files" / fileName;
        try {
            copyPlaced(path, destination, Placing::replacing);
        } catch (const FileError&) {
            result.turnedAway.push_back(name);
            continue;
        }
        undo.paths.push_back(destination);
        LibraryItem item = makeItem(fileName, ending, title, kImported, hash);
        item.kind = kind;
        item.makeRare().originPath = path;
        item.folder = options.board;
        item.makeRare().setId = options.setId;
        // Three files read at millisecond 1000 get 1000, 1001 and 1002, because lastAdded starts
        // at 0 and rises with each item.
        item.addedAt = std::max(item.addedAt, lastAdded + 1); // path order, also within one millisecond
        lastAdded = item.addedAt;
        // An ending can promise an icon that the content doesn't hold. The copy goes at once, and
        // pop_back takes off the path pushed just above, so Undo stays in step with the files that
        // remain.
        if (kind == "icon" && !fillIcon(item, destination)) {
            std::error_code ignored;
            fs::remove(destination, ignored);
            undo.paths.pop_back();
            result.turnedAway.push_back(name);
            continue;
        }
        fillFacts(item, destination, ending);
        if (hasThumbnails(item)) result.savedEntries.push_back(fileName);
        if (item.converting) result.waitsForConversion = true;
        manifest.items.push_back(item);
        result.items.push_back(std::move(item));
    }
    // A board is created only along with an item, so a call whose files are all turned away or
    // held back adds no empty board.
    if (!result.items.empty()) addBoard(manifest, options.board);
    if (changed || !result.items.empty()) {
        store.save(manifest);
        result.changed = true;
    }
    // From here on the files belong to the saved list. Records join PendingSaves only now: had the
    // save thrown, Undo would have removed the staged folders the records point to.
    undo.kept = true;
    for (auto& [token, save] : staged) PendingSaves::shared().add(token, std::move(save));
    // Started after the save, because the run looks for waiting films in the list and would not
    // find these earlier.
    if (result.waitsForConversion) convertVideoInBackground(root, conversionHook());
    return result;
}

Importer::ImportResult Importer::importFilesAndFinish(const std::vector<std::string>& paths,
                                                      ImportOptions options) const {
    // Hashing reads whole files, so it is done before the line is taken, and only for files of a
    // known kind; importFiles then just compares. Prints given by the caller switch this step off.
    if (options.prints.empty()) {
        std::vector<std::string> accepted;
        for (const auto& path : paths)
            if (!KnownExtensions::kindFor(fileExtension(path), options.kindOverride.value_or("")).empty())
                accepted.push_back(path);
        options.prints = FilePrint::printsConcurrently(accepted);
    }
    ImportResult result;
    // Both options are read out first, since the options are moved into importFiles below.
    ThumbnailsAside* const aside = options.thumbnailsAside;
    const bool announceDuplicates = options.announceDuplicates;
    {
        LineHold line(root);
        result = importFiles(paths, std::move(options));
    }
    // Drawn once the line is released, so slow pictures keep no other save waiting.
    if (aside)
        aside->add(result.savedEntries);
    else
        makeThumbnailsConcurrently(*this, result.savedEntries);
    // Listeners get the whole list of live items, not just the new ones, read after the save.
    if (result.changed) {
        Notice live;
        live.kind = Notice::Kind::liveItems;
        const auto list = LibraryReading::sharedList(root);
        for (const auto& item : list->items)
            if (!item.deleted) live.items.push_back(item);
        notify(live);
    }
    if (!result.duplicates.empty() && announceDuplicates) {
        Notice duplicates;
        duplicates.kind = Notice::Kind::duplicates;
        duplicates.duplicates = result.duplicates;
        notify(duplicates);
    }
    return result;
}

std::vector<LibraryItem> Importer::importFilePaths(const std::vector<std::string>& paths) const {
    return importFilesAndFinish(paths).items;
}

// --- bytes ----------------------------------------------------------------------------------------------

Importer::SaveResult Importer::saveData(std::string_view bytes, const std::string& sha256, std::string_view title,
                                        std::string_view source, std::string_view extension,
                                        const std::optional<std::string>& board) const {
    // The caller holds the line and gives the SHA-256 of these same bytes; it is not worked out
    // again here, but decides about repeats and is stored as the item's hash. An ending of no
    // known kind gives an empty result: no item and not already saved.
    const std::string ending = KnownExtensions::normalised(extension);
    const std::string kind = KnownExtensions::kindFor(ending);
    if (kind.empty()) return {};
    const LibraryStore store(root);
    Manifest manifest = store.readManifest();
    const std::string safeTitle = safeFileTitle(title);
    // A repeat writes nothing to the list. The bytes are staged, the record is added and a
    // follow-up notice carries the token, which the result returns as pendingId beside
    // alreadySaved.
    if (const auto existing = FilePrint::firstItemWithPrint(sha256, manifest)) {
        const std::string token = newToken();
        Undo undo;
        undo.paths.push_back(root / "pending" / token);
        PendingSave save;
        save.staged = stageBytes(root, token, bytes, safeTitle + ending);
        save.title = std::string(title);
        save.source = std::string(source);
        save.folder = board;
        save.existingId = manifest.items[*existing].id;
        save.root = root.string();
        undo.kept = true;
        PendingSaves::shared().add(token, std::move(save));
        Notice followUp;
        followUp.kind = Notice::Kind::followUp;
        followUp.pendingIds = {token};
        notify(followUp);
        return {std::nullopt, true, token};
    }
    std::error_code error;
    fs::create_directories(root / "files", error);
    const std::string fileName = uniqueFileName(safeTitle, ending);
    const fs::path file = root / "files" / fileName;
    Undo undo;
    // Writes only when the name is still free, so a file placed since uniqueFileName looked is not
    // overwritten. The path joins Undo after this, as otherwise the throw would delete that other
    // file.
    if (!writeNewFile(file, bytes)) throw FileError("the file name was taken meanwhile", file, EEXIST);
    undo.paths.push_back(file);
    LibraryItem item = makeItem(fileName, ending, title, source, sha256);
    item.kind = kind;
    item.folder = board;
    if (kind == "icon" && !fillIcon(item, file)) return {}; // bytes named ".svg" that hold no SVG
    fillFacts(item, file, ending);
    manifest.items.push_back(item);
    addBoard(manifest, board);
    store.save(manifest);
    // Until here a throw, or the return for an icon without an SVG, removes the written file
    // again.
    undo.kept = true;
    if (item.converting) convertVideoInBackground(root, conversionHook());
    return {std::move(item), false, std::nullopt};
}

Importer::SaveResult Importer::saveMediaData(std::string_view bytes, std::string_view title, std::string_view source,
                                             std::string_view extension,
                                             const std::optional<std::string>& board) const {
    // The hash is worked out before the line is taken and thumbnails are drawn after it is let go,
    // so the line is held just for the save itself.
    const std::string hash = sha256Hex(bytes);
    SaveResult result;
    {
        LineHold line(root);
        result = saveData(bytes, hash, title, source, extension, board);
    }
    if (result.item && hasThumbnails(*result.item)) thumbnailURLForSave(result.item->file);
    return result;
}

Importer::ImportResult Importer::saveNamedData(std::string_view fileName, std::string_view bytes) const {
    // The bytes become a file in a folder of their own, so the common import path serves them too.
    // The import copies what it keeps, so the folder is removed whether it succeeds or throws.
    const fs::path folder = Places::temporary() / ("roza-drop-" + newItemId());
    std::error_code error;
    fs::create_directories(folder, error);
    // Directories in the given name are dropped: "a/b.png" is written as "b.png", and a name
    // ending in "/" becomes "capture".
    const std::string name = nameOf(fileName).empty() ? std::string("capture") : nameOf(fileName);
    try {
        writeReplacing(folder / name, bytes);
        ImportResult result = importFilesAndFinish({(folder / name).string()});
        fs::remove_all(folder, error);
        return result;
    } catch (...) {
        fs::remove_all(folder, error);
        throw;
    }
}

// --- pending saves ----------------------------------------------------------------------------------------

DuplicateHit Importer::duplicateHit(const std::string& token, const std::string& title, const LibraryItem* existing,
                                    const fs::path& root, const std::optional<std::string>& incoming) {
    return hitFor(token, title, existing, root, incoming);
}

namespace {

// The live item of that id put in the Trash, as a patch setting "deleted" does; nothing for an empty
// id or an item already there.
void trashRepeated(Manifest& manifest, const std::string& id) {
    if (id.empty()) return;
    static const JSONValue deleted =
        JSONValue::object(JSONObject::fromMembers({{"deleted", JSONValue::boolean(true)}}));
    for (std::size_t at = 0; at < manifest.items.size(); ++at) {
        // The whole list is looked through, not just up to the first match. Items are read through
        // a const view, and changing is called only for one that has to be altered.
        const LibraryItem& read = std::as_const(manifest.items)[at];
        if (read.id != id || read.deleted) continue;
        LibraryItem& existing = manifest.items.changing(at);
        existing = LibraryStore::applyPatch(deleted, std::move(existing));
    }
}

// A held-back link save completed as a new link, in the write that puts the link it repeats in the
// Trash. Its page was let go when the save was held back: it is read again in the background, as for
// a link saved first. None for an address that is not http or https.
std::optional<LibraryItem> completeLinkSave(const fs::path& root, const PendingSave& save) {
    std::optional<LibraryItem> item =
        LinkSaves::linkItem(root, {}, save.url.value_or(""), save.title.value_or(""), save.source.value_or(""),
                            save.folder, save.tags.value_or(std::vector<std::string>{}), save.note);
    if (!item) return std::nullopt;
    {
        LineHold line(root);
        const LibraryStore store(root);
        Manifest manifest = store.readManifest();
        // Both changes go into one save, so no list saved here has the old link in the Trash
        // without the new one in place.
        trashRepeated(manifest, save.existingId);
        LinkSaves::addToList(manifest, *item);
        store.save(manifest);
    }
    // The item is in the saved list by now and the line is released, so the background reading can
    // find it.
    LinkPreviews::shared().start(root, item->id, true);
    return item;
}

} // namespace

std::vector<LibraryItem> Importer::discardPending(const std::vector<std::string>& ids, bool replace) const {
    std::vector<LibraryItem> saved;
    std::exception_ptr failed;
    for (const std::string& id : ids) {
        // A token is a name under "pending/": never a path of its own.
        if (id.empty() || id.find('/') != std::string::npos || id == "." || id == "..") continue;
        // take removes the record, so an id given twice, or settled by another caller first, finds
        // nothing the second time. Without replace the save is just dropped: its record is gone
        // here and its folder goes below.
        const auto save = PendingSaves::shared().take(id);
        const fs::path folder = root / "pending" / id;
        try {
            // A record without a staged file but with an address is a link; one with a staged file
            // is completed from that copy.
            if (replace && save && !save->staged && save->url) {
                if (auto item = completeLinkSave(root, *save)) saved.push_back(std::move(*item));
            } else if (replace && save && save->staged) {
                LineHold line(root);
                const LibraryStore store(root);
                Manifest manifest = store.readManifest();
                const fs::path held = root / *save->staged;
                const std::string name = nameOf(*save->staged);
                const std::string ending = fileExtension(name);
                const std::string kind = KnownExtensions::kindFor(ending, save->asKind.value_or(""));
                std::error_code error;
                if (!kind.empty() && fs::is_regular_file(held, error)) {
                    std::string title = save->title.value_or(stemOf(name, ending));
                    // This changes the title the item will show as well as its file name;
                    // safeFileTitle replaces the other characters for the file name only.
                    std::replace(title.begin(), title.end(), ':', '-');
                    const std::string fileName = freeNameInFiles(root, safeFileTitle(title), ending);
                    const fs::path destination = root / "files" / fileName;
                    Undo undo;
                    try {
                        copyPlaced(held, destination, Placing::replacing);
                    } catch (const FileError& error) {
                        throw FileError("the held file could not be saved", held, error.code());
                    }
                    undo.paths.push_back(destination);
                    // Changed in the same list as the new item and saved with it, so a failure
                    // before the save leaves the repeated item live.
                    trashRepeated(manifest, save->existingId);
                    LibraryItem item = makeItem(fileName, ending, title, save->source.value_or(""), std::nullopt);
                    item.kind = kind;
                    item.folder = save->folder;
                    item.makeRare().setId = save->setId;
                    item.makeRare().originPath = save->originPath;
                    if (kind == "icon") fillIcon(item, destination);
                    fillFacts(item, destination, ending);
                    manifest.items.push_back(item);
                    addBoard(manifest, save->folder);
                    store.save(manifest);
                    undo.kept = true;
                    if (hasThumbnails(item)) thumbnailURLForSave(item.file);
                    if (item.converting) convertVideoInBackground(root, conversionHook());
                    saved.push_back(std::move(item));
                }
            }
        } catch (...) {
            // Taken out of the table, the save can be settled by nobody else: its record goes too,
            // the other ids are still settled, and the first failure is thrown once they are.
            if (!failed) failed = std::current_exception();
        }
        // Reached after success, failure and a plain drop alike. A completed save copied the file
        // into "files", so nothing it needs is lost.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    if (failed) std::rethrow_exception(failed);
    return saved;
}

void Importer::dropPending(const std::vector<std::string>& tokens, const fs::path& root) {
    for (const auto& token : tokens) {
        // An empty token or "." would stand for the whole "pending" folder and ".." for the
        // library itself, and the remove_all below would delete it.
        if (token.empty() || token.find('/') != std::string::npos || token == "." || token == "..") continue;
        PendingSaves::shared().take(token);
        std::error_code ignored;
        fs::remove_all(root / "pending" / token, ignored);
    }
}

std::size_t Importer::removeStrayPending(fs::file_time_type before) const {
    // The tokens are copied while the table is locked, so the slower walk over the folder goes on
    // without the lock.
    std::set<std::string> held;
    {
        PendingSaves& table = PendingSaves::shared();
        std::lock_guard guard(table.lock);
        for (const auto& [id, save] : table.saves) held.insert(id);
    }
    std::size_t removed = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root / "pending", error)) {
        if (held.count(entry.path().filename().string())) continue;
        std::error_code unread;
        const auto written = fs::last_write_time(entry.path(), unread);
        // importFiles stages a file before its record joins the table. The time limit keeps such a
        // fresh folder from being taken for a stray.
        if (!unread && written >= before) continue;
        std::error_code ignored;
        if (fs::remove_all(entry.path(), ignored) > 0) ++removed;
    }
    return removed;
}

// --- thumbnails -----------------------------------------------------------------------------------------

std::optional<fs::path> Importer::thumbnailURLForSave(std::string_view fileName) const {
    return SaveThumbnails::makeThumbnails(root, fileName);
}

struct ThumbnailsAside::State {
    // Shared by the ThumbnailsAside object and the tasks it gives the pool, which each hold the
    // shared pointer, so a task that runs late still finds it alive. An added name is in waiting,
    // counted in drawing, or done, and both change only under lock.
    std::mutex lock;
    std::condition_variable settled;
    std::deque<std::string> waiting; // names no one has begun yet
    std::size_t drawing = 0;         // names begun and not yet done

    // Makes the thumbnails of the next waiting name, if there is one; whether there was.
    bool drawNext(const Importer& importer) {
        std::unique_lock hold(lock);
        if (waiting.empty()) return false;
        const std::string name = std::move(waiting.front());
        waiting.pop_front();
        // Counted before the lock is released: otherwise finish could see no name waiting and none
        // being drawn while this one is in hand.
        ++drawing;
        hold.unlock();
        try {
            importer.thumbnailURLForSave(name);
        } catch (...) {
            // A file that can't be drawn keeps no thumbnail, as after any save.
        }
        hold.lock();
        --drawing;
        settled.notify_all();
        return true;
    }
};

ThumbnailsAside::ThumbnailsAside(fs::path root) : root_(std::move(root)), state_(std::make_shared<State>()) {}

// Waits until the added names are settled, so destroying the object can take as long as the
// drawing.
ThumbnailsAside::~ThumbnailsAside() { finish(); }

void ThumbnailsAside::add(const std::vector<std::string>& fileNames) {
    // A caller far ahead of the pool draws some itself, so the names waiting stay few and its
    // progress stays near what is really done.
    const std::size_t mostWaiting = 4 * ThreadPool::userInitiated().threadCount();
    const Importer importer(root_);
    while (true) {
        {
            // The lock ends with this block, since drawNext takes the same mutex, which a thread
            // can't lock twice. With 8 threads the limit is 32; it is checked before the batch
            // goes in, so a large batch may still pass it.
            std::lock_guard hold(state_->lock);
            if (state_->waiting.size() < mostWaiting) break;
        }
        state_->drawNext(importer);
    }
    {
        std::lock_guard hold(state_->lock);
        state_->waiting.insert(state_->waiting.end(), fileNames.begin(), fileNames.end());
    }
    // One task for each name, but a task takes whichever name is in front. When a caller has drawn
    // some itself, the tasks left over find nothing and return.
    for (std::size_t i = 0; i < fileNames.size(); ++i)
        ThreadPool::userInitiated().async([state = state_, importer] { state->drawNext(importer); });
}

void ThumbnailsAside::finish() {
    // The caller draws what no pool thread has begun, so this ends even when the caller is itself
    // one of the pool's threads and every other one is busy.
    const Importer importer(root_);
    while (state_->drawNext(importer)) {
    }
    std::unique_lock hold(state_->lock);
    // The loop above emptied the queue; names that pool threads have begun are waited for here,
    // and notify_all in drawNext wakes this up.
    state_->settled.wait(hold, [&] { return state_->drawing == 0 && state_->waiting.empty(); });
}

std::vector<std::string> Importer::missingGridThumbs() const {
    const auto list = LibraryReading::sharedList(root);
    const Manifest& manifest = *list;
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& item : manifest.items)
        if (!item.deleted && hasThumbnails(item) && !fs::exists(SaveThumbnails::gridThumbPath(root, item.file), error))
            names.push_back(item.file);
    return names;
}

std::vector<std::string> Importer::makeMissingThumbs() const {
    const auto list = LibraryReading::sharedList(root);
    const Manifest& manifest = *list;
    // Points into the list that `list` refers to, so `list` must outlive this vector.
    std::vector<const LibraryItem*> wanted;
    std::error_code error;
    for (const auto& item : manifest.items)
        if (!item.deleted && hasThumbnails(item) &&
            (!fs::exists(SaveThumbnails::bigThumbPath(root, item.file), error) ||
             !fs::exists(SaveThumbnails::gridThumbPath(root, item.file), error)) &&
            fs::is_regular_file(root / "files" / item.file, error))
            wanted.push_back(&item);
    // One char for each item rather than vector<bool>, whose elements share bytes: threads writing
    // neighbouring ones at once would be a data race.
    std::vector<char> made(wanted.size(), 0);
    ThreadPool::userInitiated().parallelFor(wanted.size(), [&](std::size_t i) {
        std::error_code quiet;
        made[i] = thumbnailURLForSave(wanted[i]->file) &&
                  fs::exists(SaveThumbnails::gridThumbPath(root, wanted[i]->file), quiet);
    });
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (made[i]) ids.push_back(wanted[i]->id);
    return ids;
}

std::vector<std::string> Importer::thumbnailsToRedo() const {
    const auto list = LibraryReading::sharedList(root);
    const Manifest& manifest = *list;
    std::error_code error;
    // An unreadable list would look like one with nothing to redo, so it is thrown as an error
    // instead of giving an empty answer.
    if (manifest.fileUnreadable) throw FileError("the library list cannot be read", root / "library.json", EIO);
    std::vector<std::string> names;
    for (const auto& item : manifest.items) {
        if (item.deleted || !hasThumbnails(item) || !fs::is_regular_file(root / "files" / item.file, error)) continue;
        std::optional<PixelSize> size;
        if (item.width > 0 && item.height > 0) size = PixelSize{item.width, item.height};
        if (SaveThumbnails::isNarrowerThanToday(root, item.file, size)) names.push_back(item.file);
    }
    return names;
}

bool Importer::redoThumbnailFile(std::string_view fileName) const {
    return SaveThumbnails::redrawBigThumbnail(root, fileName);
}

// --- links ------------------------------------------------------------------------------------------------

Importer::AddLinkResult Importer::addLink(std::string_view title, std::string_view address, std::string_view source,
                                          const std::optional<std::string>& board, const std::vector<std::string>& tags,
                                          const fs::path& root) {
    // The address is trimmed before it is compared and stored. The answer has three shapes: an id
    // for a new link, duplicate set for one the list has, and neither for an address that doesn't
    // start with "http". A repeat is not held back here and leaves no pending save.
    const std::string url = trimmed(address);
    if (url.empty() || !url.starts_with("http")) return {};
    LineHold line(root);
    const LibraryStore store(root);
    Manifest manifest = store.readManifest();
    if (findSavedLink(url, manifest)) return {std::nullopt, true};
    LibraryItem item;
    item.id = newItemIdInLibrary(root);
    item.kind = "link";
    item.title = std::string(title);
    item.url = url;
    item.source = std::string(source);
    item.folder = board;
    item.tags = tags;
    item.addedAt = nowMillis();
    item.date = itemDateText(double(item.addedAt) / 1000.0);
    item.size = sizeText(0);
    manifest.items.push_back(item);
    addBoard(manifest, board);
    store.save(manifest);
    return {item.id, false};
}

std::optional<LibraryItem> Importer::savedLinkItem(std::string_view address) const {
    const LibraryStore store(root);
    const Manifest manifest = store.readManifest(false);
    const auto found = findSavedLink(address, manifest);
    if (!found) return std::nullopt;
    return manifest.items[*found];
}

// --- the inbox ------------------------------------------------------------------------------------------

namespace {

// The texts of a note beside a saved file or of a link note; empty when it is no JSON object.
std::map<std::string, std::string> noteTexts(const fs::path& file) {
    std::map<std::string, std::string> texts;
    const auto bytes = readFile(file);
    if (!bytes) return texts;
    JSONParser parser;
    const auto root = parser.parse(*bytes);
    if (!root || !root->isObject()) return texts;
    // Just these four members are read, and one that is no string is left out, so textOr gives its
    // fallback for it.
    for (const char* key : {"url", "title", "source", "folder"})
        if (const auto member = root->member(key))
            if (const auto text = member->string()) texts[key] = std::string(*text);
    return texts;
}

std::string textOr(const std::map<std::string, std::string>& texts, const std::string& key, std::string fallback) {
    const auto found = texts.find(key);
    // A blank value counts as missing, so a title of two spaces with the fallback "Link" gives
    // "Link"; a value that is used comes back untrimmed.
    return found == texts.end() || trimmed(found->second).empty() ? fallback : found->second;
}

} // namespace

std::size_t Importer::sweepInbox(const fs::path& inbox) const {
    std::vector<fs::path> entries;
    std::error_code error;
    // increment with an error code keeps a folder that can't be read from throwing; the sweep then
    // does nothing and returns 0.
    for (fs::directory_iterator it(inbox, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error) return 0;
    // A directory is listed in no fixed order, so sorting makes the order of saving the same for
    // the same names.
    std::sort(entries.begin(), entries.end());
    static constexpr std::string_view kLinkNote = ".link.roza.json";
    std::size_t made = 0;
    for (const fs::path& entry : entries) {
        const std::string name = entry.filename().string();
        const auto dot = name.find_last_of('.');
        if (name == ".." || dot == std::string::npos || dot == 0) continue;
        if (name.size() > kLinkNote.size() && name.ends_with(kLinkNote)) {
            const auto note = noteTexts(entry);
            const std::string url = textOr(note, "url", "");
            if (!trimmed(url).starts_with("http")) continue;
            std::optional<std::string> folder;
            if (const auto board = textOr(note, "folder", ""); !board.empty()) folder = board;
            const auto saved =
                addLink(textOr(note, "title", "Link"), url, textOr(note, "source", ""), folder, {}, root);
            if (saved.id) ++made;
            // A note for a link already saved goes too, or each sweep would meet it again. A note
            // that led to neither stays.
            if (saved.id || saved.duplicate) fs::remove(entry, error);
            continue;
        }
        const std::string ending = fileExtension(name);
        if (!KnownExtensions::isPictureOrVideo(ending) || !fs::is_regular_file(entry, error)) continue;
        // The note beside a file: "<name without its extension>.roza.json", or "<name>.roza.json".
        fs::path notePath = entry.parent_path() / (stemOf(name, ending) + ".roza.json");
        if (!fs::exists(notePath, error)) notePath = entry.parent_path() / (name + ".roza.json");
        const bool hasNote = fs::is_regular_file(notePath, error);
        const auto note = hasNote ? noteTexts(notePath) : std::map<std::string, std::string>{};
        const auto bytes = readFile(entry);
        if (!bytes) continue;
        std::optional<std::string> folder;
        if (const auto board = textOr(note, "folder", ""); !board.empty()) folder = board;
        SaveResult result;
        {
            // The inbox never asks about repeats: the held-back copy goes with the file, so the
            // window is not told of it (its "Replace" would find nothing left to save), and only
            // this save's own is let go, never one another save holds back meanwhile.
            const HeldBackUnannounced settledHere;
            LineHold line(root);
            result = saveData(*bytes, sha256Hex(*bytes), textOr(note, "title", stemOf(name, ending)),
                              textOr(note, "source", std::string(kImported)), ending, folder);
        }
        if (result.pendingId) dropPending({*result.pendingId}, root);
        // Neither saved nor a repeat means the library does not have the content, so the file and
        // its note stay.
        if (!result.item && !result.alreadySaved) continue;
        if (result.item) {
            ++made;
            if (hasThumbnails(*result.item)) thumbnailURLForSave(result.item->file);
        }
        // Removed last, once the bytes are in the list as a new item or as an earlier one, and the
        // note after its file.
        fs::remove(entry, error);
        if (hasNote) fs::remove(notePath, error);
    }
    return made;
}

std::size_t Importer::liveItems(const LibraryStore& store) {
    const auto list = LibraryReading::sharedList(store.root);
    const Manifest& manifest = *list;
    return std::size_t(std::count_if(manifest.items.begin(), manifest.items.end(),
                                     [](const LibraryItem& item) { return !item.deleted; }));
}

// --- notices ----------------------------------------------------------------------------------------------

Importer::NoticeSink Importer::setOnNotice(NoticeSink sink) {
    std::lock_guard guard(noticeLock());
    // After the swap `sink` holds the former one, which goes back to the caller so that it can be
    // set again later.
    std::swap(noticeSink(), sink);
    return sink;
}

namespace {

// Counted per thread, so one thread's silence leaves notices of other threads alone, and a count
// rather than a flag lets holds nest.
thread_local int heldBackUnannounced = 0;

} // namespace

Importer::HeldBackUnannounced::HeldBackUnannounced() { ++heldBackUnannounced; }

Importer::HeldBackUnannounced::~HeldBackUnannounced() { --heldBackUnannounced; }

void Importer::notify(const Notice& notice) {
    // Changes of the live list are told even during a hold; every other kind is kept back,
    // duplicates and followUp among them.
    if (notice.kind != Notice::Kind::liveItems && heldBackUnannounced > 0) return;
    NoticeSink sink;
    {
        std::lock_guard guard(noticeLock());
        // Copied under the lock and called outside it, so a sink may itself call notify or
        // setOnNotice without waiting for a lock its own thread holds.
        sink = noticeSink();
    }
    if (sink) sink(notice);
}

// --- conversion -------------------------------------------------------------------------------------------

void Importer::setConversionHook(std::function<void(const std::string&)> hook) {
    std::lock_guard guard(conversionLock());
    conversionHook() = std::move(hook);
}

void Importer::convertVideoInBackground(const fs::path& root, std::function<void(const std::string&)> completion) {
    // Normalised, so "/a/./b" and "/a/b" count as one library and share one run.
    const std::string key = root.lexically_normal().string();
    {
        std::lock_guard guard(conversionLock());
        // An entry means that a run goes on. The first caller adds it and starts the thread; a
        // later one finds it, sets it to true and leaves.
        auto [run, fresh] = conversionRuns().try_emplace(key, false);
        if (!fresh) {
            run->second = true; // one more run once this one ends
            return;
        }
    }
    std::thread([root, key, completion = std::move(completion)] {
        const Importer importer(root);
        // Ids this run has begun. A film whose list update threw is still marked as converting,
        // and without this set the loop would pick it over and over.
        std::set<std::string> tried;
        for (;;) {
            // The next film waiting, read afresh: the list may have changed meanwhile.
            std::optional<LibraryItem> next;
            const auto list = LibraryReading::sharedList(root);
            for (const auto& item : list->items)
                if (item.converting && !item.deleted && !tried.count(item.id)) {
                    next = item;
                    break;
                }
            if (!next) {
                std::lock_guard guard(conversionLock());
                // Looked up and erased under one lock: a request either comes before and leaves
                // true, which starts another round with tried emptied, or comes after, finds no
                // entry and starts a thread of its own. None falls between.
                auto run = conversionRuns().find(key);
                if (run != conversionRuns().end() && run->second) {
                    run->second = false;
                    tried.clear();
                    continue;
                }
                conversionRuns().erase(key);
                return;
            }
            tried.insert(next->id);
            const fs::path input = root / "files" / next->file;
            const auto converter = findVideoConverter();
            std::optional<std::string> failure;
            std::string converted;
            // A unique name with a leading dot, so unfinished output is kept apart from saved
            // files and from other drafts.
            const fs::path draft = root / "files" / ("." + uuidString() + ".converting.mp4");
            if (!converter) {
                failure = "No video converter was found";
            } else {
                failure = runVideoConverter(*converter, input, draft, true, true);
            }
            try {
                // Conversion ran without the line, since it can take long, so the list is read
                // again and the film looked up by id. One removed from the list, or no longer
                // waiting, has its draft deleted.
                LineHold line(root);
                const LibraryStore store(root);
                Manifest manifest = store.readManifest();
                auto item =
                    manifest.items.writable(std::find_if(manifest.items.begin(), manifest.items.end(),
                                                         [&](const LibraryItem& it) { return it.id == next->id; }));
                if (item == manifest.items.end() || !item->converting) {
                    std::error_code ignored;
                    fs::remove(draft, ignored);
                    continue;
                }
                if (!failure) {
                    // "clip.mov" becomes "clip.mp4", or "clip-2.mp4" when that name is taken.
                    converted = freeNameInFiles(root, stemOf(item->file, fileExtension(item->file)), ".mp4");
                    // On the disk under its name before the list names it: the list saved below no
                    // longer marks the film as converting, so nothing would convert it again.
                    try {
                        placeFlushed(draft, root / "files" / converted, Placing::onlyWhenFree);
                    } catch (const FileError&) {
                        failure = "The converted video could not be kept";
                    }
                }
                // A failure is written to the item and converting is cleared below, so a film that
                // can't be converted is not tried again by each run.
                if (failure) {
                    item->makeRare().convertError = *failure;
                } else {
                    // Recorded before file is overwritten. This run leaves the original in
                    // "files", where originalFile still names it.
                    item->makeRare().originalFile = item->file.str();
                    item->file = converted;
                    item->format = "MP4";
                    std::error_code error;
                    item->bytes = fs::file_size(root / "files" / converted, error);
                    if (error) item->bytes = 0;
                    item->size = sizeText(item->bytes);
                    if (const auto facts = VideoProbe::probe(root / "files" / converted)) {
                        item->width = facts->width;
                        item->height = facts->height;
                    }
                    item->makeRare().convertError.reset();
                }
                item->converting = false;
                store.save(manifest);
            } catch (...) {
                std::error_code ignored;
                fs::remove(draft, ignored);
                continue; // the film stays waiting; the next run tries it again
            }
            if (!converted.empty()) importer.thumbnailURLForSave(converted);
            // Called for a recorded failure as well as for a success, since the item changed in
            // both cases; a round left by continue doesn't get here.
            if (completion) completion(next->id);
        }
    }).detach();
}

} // namespace roza

namespace roza::IconPaint {

ImportFilesResult ingest(const std::vector<std::string>& paths, const std::optional<std::string>& kind,
                         const std::optional<std::string>& folder, const std::optional<std::string>& setId,
                         const LibraryStore& store, ThumbnailsAside* thumbnails) {
    ImportFilesOptions options;
    options.kindOverride = kind;
    options.board = folder;
    options.setId = setId;
    // A repeat of an item here that has no recorded fingerprint is held back too: the missing prints
    // are worked out first and saved with the batch.
    options.fillMissingPrints = true;
    // The repeats go back to the caller in the result instead of as a notice.
    options.announceDuplicates = false;
    options.thumbnailsAside = thumbnails;
    return Importer(store.root).importFilesAndFinish(paths, std::move(options));
}

} // namespace roza::IconPaint
