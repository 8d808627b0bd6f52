/*
 * Brings the items, boards, board looks and canvases of an archive into a library, and counts
 * beforehand what a merge would find there already. A plan writes nothing: it compares link keys
 * and file fingerprints with the known sets of the library. A run goes in a fixed order: files in
 * chunks through a private temporary folder, then links, boards and their looks, and last the
 * canvases. Three things are shared between these steps: the summary, the map from source ids to
 * library ids, and the names of the boards that stood before the run. That map has to be complete
 * before the canvases are brought, and the board names have to be read before the first write.
 */
#include "cloud/LibraryArchive.h"

#include "base/Clock.h"
#include "base/Files.h"
#include "base/JSONParser.h"
#include "base/Text.h"
#include "base/ThreadPool.h"
#include "boards/BoardCanvas.h"
#include "cloud/ArchiveJob.h"
#include "intake/FilePrint.h"
#include "intake/Importer.h"
#include "intake/LinkKey.h"
#include "library/ItemIds.h"
#include "library/LibraryActionError.h"
#include "library/LibraryItem.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/LibraryWriteError.h"
#include "library/PathTests.h"
#include "platform/FilePlacing.h"
#include "platform/Places.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace fs = std::filesystem;

namespace roza::LibraryArchive {

namespace {

// How many files a plan fingerprints between two looks at its stop flag: enough to keep every thread of
// the pool busy, few enough that a stop is seen within a moment.
constexpr std::size_t kPlanChunk = 512;

std::string lastComponent(const std::string& path) { return fs::path(path).filename().string(); }

// Removes the run's folder with everything in it when the run ends, however it ends.
class RunFolder {
public:
    // Throws when no folder can be made; the destructor does not run then, so there is nothing to
    // remove.
    RunFolder() : path_(makeRunFolder(Places::temporary(), wallMillis())) {}
    ~RunFolder() {
        // The error code form does not throw for a failed removal, which matters because the
        // destructor may run while another exception is on its way.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // A copy would remove the folder while the first object still uses it.
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string withSuffix(const std::string& board) { return board + std::string(kMergedSuffix); }

// The pointers lead into `list.items`, so the list must outlive the result and must not be changed
// meanwhile.
std::vector<const ArchivedItem*> liveEntries(const ArchivedList& list) {
    std::vector<const ArchivedItem*> live;
    live.reserve(list.items.size());
    for (const ArchivedItem& item : list.items)
        if (!item.deleted) live.push_back(&item);
    return live;
}

} // namespace

// Names are built from the time and a counter shared by the whole process, so two runs begun in
// the same millisecond still try different names.
fs::path makeRunFolder(const fs::path& parent, std::int64_t millis) {
    static Counter counter;
    std::error_code ignored;
    fs::create_directories(parent, ignored);
    // The temporary folder is shared with every user of the computer: a name that is taken may
    // have been planted there, so only a folder made now, for this user alone, is used.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        // With millis 5000 and a counter value of 7 the name is "roza-restore-5000-7".
        fs::path candidate = parent / ("roza-restore-" + std::to_string(millis) + "-" + std::to_string(counter.next()));
        // mkdir makes the folder and tests the name in one step: it fails with EEXIST for whatever
        // holds the name, a symbolic link included. Looking first and making afterwards would
        // leave a gap between the two.
        if (::mkdir(candidate.c_str(), 0700) == 0) return candidate;
        // Another name helps only against a taken one; a full disk or a missing permission would
        // fail again on each attempt.
        if (errno != EEXIST) break;
    }
    throw LibraryActionError(std::string(kCantOpenBackupText));
}

namespace {

// What one live item adds to the library's known sets: the key of its address, and its recorded
// fingerprint or, lacking one, the fingerprint of its file (regular files only). A worked-out
// fingerprint is not written back: a merge that brings nothing changes nothing here.
void noteKnown(KnownSets& known, const fs::path& folder, std::optional<std::string_view> url,
               std::optional<std::string_view> hash, std::optional<std::string_view> file) {
    // The link key is noted for an item with a file too, so one item can add to both sets.
    if (url) known.linkKeys.insert(normalisedLinkKey(*url));
    if (hash) {
        // Looked up by view first, so a string is built only for a fingerprint that is new.
        if (!known.hashes.contains(*hash)) known.hashes.emplace(*hash);
        return;
    }
    if (!file || file->empty()) return;
    std::optional<std::string> print;
    // An absolute path is read where it lies; another name is looked for under "files", and only
    // when it does not lead out of that folder. A file that gives no fingerprint adds nothing.
    if (file->front() == '/')
        print = sha256HexOfFile(fs::path(std::string(*file)));
    else if (LibraryItem::fileNameStaysInside(*file, ""))
        print = sha256HexOfFile(folder / "files" / std::string(*file));
    if (print) known.hashes.insert(std::move(*print));
}

std::optional<std::string_view> viewOf(const std::optional<JSONElement>& member) {
    return member ? member->string() : std::nullopt;
}

// The view points into `text`, which must live as long as the view is used.
template <class Text> std::optional<std::string_view> viewOf(const Text& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

} // namespace

// Reads the list's bytes and takes just four members of each record, so a record that does not
// read as a whole item still adds its address and fingerprint. Throws when the bytes cannot be
// read or parsed.
KnownSets knownSetsOfBytes(const fs::path& folder) {
    std::string bytes;
    if (LibraryReading::readWholeList(folder, bytes, JSONParser::padding()) != 0)
        throw LibraryActionError(std::string(kCantReadThatText));
    JSONParser parser(JSONShape::manyValues);
    const auto root = parser.parseInPlace(bytes);
    if (!root) throw LibraryActionError(std::string(kCantReadThatText));
    KnownSets known;
    const auto items = root->member("items");
    // A list without an items array is an empty library here, not an error.
    if (!items || !items->isArray()) return known;
    known.hashes.reserve(items->count());
    static constexpr std::string_view keys[] = {"deleted", "url", "hash", "file"};
    for (const JSONElement item : items->elements()) {
        if (!item.isObject()) continue;
        std::optional<JSONElement> slots[4];
        // The slots follow the order of `keys`: 0 is deleted, 1 url, 2 hash and 3 file. Changing
        // one order means changing the other and the call below.
        item.collectMembers(keys, 4, slots);
        // Only a plain true drops the record; a missing member or one of another type leaves it
        // among the live ones.
        if (slots[0] && slots[0]->boolean() == true) continue;
        noteKnown(known, folder, viewOf(slots[1]), viewOf(slots[2]), viewOf(slots[3]));
    }
    return known;
}

KnownSets knownSetsOf(const Manifest& list, const fs::path& folder) {
    KnownSets known;
    known.hashes.reserve(list.items.size());
    for (const LibraryItem& item : list.items)
        // The digest reads as a fresh text: kept here for the call, which views it.
        if (!item.deleted)
            noteKnown(known, folder, viewOf(item.url), viewOf(std::optional<std::string>(item.hash)), item.file);
    return known;
}

KnownSets knownSets(const fs::path& folder) {
    // The list as the process holds it (the window keeps the open library's, and a run reads it as it
    // begins), read again only when the file changed. Each of its records has the members the sets
    // take with the types they take them in, so only a list that did not read whole, record by
    // record, is read from its bytes.
    const std::shared_ptr<const Manifest> list = LibraryReading::sharedList(folder);
    // An empty list goes to the bytes as well, where a file that cannot be read is told by an
    // exception instead of passing for a library without items.
    if (!list->fileUnreadable && list->unreadableItems.empty() && !list->items.empty())
        return knownSetsOf(*list, folder);
    return knownSetsOfBytes(folder);
}

// Shared by the pool's task and the owner. Whichever first turns `begun` to true works out the
// sets; the other leaves the work alone, so the promise is filled once.
struct KnownSetsAhead::State {
    fs::path folder;
    std::atomic<bool> begun{false};
    std::promise<KnownSets> sets;
    std::future<KnownSets> ready = sets.get_future();

    // An exception is kept in the promise and comes out of take(), on the thread that asked for
    // the sets, instead of ending in the pool.
    void workOut() {
        try {
            sets.set_value(knownSets(folder));
        } catch (...) {
            sets.set_exception(std::current_exception());
        }
    }
};

KnownSetsAhead::KnownSetsAhead(fs::path folder) : state_(std::make_shared<State>()) {
    // Set before the task is queued, as the task may read it at once on another thread.
    state_->folder = std::move(folder);
    // The task holds its own share of the state, so it may run on after this object is gone.
    ThreadPool::userInitiated().async([state = state_] {
        if (!state->begun.exchange(true)) state->workOut();
    });
}

// When the pool has not reached the task yet, the work is done here on the calling thread instead
// of waiting behind other tasks. To be called once: get() empties the future, and a second call
// would throw.
KnownSets KnownSetsAhead::take() {
    if (!state_->begun.exchange(true)) state_->workOut();
    return state_->ready.get();
}

// Copies the chunk's files in parallel, hands the copies to the intake on the calling thread and
// returns how many entries were dealt with, failed ones included, so that the caller's count still
// reaches the total. The chunk is empty afterwards and can be filled again.
std::size_t bringChunk(std::vector<ChunkEntry>& chunk, const ArchiveSource& source, const fs::path& temporary,
                       const LibraryStore& library, ImportSummary& summary, IdMap& ids, std::int64_t done,
                       std::int64_t total, const Progress& progress, ThumbnailsAside* thumbnails) {
    const std::size_t size = chunk.size();
    if (size == 0) return 0;
    std::vector<std::string> names;
    std::unordered_map<std::string, std::string> titles;
    // Entries may share a file name. Each name is copied once, so no two threads write the same
    // copy, and the first entry's title stands for it in the reports.
    for (const auto& [item, name] : chunk)
        if (titles.emplace(name, item.title).second) names.push_back(name);

    std::mutex copiedLock, finishedLock;
    std::set<std::string> copied;
    std::size_t finished = 0;
    ThreadPool::userInitiated().parallelFor(names.size(), [&](std::size_t at) {
        const std::string& name = names[at];
        bool ok = true;
        try {
            source.copyFile(name, temporary / name);
        } catch (...) {
            ok = false; // the entries of this name count as failed below
        }
        if (ok) {
            // The set is filled from several threads; after parallelFor it is read without the
            // lock.
            std::lock_guard<std::mutex> hold(copiedLock);
            copied.insert(name);
        }
        // Under the lock, so that reports never overlap and their values never fall.
        std::lock_guard<std::mutex> hold(finishedLock);
        ++finished;
        // Finished names are scaled to entries. With done 100, 6 entries, 4 names and 3 of them
        // finished, this gives 100 + 18 / 4 = 104; the last name gives 106, which is done plus the
        // chunk's size.
        const std::int64_t value = done + std::int64_t(size * finished / names.size());
        if (progress) progress(value, total, titles[name]);
    });

    std::vector<CopiedPair> pairs;
    for (auto& [item, name] : chunk) {
        // Entries with the same name each get a pair with the same copy, or each count as failed
        // when that copy did not come.
        if (copied.contains(name))
            pairs.emplace_back(std::move(item), temporary / name);
        else
            summary.fail(item.title);
    }
    // Some of the items have been moved from by now, so nothing in the chunk may be read any more.
    chunk.clear();
    // The copies are spent once the intake has taken them; a later chunk makes its own.
    struct CopiesGone {
        const fs::path& folder;
        const std::set<std::string>& names;
        // Runs also when the intake throws. The object is declared after `copied`, so it is
        // destroyed first and the names are still there to read.
        ~CopiesGone() {
            std::error_code ignored;
            for (const std::string& name : names) fs::remove(folder / name, ignored);
        }
    } gone{temporary, copied};
    bringCopied(pairs, library, summary, ids, thumbnails);
    return size;
}

// Takes the copies in by batches and finds for each saved item the entry it came from, by file
// name or else by fingerprint. The patches of the whole chunk are written in one call at the end.
// Empties `pairs`.
void bringCopied(std::vector<CopiedPair>& pairs, const LibraryStore& library, ImportSummary& summary, IdMap& ids,
                 ThumbnailsAside* thumbnails) {
    Buckets buckets;
    std::vector<const ArchivedItem*> order;
    // The buckets hold copies of the items, while `order` points into `pairs`; that is why `pairs`
    // stays untouched until the last line.
    for (const auto& [item, copy] : pairs) {
        buckets[copy.filename().string()].push_back(item);
        order.push_back(&item);
    }
    std::vector<std::pair<std::string, JSONValue>> patches;
    std::vector<std::string> tokens;
    // Hands out the entries of a name in their order and removes an emptied bucket, so what is
    // left in the end are the entries the intake gave no answer for.
    auto take = [&](const std::string& name) -> std::optional<ArchivedItem> {
        auto bucket = buckets.find(name);
        if (bucket == buckets.end()) return std::nullopt;
        ArchivedItem item = std::move(bucket->second.front());
        bucket->second.erase(bucket->second.begin());
        if (bucket->second.empty()) buckets.erase(bucket);
        return item;
    };
    try {
        std::size_t start = 0;
        // The batches are consecutive stretches of `pairs`: sizes 3 and 2 cover places 0 to 2 and
        // 3 to 4. The first item's kind and set go to the intake for its whole batch.
        for (const std::size_t size : batchSizes(order)) {
            const ArchivedItem& first = *order[start];
            std::vector<std::string> paths;
            for (std::size_t at = start; at < start + size; ++at) paths.push_back(pairs[at].second.string());
            start += size;
            const bool icons = first.kind == "icon";
            const ImportFilesResult result =
                IconPaint::ingest(paths, icons ? std::optional<std::string>("icon") : std::nullopt, std::nullopt,
                                  icons ? first.setId : std::nullopt, library, thumbnails);
            for (const LibraryItem& saved : result.items) {
                std::optional<ArchivedItem> item;
                if (saved.rare().originPath) item = take(lastComponent(std::string(*saved.rare().originPath)));
                // The fallback for a saved item without an origin path, or with one whose entries
                // are used up.
                if (!item && saved.hash) item = takeByHash(buckets, *saved.hash);
                // Such an item stays in the library and counts as added; it just gets no patch and
                // no place in the id map.
                if (!item) continue;
                patches.emplace_back(saved.id, item->patch());
                if (item->id) ids.insert_or_assign(*item->id, saved.id);
            }
            // Taking the entry out of its bucket keeps a duplicate from being counted as failed
            // below. Its token is kept so that the copy held back for it can be dropped.
            for (std::size_t at = 0; at < result.duplicates.size(); ++at) {
                if (at < result.duplicatePaths.size()) take(lastComponent(result.duplicatePaths[at]));
                tokens.push_back(result.duplicates[at].token);
            }
            summary.added += std::int64_t(result.items.size());
            summary.duplicates += std::int64_t(result.duplicates.size());
        }
    } catch (...) {
        // The copies held back so far would wait under "pending/" for a question never asked.
        Importer::dropPending(tokens, library.root);
        throw;
    }
    // Whatever was neither saved nor a duplicate is reported under its own title.
    for (const auto& [name, items] : buckets)
        for (const ArchivedItem& item : items) summary.fail(item.title);
    Importer::dropPending(tokens, library.root);
    if (!patches.empty()) library.updateItemsByPatch(patches);
    pairs.clear();
}

// Puts a link's picture into "thumbs" under the new item's id. Gives the name to record, or
// nothing when the name is refused or the copy fails with a FileError; the link itself then stays
// without a picture.
std::optional<std::string> copyPreview(const fs::path& file, const std::string& previewImage, const std::string& newId,
                                       const LibraryStore& library) {
    const std::size_t dot = previewImage.rfind('.');
    // From the last dot on: "old.preview.png" and the id "n1" give "n1.png", and a name without a
    // dot gives "n1.preview.jpg".
    const std::string extension = dot == std::string::npos ? std::string(".preview.jpg") : previewImage.substr(dot);
    const std::string name = newId + extension;
    // The extension comes from the source and may hold a slash: "a.b/c" would give ".b/c" and so a
    // path below "thumbs".
    if (!LibraryItem::fileNameStaysInside(name, "link") || name.find('/') != std::string::npos) return std::nullopt;
    const fs::path thumbs = library.root / "thumbs";
    std::error_code ignored;
    fs::create_directories(thumbs, ignored);
    fs::remove(thumbs / name, ignored);
    try {
        copyPlaced(file, thumbs / name, Placing::replacing);
    } catch (const FileError&) {
        return std::nullopt;
    }
    return name;
}

void bringLink(const ArchivedItem& item, const ArchiveSource& source, const LibraryStore& library,
               ImportSummary& summary, IdMap& ids) {
    // The prefix lets https through as well; an entry with any other address, or none, counts as
    // failed.
    if (!item.url || !item.url->starts_with("http")) {
        summary.fail(item.title);
        return;
    }
    // The intake answers "duplicate" for a live item of any kind with the same link key.
    const auto added = Importer::addLink(item.title, *item.url, "Imported", item.folder, item.tags, library.root);
    if (added.duplicate) {
        // The source id is not mapped here; importItems finds the item already there by its link
        // key in the closing pass.
        ++summary.duplicates;
        return;
    }
    if (!added.id) {
        summary.fail(item.title);
        return;
    }
    const std::string& id = *added.id;
    ++summary.added;
    if (item.id) ids.insert_or_assign(*item.id, id);
    // addLink took the title, address, board and tags; the entry's patch is laid over the new item
    // afterwards, as it needs the id.
    library.updateItems({id}, item.patch());
    std::optional<std::string> picture;
    if (item.previewImage)
        if (const auto file = source.previewFile(*item.previewImage))
            picture = copyPreview(*file, *item.previewImage, id, library);
    if (picture || item.previewTitle || item.previewDescription)
        library.fillLinkPreview(id, item.previewTitle, item.previewDescription, picture);
}

// Adds missing tags and boards, puts the new boards in the source's order, then makes the groups.
// Each stage reads the library afresh, so it sees what the stage before has written.
void bringBoards(const LibraryStore& library, const std::vector<std::string>& tags,
                 const std::vector<std::string>& folders, const std::vector<BoardGroup>& groups,
                 const std::set<std::string>& boardsBefore, bool merging) {
    {
        const LibraryReading reading(library.root);
        std::set<std::string> known(reading.manifest().tags.begin(), reading.manifest().tags.end());
        for (const std::string& tag : tags)
            if (known.insert(tag).second) library.addBoard(false, tag, std::nullopt);
    }
    std::set<std::string> addedBoards;
    for (const std::string& board : folders)
        if (!boardsBefore.contains(board) && addedBoards.insert(board).second)
            library.addBoard(true, board, std::nullopt);

    // The boards that were there keep their places; the new ones follow in the source's order.
    {
        const LibraryReading reading(library.root);
        const std::vector<std::string>& current = reading.manifest().folders;
        // In a merge, items of a board that was there went to the suffixed name, so that name
        // takes the source board's place in the order.
        std::map<std::string, std::size_t> sourcePlace;
        for (std::size_t at = 0; at < folders.size(); ++at)
            sourcePlace.insert_or_assign(
                merging && boardsBefore.contains(folders[at]) ? withSuffix(folders[at]) : folders[at], at);
        std::vector<std::string> order;
        // Sorted by place in the source, then by present position. With Home there before, the
        // present order Home, Z, Y, X and the source order X, Y, the result is Home, X, Y, Z: Z is
        // unknown to the source, gets the largest place and goes last.
        std::vector<std::tuple<std::size_t, std::size_t, std::string>> others;
        for (std::size_t at = 0; at < current.size(); ++at) {
            if (boardsBefore.contains(current[at])) {
                order.push_back(current[at]);
                continue;
            }
            const auto place = sourcePlace.find(current[at]);
            others.emplace_back(place == sourcePlace.end() ? std::numeric_limits<std::size_t>::max() : place->second,
                                at, current[at]);
        }
        std::sort(others.begin(), others.end());
        for (auto& [place, at, name] : others) order.push_back(std::move(name));
        if (order != current) {
            try {
                LibraryLine::Guard line(library.root);
                library.reorderBoards(order);
            } catch (const std::exception&) {
                // The boards keep the order they had.
            }
        }
    }

    // Read once for all groups. The two sets below are therefore kept up by hand as groups are
    // made, or a later group could claim a board or a name already given away.
    const LibraryReading reading(library.root);
    const Manifest& manifest = reading.manifest();
    const std::set<std::string> boards(manifest.folders.begin(), manifest.folders.end());
    std::set<std::string> grouped, groupNames;
    for (const BoardGroup& group : manifest.boardGroups) {
        groupNames.insert(group.name);
        grouped.insert(group.boards.begin(), group.boards.end());
    }
    for (const BoardGroup& group : groups) {
        std::string name = group.name;
        // Outside a merge the group that is there wins. A merge tries the suffixed name once and
        // passes the group over when that is taken too, as after an earlier merge of the same
        // source.
        if (groupNames.contains(name)) {
            if (!merging) continue;
            name = withSuffix(name);
            if (groupNames.contains(name)) continue;
        }
        std::vector<std::string> members;
        for (const std::string& board : group.boards) {
            const std::string member = merging && boardsBefore.contains(board) ? withSuffix(board) : board;
            // A member must exist in the library, be in no group yet and be named once; the others
            // are left out silently.
            if (boards.contains(member) && !grouped.contains(member) &&
                std::find(members.begin(), members.end(), member) == members.end())
                members.push_back(member);
        }
        // A group of A and B where B is grouped already comes down to A alone and is not made.
        if (members.size() < 2) continue;
        const std::string tidied = LibraryStore::tidyBoardName(name);
        if (tidied.empty()) continue;
        try {
            LibraryLine::Guard line(library.root);
            library.makeGroupHeld(members, tidied);
        } catch (const std::exception&) {
            // Leaves both sets as they were, so the boards of a group that failed stay open to the
            // groups that follow.
            continue;
        }
        grouped.insert(members.begin(), members.end());
        groupNames.insert(name);
    }
}

// Gives colours and icons to boards that are new since the run began; those there before keep
// their looks. `renames` leads from a suffixed name back to the source's name, under which the
// looks are listed.
void bringBoardLooks(const LibraryStore& library, const std::map<std::string, std::string>& folderColors,
                     const std::map<std::string, std::string>& folderIcons, const std::set<std::string>& boardsBefore,
                     const std::optional<std::map<std::string, std::string>>& renames) {
    std::vector<std::string> fresh;
    {
        const LibraryReading reading(library.root);
        for (const std::string& board : reading.manifest().folders)
            if (!boardsBefore.contains(board)) fresh.push_back(board);
    }
    std::sort(fresh.begin(), fresh.end());
    for (const std::string& board : fresh) {
        std::string sourceName = board;
        if (renames)
            if (const auto renamed = renames->find(board); renamed != renames->end()) sourceName = renamed->second;
        if (const auto color = folderColors.find(sourceName); color != folderColors.end()) {
            LibraryLine::Guard line(library.root);
            library.setBoardColor(board, color->second);
        }
        if (const auto icon = folderIcons.find(sourceName); icon != folderIcons.end()) {
            LibraryLine::Guard line(library.root);
            library.setBoardIcon(board, icon->second);
        }
    }
}

// Counts without writing to the library. A stop is answered with an exception, so a half-counted
// plan is not returned.
MergePlan planFromSource(const ArchiveSource& source, const fs::path& library, const CancelFlag& cancel) {
    const auto stopIfAsked = [&cancel] {
        if (cancel.isSet()) throw LibraryActionError("Stopped.");
    };
    KnownSetsAhead ahead(library); // while the source's list is read
    const ArchivedList list = [&] {
        JSONParser parser(JSONShape::manyValues);
        std::string bytes = source.readList();
        return parseList(bytes, kCantReadThatText, parser);
    }();
    stopIfAsked();
    const std::vector<const ArchivedItem*> live = liveEntries(list);
    MergePlan plan;
    plan.items = std::int64_t(live.size());

    // Boards are gathered from live items, colours and icons; the names the library has too come
    // out in the library's order.
    std::set<std::string> sourceBoards;
    for (const ArchivedItem* item : live)
        if (item->folder && !item->folder->empty()) sourceBoards.insert(*item->folder);
    for (const auto& [board, color] : list.folderColors) sourceBoards.insert(board);
    for (const auto& [board, icon] : list.folderIcons) sourceBoards.insert(board);
    {
        const LibraryReading reading(library);
        for (const std::string& board : reading.manifest().folders)
            if (sourceBoards.contains(board)) plan.boards.push_back(board);
    }

    // An unreadable library throws here and ends the plan, while importItems goes on without the
    // sets.
    KnownSets known = ahead.take();
    // Runs parallel to `live`, and stays empty for links and refused names. The walk below depends
    // on the shared index.
    std::vector<std::optional<std::string>> safeNames(live.size());
    std::vector<std::string> names;
    for (std::size_t at = 0; at < live.size(); ++at)
        if (!live[at]->isLinkEntry() && (safeNames[at] = safeFileName(live[at]->file))) names.push_back(*safeNames[at]);
    // Sorted and made unique so that a file named by several entries is fingerprinted once.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // Every file is read to be fingerprinted, minutes for a large source: a stop is seen between chunks.
    std::map<std::string, std::string> prints;
    for (std::size_t begin = 0; begin < names.size(); begin += kPlanChunk) {
        stopIfAsked();
        const auto from = names.begin() + std::ptrdiff_t(begin);
        // 1200 names make chunks of 512, 512 and 176; the smaller of the two values keeps the last
        // one inside the list.
        const auto to = from + std::ptrdiff_t(std::min(kPlanChunk, names.size() - begin));
        prints.merge(source.fingerprints(std::vector<std::string>(from, to)));
    }
    stopIfAsked();

    // The sets grow as the walk goes, so a second copy within the source counts too.
    for (std::size_t at = 0; at < live.size(); ++at) {
        const ArchivedItem& item = *live[at];
        if (!item.isLinkEntry()) {
            if (!safeNames[at]) continue;
            // A file without a fingerprint is not counted as a duplicate.
            const auto print = prints.find(*safeNames[at]);
            if (print != prints.end() && !known.hashes.insert(print->second).second) ++plan.duplicates;
        } else if (item.url && item.url->starts_with("http")) {
            if (!known.linkKeys.insert(normalisedLinkKey(*item.url)).second) ++plan.duplicates;
        }
    }
    return plan;
}

MergePlan planMerge(const std::string& sourcePath, const fs::path& library) {
    if (samePath(sourcePath, library.string())) throw LibraryActionError(std::string(kIntoItselfText));
    const CancelFlag never;
    return planFromSource(FolderSource(sourcePath), library, never);
}

// Serves both a restore and a merge; in a merge, entries for boards that were there go to a
// suffixed board. The checks come before the first write. A stop ends the bringing, but boards,
// looks and canvases are still set up for what has come in.
ImportSummary importItems(const fs::path& library, const ArchiveSource& source, bool merging, const CancelFlag& cancel,
                          const Progress& progress) {
    const LibraryStore store(library);
    if (const auto other = store.openElsewhere()) throw LibraryWriteError::openElsewhere(*other);
    std::set<std::string> boardsBefore;
    {
        const LibraryReading reading(library);
        if (reading.manifest().fileUnreadable) throw LibraryActionError(std::string(kCantReadThisText));
        boardsBefore.insert(reading.manifest().folders.begin(), reading.manifest().folders.end());
    }
    // The library's known sets are worked out while the source's list is read and parsed; its
    // items already here are then only checked and counted, never kept: a restore onto a library
    // that holds most of the source keeps little.
    KnownSetsAhead ahead(library);
    KnownSets known;
    // The sets can be taken from `ahead` once, so this records whether the parser has done so.
    bool asked = false;
    const auto knownNow = [&]() -> const KnownSets& {
        asked = true;
        try {
            known = ahead.take();
        } catch (const LibraryActionError&) {
            // Nothing is known here then; the intake still holds back what it has already.
        }
        return known;
    };
    // The list's bytes and its parse go as soon as it is read: a run may go on for minutes.
    ListToBring read = [&] {
        JSONParser parser(JSONShape::manyValues);
        std::string bytes = source.readList();
        return parseListToBring(bytes, source.failureText(), parser, knownNow);
    }();
    if (!asked) knownNow(); // a list without items asks for none; its work still ends with the run
    const ArchivedList& list = read.list;
    // Nothing is written into the library before the run's folder is made.
    const RunFolder folder;
    // Frees the sets, which only the parse needed.
    known = {};

    ImportSummary summary;
    summary.duplicates = read.hereCount;
    const std::int64_t total = std::int64_t(list.items.size());
    auto report = [&](std::int64_t done, const std::string& title) {
        if (progress) progress(done, total, title);
    };
    // The chunks' thumbnails are made while the next chunks come in; all are made before the end.
    ThumbnailsAside thumbnails(library);

    std::map<std::string, std::string> renames;
    IdMap ids;
    std::int64_t done = 0;
    std::vector<ChunkEntry> chunk;
    std::vector<ArchivedItem> links;
    // Taken by value: the entry is changed and moved from below, while the list must stay whole
    // for the closing pass over ids.
    for (ArchivedItem entry : list.items) {
        if (cancel.isSet()) {
            summary.cancelled = true;
            // Drops the entries gathered but not yet copied, so the call after the loop brings
            // nothing more.
            chunk.clear();
            break;
        }
        report(done, entry.title);
        if (merging && entry.folder && boardsBefore.contains(*entry.folder)) {
            const std::string renamed = withSuffix(*entry.folder);
            // Kept from new name to old, for looking up the board's colour and icon under the
            // source's name.
            renames.insert_or_assign(renamed, *entry.folder);
            entry.folder = renamed;
        }
        if (entry.isLinkEntry()) {
            links.push_back(std::move(entry));
            continue;
        }
        auto name = safeFileName(entry.file);
        if (!name) {
            summary.fail(entry.title);
            // A refused entry still counts as done, or the progress would fall behind the total.
            ++done;
            continue;
        }
        chunk.emplace_back(std::move(entry), std::move(*name));
        if (chunk.size() == kChunkSize) {
            done += std::int64_t(
                bringChunk(chunk, source, folder.path(), store, summary, ids, done, total, progress, &thumbnails));
            report(done, "");
        }
    }
    if (!summary.cancelled && !chunk.empty())
        done += std::int64_t(
            bringChunk(chunk, source, folder.path(), store, summary, ids, done, total, progress, &thumbnails));
    for (const ArchivedItem& link : links) {
        if (cancel.isSet()) {
            summary.cancelled = true;
            break;
        }
        report(done, link.title);
        bringLink(link, source, store, summary, ids);
        ++done;
    }

    bringBoards(store, list.tags, list.folders, list.boardGroups, boardsBefore, merging);
    bringBoardLooks(store, list.folderColors, list.folderIcons, boardsBefore,
                    merging && !renames.empty() ? std::optional(renames) : std::nullopt);

    // Entries that were here already (or came in under a new id) are pointed at the library's items.
    {
        const LibraryReading reading(library);
        // emplace keeps the first live item for a fingerprint or link key.
        std::unordered_map<std::string, std::string> byHash, byLink;
        for (const LibraryItem* item : reading.liveItems()) {
            if (item->hash) byHash.emplace(*item->hash, item->id);
            if (item->url) byLink.emplace(normalisedLinkKey(*item->url), item->id);
        }
        auto pointAt = [&](const std::optional<std::string>& id, const std::optional<std::string>& hash,
                           const std::optional<std::string>& url) {
            // An id that got its own new item in this run keeps it.
            if (!id || ids.contains(*id)) return;
            // The fingerprint is tried first, the address only when that finds nothing.
            if (hash)
                if (const auto found = byHash.find(*hash); found != byHash.end()) {
                    ids.emplace(*id, found->second);
                    return;
                }
            if (url)
                if (const auto found = byLink.find(normalisedLinkKey(*url)); found != byLink.end())
                    ids.emplace(*id, found->second);
        };
        // In the source's order, as a repeated id maps to the first of its items.
        auto here = read.here.begin();
        // `bringBefore` is the index of the kept entry that an entry already here stood before.
        // For the source order x, a, b, y with x and y here, the list is a, b and the values are 0
        // and 2; the loop runs to the size itself so that y is reached.
        for (std::size_t at = 0; at <= list.items.size(); ++at) {
            for (; here != read.here.end() && here->bringBefore == at; ++here) pointAt(here->id, here->hash, here->url);
            if (at < list.items.size()) pointAt(list.items[at].id, list.items[at].hash, list.items[at].url);
        }
    }
    // Comes after the closing pass, as the canvases are given the finished id map.
    BoardCanvas::importCanvases(source.canvasData(), ids, library, merging, boardsBefore);
    thumbnails.finish();
    report(total, "");
    return summary;
}

ImportSummary merge(const std::string& sourcePath, const fs::path& library, const Progress& progress) {
    // The returned plan is not used; an exception from it, as for a library merged into itself,
    // ends the call before the job is claimed.
    planMerge(sourcePath, library);
    // Held until the import returns, as the import's stop flag belongs to it.
    ArchiveJob::Claim job;
    const FolderSource source(sourcePath);
    return importItems(library, source, true, job.cancel(), progress);
}

} // namespace roza::LibraryArchive
