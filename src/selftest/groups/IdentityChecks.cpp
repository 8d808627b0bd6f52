// The "identity" group: who a library and this computer are (the records of the hidden sync folder),
// item ids made in a hurry on many threads, the ids catalogue that keeps every board, tag and group
// known by the same id through renames, deletes, Undo, other writers and failed saves, and where an
// older build's records go.

#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "base/ThreadPool.h"
#include "intake/Importer.h"
#include "intake/LinkSaves.h"
#include "library/ItemIds.h"
#include "library/LibraryLine.h"
#include "library/LibraryMove.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "library/ManifestText.h"
#include "library/NameIds.h"
#include "library/ReadMemory.h"
#include "library/SyncIdentity.h"
#include "platform/MachineFacts.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/LiveLibrary.h"
#include "selftest/SelfTest.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;
using NameIds::Catalogue;

// --- small helpers -------------------------------------------------------------------------------

void makeFolders(const fs::path& folder) {
    // A folder that is already there is no error, and a real failure shows in the checks that look
    // inside it.
    std::error_code ignored;
    fs::create_directories(folder, ignored);
}

// The whole tree changes its path in one rename; on failure the source stays where it was and the
// check that follows sees it.
void moveQuietly(const fs::path& from, const fs::path& to) {
    std::error_code ignored;
    fs::rename(from, to, ignored);
}

// No overwrite option is given, so a file already at the target is an error; callers copy to a
// path that is new or was just removed.
void copyQuietly(const fs::path& from, const fs::path& to) {
    std::error_code ignored;
    fs::copy(from, to, fs::copy_options::recursive, ignored);
}

// Only the names, as a set, so checks can compare them without knowing the ids.
std::set<std::string> names(const TextMap& map) {
    std::set<std::string> keys;
    for (const auto& [name, id] : map) keys.insert(name);
    return keys;
}

std::optional<std::string> idOf(const TextMap& map, const std::string& name) {
    auto found = map.find(name);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

// An unreadable catalogue and an unknown board give the same empty answer; compare it with a real
// id, or test it for a value first.
std::optional<std::string> boardId(const std::optional<Catalogue>& catalogue, const std::string& name) {
    return catalogue ? idOf(catalogue->boards, name) : std::nullopt;
}

// Dropping the cached copy first makes the answer come from the ids file and not from what an
// earlier step left in memory.
std::optional<Catalogue> freshCatalogue(const fs::path& library) {
    NameIds::forgetCached();
    return NameIds::read(library);
}

std::optional<SyncIdentity> open(const fs::path& library) { return SyncIdentity::ofLibrary(library, true); }

// Every file below the folder (relative path to bytes); folders and unreadable files left out.
std::map<std::string, std::string> fileSnapshot(const fs::path& folder) {
    // Keys are relative to the folder, so the same tree compares equal after it was moved to
    // another path. A folder that cannot be opened gives an empty map, so a caller comparing two
    // snapshots should also check that the first holds something.
    std::map<std::string, std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        if (auto bytes = readFile(it->path())) files[it->path().lexically_relative(folder).string()] = *bytes;
    }
    return files;
}

// Two identities that could not be read do not count as the same library.
bool sameLibrary(const std::optional<SyncIdentity>& a, const std::optional<SyncIdentity>& b) {
    return a && b && a->library == b->library;
}

Manifest boardsManifest(std::vector<std::string> boards, std::vector<BoardGroup> groups) {
    Manifest manifest;
    manifest.folders = std::move(boards);
    manifest.boardGroups = std::move(groups);
    return manifest;
}

// Reads the list anew on each call, so it shows what the last save wrote. The "(no group)" answer
// matches no expected board list, so a lost group fails the check and front() is not called on an
// empty list.
std::vector<std::string> firstGroupBoards(const fs::path& folder) {
    const LibraryReading reading(folder);
    if (reading.manifest().boardGroups.empty()) return {"(no group)"};
    return reading.manifest().boardGroups.front().boards;
}

// --- the library and this computer ---------------------------------------------------------------

void libraryAndComputer(const fs::path& temp, const fs::path& library) {
    // Uses the identity that runIdentity's save already made, without opening the library, so this
    // must come before anything that forgets the cache.
    const auto first = SyncIdentity::cached(library);
    const auto catalogue = NameIds::read(library).value_or(Catalogue{});
    const fs::path sync = library / ".roza-sync";
    // Library ids begin with "l" and computer ids with "m"; each computer's record is a file named
    // by its id under macs.
    check("identity: the first save gives the library an id and this Mac one",
          first && first->library.starts_with("l") && first->mac.starts_with("m") &&
              somethingAt(sync / "identity.json") && somethingAt(sync / "macs" / (first->mac + ".json")));

    // The manifest lists just "red"; "blue" is on the item old1 alone, so its id shows that the
    // items' tags are gathered too.
    check("identity: every board, tag and group has an id, a tag found only on a picture too",
          names(catalogue.boards) == std::set<std::string>{"Posters", "Type"} &&
              names(catalogue.tags) == std::set<std::string>{"red", "blue"} &&
              names(catalogue.groups) == std::set<std::string>{"Work"});

    // A missing or unreadable list leaves the key set empty, which fails the comparison below.
    const std::string listText = readFile(library / "library.json").value_or("");
    std::set<std::string> keys;
    if (auto decoded = JSONValue::decode(listText); decoded && decoded->objectValue())
        for (const auto& member : *decoded->objectValue()) keys.insert(member.key);
    // The key set must match exactly, so one extra top-level key fails. The text search looks for
    // a board id stored in the list; the one item's id, "old1", does not match it.
    check("identity: library.json keeps its shape (an older Roza reads it as before)",
          keys == std::set<std::string>{"version", "items", "tags", "folders", "folder_colors", "folder_icons",
                                        "board_groups", "board_imports"} &&
              listText.find(R"("id": "b)") == std::string::npos);

    // Where the machine has no id of its own, the stand-in stamp plays its part.
    const std::string hardware = MachineFacts::hardwareId().value_or(SyncIdentity::machineStamp());
    // Looks through the bytes of each file in the sync folder. An empty id could prove nothing, so
    // it fails the check.
    bool written = false;
    for (const auto& [path, bytes] : fileSnapshot(sync)) written = written || bytes.find(hardware) != std::string::npos;
    check("identity: the Mac's hardware id is written nowhere", !hardware.empty() && !written);

    // Forgetting makes this opening act like a new run: library and computer ids must come from
    // the files, while the incarnation has to differ.
    SyncIdentity::forgetCached();
    const auto again = open(library);
    check("identity: opened again, the same Mac id and a new incarnation",
          first && again && again->mac == first->mac && again->library == first->library &&
              again->incarnation != first->incarnation);

    // The copy is opened while the original still exists, and both hold the same records. The
    // cache is then forgotten again, so the original's id is read from its own files and would
    // show any change the copy's opening made there.
    copyQuietly(library, temp / "Copy");
    const auto copy = open(temp / "Copy");
    SyncIdentity::forgetCached();
    const auto original = open(library);
    check("identity: a copy of the folder gets its own Mac id; the original keeps its",
          first && copy && copy->library == first->library && copy->mac != first->mac && original &&
              original->mac == first->mac);

    // The folder goes back to the same path with the same file contents, so neither of these can
    // tell it from the one removed; its computer id must still change. The library is opened
    // before the backup is taken, so "before" is the id that the backup holds.
    const fs::path restored = temp / "Restored";
    copyQuietly(library, restored);
    SyncIdentity::forgetCached();
    const auto before = open(restored);
    copyQuietly(restored, temp / "Backup");
    removeFolder(restored);
    copyQuietly(temp / "Backup", restored);
    SyncIdentity::forgetCached();
    const auto after = open(restored);
    check("identity: a folder put back from a backup gets a new Mac id", before && after && after->mac != before->mac);

    // The list itself can be read and just the identity is broken JSON, so the empty result comes
    // from the identity. The bytes are compared afterwards to show that no new one was written
    // over it.
    const fs::path damaged = temp / "Damaged";
    makeFolders(damaged / ".roza-sync");
    writeInPlace(damaged / "library.json", "{}");
    writeInPlace(damaged / ".roza-sync/identity.json", "{not json");
    const auto none = open(damaged);
    check("identity: an identity file that will not read is left as found",
          !none && readFile(damaged / ".roza-sync/identity.json") == std::string("{not json"));
}

// One worker's 2,500 ids: the plain id maker's on odd turns, the link-save path's on even ones.
std::vector<std::string> makeItemIds(const fs::path& library, std::size_t k) {
    // Ids gather in the worker's own list, so the shared lock is taken once per worker and the
    // makers really run side by side.
    std::vector<std::string> own;
    own.reserve(2500);
    for (int i = 0; i < 2500; ++i)
        own.push_back(k % 2 == 1 ? newItemIdInLibrary(library) : LinkSaves::linkMaterial(library, "", "").id);
    return own;
}

void identityItemIds(const fs::path& library) {
    // The checks below need the computer's id, so without an identity the group records one
    // failure and stops.
    const auto identity = open(library);
    if (!identity) {
        check("identity: item ids", false);
        return;
    }
    // The six characters after the first, fewer for a shorter id (an empty one has none).
    const std::string macPart = identity->mac.empty() ? std::string() : identity->mac.substr(1, 6);
    std::mutex lock;
    std::vector<std::string> made;
    // Eight parts of 2,500 make 20,000. The list is read without the lock afterwards, which relies
    // on parallelFor returning when all the parts are done.
    ThreadPool::userInitiated().parallelFor(8, [&](std::size_t k) {
        const std::vector<std::string> own = makeItemIds(library, k);
        std::lock_guard guard(lock);
        made.insert(made.end(), own.begin(), own.end());
    });
    // A set drops repeats, so a single id made twice leaves 19,999 and fails.
    check("identity: 20,000 item ids made at once on 8 threads are all different",
          std::set<std::string>(made.begin(), made.end()).size() == 20000);
    // A computer id starting "m12ab34cd" has the part "12ab34", so each item id must start with
    // "i" and contain "m12ab34".
    check("identity: every new item id carries this Mac's part",
          std::all_of(made.begin(), made.end(), [&](const std::string& id) {
              return id.starts_with("i") && id.find("m" + macPart) != std::string::npos;
          }));

    // Importing a picture makes the library save its list again with old1 in it; the id is then
    // looked for in a new reading.
    const std::string picture = "GIF";
    underLine(library, [&](const LibraryStore&) {
        Importer(library).saveData(picture, sha256Hex(picture), "x", "", ".gif", std::nullopt);
    });
    const LibraryReading reading(library);
    check("identity: ids already made never change on a save",
          std::any_of(reading.manifest().items.begin(), reading.manifest().items.end(),
                      [](const LibraryItem& item) { return item.id == "old1"; }));
}

// --- names keep their ids ------------------------------------------------------------------------

void identityNames(const fs::path& library) {
    // The three names are checked here because at() below throws for a missing one.
    const auto start = NameIds::read(library);
    if (!start || !start->boards.count("Posters") || !start->tags.count("red") || !start->groups.count("Work")) {
        check("identity: names have ids", false);
        return;
    }
    // Copies taken before any rename; the checks that follow compare later catalogues with them.
    const std::string postersId = start->boards.at("Posters");
    const std::string redId = start->tags.at("red");
    const std::string workId = start->groups.at("Work");
    const LibraryStore store(library);

    // Mind the argument order: renameBoard takes the new name first, then the old one, with true
    // for a board and false for a tag. renameGroup takes the old name first.
    underLine(library, [&](const LibraryStore&) { store.renameBoard("Prints", "Posters", true); });
    underLine(library, [&](const LibraryStore&) { store.renameBoard("crimson", "red", false); });
    underLine(library, [&](const LibraryStore&) { store.renameGroup("Work", "Studio"); });
    auto catalogue = freshCatalogue(library);
    check("identity: a renamed board, tag and group keep their ids",
          catalogue && boardId(catalogue, "Prints") == postersId && !catalogue->boards.count("Posters") &&
              idOf(catalogue->tags, "crimson") == redId && idOf(catalogue->groups, "Studio") == workId);

    // Posters is called Prints by now, and Type already exists. Renaming Prints to Type merges the
    // two: the name Type keeps its own id, and the id that began as Posters moves to the retired
    // list under its last name, Prints.
    const auto typeId = boardId(catalogue, "Type");
    underLine(library, [&](const LibraryStore&) { store.renameBoard("Type", "Prints", true); });
    catalogue = freshCatalogue(library);
    const bool retired =
        catalogue && catalogue->retired.count(postersId) && catalogue->retired.at(postersId).name == "Prints";
    check("identity: a board renamed onto another keeps that one's id; its own is put aside",
          typeId && boardId(catalogue, "Type") == typeId && retired);

    // When there is no id this becomes an empty text, which an absent id does not equal, so the
    // check cannot pass on two missing values.
    const std::string liveTypeId = boardId(catalogue, "Type").value_or("");
    underLine(library, [&](const LibraryStore&) { store.deleteBoard(true, "Type", false); });
    underLine(library,
              [&](const LibraryStore&) { store.restoreBoard("Type", std::nullopt, std::nullopt, std::nullopt, {}); });
    catalogue = freshCatalogue(library);
    check("identity: a deleted board's Undo brings its id back", boardId(catalogue, "Type") == liveTypeId);

    // The same delete as above, but followed by addBoard instead of restoreBoard: only the Undo
    // path may bring a retired id back.
    underLine(library, [&](const LibraryStore&) { store.deleteBoard(true, "Type", false); });
    underLine(library, [&](const LibraryStore&) { store.addBoard(true, "Type", std::nullopt); });
    catalogue = NameIds::read(library);
    const auto newTypeId = boardId(catalogue, "Type");
    check("identity: a new board named like a deleted one is a new board", newTypeId && *newTypeId != liveTypeId);
}

void identityGroupedBoards(const fs::path& temp) {
    // Grouped and ungrouped boards alternate with Zebra first and Kiwi last, and the names are not
    // in alphabetical order, so a board that is sorted or appended on its way back shows up.
    const fs::path folder = temp / "Groups";
    makeFolders(folder / "files");
    saveManifest(folder,
                 boardsManifest({"Zebra", "Apple", "Mango", "Kiwi"}, {BoardGroup{"Fruit", {"Apple", "Mango"}}}));
    const LibraryStore store(folder);

    // Papaya must take Mango's slot, second in the group; a leftover Mango would make the list
    // three long.
    underLine(folder, [&](const LibraryStore&) { store.renameBoard("Papaya", "Mango", true); });
    check("identity: a grouped board's rename stays in its group, no ghost left",
          firstGroupBoards(folder) == std::vector<std::string>{"Apple", "Papaya"});

    // The place has to be taken while Apple is still listed, since the delete removes it from both
    // the board list and the group.
    const auto place = LibraryStore::placeOfBoard("Apple", LibraryReading(folder).manifest());
    underLine(folder, [&](const LibraryStore&) { store.deleteBoard(true, "Apple", false); });
    check("identity: a grouped board's delete leaves its group",
          firstGroupBoards(folder) == std::vector<std::string>{"Papaya"});

    // After the delete the boards are Zebra, Papaya, Kiwi. Apple must return as the second board
    // and as the first in its group, ahead of Papaya.
    underLine(folder, [&](const LibraryStore&) { store.restoreBoard("Apple", place, std::nullopt, std::nullopt, {}); });
    check("identity: Undo puts a board back in its place and its group, no other board moved",
          LibraryReading(folder).manifest().folders == std::vector<std::string>{"Zebra", "Apple", "Papaya", "Kiwi"} &&
              firstGroupBoards(folder) == std::vector<std::string>{"Apple", "Papaya"});
}

void identityOldLibrary() {
    // Works on a copy, so the fixture itself stays as it was for other groups; without the copy
    // there is nothing to check.
    const auto copy = copyEdgeLibrary("identity-old");
    if (!copy) {
        check("identity: the old fixture copies", false);
        return;
    }
    SyncIdentity::forgetCached();
    NameIds::forgetCached();
    const auto listBefore = readFile(*copy / "library.json");
    // Compares file names alone, enough to notice a thumbnail that was added, removed or renamed.
    const auto thumbsListing = [&]() -> std::optional<std::vector<std::string>> {
        std::error_code error;
        std::vector<std::string> listed;
        for (fs::directory_iterator it(*copy / "thumbs", error), end; !error && it != end; it.increment(error))
            listed.push_back(it->path().filename().string());
        if (error) return std::nullopt;
        return listed;
    };
    const auto thumbsBefore = thumbsListing();

    // Refreshing the ids is the only work done here, so the list must stay the same byte for byte
    // while its names gain ids.
    underLine(*copy, [&](const LibraryStore&) { NameIds::refresh(*copy); });
    const auto catalogue = NameIds::read(*copy);
    const auto tags = catalogue ? names(catalogue->tags) : std::set<std::string>{};
    // Boards and groups must match exactly; for tags it is enough that these three are among them.
    check("identity: an old library opened gets ids for its boards, tags and groups, its files untouched",
          catalogue && names(catalogue->boards) == std::set<std::string>{"Posters", "Reading"} &&
              names(catalogue->groups) == std::set<std::string>{"Work", "Later"} && tags.count("blue") &&
              tags.count("poster") && tags.count("type") && readFile(*copy / "library.json") == listBefore &&
              thumbsListing() == thumbsBefore);

    // The id is made from the kind, the name and the library's id, so it can be worked out again
    // here and compared.
    const auto cached = SyncIdentity::cached(*copy);
    check("identity: ids made at the first open are worked out from the library and the name",
          boardId(catalogue, "Posters") ==
              NameIds::derivedId(NameIds::Kind::board, "Posters", cached ? cached->library : std::string()));

    // Z is written straight into the file, past the store, so nothing has given it an id yet.
    Manifest older = LibraryReading(*copy).manifest();
    older.folders.push_back("Z");
    // The pause sets the new file's time apart from that of earlier writes, which may fall within
    // the same few milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    writeInPlace(*copy / "library.json", manifestText(older, true));
    // Drops what was remembered of the list, so the store reads the text just written.
    ReadMemory::shared().clear();
    const LibraryStore store(*copy);
    // Neither change is about Z: one names an item that does not exist, the other adds a tag. The
    // save they lead to must still notice the board without an id.
    underLine(*copy,
              [&](const LibraryStore&) { store.updateItems({"nothing"}, *JSONValue::decode(R"({"starred":true})")); });
    underLine(*copy, [&](const LibraryStore&) { store.addBoard(false, "fresh", std::nullopt); });
    check("identity: a board an older Roza added gets its id at the next save",
          boardId(NameIds::read(*copy), "Z").has_value());
    removeFolder(*copy);
}

// --- the ids file against the cloud, other writers and failed saves -------------------------------

std::string otherWriterText(const Catalogue& catalogue) {
    // Carries over boards and groups alone; tags and retired ids are written empty, so checks made
    // after this text is on disk can count on board and group ids but not on earlier tag ids.
    JSONObject boards, groups;
    for (const auto& [name, id] : catalogue.boards) boards.set(name, JSONValue::string(id));
    for (const auto& [name, id] : catalogue.groups) groups.set(name, JSONValue::string(id));
    JSONObject top;
    top.set("v", JSONValue::integer(1));
    top.set("boards", JSONValue::object(std::move(boards)));
    top.set("tags", JSONValue::object(JSONObject()));
    top.set("groups", JSONValue::object(std::move(groups)));
    top.set("retired", JSONValue::object(JSONObject()));
    return JSONValue::object(std::move(top)).encoded();
}

void identityIdsFile(const fs::path& temp) {
    // iCloud leaves a placeholder of this name, a dot in front and .icloud behind, for a file it
    // has not downloaded. Making a new identity now would give the library a second id, so opening
    // must return nothing and write nothing.
    const fs::path cloud = temp / "Cloud";
    makeFolders(cloud / ".roza-sync");
    writeInPlace(cloud / ".roza-sync/.identity.json.icloud", "");
    writeInPlace(cloud / "library.json", "{}");
    SyncIdentity::forgetCached();
    const auto waiting = open(cloud);
    check("identity: an identity still in the cloud is waited for, never made again",
          !waiting && !somethingAt(cloud / ".roza-sync/identity.json"));

    // Two libraries with ids of their own; the second is moved to the first one's path without
    // forgetting the cache. The remembered identity for that path is then out of date: cached()
    // must not return it, and opening must give the moved library's id.
    const fs::path spot = temp / "Spot";
    const fs::path other = temp / "Other";
    makeFolders(spot);
    makeFolders(other);
    writeInPlace(spot / "library.json", "{}");
    writeInPlace(other / "library.json", "{}");
    SyncIdentity::forgetCached();
    const auto s = open(spot);
    const auto o = open(other);
    removeFolder(spot);
    moveQuietly(other, spot);
    const auto cachedAtSpot = SyncIdentity::cached(spot);
    const auto cachedLibrary = cachedAtSpot ? std::optional(cachedAtSpot->library) : std::nullopt;
    const auto reopened = open(spot);
    check("identity: a library put at another's path is known as itself",
          cachedLibrary != (s ? std::optional(s->library) : std::nullopt) &&
              (reopened ? std::optional(reopened->library) : std::nullopt) ==
                  (o ? std::optional(o->library) : std::nullopt));

    // From here the steps share this one folder and build on each other: board A is later renamed
    // to Ghost, B is deleted and added again, and group Pair holds just A.
    const fs::path folder = temp / "Names";
    makeFolders(folder / "files");
    SyncIdentity::forgetCached();
    NameIds::forgetCached();
    saveManifest(folder, boardsManifest({"A", "B"}, {BoardGroup{"Pair", {"A"}}}));
    const LibraryStore store(folder);
    const fs::path ids = SyncIdentity::syncFolder(folder) / "ids.json";

    // The real ids are kept while a text with a higher version number and an unknown key takes
    // their place. Adding board C would normally write an id, so an unchanged file shows that the
    // save held back.
    const auto setAside = readFile(ids);
    constexpr std::string_view kNewer = R"({"boards":{},"retired":{},"tags":{},"groups":{},"v":2,"future":true})";
    writeInPlace(ids, kNewer);
    underLine(folder, [&](const LibraryStore&) { store.addBoard(true, "C", std::nullopt); });
    check("identity: a newer Roza's ids are never written over", readFile(ids) == std::string(kNewer));
    // The following checks need a catalogue they can read and change, so the first text returns;
    // it dates from before board C.
    if (setAside) writeInPlace(ids, *setAside);

    // The id another writer gave board "A"; every later look must still find it.
    const std::string elsewhereId = "bfromelsewhere00";
    // The change goes straight to the file, and the read that follows does not forget the cache
    // first: it has to notice by itself that the file is newer than its copy.
    auto catalogue = NameIds::read(folder).value_or(Catalogue{});
    catalogue.boards["A"] = elsewhereId;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    writeInPlace(ids, otherWriterText(catalogue));
    check("identity: ids changed on disk by another writer are read, not overwritten by a stale copy",
          boardId(NameIds::read(folder), "A") == elsewhereId);

    // A folder sitting where the save puts its temporary file makes the save fail. It is removed
    // right after, so later saves work again.
    makeFolders(folder / "library.json.tmp");
    underLine(folder, [&](const LibraryStore&) { store.renameBoard("Z", "A", true); });
    removeFolder(folder / "library.json.tmp");
    auto afterFailed = NameIds::read(folder);
    // Both sides matter: A keeps its id, and Z must not appear although the rename had been asked
    // for.
    check("identity: a rename whose save failed leaves the ids as they were",
          boardId(afterFailed, "A") == elsewhereId && afterFailed && !afterFailed->boards.count("Z"));

    // Gives the ids file a Ghost that is no board in the list. When A is renamed to Ghost, the two
    // ids compete for one name, and the one belonging to the live board must win.
    catalogue = NameIds::read(folder).value_or(Catalogue{});
    catalogue.boards["Ghost"] = "bghost0000000000";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    writeInPlace(ids, otherWriterText(catalogue));
    underLine(folder, [&](const LibraryStore&) { store.renameBoard("Ghost", "A", true); });
    check("identity: renaming onto a name only a stale id holds keeps the live board's id",
          boardId(NameIds::read(folder), "Ghost") == elsewhereId);

    // Leaves two retired ids under the name B: the first one, then the one made when B was added
    // again. The restore must pick the second, so it is read between the two deletes.
    underLine(folder, [&](const LibraryStore&) { store.deleteBoard(true, "B", false); });
    underLine(folder, [&](const LibraryStore&) { store.addBoard(true, "B", std::nullopt); });
    const auto newB = boardId(NameIds::read(folder), "B");
    underLine(folder, [&](const LibraryStore&) { store.deleteBoard(true, "B", false); });
    underLine(folder,
              [&](const LibraryStore&) { store.restoreBoard("B", std::nullopt, std::nullopt, std::nullopt, {}); });
    check("identity: Undo brings back the id deleted last for that name",
          newB && boardId(NameIds::read(folder), "B") == newB);

    // Ghost, once A, is the only board in Pair, so deleting it empties the group. Its place is
    // taken beforehand so the restore can build the group again.
    const auto place = LibraryStore::placeOfBoard("Ghost", LibraryReading(folder).manifest());
    // Empty when the catalogue cannot be read or no longer has the group.
    const auto groupOf = [&]() -> std::optional<std::string> {
        const auto now = NameIds::read(folder);
        return now ? idOf(now->groups, "Pair") : std::nullopt;
    };
    const auto pairId = groupOf();
    underLine(folder, [&](const LibraryStore&) { store.deleteBoard(true, "Ghost", false); });
    // Counted now, because the restore on the next line brings the group back.
    const std::size_t groupsAfterDelete = LibraryReading(folder).manifest().boardGroups.size();
    underLine(folder, [&](const LibraryStore&) { store.restoreBoard("Ghost", place, std::nullopt, std::nullopt, {}); });
    const auto groupsAfterUndo = LibraryReading(folder).manifest().boardGroups;
    // The size is tested before front(), so a group that did not return fails the check without
    // reading an empty list.
    check("identity: a group left empty by a delete goes, and comes back with its board and id on Undo",
          groupsAfterDelete == 0 && groupsAfterUndo.size() == 1 && groupsAfterUndo.front().name == "Pair" &&
              groupsAfterUndo.front().boards == std::vector<std::string>{"Ghost"} && groupOf() == pairId);
}

// --- the hidden sync folder and its records ------------------------------------------------------

fs::path makeSampleLibrary(const fs::path& temp, const std::string& name) {
    // The save at the end creates the sync records, so callers can ask for the cached identity
    // straight away or move the records about.
    const fs::path folder = temp / name;
    makeFolders(folder / "files");
    makeFolders(folder / "thumbs");
    Manifest manifest = boardsManifest({"Posters"}, {});
    LibraryItem item = fixtureLink("h1", "One", "Posters");
    item.url = "https://example.com/h1";
    manifest.items = ItemList(std::vector<LibraryItem>{item});
    saveManifest(folder, manifest);
    return folder;
}

void identitySyncFolder(const fs::path& temp) {
    const fs::path hidden = makeSampleLibrary(temp, "Hidden");
    check("identity: the library's records are in a hidden .roza-sync folder, and no sync folder is made",
          somethingAt(hidden / ".roza-sync/identity.json") && somethingAt(hidden / ".roza-sync/ids.json") &&
              somethingAt(hidden / ".roza-sync/journal") && !somethingAt(hidden / "sync"));

    // Identity, catalogue and file bytes are all taken while the records are still at their usual
    // place; the move below would otherwise leave nothing to compare with.
    const auto first = SyncIdentity::cached(hidden);
    const auto catalogueBefore = NameIds::read(hidden);
    const auto snapshot = fileSnapshot(hidden / ".roza-sync");
    // Moving the hidden folder to "sync" gives the older layout. The caches go too, or memory
    // could answer in place of the moved files.
    moveQuietly(hidden / ".roza-sync", hidden / "sync");
    forgetCaches();
    const auto moved = open(hidden);
    check("identity: an older build's sync folder moves to .roza-sync once, with the same ids and every file as it "
          "was",
          first && moved && moved->library == first->library && moved->mac == first->mac &&
              !somethingAt(hidden / "sync") && !snapshot.empty() && fileSnapshot(hidden / ".roza-sync") == snapshot &&
              NameIds::read(hidden) == catalogueBefore);

    // This sync folder has notes but no identity.json, so it must not be taken for an older
    // build's records: it stays as it is and new records are made beside it.
    const fs::path own = temp / "Own";
    makeFolders(own / "sync");
    writeInPlace(own / "sync/notes.txt", "mine");
    writeInPlace(own / "library.json", "{}");
    forgetCaches();
    const auto ownIdentity = open(own);
    check("identity: a person's own folder named sync is never touched",
          ownIdentity && fileSnapshot(own / "sync") == std::map<std::string, std::string>{{"notes.txt", "mine"}} &&
              somethingAt(own / ".roza-sync/identity.json"));

    // A different library id in the sync copy shows which folder was read: had sync won, the
    // identity would no longer match the one from before.
    constexpr std::string_view kOlder = R"({"library":"l00000000000000000000000000000000","made":1,"v":1})";
    const fs::path both = makeSampleLibrary(temp, "Both");
    const auto bothBefore = SyncIdentity::cached(both);
    copyQuietly(both / ".roza-sync", both / "sync");
    writeInPlace(both / "sync/identity.json", kOlder);
    forgetCaches();
    const auto bothNow = open(both);
    check("identity: with both folders there, .roza-sync wins and sync is left as it is",
          sameLibrary(bothBefore, bothNow) && readFile(both / "sync/identity.json") == std::string(kOlder));

    // The list is gone, but records in the older place show that a library was here. The store
    // must then report the list as still on its way and not treat the folder as new.
    const fs::path lost = makeSampleLibrary(temp, "Lost");
    moveQuietly(lost / ".roza-sync", lost / "sync");
    removeQuietly(lost / "library.json");
    forgetCaches();
    check("identity: a list gone missing beside an older build's sync folder is refused, never started empty",
          LibraryStore(lost).isListDownloading());

    // The identity of the library first saved at this path is still remembered, and just the name
    // cache is forgotten, so opening must see past that memory and bring the moved library's
    // records over.
    const fs::path place = makeSampleLibrary(temp, "Place");
    const fs::path other = makeSampleLibrary(temp, "Other");
    const auto otherIdentity = SyncIdentity::cached(other);
    moveQuietly(other / ".roza-sync", other / "sync");
    removeFolder(place);
    moveQuietly(other, place);
    NameIds::forgetCached();
    const auto atPlace = open(place);
    check("identity: an older build's library put where another was this run moves its own records, no second id",
          sameLibrary(otherIdentity, atPlace) && !somethingAt(place / "sync"));

    // Finder does not show names that start with a dot, so a person who empties the folder leaves
    // .roza-sync behind. The entries are gathered first and removed afterwards, so the folder does
    // not change while it is being walked.
    const fs::path emptied = makeSampleLibrary(temp, "Emptied");
    const auto e = SyncIdentity::cached(emptied);
    std::error_code error;
    std::vector<fs::path> visible;
    for (fs::directory_iterator it(emptied, error), end; !error && it != end; it.increment(error))
        if (!it->path().filename().string().starts_with(".")) visible.push_back(it->path());
    for (const auto& entry : visible) removeFolder(entry);
    bool ensured = true;
    try {
        // An exception becomes a failed check, and the rest of the group still runs.
        LibraryStore(emptied).ensureLibrary();
    } catch (...) {
        ensured = false;
    }
    // Exactly one old folder is expected, with the earlier identity still in it, while opening
    // must give a library id other than the first.
    std::vector<fs::path> setAside;
    for (fs::directory_iterator it(emptied, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with(".roza-sync-old-")) setAside.push_back(it->path());
    const auto renewed = open(emptied);
    check("identity: a library folder emptied in Finder starts anew, the old hidden records kept aside, never deleted",
          ensured && e && setAside.size() == 1 && renewed && renewed->library != e->library &&
              somethingAt(setAside.front() / "identity.json"));

    // The hidden records are all this folder holds, so a move must accept it as empty even though
    // it is not.
    const fs::path leftover = temp / "Leftover";
    makeFolders(leftover / ".roza-sync");
    writeInPlace(leftover / ".roza-sync/identity.json", "x");
    bool onlyHidden = false;
    try {
        onlyHidden = LibraryMove::isEmptyFolder(leftover);
    } catch (...) {
        onlyHidden = false;
    }
    // Done after the emptiness test, which needs the records still in place under their own name.
    SyncIdentity::setAsideStaleRecords(leftover);
    LibraryMove::Plan plan;
    // Four files with the records and the list in front, so the order cannot be right by chance:
    // of positions 0 to 3, the identity must come at 2 and library.json at 3. A copy that stops
    // midway then has no list yet.
    plan.files = {{".roza-sync/identity.json", 1}, {"library.json", 1}, {"files/a.png", 1}, {"canvas/b.json", 1}};
    plan.total = 4;
    const auto order = LibraryMove::copyOrder(plan.files);
    bool keptAside = false;
    // A name starting with the old-records prefix shows that the folder was renamed and not
    // deleted.
    for (fs::directory_iterator it(leftover, error), end; !error && it != end; it.increment(error))
        keptAside = keptAside || it->path().filename().string().starts_with(".roza-sync-old-");
    check("identity: Move library takes a folder holding only an earlier library's hidden records, keeps them aside, "
          "and copies its own, then the list, last",
          onlyHidden && !somethingAt(leftover / ".roza-sync") && keptAside && order.size() >= 2 &&
              order[order.size() - 2] == ".roza-sync/identity.json" && order.back() == "library.json");
}

} // namespace

// The caches are emptied first, so ids come from this run's own library. The order matters for the
// shared library: libraryAndComputer reads what the first save made, identityItemIds looks for
// old1, and identityNames comes last of the three because it renames and deletes the boards the
// others expect. The remaining parts build folders of their own, below temp or as a copy they
// remove themselves.
void runIdentity() {
    SyncIdentity::forgetCached();
    NameIds::forgetCached();
    const fs::path temp = makeTempLibrary("identity");
    const fs::path library = temp / "Library";
    makeFolders(library / "files");
    makeFolders(library / "thumbs");
    Manifest manifest = boardsManifest({"Posters", "Type"}, {BoardGroup{"Work", {"Posters", "Type"}}});
    manifest.tags = {"red"};
    LibraryItem old = fixtureLink("old1", "Old", "Posters");
    old.tags = {"red", "blue"};
    manifest.items = ItemList(std::vector<LibraryItem>{old});
    saveManifest(library, manifest);

    libraryAndComputer(temp, library);
    identityItemIds(library);
    identityNames(library);
    identityGroupedBoards(temp);
    identityOldLibrary();
    identityIdsFile(temp);
    identitySyncFolder(temp);
    removeFolder(temp);
}

} // namespace roza::SelfTest
