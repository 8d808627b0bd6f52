/*
 * Keeps the ids of boards, tags and groups in step with the names a manifest uses, and stores them
 * in `ids.json`. Callers stage renames and restorations beforehand; `update` takes them out,
 * applies them to the catalogue from `read`, gives ids to names still without one, and writes if
 * something changed. `retire`, `retireIds`, `adopt` and `idFor` work on the file directly, each
 * reading the catalogue, altering its copy and passing it to `write`. One process-wide state holds
 * parsed catalogues with their file stamps, staged changes and the libraries already scanned,
 * under one lock.
 */
#include "library/NameIds.h"

#include "base/Clock.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "base/JSONWriter.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "library/ReadMemory.h"
#include "library/SyncIdentity.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace roza::NameIds {

namespace fs = std::filesystem;

// These words go into the text `derivedId` hashes and into the `kind` of retired entries, so a
// changed word would give other ids and make `decode` skip entries written before.
std::string_view rawValue(Kind kind) {
    switch (kind) {
    case Kind::board:
        return "board";
    case Kind::tag:
        return "tag";
    case Kind::group:
        return "group";
    }
    return "board";
}

std::optional<Kind> kindFromRaw(std::string_view raw) {
    if (raw == "board") return Kind::board;
    if (raw == "tag") return Kind::tag;
    if (raw == "group") return Kind::group;
    return std::nullopt;
}

// `decode` looks the maps up by these keys while `encode` spells them out itself, so the two have
// to be changed together.
std::string_view fileKey(Kind kind) {
    switch (kind) {
    case Kind::board:
        return "boards";
    case Kind::tag:
        return "tags";
    case Kind::group:
        return "groups";
    }
    return "boards";
}

char idPrefix(Kind kind) {
    switch (kind) {
    case Kind::board:
        return 'b';
    case Kind::tag:
        return 'k';
    case Kind::group:
        return 'g';
    }
    return 'b';
}

const TextMap& Catalogue::ids(Kind kind) const {
    switch (kind) {
    case Kind::board:
        return boards;
    case Kind::tag:
        return tags;
    case Kind::group:
        return groups;
    }
    return boards;
}

// The cast only takes off the const added on this line: the object is not const here, and the
// choice of map stays in one place.
TextMap& Catalogue::ids(Kind kind) { return const_cast<TextMap&>(static_cast<const Catalogue&>(*this).ids(kind)); }

// --- the file --------------------------------------------------------------------------------------

namespace {

// Every map is keyed by `keyOf`, so a library has its catalogue, staged changes and scan mark
// under the same string.
struct State {
    std::mutex lock; // held only for the maps, never across file work
    // The stamp tells whether the file is still the one the catalogue was parsed from; `read` uses
    // an entry only while both stamps are equal.
    std::map<std::string, std::pair<ReadMemory::Stamp, Catalogue>> catalogues;
    std::map<std::string, std::vector<Staged>> staged;
    // Libraries whose items `update` has already gone through for names in this process.
    std::set<std::string> scanned;
};

// Made on first use and never destroyed, so code running while the process exits can still reach
// it.
State& state() {
    static State* shared = new State;
    return *shared;
}

constexpr Kind kKinds[] = {Kind::board, Kind::tag, Kind::group};

std::string keyOf(const Path& library) { return resolvedPath(library).string(); }

Path fileOf(const Path& library) { return SyncIdentity::syncFolder(library) / "ids.json"; }

// A clock set before 1970 gives 0 rather than a huge unsigned number, which would make a retired
// entry look like the newest.
std::uint64_t nowMillis() {
    std::int64_t millis = wallMillis();
    return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

// Caches what was just written, under the stamp the file has now, so the next `read` need not
// parse it. Without a stamp nothing is stored, as there would be nothing to compare later.
void remember(const std::string& key, const Path& file, const Catalogue& catalogue) {
    auto stamp = ReadMemory::Stamp::read(file);
    if (!stamp) return;
    State& shared = state();
    std::lock_guard guard(shared.lock);
    shared.catalogues.insert_or_assign(key, std::make_pair(*stamp, catalogue));
}

// The names the manifest uses for a kind: its lists, and for boards and tags every item's too.
std::set<std::string, CanonicalLess> namesInUse(const Manifest& manifest, Kind kind) {
    std::set<std::string, CanonicalLess> names;
    switch (kind) {
    case Kind::board:
        names.insert(manifest.folders.begin(), manifest.folders.end());
        for (const LibraryItem& item : manifest.items)
            if (item.folder) names.insert(*item.folder);
        break;
    case Kind::tag:
        names.insert(manifest.tags.begin(), manifest.tags.end());
        for (const LibraryItem& item : manifest.items) names.insert(item.tags.begin(), item.tags.end());
        break;
    case Kind::group:
        for (const BoardGroup& group : manifest.boardGroups) names.insert(group.name);
        break;
    }
    return names;
}

// Gives the name an id when it has none.
void mintOne(TextMap& ids, Kind kind, std::string_view name, bool fresh, const std::string& libraryId, bool& changed) {
    if (ids.find(name) != ids.end()) return;
    ids.emplace(std::string(name), fresh ? derivedId(kind, name, libraryId) : randomId(kind));
    changed = true;
}

// Gives ids to the names that have none.
void mintMissing(Catalogue& catalogue, Kind kind, const std::vector<std::string>& names, bool fresh,
                 const std::string& libraryId, bool& changed) {
    TextMap& ids = catalogue.ids(kind);
    for (const std::string& name : names) mintOne(ids, kind, name, fresh, libraryId, changed);
}

// Applies one announced rename or restoration to the catalogue in memory. `changed` is set only
// when an id really moved; a change that no longer fits the catalogue is passed over.
void applyStaged(Catalogue& catalogue, const Staged& change, const Manifest& manifest, bool& changed) {
    if (const auto* restored = std::get_if<Staged::Restored>(&change.change)) {
        TextMap& ids = catalogue.ids(restored->kind);
        // The name already has an id, and a live id is not replaced by a retired one.
        if (ids.count(restored->name)) return;
        // The same name may have been retired several times under different ids; the entry put
        // aside last wins. With entries at 100 and 250, the one at 250 comes back. On equal times
        // the first in id order stays.
        auto best = catalogue.retired.end();
        for (auto it = catalogue.retired.begin(); it != catalogue.retired.end(); ++it) {
            if (it->second.kind != restored->kind || !utf8Equals(it->second.name, restored->name)) continue;
            if (best == catalogue.retired.end() || it->second.at > best->second.at) best = it;
        }
        if (best == catalogue.retired.end()) return;
        ids.insert_or_assign(restored->name, best->first);
        catalogue.retired.erase(best);
        changed = true;
        return;
    }
    const auto& renamed = std::get<Staged::Renamed>(change.change);
    // Canonically equivalent spellings are one key in the map, so the id is already under the
    // right name.
    if (canonicallyEqual(renamed.from, renamed.to)) return;
    TextMap& ids = catalogue.ids(renamed.kind);
    std::string moving;
    if (auto found = ids.find(renamed.from); found != ids.end()) {
        moving = found->second;
        ids.erase(found);
    } else {
        // `from` has no id any more, so the id the caller noted is looked for under whatever name
        // holds it now. It is taken from that name only if the manifest no longer uses the name;
        // otherwise a live board, tag or group would lose its id.
        if (!renamed.id) return;
        auto holder =
            std::find_if(ids.begin(), ids.end(), [&](const auto& entry) { return entry.second == *renamed.id; });
        if (holder == ids.end() || namesInUse(manifest, renamed.kind).count(holder->first)) return;
        ids.erase(holder);
        moving = *renamed.id;
    }
    std::uint64_t now = nowMillis();
    auto target = ids.find(renamed.to);
    // Folding into an existing name: the target keeps its id and the moved one is retired. With
    // "Cats" as b1 folded onto "Pets" as b2, "Pets" stays b2 and b1 is retired under "Cats".
    if (renamed.onto && target != ids.end()) {
        catalogue.retired.insert_or_assign(moving, Retired{renamed.kind, renamed.from, now});
        changed = true;
        return;
    }
    // Without a fold the moving id takes the name over, so the id that stood there is retired
    // first; overwriting alone would lose it.
    if (target != ids.end()) catalogue.retired.insert_or_assign(target->second, Retired{renamed.kind, renamed.to, now});
    ids.insert_or_assign(renamed.to, moving);
    changed = true;
}

// The library id for new ids: from the cached identity, else loading or making it.
std::optional<std::string> libraryIdFor(const Path& library) {
    if (auto identity = SyncIdentity::cached(library)) return identity->library;
    if (auto identity = SyncIdentity::ofLibrary(library, true)) return identity->library;
    return std::nullopt;
}

} // namespace

// The two empty outcomes differ: an empty catalogue means there is no file and one may be started,
// while nothing means the contents could not be learned. The functions that change ids stop on
// nothing, so such a file is not overwritten with a catalogue lacking its ids.
std::optional<Catalogue> read(const Path& library) {
    std::string key = keyOf(library);
    Path file = fileOf(library);
    if (SyncIdentity::fetchIfInCloud(file)) return std::nullopt;
    if (!somethingAt(file)) return Catalogue{};
    // Taken before the bytes are read: if the file changes in between, the cached entry carries
    // the older stamp, fails the next comparison and is read again. Taken afterwards, old contents
    // could be cached under the new stamp.
    auto stamp = ReadMemory::Stamp::read(file);
    State& shared = state();
    if (stamp) {
        std::lock_guard guard(shared.lock);
        auto found = shared.catalogues.find(key);
        if (found != shared.catalogues.end() && found->second.first == *stamp) return found->second.second;
    }
    auto bytes = readFile(file);
    if (!bytes) return std::nullopt;
    auto catalogue = decode(*bytes);
    if (!catalogue) return std::nullopt;
    if (stamp) {
        std::lock_guard guard(shared.lock);
        shared.catalogues.insert_or_assign(key, std::make_pair(*stamp, *catalogue));
    }
    return catalogue;
}

bool write(const Catalogue& catalogue, const Path& library) {
    Path folder = SyncIdentity::syncFolder(library);
    std::error_code ignored;
    // An error here needs no handling of its own: without the folder the write below fails and
    // returns false.
    fs::create_directories(folder, ignored);
    Path file = folder / "ids.json";
    try {
        writeReplacing(file, encode(catalogue), folder / ".ids.json.tmp");
    } catch (const FileError&) {
        return false;
    }
    remember(keyOf(library), file, catalogue);
    return true;
}

// Order matters: the file's absence is noted before anything is written, staged changes come next,
// and minting comes last.
void update(const Manifest& manifest, const Path& library) {
    std::string key = keyOf(library);
    State& shared = state();
    std::vector<Staged> changes;
    {
        // Moved out and erased under one lock, so two updates cannot both apply the same change.
        // The lock is let go before the file work.
        std::lock_guard guard(shared.lock);
        if (auto found = shared.staged.find(key); found != shared.staged.end()) {
            changes = std::move(found->second);
            shared.staged.erase(found);
        }
    }
    auto libraryId = libraryIdFor(library);
    if (!libraryId) return;
    auto catalogue = read(library);
    if (!catalogue) return;
    bool fresh = !somethingAt(fileOf(library));
    // A missing file is written even when the manifest has no names at all.
    bool changed = fresh;
    // Before minting, since a renamed or restored name would otherwise get a new id first: a
    // restoration would then find the name taken and leave the old id retired.
    for (const Staged& change : changes) applyStaged(*catalogue, change, manifest, changed);
    mintMissing(*catalogue, Kind::board, manifest.folders, fresh, *libraryId, changed);
    mintMissing(*catalogue, Kind::tag, manifest.tags, fresh, *libraryId, changed);
    std::vector<std::string> groups;
    for (const BoardGroup& group : manifest.boardGroups) groups.push_back(group.name);
    mintMissing(*catalogue, Kind::group, groups, fresh, *libraryId, changed);
    // Going through all items is done once per library and process, to catch names that stand on
    // items but not in the manifest's lists. Later updates look at the lists only. The mark is set
    // after `read` succeeded, so a failed read does not use up the scan.
    bool firstLook;
    {
        std::lock_guard guard(shared.lock);
        firstLook = shared.scanned.insert(key).second;
    }
    if (firstLook) {
        // The items' boards and tags are looked up where they lie: a million items name two million
        // tags, which copied into lists first held some 100 MB while the launch read the library.
        TextMap& boardIds = catalogue->ids(Kind::board);
        for (const LibraryItem& item : manifest.items)
            if (item.folder) mintOne(boardIds, Kind::board, *item.folder, fresh, *libraryId, changed);
        TextMap& tagIds = catalogue->ids(Kind::tag);
        for (const LibraryItem& item : manifest.items)
            for (std::string_view tag : item.tags) mintOne(tagIds, Kind::tag, tag, fresh, *libraryId, changed);
    }
    if (changed) write(*catalogue, library);
}

// Leaves `ids.json` alone when the list is absent, still downloading or unreadable, since its
// names cannot be known then.
void refresh(const Path& library) {
    if (!somethingAt(library / "library.json")) return;
    if (LibraryStore(library).isListDownloading()) return;
    LibraryReading reading(library);
    if (reading.manifest().fileUnreadable) return;
    update(reading.manifest(), library);
}

// Holds the library's line from reading the list until the ids are written. `refresh` itself takes
// no line.
void refreshUnderLine(const Path& library) {
    LibraryLine::Guard line(library);
    refresh(library);
}

// Changes are kept in the order they were staged, which `update` follows. "A" renamed to "B" and
// then "B" to "C" leaves A's id on "C"; the other way round it would stop at "B".
void stage(Staged change, const Path& library) {
    std::string key = keyOf(library);
    State& shared = state();
    std::lock_guard guard(shared.lock);
    shared.staged[key].push_back(std::move(change));
}

void dropStaged(const Path& library) {
    std::string key = keyOf(library);
    State& shared = state();
    std::lock_guard guard(shared.lock);
    shared.staged.erase(key);
}

// Puts the name's id aside so that a later restoration can find it. A name without an id changes
// nothing and causes no write.
void retire(Kind kind, const std::string& name, const Path& library) {
    auto catalogue = read(library);
    if (!catalogue) return;
    TextMap& ids = catalogue->ids(kind);
    auto found = ids.find(name);
    if (found == ids.end()) return;
    // Before the erase, as `found` gives both the id and the name as the catalogue spells it.
    catalogue->retired.insert_or_assign(found->second, Retired{kind, found->first, nowMillis()});
    ids.erase(found);
    write(*catalogue, library);
}

// Retires those of the given ids whose present name is not among `names`. An id that has moved to
// a name still in use therefore stays live.
void retireIds(Kind kind, const std::set<std::string>& retiring, const std::set<std::string>& names,
               const Path& library) {
    if (retiring.empty()) return;
    auto catalogue = read(library);
    if (!catalogue) return;
    // Compared canonically like the catalogue's own keys, so another spelling of the same name
    // also protects its id.
    std::set<std::string, CanonicalLess> keep(names.begin(), names.end());
    TextMap& ids = catalogue->ids(kind);
    std::uint64_t now = nowMillis();
    bool changed = false;
    for (auto it = ids.begin(); it != ids.end();) {
        if (retiring.count(it->second) && !keep.count(it->first)) {
            catalogue->retired.insert_or_assign(it->second, Retired{kind, it->first, now});
            it = ids.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (changed) write(*catalogue, library);
}

// True means that the name has an id afterwards, not that it is this one: an id it already had
// stays.
bool adopt(Kind kind, const std::string& name, const std::string& id, const Path& library) {
    auto catalogue = read(library);
    if (!catalogue) return false;
    TextMap& ids = catalogue->ids(kind);
    if (ids.count(name)) return true;
    // An id belongs to one name at a time, so other names of this kind holding it lose it, and
    // below it leaves the retired ones too.
    std::erase_if(ids, [&](const auto& entry) { return entry.second == id; });
    ids.emplace(name, id);
    catalogue->retired.erase(id);
    return write(*catalogue, library);
}

std::optional<std::string> idFor(Kind kind, const std::string& name, const Path& library) {
    auto catalogue = read(library);
    if (!catalogue) return std::nullopt;
    TextMap& ids = catalogue->ids(kind);
    if (auto found = ids.find(name); found != ids.end()) return found->second;
    std::string id = randomId(kind);
    ids.emplace(name, id);
    // An id that could not be stored is not handed out, since the next call would make a different
    // one.
    if (!write(*catalogue, library)) return std::nullopt;
    return id;
}

// The hashed text must stay the same byte for byte, or machines would no longer agree. For the
// board "Cats" it is "roza/board/v1", the library id and "Cats", each on its own line. The name
// goes in as spelled, so two canonically equivalent spellings give different ids.
std::string derivedId(Kind kind, std::string_view name, std::string_view libraryId) {
    std::string text =
        "roza/" + std::string(rawValue(kind)) + "/v1\n" + std::string(libraryId) + "\n" + std::string(name);
    return std::string(1, idPrefix(kind)) + SyncIdentity::sha256Hex(text);
}

std::string randomId(Kind kind) { return std::string(1, idPrefix(kind)) + SyncIdentity::randomHex(8); }

std::string encode(const Catalogue& catalogue) {
    JSONWriter writer(true);
    writer.writeObject([&](ObjectWriter& top) {
        top.key("boards").writeObject([&](ObjectWriter& o) { o.writeTextMembers(catalogue.boards); });
        top.key("tags").writeObject([&](ObjectWriter& o) { o.writeTextMembers(catalogue.tags); });
        top.key("groups").writeObject([&](ObjectWriter& o) { o.writeTextMembers(catalogue.groups); });
        // Ids sort alike by bytes and by the standard text order: they are ASCII.
        std::vector<std::pair<const std::string*, const Retired*>> retired;
        for (const auto& [id, entry] : catalogue.retired) retired.emplace_back(&id, &entry);
        std::sort(retired.begin(), retired.end(),
                  [](const auto& a, const auto& b) { return canonicalOrder(*a.first, *b.first) < 0; });
        top.key("retired").writeObject([&](ObjectWriter& o) {
            for (const auto& [id, entry] : retired)
                o.key(*id).writeObject([&](ObjectWriter& e) {
                    e.key("at").writeUnsigned(entry->at);
                    e.key("kind").writeString(rawValue(entry->kind));
                    e.key("name").writeString(entry->name);
                });
        });
        top.key("v").writeInteger(1);
    });
    return writer.takeBytes();
}

// Refuses the whole text when it is not JSON, not an object, empty or of a version other than 1.
// Damage further in costs only the part it is in.
std::optional<Catalogue> decode(std::string_view bytes) {
    auto value = JSONValue::decode(bytes);
    if (!value) return std::nullopt;
    const JSONObject* top = value->objectValue();
    if (!top || top->empty()) return std::nullopt;
    const JSONValue* version = top->find("v");
    if (!version || version->integerValue() != 1) return std::nullopt;
    Catalogue catalogue;
    for (Kind kind : kKinds) {
        const JSONValue* map = top->find(fileKey(kind));
        const JSONObject* members = map ? map->objectValue() : nullptr;
        if (!members) continue;
        TextMap ids;
        // One value that is not text drops the whole map of that kind, leaving it empty, while the
        // other kinds are still read.
        bool allTexts = true;
        for (const JSONMember& member : *members) {
            const std::string* id = member.value.stringValue();
            if (!id) {
                allTexts = false;
                break;
            }
            ids.insert_or_assign(member.key, *id);
        }
        if (allTexts) catalogue.ids(kind) = std::move(ids);
    }
    const JSONValue* retired = top->find("retired");
    const JSONObject* entries = retired ? retired->objectValue() : nullptr;
    if (entries) {
        // The retired entries are dropped together if one of them is not an object. An object that
        // is empty, or has no known kind or no name as text, is skipped alone.
        bool allObjects = true;
        for (const JSONMember& member : *entries)
            if (!member.value.objectValue()) allObjects = false;
        if (allObjects) {
            for (const JSONMember& member : *entries) {
                const JSONObject& entry = *member.value.objectValue();
                if (entry.empty()) continue;
                const JSONValue* kindValue = entry.find("kind");
                const JSONValue* nameValue = entry.find("name");
                auto kind =
                    kindValue && kindValue->stringValue() ? kindFromRaw(*kindValue->stringValue()) : std::nullopt;
                if (!kind || !nameValue || !nameValue->stringValue()) continue;
                // A missing or unusable time becomes 0, so the entry is kept but counts as the
                // oldest when a restoration chooses.
                std::uint64_t at = 0;
                if (const JSONValue* atValue = entry.find("at")) {
                    if (auto integer = atValue->integerValue())
                        at = *integer < 0 ? 0 : static_cast<std::uint64_t>(*integer);
                    else if (const JSONValue::Number* number = atValue->numberValue()) {
                        // Integers too large for the signed reading are parsed from their digits,
                        // so they are not rounded through a double.
                        if (!number->integerText.empty())
                            at = std::strtoull(number->integerText.c_str(), nullptr, 10);
                        else if (number->value > 0 && number->value < 18446744073709551616.0)
                            at = static_cast<std::uint64_t>(number->value);
                    }
                }
                catalogue.retired.insert_or_assign(member.key, Retired{*kind, *nameValue->stringValue(), at});
            }
        }
    }
    return catalogue;
}

// Drops staged changes not yet applied as well, and lets the next update of each library scan its
// items again.
void forgetCached() {
    State& shared = state();
    std::lock_guard guard(shared.lock);
    shared.catalogues.clear();
    shared.staged.clear();
    shared.scanned.clear();
}

} // namespace roza::NameIds
