#include "library/LibraryStore.h"
#include "library/LibraryStoreHooks.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONParser.h"
#include "base/Text.h"
#include "base/ThreadPool.h"
#include "library/Descriptor.h"
#include "library/Journal.h"
#include "library/LibraryActionError.h"
#include "library/LibraryEnter.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/ManifestText.h"
#include "library/NameIds.h"
#include "library/ReadMemory.h"
#include "library/SyncIdentity.h"
#include "platform/FilePlacing.h"
#include "platform/FolderLock.h"
#include "platform/InstanceLock.h"
#include "platform/Places.h"
#include "prefs/Channel.h"
#include "prefs/PrefKeys.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace roza {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kThumbSuffix = ".thumb.v2.jpg";
constexpr std::string_view kGridSuffix = ".grid.v1.jpg";
// From this many items on, parsing the list again costs more than waiting for its stamp to settle.
constexpr std::size_t kSettleForItems = 2000;

bool fileExists(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    if (error) names.clear();
    return names;
}

// Where a file's download would be started. Linux has no file provider that keeps files only in
// the cloud and fetches them on request; the placeholder names of a synced folder are still read as
// "not here yet".
void startDownloading(const fs::path&) {}

// A text of exactly "+"? digits, or "-" and zeros only, within 64 bits.
std::optional<std::uint64_t> strictUnsigned(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (negative && value != 0) return std::nullopt;
    return value;
}

// The name as a key of the sets below: canonically equivalent names are one name.
std::string nameKey(std::string_view name) { return nfc(name); }

} // namespace

// --- reading for change ------------------------------------------------------------------------------

Manifest LibraryStore::readManifest(bool beginTurn) const {
    if (auto other = openElsewhere()) throw LibraryWriteError::openElsewhere(*other);
    if (LibraryLine::isMoved(root)) throw LibraryWriteError::moved();
    std::error_code error;
    if (!fs::is_directory(root, error)) throw LibraryWriteError::folderMissing();
    if (isListDownloading()) throw LibraryWriteError::indexMissing();

    fs::path list = root / kListName;
    bool held = LibraryLine::isHeld(root);
    std::string before = held ? Journal::fileStamp(list) : std::string();
    LibraryReading reading(root);
    Manifest manifest = reading.manifest();
    if (manifest.fileUnreadable || !manifest.unreadableItems.empty() || !manifest.unreadableGroups.empty() ||
        !manifest.unreadableImports.empty())
        quarantineList(manifest);
    if (held) {
        Journal::noteRead(manifest, root, Journal::stampIfSame(before, list));
        if (beginTurn) Journal::beginTurn(manifest, root);
    }
    return manifest;
}

bool LibraryStore::isListDownloading() const {
    if (somethingAt(root / kPlaceholderName)) {
        startDownloading(root / kListName);
        return true;
    }
    fs::path list = root / kListName;
    struct stat info {};
    if (::stat(list.c_str(), &info) == 0) {
        if (info.st_size > 63) return false;
        // A small file that is not UTF-8 text counts as blank, as one that cannot be read does.
        auto text = readFile(list);
        if (text && isValidUtf8(*text) && !trimmed(*text).empty()) return false;
    }
    std::vector<std::string> names = namesIn(root);
    bool anyVisible = false;
    for (const std::string& name : names)
        if (!name.starts_with(".")) anyVisible = true;
    if (anyVisible) {
        for (const fs::path& candidate : SyncIdentity::identityFileCandidates(root)) {
            if (somethingAt(candidate)) return true;
            fs::path placeholder = candidate.parent_path() / ("." + candidate.filename().string() + ".icloud");
            if (somethingAt(placeholder)) {
                startDownloading(candidate);
                return true;
            }
        }
    }
    for (const std::string& name : namesIn(root / "thumbs")) {
        if (name.find(".preview.") != std::string::npos) continue;
        if (name.ends_with(kThumbSuffix) || name.ends_with(kGridSuffix)) return true;
        if (name.starts_with(".") && name.ends_with(".icloud")) return true;
    }
    return false;
}

std::optional<std::string> LibraryStore::openElsewhere() const {
    const Channel& other = Channel::stable();
    if (Channel::current().id == other.id) return std::nullopt;
    if (!InstanceLock::isHeld(other.id)) return std::nullopt;
    auto text = readFile(Places::supportFolder(other.id) / "prefs.json");
    if (!text) return std::nullopt;
    auto prefs = JSONValue::decode(*text);
    if (!prefs || !prefs->objectValue()) return std::nullopt;
    fs::path folder;
    const JSONValue* libraryRoot = prefs->valueForKey(PrefKeys::libraryRoot.name);
    if (libraryRoot && libraryRoot->stringValue() && !libraryRoot->stringValue()->empty())
        folder = *libraryRoot->stringValue();
    else
        folder = Places::pictures() / other.libraryFolder;
    if (resolvedPath(folder) != resolvedPath(root)) return std::nullopt;
    return other.name;
}

namespace {

// The name of the copy of a damaged list, read neither again nor whole. A list none of which reads
// is named by its time and size: the store never writes it, so only someone else's change names a
// new copy. One that holds entries the reader set aside is named by a digest of those entries,
// since every save writes them back as they were.
std::optional<std::string> damageName(const fs::path& list, const Manifest& manifest) {
    if (manifest.fileUnreadable) {
        struct stat facts {};
        // A link leading out of the library is named by the link itself.
        const bool outside = LibraryReading::listLeadsOutside(list.parent_path());
        if ((outside ? ::lstat(list.c_str(), &facts) : ::stat(list.c_str(), &facts)) != 0) return std::nullopt;
        const std::int64_t millis =
            std::int64_t(facts.st_mtim.tv_sec) * 1000 + std::int64_t(facts.st_mtim.tv_nsec) / 1000000;
        return std::to_string(millis) + "-" + std::to_string(static_cast<long long>(facts.st_size));
    }
    std::string damaged;
    for (const auto* entries : {&manifest.unreadableItems, &manifest.unreadableGroups, &manifest.unreadableImports}) {
        for (const JSONValue& entry : *entries) damaged += entry.encoded() + "\n";
        damaged += "\n";
    }
    return sha256Hex(damaged).substr(0, 16);
}

// Sets the list aside as `copy`, made only when nothing has that name yet: a list that is a link
// leading out of the library as a link of its own to the same place (what it leads to is never
// read), any other as a copy of as much of it as the disk holds, however long. The copy is made
// whole under a hidden name and then given its own, since the name alone says it is made: a copy
// the disk has no room for, or one a kill cuts short, leaves nothing at it. False when no copy
// could be made.
bool setAside(const fs::path& root, const fs::path& copy) {
    const fs::path list = root / LibraryStore::kListName;
    if (LibraryReading::listLeadsOutside(root)) {
        std::error_code error;
        const fs::path target = fs::read_symlink(list, error);
        if (error) return false;
        fs::create_symlink(target, copy, error);
        return !error;
    }
    const Descriptor in(LibraryReading::openList(root));
    struct stat facts {};
    if (in.fd < 0 || ::fstat(in.fd, &facts) != 0) return false;
    const std::uint64_t held = bytesHeld(in.fd, std::uint64_t(std::max<off_t>(0, facts.st_size)));
    try {
        copyOpenedPlaced(in.fd, held, copy, Placing::onlyWhenFree);
    } catch (const FileError& error) {
        return error.code() == EEXIST; // made meanwhile
    }
    return true;
}

// What the last save of each list in this process wrote, for the next save to copy its unchanged
// items from: the manifest the read memory keeps of it (whose items are never changed while it is
// held), the stamp of the file written, its form and where each item lies in it.
struct LastWritten {
    std::weak_ptr<const Manifest> manifest;
    std::string stamp;
    bool pretty = true;
    ItemPlaces places;
    // The file's change time once in place: a program that writes over the file and sets its
    // modification time back leaves its stamp as it was, but not this.
    struct timespec changed {};
};

std::mutex& lastWrittenLock() {
    static std::mutex lock;
    return lock;
}

std::unordered_map<std::string, LastWritten>& lastWritten() {
    static auto* lists = new std::unordered_map<std::string, LastWritten>;
    return *lists;
}

// The last writing of the list, taken out: a save that fails leaves none behind.
LastWritten takeLastWritten(const fs::path& list) {
    std::lock_guard guard(lastWrittenLock());
    auto found = lastWritten().find(list.string());
    if (found == lastWritten().end()) return {};
    LastWritten last = std::move(found->second);
    lastWritten().erase(found);
    return last;
}

void rememberWritten(const fs::path& list, LastWritten last) {
    std::lock_guard guard(lastWrittenLock());
    lastWritten()[list.string()] = std::move(last);
}

// Writes the list's new text to `temporary`, flushed, noting where its items lie. Items unchanged
// since the last save here are copied from the list that save wrote, when the file in place is
// still that one, before the copy and after it: the caller holds the folder's lock, so no other
// process's save comes between, but another program may write over the file in place. A list saved
// or changed by anyone else meanwhile is encoded whole.
void writeList(const fs::path& list, const fs::path& temporary, const Manifest& manifest, bool pretty,
               ItemPlaces& places) {
    const LastWritten last = takeLastWritten(list);
    const std::shared_ptr<const Manifest> earlier = last.pretty == pretty ? last.manifest.lock() : nullptr;
    Descriptor earlierFile;
    if (earlier) {
        earlierFile.fd = ::open(list.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        struct stat facts {};
        if (earlierFile.fd >= 0 &&
            (::fstat(earlierFile.fd, &facts) != 0 || facts.st_ctim.tv_sec != last.changed.tv_sec ||
             facts.st_ctim.tv_nsec != last.changed.tv_nsec || Journal::openFileStamp(earlierFile.fd) != last.stamp)) {
            ::close(earlierFile.fd);
            earlierFile.fd = -1;
        }
    }
    // The file is checked again once its items are copied: another program may write over it meanwhile.
    const EarlierList from{earlier ? &earlier->items : nullptr, &last.places, earlierFile.fd, last.stamp, last.changed};
    writeManifestFile(temporary, manifest, pretty, earlierFile.fd >= 0 ? &from : nullptr, places);
}

std::size_t damagedEntries(const Manifest& manifest) {
    return manifest.unreadableItems.size() + manifest.unreadableGroups.size() + manifest.unreadableImports.size();
}

} // namespace

std::optional<fs::path> LibraryStore::quarantineList(const Manifest& manifest) const {
    const fs::path list = root / kListName;
    const auto name = damageName(list, manifest);
    if (!name) return std::nullopt;
    const fs::path copy = root / (std::string(kQuarantinePrefix) + *name);
    if (somethingAt(copy)) return copy;
    if (!setAside(root, copy)) return somethingAt(copy) ? std::optional(copy) : std::nullopt;
    if (manifest.fileUnreadable)
        std::fprintf(stderr, "library: %s cannot be read, so nothing in it will be changed; a copy is at %s\n",
                     list.c_str(), copy.c_str());
    else
        std::fprintf(stderr, "library: %s has %zu %s that cannot be read, left as written; a copy is at %s\n",
                     list.c_str(), damagedEntries(manifest), damagedEntries(manifest) == 1 ? "entry" : "entries",
                     copy.c_str());
    // Every copy stays: it may be the only record of a version someone else has since written over,
    // and its name already makes one copy per distinct damage.
    return copy;
}

std::uint64_t LibraryStore::nowSeconds() {
    if (auto value = Environment::value("ROZA_TEST_NOW_SECS"); value && !value->empty())
        if (auto seconds = strictUnsigned(*value)) return *seconds;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::string LibraryStore::changeStamp() const { return changeStampWith(Journal::fileStamp(root / kListName)); }

std::string LibraryStore::changeStampWith(const std::string& listStamp) const {
    return listStamp + "|" + Journal::fileStamp(root / "thumbs");
}

// --- writing -----------------------------------------------------------------------------------------

void LibraryStore::writeManifest(const Manifest& manifest, bool pretty) const {
    writeKept(std::make_shared<const Manifest>(manifest), pretty);
}

std::string LibraryStore::writeKept(std::shared_ptr<const Manifest> saved, bool pretty) const {
    const Manifest& manifest = *saved;
    fs::path list = root / kListName;
    fs::path temporary = root / kTemporaryName;
    // The list this save replaces is freed once the save is over, rather than in its rename or
    // beside its flushes.
    HeldFile replaced;
    std::optional<NameIds::Catalogue> idsBefore = NameIds::read(root);
    std::string written, left;
    try {
        // Another process saving this library (a shared folder, the other flavour) takes the same
        // lock, so neither ever renames the other's half-written file into place, nor changes the
        // list this save copies unchanged items from.
        FolderLock lock(root);
        ItemPlaces places;
        writeList(list, temporary, manifest, pretty, places);
        written = Journal::fileStamp(temporary);
        if (int code = renameHoldingReplaced(temporary, list, replaced); code != 0)
            throw FileError("cannot save " + list.string() + ": " + std::strerror(code), list, code);
        syncFolder(root);
        left = changeStampWith(written);
        // Still under the lock: the file in place is ours exactly when its stamp is the one written.
        struct stat placed {};
        if (::stat(list.c_str(), &placed) == 0 && Journal::fileStamp(list) == written) {
            // A list just renamed into place has no trusted stamp for a few milliseconds. A long one
            // is kept all the same: a read that comes within them waits out the rest, which costs
            // less than parsing it again; a short one is cached only once its stamp is trusted.
            bool kept = false;
            if (manifest.items.size() >= kSettleForItems) {
                LibraryReading::rememberWritten(saved, root);
                kept = true;
            } else if (auto stamp = ReadMemory::Stamp::read(list)) {
                ReadMemory::shared().storeManifest(saved, list, *stamp);
                kept = true;
            }
            if (kept) rememberWritten(list, LastWritten{saved, written, pretty, std::move(places), placed.st_ctim});
        }
    } catch (...) {
        NameIds::dropStaged(root);
        throw;
    }
    // The journal keeps the manifest the read memory keeps, rather than a copy of its own.
    NameIds::update(manifest, root);
    Journal::recordSave(std::move(saved), root, idsBefore, written, pretty);
    return left;
}

std::string LibraryStore::save(const Manifest& manifest, bool pretty) const { return save(Manifest(manifest), pretty); }

std::string LibraryStore::save(Manifest&& manifest, bool pretty) const {
    if (!LibraryLine::isHeld(root)) LibraryLine::countUnlinedSave();
    LibraryLine::Guard line(root);
    return writeKept(std::make_shared<const Manifest>(std::move(manifest)), pretty);
}

void LibraryStore::ensureLibrary(const std::optional<fs::path>& previous) const {
    // A folder on its way to the Trash is neither made again nor the reason the previous library's
    // imports pause. Its delete marks it first and then moves it under this line, so a folder that
    // passes the check goes to the Trash only once it is made here.
    LibraryLine::Guard line(root);
    if (LibraryEnter::isBeingDeleted(root)) throw LibraryActionError(std::string(LibraryEnter::kOpenDeletingText));
    if (previous && resolvedPath(*previous) != resolvedPath(root)) {
        LibraryStore other(*previous);
        ThreadPool::userInitiated().async([other] { other.pauseRunningImports(); });
    }
    LibraryLine::clearMoved(root);
    if (openElsewhere()) return;
    bool hadList = fileExists(root / kListName);
    if (!hadList && isListDownloading()) throw LibraryActionError(std::string(kListComingText));
    for (const char* folder : {"files", "thumbs"}) {
        std::error_code error;
        fs::create_directories(root / folder, error);
        if (error)
            throw FileError("cannot create " + (root / folder).string() + ": " + error.message(), root / folder,
                            error.value());
    }
    if (hadList) {
        LibraryStore self(*this);
        ThreadPool::userInitiated().async([self] { self.pauseRunningImports(); });
        return;
    }
    SyncIdentity::setAsideStaleRecords(root);
    save(Manifest::empty(), true);
}

void LibraryStore::pauseRunningImports() const {
    try {
        LibraryLine::Guard line(root);
        Manifest manifest = readManifest(true);
        bool changed = false;
        for (BoardImportJob& job : manifest.boardImports) {
            if (job.status != "running") continue;
            job.status = "paused";
            job.error = std::string(kImportPausedText);
            changed = true;
        }
        if (changed) save(manifest, false);
    } catch (...) {
        // The list cannot be read or written now: the jobs keep their state, and the next opening pauses them.
    }
}

// --- item changes ------------------------------------------------------------------------------------

LibraryItem LibraryStore::applyPatch(const JSONValue& patch, LibraryItem item) {
    const JSONObject* members = patch.objectValue();
    if (!members) return item;
    if (const JSONValue* starred = members->find("starred"))
        if (auto value = starred->boolValue()) item.starred = *value;
    if (const JSONValue* deleted = members->find("deleted")) {
        if (auto value = deleted->boolValue()) {
            item.deleted = *value;
            if (*value)
                item.makeRare().deletedAt = nowSeconds();
            else
                item.makeRare().deletedAt.reset();
        }
    }
    if (const JSONValue* deletedAt = members->find("deletedAt"))
        if (auto value = deletedAt->integerValue(); value && *value >= 0)
            item.makeRare().deletedAt = static_cast<std::uint64_t>(*value);
    if (const JSONValue* title = members->find("title"))
        if (const std::string* text = title->stringValue()) item.title = *text;
    if (const JSONValue* url = members->find("url"))
        if (const std::string* text = url->stringValue()) item.url = *text;
    if (const JSONValue* folder = members->find("folder")) {
        if (const std::string* text = folder->stringValue())
            item.folder = *text;
        else
            item.folder.reset();
    }
    if (const JSONValue* tags = members->find("tags")) {
        if (const JSONValue::Array* elements = tags->arrayValue()) {
            std::vector<std::string_view> texts;
            for (const JSONValue& element : *elements)
                if (const std::string* text = element.stringValue()) texts.push_back(*text);
            item.tags.assign(texts.begin(), texts.end(), texts.size());
        }
    }
    if (const JSONValue* notes = members->find("notes"))
        if (const JSONValue::Array* elements = notes->arrayValue()) item.notes = *elements;
    return item;
}

// Every change below holds the folder's line from its read to its save, so that a change made by
// another thread in between is never written over; the read then also joins the journal's turn.

namespace {

constexpr std::size_t kPlacesSlice = 4096;

} // namespace

// Every id of the list is looked up, in slices on the pool: a tree of a thousand ids would cost
// some ten string comparisons a look, and one walk of a long list waits on the memory of every item.
std::vector<std::size_t> LibraryStore::placesOf(const ItemList& items, const std::set<std::string>& ids) {
    if (ids.empty()) return {};
    const std::unordered_set<std::string_view> chosen(ids.begin(), ids.end());
    std::vector<std::vector<std::size_t>> found((items.size() + kPlacesSlice - 1) / kPlacesSlice);
    auto look = [&](std::size_t slice) {
        const std::size_t to = std::min(items.size(), (slice + 1) * kPlacesSlice);
        for (std::size_t at = slice * kPlacesSlice; at < to; ++at)
            if (chosen.contains(items[at].id)) found[slice].push_back(at);
    };
    if (found.size() < 2) {
        for (std::size_t slice = 0; slice < found.size(); ++slice) look(slice);
    } else {
        ThreadPool::userInitiated().parallelFor(found.size(), look);
    }
    std::vector<std::size_t> places;
    for (const auto& slice : found) places.insert(places.end(), slice.begin(), slice.end());
    return places;
}

int LibraryStore::patchPlaces(Manifest& manifest, const std::vector<std::size_t>& places, const PatchMaker& maker,
                              const PatchedItem& changed) {
    int count = 0;
    std::vector<std::string> tags, boards;
    std::unordered_set<std::string> seenTags, seenBoards;
    // Only the chosen items are copied; the others stay shared with the list they came from.
    for (std::size_t at : places) {
        ItemList::Node before = manifest.items.node(at);
        std::optional<JSONValue> patch = maker(*before);
        if (!patch) continue;
        ItemList::Node after = std::make_shared<const LibraryItem>(applyPatch(*patch, *before));
        if (changed) changed(before, after);
        ++count;
        for (std::string_view tag : after->tags)
            if (seenTags.insert(nameKey(tag)).second) tags.emplace_back(tag);
        if (after->folder && seenBoards.insert(nameKey(*after->folder)).second) boards.push_back(*after->folder);
        manifest.items.setNode(at, std::move(after));
    }
    if (count == 0) return 0;
    auto appendMissing = [](std::vector<std::string>& list, const std::vector<std::string>& names) {
        std::unordered_set<std::string> held;
        for (const std::string& name : list) held.insert(nameKey(name));
        for (const std::string& name : names)
            if (held.insert(nameKey(name)).second) list.push_back(name);
    };
    appendMissing(manifest.tags, tags);
    appendMissing(manifest.folders, boards);
    return count;
}

int LibraryStore::updateChosen(const std::set<std::string>* ids, const PatchMaker& maker) const {
    LibraryLine::Guard line(root);
    Manifest manifest = readManifest(false);
    // What a damaged list shows is only what could be rescued from it, and it is never saved: a
    // change of it is refused before the journal hears of it, and an edit that changes nothing
    // gives 0 as on any list.
    const bool damaged = manifest.fileUnreadable;
    if (!damaged) Journal::noteListsBefore(manifest, root);
    std::vector<std::size_t> places;
    if (ids) {
        places = placesOf(manifest.items, *ids);
    } else {
        places.resize(manifest.items.size());
        for (std::size_t at = 0; at < places.size(); ++at) places[at] = at;
    }
    std::vector<std::pair<ItemList::Node, ItemList::Node>> pairs;
    pairs.reserve(places.size());
    const int count =
        patchPlaces(manifest, places, maker, [&](const ItemList::Node& before, const ItemList::Node& after) {
            pairs.emplace_back(before, after);
        });
    if (count == 0) return 0;
    if (damaged) throw LibraryWriteError::unreadable();
    Journal::notePairs(std::move(pairs), root);
    save(std::move(manifest), true);
    return count;
}

void LibraryStore::changeList(const std::vector<ListChange>& changes) const {
    LibraryLine::Guard line(root);
    Manifest manifest = readManifest(true);
    if (manifest.fileUnreadable) throw LibraryWriteError::unreadable();
    bool changed = false;
    for (const ListChange& change : changes) changed = change(manifest) || changed;
    if (changed) save(std::move(manifest), true);
}

int LibraryStore::updateItems(const std::set<std::string>& ids, const JSONValue& patch) const {
    return updateChosen(&ids, [&](const LibraryItem&) -> std::optional<JSONValue> { return patch; });
}

int LibraryStore::updateItemsEach(const std::set<std::string>& ids, const PatchMaker& maker) const {
    return updateChosen(&ids, maker);
}

int LibraryStore::updateAllItems(const PatchMaker& maker) const { return updateChosen(nullptr, maker); }

int LibraryStore::updateItemsByPatch(const std::vector<std::pair<std::string, JSONValue>>& patches) const {
    std::map<std::string, JSONValue> byId;
    std::set<std::string> ids;
    for (const auto& [id, patch] : patches) {
        byId.insert_or_assign(id, patch);
        ids.insert(id);
    }
    LibraryLine::Guard line(root);
    return updateChosen(&ids, [&](const LibraryItem& item) -> std::optional<JSONValue> { return byId.at(item.id); });
}

bool LibraryStore::fillLinkPreview(const std::string& id, const std::optional<std::string>& title,
                                   const std::optional<std::string>& description,
                                   const std::optional<std::string>& image) const {
    LibraryLine::Guard line(root);
    Manifest manifest = readManifest(false);
    LibraryItem* link = nullptr;
    std::size_t place = 0;
    for (std::size_t at = 0; at < manifest.items.size(); ++at)
        if (std::as_const(manifest.items)[at].id == id && std::as_const(manifest.items)[at].kind == "link") {
            link = &manifest.items.changing(at);
            place = at;
            break;
        }
    if (!link) return false;
    Journal::noteListsBefore(manifest, root);
    LibraryItem before = *link;
    if (!link->rare().previewTitle && title) link->makeRare().previewTitle = title;
    if (!link->rare().previewDescription && description) link->makeRare().previewDescription = description;
    if (!link->rare().previewImage && image) link->makeRare().previewImage = image;
    if (link->isEqual(before)) return false;
    Journal::notePairs({{std::make_shared<const LibraryItem>(std::move(before)), manifest.items.node(place)}}, root);
    save(manifest, true);
    return true;
}

int LibraryStore::removeItems(const std::set<std::string>& ids) const {
    LibraryLine::Guard line(root);
    Manifest manifest = readManifest(true);
    std::vector<LibraryItem> removed;
    ItemList kept;
    kept.reserve(manifest.items.size());
    for (auto it = std::as_const(manifest.items).begin(); it != std::as_const(manifest.items).end(); ++it) {
        if (ids.count(it->id))
            removed.push_back(*it);
        else
            kept.pushNode(it.node());
    }
    if (removed.empty()) return 0;
    manifest.items = std::move(kept);
    std::set<std::string> gone;
    for (const LibraryItem& item : removed) gone.insert(item.id);
    Journal::declare(Journal::Declared::gone(std::move(gone)), root);
    save(manifest, true);
    dropRemovedFiles(removed, manifest);
    return static_cast<int>(removed.size());
}

int LibraryStore::removeItemList(const std::vector<std::string>& ids) const {
    if (ids.empty()) return 0;
    LibraryLine::Guard line(root);
    return removeItems(std::set<std::string>(ids.begin(), ids.end()));
}

void LibraryStore::dropRemovedFiles(const std::vector<LibraryItem>& removed, const Manifest& after) const {
    std::unordered_set<std::string> kept;
    for (const LibraryItem& item : after.items) {
        if (!item.file.empty()) kept.insert(nameKey(item.file));
        if (item.rare().originalFile) kept.insert(nameKey(*item.rare().originalFile));
        if (item.rare().previewImage) kept.insert(nameKey(*item.rare().previewImage));
    }
    for (const JSONValue& raw : after.unreadableItems)
        for (const char* member : {"file", "originalFile", "previewImage"})
            if (const JSONValue* value = raw.valueForKey(member))
                if (const std::string* text = value->stringValue()) kept.insert(nameKey(*text));
    auto isKept = [&](const std::string& name) { return kept.count(nameKey(name)) > 0; };

    std::unordered_set<std::string> removedHashes;
    for (const LibraryItem& item : removed)
        if (item.hash) removedHashes.insert(*item.hash);
    std::unordered_set<std::string> neededHashes;
    if (!removedHashes.empty())
        for (const LibraryItem& item : after.items)
            if (!item.file.empty() && item.hash && removedHashes.count(*item.hash) && !fileExists(item.filePath(root)))
                neededHashes.insert(*item.hash);

    // Only names below the library's own folders are ever removed: an absolute font file, or a name
    // that would climb out, stays where it is.
    fs::path files = root / "files";
    fs::path thumbs = root / "thumbs";
    for (const LibraryItem& item : removed) {
        if (item.rare().originalFile && !isKept(std::string(*item.rare().originalFile)))
            removeBelow(files, *item.rare().originalFile);
        if (item.kind != "link" && !item.file.empty() && !isKept(item.file) &&
            !(item.hash && neededHashes.count(*item.hash))) {
            if (!item.file.starts_with("/")) {
                removeBelow(files, item.file);
                removeBelow(thumbs, item.file + std::string(kThumbSuffix));
                removeBelow(thumbs, item.file + std::string(kGridSuffix));
            }
            if (const auto& removedFile = LibraryStoreHooks::installed().itemFileRemoved) removedFile(item.file, root);
        }
        if (item.rare().previewImage && !isKept(std::string(*item.rare().previewImage)))
            removeBelow(thumbs, *item.rare().previewImage);
    }
}

} // namespace roza
