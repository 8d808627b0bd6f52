/*
 * Plays both sides of a test in which two processes, A and B, share one library folder. runA and
 * runB are two halves of one script: each step ends by writing a mark file, and the other side
 * waits for that mark before it goes on. Changes made on one side must then show up in the other's
 * library, which checkSoon polls for. The order of marks and edits is the test itself, so a step
 * moved in one half usually needs the matching move in the other. Marks are matched by role, so
 * the roles have to be "a" and "b".
 */
#include "selftest/SharedLive.h"

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "boards/CanvasJournal.h"
#include "library/JournalCheck.h"
#include "library/SharedLibrary.h"
#include "library/SyncIdentity.h"
#include "platform/FileHere.h"
#include "selftest/LiveLibrary.h"
#include "selftest/SelfTest.h"
#include "sync/SyncBridge.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace roza::SelfTest {

namespace {

// The longest wait for the other side's mark, in seconds; after it the script simply goes on.
constexpr double kMarkLimit = 180.0;
// A change must be seen within this many seconds for its check to pass, even when polling goes on
// for longer.
constexpr double kInTime = 10.0;

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

std::vector<LibraryItem> itemsOf(const fs::path& library) { return liveList(library).items.toVector(); }

std::size_t countOf(const fs::path& library, const std::function<bool(const LibraryItem&)>& test) {
    const auto items = itemsOf(library);
    return static_cast<std::size_t>(std::count_if(items.begin(), items.end(), test));
}

// Once the rush has renamed an item to "Rushed n" it no longer counts as bulk.
bool bulk(const LibraryItem& item) { return item.title.starts_with("Bulk"); }

std::set<std::string> bulkIds(const fs::path& library) {
    std::set<std::string> ids;
    for (const LibraryItem& item : itemsOf(library))
        if (bulk(item)) ids.insert(item.id);
    return ids;
}

// Sets one member of the first item of that title, when there is one.
void patchTitled(const fs::path& library, std::string_view title, std::string_view key, JSONValue value) {
    // The item is looked up by title first and then changed by its id. When no item has the title
    // nothing is written, and the check that waits for the change fails in its place.
    if (auto item = SharedLive::findItem(library, title))
        underLine(library, [&](const LibraryStore& store) { store.updateItems({item->id}, livePatch(key, value)); });
}

bool starredTitled(const fs::path& library, std::string_view title) {
    const auto item = SharedLive::findItem(library, title);
    return item && item->starred;
}

std::size_t photos(const fs::path& library) {
    return countOf(library, [](const LibraryItem& item) { return item.title == "photo"; });
}

} // namespace

// Makes the folder of marks at once, so either process may start first; a folder that is already
// there is no error.
SharedLive::SharedLive(std::string role, Path work) : role(std::move(role)), work(std::move(work)) {
    std::error_code ignored;
    fs::create_directories(marks(), ignored);
}

// Role "a" and name "ready" give the empty file a-ready, which the other side awaits with
// waitForMark("a", "ready"). Nothing here removes a mark, so each role uses a name once, and a
// mark left from an earlier run would let a wait pass at once. A failed write shows only as the
// other side waiting out its limit.
void SharedLive::putMark(std::string_view name) const {
    quietly([&] { writeFresh(marks() / (role + "-" + std::string(name)), ""); });
}

// Looks for the mark every 0.1 s. It returns nothing, so the caller can't tell a mark from a
// timeout; the checks that lean on the other side's step tell the difference.
void SharedLive::waitForMark(std::string_view letter, std::string_view name) const {
    const fs::path mark = marks() / (std::string(letter) + "-" + std::string(name));
    const double start = monotonicSeconds();
    while (monotonicSeconds() - start < kMarkLimit && !somethingAt(mark)) pause(0.1);
}

// Polls every 0.2 s until the condition holds or `limit` has passed, then asks once more for the
// verdict. A condition that comes and goes again therefore fails, and so does one that first holds
// after 12 s, although the line then shows how long it took.
void SharedLive::checkSoon(std::string_view text, const std::function<bool()>& condition) const {
    const double start = monotonicSeconds();
    while (monotonicSeconds() - start < limit && !condition()) pause(0.2);
    const double seconds = monotonicSeconds() - start;
    const bool holds = condition();
    // The text is a string_view and need not end in a zero byte, hence its length is passed to
    // %.*s.
    check(liveFormat("shared (%s): %.*s (%.1f s)", role.c_str(), static_cast<int>(text.size()), text.data(), seconds),
          holds && seconds < kInTime);
}

std::optional<LibraryItem> SharedLive::savePicture(const Path& library, const std::string& title) const {
    return saveLivePicture(library, title, role, uuidString(), std::nullopt);
}

// --- looks -----------------------------------------------------------------------------------------

std::optional<LibraryItem> SharedLive::findItem(const Path& library, std::string_view title) {
    return liveTitled(library, title);
}

std::optional<LibraryItem> SharedLive::findItemByID(const Path& library, std::string_view id) {
    return liveItem(library, id);
}

bool SharedLive::hasItem(const Path& library, std::string_view title) { return findItem(library, title).has_value(); }

// Waits for the whole setup A made before "ready": One filed in its board, and Two.
bool SharedLive::boardArrived(const Path& library) {
    const auto one = findItem(library, "One");
    return one && one->folder == "Posters" && hasItem(library, "Two");
}

bool SharedLive::wordsArrived(const Path& library) {
    const auto fromA = findItem(library, "From A");
    return fromA && fromA->ocr && *fromA->ocr == "Read on B";
}

// Reads the whole manifest, changes one item and writes everything back. The caller must hold the
// library's line throughout, as runB does, or a change written in between would be lost. Without a
// From A nothing is written.
void SharedLive::readWordsOnFromA(const Path& library) {
    quietly([&] {
        const LibraryStore store(library);
        Manifest manifest = store.readManifest(true);
        for (auto at = manifest.items.begin(); at != manifest.items.end(); ++at)
            if (at->title == "From A") {
                manifest.items.writable(at)->ocr = std::string("Read on B");
                store.writeManifest(manifest, true);
                return;
            }
    });
}

// Both sides save a picture titled "photo" at about the same time. Exactly two items must remain
// and name different files; a third item or a shared file name fails.
bool SharedLive::twoPhotosTwoFiles(const Path& library) {
    std::vector<std::string> files;
    for (const LibraryItem& item : itemsOf(library))
        if (item.title == "photo") files.push_back(item.file);
    return files.size() == 2 && files[0] != files[1];
}

bool SharedLive::whileJoiningGone(const Path& library) { return !hasItem(library, "While joining"); }

// Compares counts, not names: the entries directly in files against the items that name a file.
// Items in the Trash are still in the list, so theirs count too; only removal for good lowers both
// sides.
bool SharedLive::filesMatchItems(const Path& library) {
    std::size_t entries = 0;
    std::error_code error;
    for (fs::directory_iterator at(library / "files", error), end; !error && at != end; at.increment(error)) ++entries;
    return entries == countOf(library, [](const LibraryItem& item) { return !item.file.empty(); });
}

bool SharedLive::missedArrived(const Path& library) { return hasItem(library, "Two, while B was away"); }

// Items that name no file are passed over, so an empty list holds as well.
bool SharedLive::allFilesPresent(const Path& library) {
    for (const LibraryItem& item : itemsOf(library))
        if (!item.file.empty() && !somethingAt(library / "files" / item.file)) return false;
    return true;
}

// Maps each regular file's content hash to its path, so comparing two results notices changed
// contents as well as moved files. Files with equal contents share one entry, which keeps the path
// visited last. An entry whose kind or bytes can't be read is left out, while an error of the walk
// itself ends it.
std::map<std::string, std::string> SharedLive::fingerprints(const Path& folder) {
    std::map<std::string, std::string> prints;
    std::error_code error;
    for (fs::recursive_directory_iterator at(folder, error), end; !error && at != end; at.increment(error)) {
        std::error_code kind;
        if (!at->is_regular_file(kind) || kind) continue;
        if (auto bytes = readFile(at->path())) prints[sha256Hex(*bytes)] = at->path().string();
    }
    return prints;
}

// A folder that isn't there yet gives 0, since the walk then ends before it starts.
std::size_t SharedLive::noteCount(const Path& folder) {
    std::size_t count = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator at(folder, error), end; !error && at != end; at.increment(error))
        if (at->path().string().ends_with(".note")) ++count;
    return count;
}

// An item counts only when it carries both A's new title and B's star, so a rename that overwrote
// a star, or the reverse, leaves the number short of 50.
std::vector<LibraryItem> SharedLive::rushedStarred(const std::vector<LibraryItem>& items) {
    std::vector<LibraryItem> out;
    for (const LibraryItem& item : items)
        if (item.title.starts_with("Rushed ") && item.starred) out.push_back(item);
    return out;
}

std::vector<std::string> SharedLive::titles(const std::vector<LibraryItem>& items) {
    std::vector<std::string> out;
    for (const LibraryItem& item : items) out.push_back(item.title);
    return out;
}

void SharedLive::sortByTitle(std::vector<LibraryItem>& items) {
    // UTF-8 bytes compared unsigned order as their code points do.
    std::stable_sort(items.begin(), items.end(),
                     [](const LibraryItem& x, const LibraryItem& y) { return x.title < y.title; });
}

// Both sides must pick the same 50 ids without talking to each other, so each sorts by title and
// takes the first 50. The order is by bytes, not by number: Bulk 0, Bulk 1, Bulk 10 and so on to
// Bulk 19, then Bulk 2. Of Bulk 0 to Bulk 54 this leaves out 54, 6, 7, 8 and 9. Call it before any
// of the renames, which take items out of the selection.
std::vector<std::string> SharedLive::rushList(const Path& library) {
    std::vector<LibraryItem> bulkItems;
    for (LibraryItem& item : itemsOf(library))
        if (item.title.starts_with("Bulk ")) bulkItems.push_back(std::move(item));
    sortByTitle(bulkItems);
    std::vector<std::string> ids;
    for (const LibraryItem& item : bulkItems)
        if (ids.size() < 50) ids.push_back(item.id);
    return ids;
}

// --- Mac A -----------------------------------------------------------------------------------------

void SharedLive::runA() const {
    // A works in the shared folder itself, whereas B gets a library of its own from joining it.
    const fs::path library = shared();
    std::error_code ignored;
    makeEmptyLibrary(library);
    try {
        LibraryLine::Guard line(library);
        Journal::prepareLibrary(library);
    } catch (const std::exception&) {
        // Without an identity B's join has nothing to join: say so instead of failing everything later.
        check("shared: A gets its library ready to share", false);
        return;
    }
    CanvasJournal::recoverCanvases(library);

    // --- joining and first saves ---
    const auto one = savePicture(library, "One");
    const auto two = one ? savePicture(library, "Two") : std::nullopt;
    if (!one || !two) {
        check("shared: A saves pictures", false);
        return;
    }
    quietly([&] { LibraryStore(library).addBoard(true, "Posters", std::nullopt); });
    patchTitled(library, "One", "folder", JSONValue::string("Posters"));
    // These two hold only while nobody has joined, so they come before the "ready" mark that lets
    // B start.
    check("shared: on its own Mac, no one else uses it", !SyncIdentity::otherMacName(library));
    check("shared: an unshared library isn't shared", !libraryIsShared(library));
    putMark("ready");
    // A writes nothing to the library between "ready" and "asked": B fingerprints the folder twice
    // in that time and expects no difference.
    waitForMark("b", "asked");
    checkSoon("B's join marks the folder as shared", [&] { return hasSharedRecord(library); });
    // Saved after B has joined but before A opens its own bridge, so this picture has to reach B
    // although no bridge was running on A when it was made.
    if (!savePicture(library, "While joining")) {
        check("shared: A saves while B joins", false);
        return;
    }
    const auto bridge = runQuietly(SyncBridge::openShared(library));
    if (!bridge) {
        check("shared: A's Roza joins its own folder", false);
        return;
    }
    putMark("joined");
    waitForMark("b", "saw");
    if (!savePicture(library, "From A")) {
        check("shared: A saves", false);
        return;
    }
    putMark("saved");
    waitForMark("b", "words");
    checkSoon("words B read on A's picture reach here", [&] { return wordsArrived(library); });
    checkSoon("a picture B saved shows here", [&] { return hasItem(library, "From B"); });
    if (const auto fromB = findItem(library, "From B"))
        check("shared (a): its file is in the folder, one copy", somethingAt(library / "files" / fromB->file));
    // B has starred Two and saved its own photo before it sets this mark. A's rename and photo
    // come after it, whether or not B's changes have arrived here by then.
    waitForMark("b", "together");

    // --- conflicts and missing files ---
    patchTitled(library, "Two", "title", JSONValue::string("Two, named by A"));
    if (!savePicture(library, "photo")) {
        check("shared: A saves photo", false);
        return;
    }
    putMark("together");
    checkSoon("B's star and A's new name both land", [&] { return starredTitled(library, "Two, named by A"); });
    checkSoon("both copies' photo.png are kept, under two names", [&] { return twoPhotosTwoFiles(library); });
    // An empty list under the name of a conflict copy: if it were taken for the library, One would
    // be missing from the check below. The star set after it gives B a change that has to arrive
    // despite the extra file.
    const fs::path conflicted = library / "library (conflicted copy).json";
    quietly([&] { writeFresh(conflicted, R"({"items":[]})"); });
    patchTitled(library, "One", "starred", JSONValue::boolean(true));
    putMark("conflict");
    waitForMark("b", "conflict");
    check("shared (a): a conflict copy isn't read, and stays", hasItem(library, "One") && somethingAt(conflicted));
    const auto fromA = findItem(library, "From A");
    if (!fromA) {
        check("shared: From A is here", false);
        return;
    }
    const fs::path picture = library / "files" / fromA->file;
    const fs::path away = work / ("away-" + fromA->file);
    // Moves the picture out of the folder while its item stays in the list. A rename doesn't cross
    // filesystems, so `work` and the library must lie on the same one; if it fails, the check
    // below does too.
    fs::rename(picture, away, ignored);
    check("shared (a): a file not here says so, and its item stays",
          FileHere::state(picture.string()) == FileHere::State::absent && findItemByID(library, fromA->id));
    putMark("away");
    // The file stays away until B has looked for it as well; put back sooner, B would find it
    // there.
    waitForMark("b", "away");

    // --- the Trash, the bulk Trash and the rush ---
    fs::rename(away, picture, ignored);
    putMark("trash");
    // A undoes the Trash only after seeing it arrive; otherwise there would be nothing to undo and
    // B's later change would win.
    checkSoon("B's Trash reaches here", [&] {
        const auto item = findItem(library, "One");
        return item && item->deleted;
    });
    patchTitled(library, "One", "deleted", JSONValue::boolean(false));
    putMark("restored");
    // 55 pictures, more than the 50 that rushList takes, so some stay out of the rush.
    for (int n = 0; n < 55; ++n)
        if (!savePicture(library, "Bulk " + std::to_string(n))) {
            check("shared: A saves bulk", false);
            return;
        }
    putMark("bulk");
    checkSoon("55 moved to Trash on B reach here at once", [&] {
        return countOf(library, [](const LibraryItem& item) { return bulk(item) && item.deleted; }) == 55;
    });
    // All the items go into one updateItems call, in contrast to the rush below, where every item
    // is a change of its own.
    if (const auto ids = bulkIds(library); !ids.empty())
        underLine(library, [&](const LibraryStore& store) {
            store.updateItems(ids, livePatch("deleted", JSONValue::boolean(false)));
        });
    putMark("bulkback");
    waitForMark("b", "rush");
    // B has made its list before its "rush" mark, and A makes its own before the first rename. The
    // stars B may already be setting don't alter titles, so both lists agree.
    const auto rush = rushList(library);
    putMark("rush");
    // One write per item, so that these 50 changes run alongside B's 50 stars. The number is the
    // place in the list and not the old one: the third id, Bulk 10, becomes "Rushed 2".
    for (std::size_t n = 0; n < rush.size(); ++n)
        underLine(library, [&](const LibraryStore& store) {
            store.updateItems({rush[n]}, livePatch("title", JSONValue::string("Rushed " + std::to_string(n))));
        });
    checkSoon("50 renames here and B's 50 stars, made at once, all land",
              [&] { return rushedStarred(itemsOf(library)).size() == 50; });
    putMark("rushed");
    // B sets this mark once its bridge is stopped and gone, so the rename that follows happens
    // while nothing on B is listening.
    waitForMark("b", "stopped");

    // --- away, catching up and the end ---
    patchTitled(library, "Two, named by A", "title", JSONValue::string("Two, while B was away"));
    putMark("changed");
    waitForMark("b", "caughtup");
    waitForMark("b", "forever");
    checkSoon("Delete forever on B removes it here", [&] { return whileJoiningGone(library); });
    checkSoon("…and its file leaves the folder", [&] { return filesMatchItems(library); });
    putMark("end");
    // The bridge here keeps running until B has checked its files; after this mark neither side
    // changes the library any more.
    waitForMark("b", "end");
    std::vector<LibraryItem> items = itemsOf(library);
    sortByTitle(items);
    std::string list;
    // One title per line in sorted order, with no newline after the last.
    for (const std::string& title : titles(items)) list += (list.empty() ? "" : "\n") + title;
    // Written straight to its name, as the comparison of the two computers after the run asks, which
    // reads it only once the run has ended.
    quietly([&] { writeFresh(work / "titles-a", list); });
    bridge->stop();
}

// --- Mac B -----------------------------------------------------------------------------------------

void SharedLive::runB() const {
    const fs::path folder = shared();
    waitForMark("a", "ready");
    // Taken before anything else touches the folder, as the state that merely looking for another
    // Mac must leave unchanged.
    const auto before = fingerprints(folder);
    const auto other = SyncIdentity::otherMacName(folder);
    check("shared (b): another's folder is noticed (" + other.value_or("no one") + ")", other.has_value());
    check("shared (b): looking at the folder wrote nothing", fingerprints(folder) == before);
    fs::path library;
    try {
        library = joinSharedLibrary(folder);
    } catch (...) {
        check("shared (b): joins", false);
        return;
    }
    putMark("asked");
    const auto home = filesLinkHome(library);
    std::error_code ignored;
    // Both paths are resolved first, so a link or another spelling of the same folder doesn't make
    // them differ.
    check("shared (b): no picture is copied: files is a link into the folder",
          home && fs::weakly_canonical(*home, ignored) == fs::weakly_canonical(folder, ignored));
    auto bridge = runQuietly(SyncBridge::openShared(library));
    if (!bridge) {
        check("shared (b): opens as shared", false);
        return;
    }
    checkSoon("the library arrives with its board", [&] { return boardArrived(library); });
    if (const auto one = findItem(library, "One")) {
        check("shared (b): it reads the picture in the folder",
              FileHere::state((library / "files" / one->file).string()) == FileHere::State::here);
        check("shared (b): the picture keeps the name it has", somethingAt(folder / "files" / one->file));
    }
    waitForMark("a", "joined");
    checkSoon("what A saved while B joined arrives too", [&] { return hasItem(library, "While joining"); });
    putMark("saw");
    waitForMark("a", "saved");
    checkSoon("A's new picture shows here", [&] { return hasItem(library, "From A"); });
    {
        // The guard covers the read and the write of the manifest and ends with this block, so the
        // wait that follows doesn't hold the line.
        LibraryLine::Guard line(library);
        readWordsOnFromA(library);
    }
    checkSoon("words B read on A's picture stay here", [&] { return wordsArrived(library); });
    const fs::path notes = SyncIdentity::syncFolder(folder) / "mail" / "notes";
    const std::size_t notesBefore = noteCount(notes);
    // A is waiting for "words" during these 6 s and makes no edits of its own, so new notes come
    // from syncing alone. The mark must therefore stay behind the count.
    pause(6);
    const std::size_t notesAfter = noteCount(notes);
    // The smaller count is subtracted because the type is unsigned and notes may also be cleared
    // away: 5 before and 3 after give 0 instead of wrapping round. 5 and 7 give 2, which passes; 5
    // and 8 give 3, which fails.
    const std::size_t more = notesAfter - std::min(notesAfter, notesBefore);
    check(liveFormat("shared (b): words read here stay, and aren't sent again and again (%zu more notes in 6 s)", more),
          wordsArrived(library) && more < 3);
    putMark("words");
    if (!savePicture(library, "From B")) {
        check("shared: B saves", false);
        return;
    }

    // --- conflicts and missing files ---
    patchTitled(library, "Two", "starred", JSONValue::boolean(true));
    if (!savePicture(library, "photo")) {
        check("shared: B saves photo", false);
        return;
    }
    putMark("together");
    waitForMark("a", "together");
    checkSoon("A's new name and B's star both land", [&] { return starredTitled(library, "Two, named by A"); });
    checkSoon("both photo.png are kept here too", [&] { return photos(library) == 2; });
    waitForMark("a", "conflict");
    checkSoon("a change made beside a conflict copy still arrives", [&] { return starredTitled(library, "One"); });
    putMark("conflict");
    waitForMark("a", "away");
    const auto fromA = findItem(library, "From A");
    if (!fromA) {
        check("shared (b): From A is here", false);
        return;
    }
    // B reaches the picture through its files link, so A's moving it shows here too. Any state but
    // `here` will do, where A's own check asks for `absent`.
    check("shared (b): a file not here says so, and its item stays",
          FileHere::state((library / "files" / fromA->file).string()) != FileHere::State::here &&
              findItemByID(library, fromA->id));
    putMark("away");
    waitForMark("a", "trash");

    // --- the Trash, the bulk Trash and the rush ---
    patchTitled(library, "One", "deleted", JSONValue::boolean(true));
    waitForMark("a", "restored");
    checkSoon("A's Undo of that Trash reaches here", [&] {
        const auto item = findItem(library, "One");
        return item && !item->deleted;
    });
    waitForMark("a", "bulk");
    checkSoon("A's 55 new pictures arrive", [&] { return countOf(library, bulk) == 55; });
    if (const auto ids = bulkIds(library); !ids.empty())
        underLine(library, [&](const LibraryStore& store) {
            store.updateItems(ids, livePatch("deleted", JSONValue::boolean(true)));
        });
    waitForMark("a", "bulkback");
    checkSoon("A puts all 55 back, and they come back here", [&] {
        return countOf(library, [](const LibraryItem& item) { return bulk(item) && !item.deleted; }) == 55;
    });
    // The list is made before the mark that lets A start renaming, since a renamed item would no
    // longer be found. A's mark is then awaited so that both sides write at the same time.
    const auto rush = rushList(library);
    putMark("rush");
    waitForMark("a", "rush");
    for (const std::string& id : rush)
        underLine(library, [&](const LibraryStore& store) {
            store.updateItems({id}, livePatch("starred", JSONValue::boolean(true)));
        });
    checkSoon("50 stars here and A's 50 renames, made at once, all land",
              [&] { return rushedStarred(itemsOf(library)).size() == 50; });
    waitForMark("a", "rushed");

    // --- away, catching up and the end ---
    bridge->stop();
    // The bridge is stopped and let go before the mark, so what A changes next can reach B only
    // through the new bridge opened below.
    bridge.reset();
    putMark("stopped");
    waitForMark("a", "changed");
    const auto again = runQuietly(SyncBridge::openShared(library));
    if (!again) {
        check("shared (b): reopens", false);
        return;
    }
    checkSoon("back again, what was missed arrives", [&] { return missedArrived(library); });
    putMark("caughtup");
    // Removes the item from the list for good instead of setting `deleted` as the Trash steps do;
    // A then expects both the item and its file to go.
    if (const auto gone = findItem(library, "While joining"))
        underLine(library, [&](const LibraryStore& store) { store.removeItems({gone->id}); });
    putMark("forever");
    // A sets "end" after seeing the removal and the matching file count, so the last checks here
    // look at a library that has settled.
    waitForMark("a", "end");
    checkSoon("both end with the same library", [&] { return allFilesPresent(library); });
    putMark("end");
    again->stop();
    // The shared folder's list and B's own are read separately and compared by sorted titles
    // alone, so the order of items and their other members play no part.
    std::vector<LibraryItem> theirs = itemsOf(folder);
    std::vector<LibraryItem> mine = itemsOf(library);
    sortByTitle(theirs);
    sortByTitle(mine);
    check("shared (b): both lists hold the same " + std::to_string(mine.size()) + " items",
          titles(theirs) == titles(mine));
}

} // namespace roza::SelfTest
