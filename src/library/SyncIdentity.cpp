/*
 * Gives a library folder an identity made of three ids: the library's, kept in identity.json; this
 * machine's for this folder, kept in a record under macs; and a random incarnation held only in
 * memory. ofLibrary answers from the process-wide State when it can, and otherwise takes the
 * library's line and has the ids read or made. Files are created through writeOnce, which never
 * replaces one, so of several writers one wins and the others read what it wrote. A record that is
 * still in the cloud stops the making of a new one, and the caller gets nothing for now.
 */
#include "library/SyncIdentity.h"

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONWriter.h"
#include "base/Text.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "platform/CloudBackup.h"
#include "platform/CrashLog.h"
#include "platform/ExclusiveRename.h"
#include "platform/FileHere.h"
#include "platform/MachineFacts.h"
#include "platform/VolumeFacts.h"
#include "prefs/Channel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace roza {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSyncName = ".roza-sync";
constexpr std::string_view kOlderSyncName = "sync";
constexpr double kMissSeconds = 30;

// One for the whole process. Identities and misses share the same keys, so an identity that is
// made at last also clears its miss.
struct State {
    std::mutex lock; // only for look-ups and stores, never across file work
    std::map<std::string, std::pair<std::string, std::string>> folderNames; // path to (name, stamp)
    std::map<std::string, SyncIdentity> identities;                         // cache key to identity
    std::map<std::string, double> misses;                                   // cache key to when
};

// Made on first use and never destroyed, so code that still runs while the process ends can use
// it.
State& state() {
    static State* shared = new State;
    return *shared;
}

// A clock set before 1970 gives 0; the cast alone would turn a negative time into a huge number.
std::uint64_t nowMillis() {
    std::int64_t millis = wallMillis();
    return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

// Device and inode number, which tell whether a path still leads to the same folder. A folder that
// cannot be read gives an empty stamp.
std::string folderStamp(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return std::to_string(static_cast<long long>(info.st_dev)) + "/" +
           std::to_string(static_cast<unsigned long long>(info.st_ino));
}

// Tells a records folder from some other folder that happens to be called "sync". An identity file
// that is present only as its cloud placeholder counts too.
bool folderHasRecords(const fs::path& folder) {
    return somethingAt(folder / "identity.json") || somethingAt(folder / ".identity.json.icloud") ||
           somethingAt(folder / "macs");
}

// The resolved path, a newline, then the folder key. forgetCachedFor relies on the path coming
// first, and a folder replaced at the same path gets a new key and so misses the old entry.
std::string cacheKey(const fs::path& library) {
    return resolvedPath(library).string() + "\n" + SyncIdentity::folderKey(library);
}

// The object of a small JSON file, or nothing.
std::optional<JSONValue> readObject(const fs::path& file) {
    auto bytes = readFile(file);
    if (!bytes) return std::nullopt;
    auto value = JSONValue::decode(*bytes);
    if (!value || !value->objectValue()) return std::nullopt;
    return value;
}

// Null both for a missing key and for a value that is not a string, so callers need one test.
const std::string* stringMember(const JSONValue& object, std::string_view key) {
    const JSONValue* value = object.valueForKey(key);
    return value ? value->stringValue() : nullptr;
}

// A library id as the records hold it: "l" and at least 8 more characters, usable as a path part.
bool acceptableLibraryId(const std::string& id) {
    return id.starts_with("l") && scalarCount(id) >= 9 && SyncIdentity::isPathSafe(id);
}

std::optional<std::string> libraryIdIn(const fs::path& file) {
    auto object = readObject(file);
    if (!object) return std::nullopt;
    const std::string* id = stringMember(*object, "library");
    if (!id || !acceptableLibraryId(*id)) return std::nullopt;
    return *id;
}

// The names in a folder in text order; an error gives none.
std::vector<std::string> sortedNames(const fs::path& folder, bool* failed = nullptr) {
    // Sorting makes the choice among several records independent of the order the file system
    // lists them in. A listing that breaks off half way is dropped whole, and failed tells that
    // case from an empty folder.
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    if (error) names.clear();
    if (failed) *failed = static_cast<bool>(error);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return utf8Less(a, b); });
    return names;
}

// Reads the library's id, or makes one if there is no identity file. The file is asked for in the
// cloud before it is looked for on disk, because a placeholder means that an id exists already.
std::optional<std::string> loadOrMakeLibraryId(const fs::path& library) {
    fs::path sync = SyncIdentity::syncFolder(library);
    fs::path file = sync / "identity.json";
    if (SyncIdentity::fetchIfInCloud(file)) return std::nullopt; // never a second id while the first comes
    // A file that is present but unreadable or malformed gives nothing; a new id here would part
    // the library from the records made under the old one.
    if (somethingAt(file)) return libraryIdIn(file);
    std::string id = "l" + SyncIdentity::randomHex(16);
    std::error_code ignored;
    fs::create_directories(sync, ignored);
    // Only the writer whose file took the name may use its own id.
    if (SyncIdentity::writeOnce(SyncIdentity::identityText(id, nowMillis()), file)) return id;
    // Another writer came first: its id is the library's.
    auto object = readObject(file);
    if (!object) return std::nullopt;
    const std::string* written = stringMember(*object, "library");
    if (!written || !SyncIdentity::isPathSafe(*written)) return std::nullopt;
    return *written;
}

enum class Found { found, notFound, unsure };

// Looks for the record this machine made for this folder. It answers unsure rather than notFound
// while a record is still to come, since that one may be this machine's and the caller writes a
// new record on notFound.
Found findMacRecord(const fs::path& library, const std::string& macKey, const std::string& folderKey,
                    std::string& mac) {
    fs::path macs = SyncIdentity::syncFolder(library) / "macs";
    std::vector<std::string> names = sortedNames(macs);
    // All names are checked for placeholders before a record is read, so the answer does not
    // depend on which records have arrived.
    for (const std::string& name : names)
        if (name.starts_with(".m") && name.ends_with(".json.icloud")) return Found::unsure;
    for (const std::string& name : names) {
        if (!name.starts_with("m") || !name.ends_with(".json")) continue;
        if (SyncIdentity::fetchIfInCloud(macs / name)) return Found::unsure;
        auto record = readObject(macs / name);
        if (!record) continue;
        const std::string* hw = stringMember(*record, "hw");
        const std::string* folder = stringMember(*record, "folder");
        // Both keys must match: a copy of the library in another folder on the same machine has
        // another folder key, and so gets a mac id of its own.
        if (!hw || *hw != macKey || !folder || *folder != folderKey) continue;
        const std::string* id = stringMember(*record, "mac");
        if (!id || !SyncIdentity::isPathSafe(*id)) continue; // the mac id names the journal's folder
        mac = *id;
        return Found::found;
    }
    return Found::notFound;
}

// The file is named after the id inside it, and the "m" and ".json" are what findMacRecord looks
// for in a name.
std::optional<std::string> writeMacRecord(const fs::path& library, const std::string& macKey,
                                          const std::string& folderKey) {
    fs::path macs = SyncIdentity::syncFolder(library) / "macs";
    std::error_code ignored;
    fs::create_directories(macs, ignored);
    std::string mac = "m" + SyncIdentity::randomHex(8);
    std::string text = SyncIdentity::macRecordText(folderKey, macKey, mac, nowMillis(), CloudBackup::macName());
    if (SyncIdentity::writeOnce(text, macs / (mac + ".json"))) return mac;
    return std::nullopt;
}

// The library id has to come first, as the machine's key is hashed together with it. The
// incarnation is not written to disk, so each build gives a new one.
std::optional<SyncIdentity> build(const fs::path& library, const std::string& folderKey) {
    auto libraryId = loadOrMakeLibraryId(library);
    if (!libraryId) return std::nullopt;
    std::string macKey = SyncIdentity::macKey(*libraryId);
    std::string mac;
    switch (findMacRecord(library, macKey, folderKey, mac)) {
    case Found::unsure:
        return std::nullopt;
    case Found::found:
        break;
    case Found::notFound: {
        auto made = writeMacRecord(library, macKey, folderKey);
        if (!made) return std::nullopt;
        mac = *made;
        break;
    }
    }
    return SyncIdentity{*libraryId, mac, SyncIdentity::randomHex(8)};
}

// Called with the library's line held. It looks in the cache again because another thread may have
// made the identity while this one waited for the line; without that, the second would replace the
// first's incarnation.
std::optional<SyncIdentity> loadOrMake(const std::string& key, const fs::path& library, const std::string& folderKey) {
    State& shared = state();
    {
        std::lock_guard guard(shared.lock);
        if (auto found = shared.identities.find(key); found != shared.identities.end()) return found->second;
    }
    // Runs without the lock, as it reads and writes files.
    auto identity = build(library, folderKey);
    std::lock_guard guard(shared.lock);
    if (identity) {
        shared.identities[key] = *identity;
        shared.misses.erase(key);
    } else {
        // Starts the pause during which ofLibrary gives nothing for this key without trying again.
        shared.misses[key] = monotonicSeconds();
    }
    return identity;
}

} // namespace

// --- the sync folder -------------------------------------------------------------------------------

fs::path SyncIdentity::syncFolder(const fs::path& library) {
    // The cache goes by the resolved path, so two ways of writing one folder share an entry, while
    // the result is built on the path as the caller gave it.
    std::string path = resolvedPath(library).string();
    std::string stamp = folderStamp(path);
    State& shared = state();
    {
        std::lock_guard guard(shared.lock);
        auto found = shared.folderNames.find(path);
        // A different stamp means another folder now stands at this path, so the name is worked
        // out afresh.
        if (found != shared.folderNames.end() && found->second.second == stamp) return library / found->second.first;
    }
    // Only a holder of the line may move the older folder or store the name. For others the answer
    // holds just for this call, since a holder may rename the folder at any moment.
    bool held = LibraryLine::isHeld(library);
    std::string name(kSyncName);
    // The older name matters only while the new one is absent: with both present, the new one is
    // used and the older is left as it is.
    if (!somethingAt(library / kSyncName) && folderHasRecords(library / kOlderSyncName)) {
        if (!held) {
            name = kOlderSyncName;
        } else if (renameExclusive(library / kOlderSyncName, library / kSyncName) != 0) {
            CrashLog::note("sync: a library's records could not move to .roza-sync; sync/ stays in use this run",
                           CrashLog::url(), std::time(nullptr));
            name = kOlderSyncName;
        }
    }
    if (held) {
        std::lock_guard guard(shared.lock);
        // After a failed move this keeps the older name in use, so the records are not split
        // between two folders.
        shared.folderNames[path] = {name, stamp};
    }
    return library / name;
}

// The newer name comes first, and libraryId depends on that order.
std::vector<fs::path> SyncIdentity::identityFileCandidates(const fs::path& library) {
    return {library / kSyncName / "identity.json", library / kOlderSyncName / "identity.json"};
}

// True means the file cannot be read yet. For "identity.json" the placeholder looked for is
// ".identity.json.icloud", in the same folder.
bool SyncIdentity::fetchIfInCloud(const fs::path& file) {
    fs::path placeholder = file.parent_path() / ("." + file.filename().string() + ".icloud");
    bool inCloud = somethingAt(placeholder);
    if (!inCloud) {
        if (!somethingAt(file)) return false;
        // Linux keeps no dataless files of its own; only the pretend mode holds a present file back.
        inCloud = FileHere::Pretending::shared()->isPretended(file.string());
    }
    // There is no file provider here to ask for the download: the synced folder brings it itself.
    return inCloud;
}

// --- identities ------------------------------------------------------------------------------------

std::optional<SyncIdentity> SyncIdentity::cached(const fs::path& library) {
    // The key is made before the lock is taken, because it asks the file system about the folder.
    std::string key = cacheKey(library);
    State& shared = state();
    std::lock_guard guard(shared.lock);
    auto found = shared.identities.find(key);
    if (found == shared.identities.end()) return std::nullopt;
    return found->second;
}

// Only reads: unlike ofLibrary it makes no id, so it can be asked of a library that has none.
std::optional<std::string> SyncIdentity::libraryId(const fs::path& library) {
    if (auto identity = cached(library)) return identity->library;
    for (const fs::path& candidate : identityFileCandidates(library)) {
        if (!somethingAt(candidate) || fetchIfInCloud(candidate)) continue;
        // If this file holds no acceptable id the answer is nothing, and the older folder is not
        // tried.
        return libraryIdIn(candidate); // the first present candidate decides
    }
    return std::nullopt;
}

// With wait it stays until the library's line is free; without it, it gives up at once. Nothing is
// returned for a library that is open elsewhere, moved or without its library.json, and no miss is
// stored for these, so the next call checks again.
std::optional<SyncIdentity> SyncIdentity::ofLibrary(const fs::path& library, bool wait) {
    std::string folder = folderKey(library);
    std::string key = resolvedPath(library).string() + "\n" + folder;
    State& shared = state();
    {
        std::lock_guard guard(shared.lock);
        if (auto found = shared.identities.find(key); found != shared.identities.end()) return found->second;
        // After a miss at second 100, a call at 120 gives nothing without touching the records,
        // and one at 130 tries again.
        if (auto miss = shared.misses.find(key);
            miss != shared.misses.end() && monotonicSeconds() - miss->second < kMissSeconds)
            return std::nullopt;
    }
    LibraryStore store(library);
    if (store.openElsewhere() || LibraryLine::isMoved(library) || !somethingAt(library / "library.json"))
        return std::nullopt;
    if (wait) {
        LibraryLine::Guard line(library);
        return loadOrMake(key, library, folder);
    }
    auto made = LibraryLine::holdWithin(library, 0, [&] { return loadOrMake(key, library, folder); });
    // The outer optional tells whether there was a result at all, the inner one whether that
    // result holds an identity.
    if (!made) return std::nullopt;
    return *made;
}

// Changes only the identity in memory; the library and mac ids stay. Identities handed out earlier
// are copies and keep the old incarnation, and a library with no cached identity gives nothing.
std::optional<SyncIdentity> SyncIdentity::renewIncarnation(const fs::path& library) {
    std::string key = cacheKey(library);
    std::string incarnation = randomHex(8);
    State& shared = state();
    std::lock_guard guard(shared.lock);
    auto found = shared.identities.find(key);
    if (found == shared.identities.end()) return std::nullopt;
    found->second.incarnation = incarnation;
    return found->second;
}

void SyncIdentity::forgetCached() {
    State& shared = state();
    std::lock_guard guard(shared.lock);
    shared.folderNames.clear();
    shared.identities.clear();
    shared.misses.clear();
}

// Drops by path rather than by full key, because the folder at the path may have been replaced and
// its present key would not match the old entries.
void SyncIdentity::forgetCachedFor(const fs::path& library) {
    std::string path = resolvedPath(library).string();
    // The newline ends the path, so forgetting "/a/lib" leaves "/a/lib2" alone.
    std::string prefix = path + "\n";
    State& shared = state();
    std::lock_guard guard(shared.lock);
    std::erase_if(shared.identities, [&](const auto& entry) { return entry.first.starts_with(prefix); });
    std::erase_if(shared.misses, [&](const auto& entry) { return entry.first.starts_with(prefix); });
    shared.folderNames.erase(path);
}

// Acts only where records are left in a folder without a library.json. Left in place, their id
// would be taken up by the next library made there.
void SyncIdentity::setAsideStaleRecords(const fs::path& folder) {
    if (!somethingAt(folder / kSyncName) || somethingAt(folder / "library.json")) return;
    renameExclusive(folder / kSyncName, folder / (".roza-sync-old-" + std::to_string(nowMillis())));
    // The caches would otherwise go on answering with the ids just set aside.
    forgetCachedFor(folder);
}

// Names another machine that has records here, but only if this one has none.
std::optional<std::string> SyncIdentity::otherMacName(const fs::path& library) {
    auto id = libraryId(library);
    if (!id) return std::nullopt;
    std::string mine = macKey(*id);
    bool failed = false;
    std::vector<std::string> names = sortedNames(syncFolder(library) / "macs", &failed);
    if (failed) return std::nullopt;
    std::optional<std::string> chosen;
    for (const std::string& name : names) {
        if (!name.starts_with("m") || !name.ends_with(".json")) continue;
        auto record = readObject(syncFolder(library) / "macs" / name);
        if (!record) continue;
        const std::string* hw = stringMember(*record, "hw");
        // This machine's own record settles it, even when another's name has been chosen already,
        // so the loop cannot stop at the first name.
        if (hw && *hw == mine) return std::nullopt;
        // The first readable record in text order gives the name.
        if (!chosen) {
            const std::string* other = stringMember(*record, "name");
            // "computer", as everything a person reads here names this desktop's machines.
            chosen = other ? *other : std::string("another computer");
        }
    }
    return chosen;
}

// --- files written once ------------------------------------------------------------------------------

bool SyncIdentity::writeOnce(std::string_view bytes, const fs::path& file) {
    // It lies in the same folder because neither a link nor a rename can cross file systems. The
    // leading dot and ".tmp" keep it out of the searches for records.
    fs::path temporary = file.parent_path() / ("." + file.filename().string() + "." + randomHex(4) + ".tmp");
    try {
        writeFresh(temporary, bytes);
    } catch (const FileError&) {
        ::unlink(temporary.c_str());
        return false;
    }
    bool made = false;
    // link fails with EEXIST when the name is taken, which makes the test and the creation one
    // step.
    if (::link(temporary.c_str(), file.c_str()) == 0) {
        made = true;
    } else if (errno != EEXIST) {
        // After a rename the temporary name is gone, and the unlink further down finds nothing to
        // remove.
        int renamed = renameExclusive(temporary, file);
        if (renamed == 0) {
            made = true;
        } else if (renamed != EEXIST) {
            // A file system that neither links nor renames without replacing: nothing else makes a
            // file appear whole and never over another, so the record is written at its name. A write
            // that fails is taken away; only a process ended inside it leaves part of one.
            int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            // O_EXCL keeps the rule that a present file is not replaced.
            if (fd >= 0) {
                ssize_t written = ::write(fd, bytes.data(), bytes.size());
                // A short write counts as a failure, as does an fsync that fails.
                if (written != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0) {
                    ::close(fd);
                    ::unlink(file.c_str());
                } else {
                    ::close(fd);
                    made = true;
                }
            }
        }
    }
    ::unlink(temporary.c_str());
    // Flushes the folder, so the new name outlasts a crash. The "roza::" is needed because the
    // class has its own syncFolder, which would be found first.
    if (made) roza::syncFolder(file.parent_path());
    return made;
}

// --- keys ----------------------------------------------------------------------------------------

std::string SyncIdentity::sha256Hex(std::string_view text) {
    Sha256 digest = sha256(text);
    // Only the first 8 bytes of the digest are used. Stored records are compared with these keys,
    // so another length would match none of them.
    return hexLower(digest.data(), 8);
}

std::string SyncIdentity::randomHex(std::size_t count) { return hexLower(randomBytes(count)); }

// On a volume with persistent ids the key follows the folder itself, so a move within the volume
// keeps it; elsewhere it follows the path. Inode 42, born at second 1700000000 and 5 nanoseconds,
// is hashed as "42/1700000000.5".
std::string SyncIdentity::folderKey(const fs::path& folder) {
    fs::path path = resolvedPath(folder);
    VolumeFacts volume = VolumeFacts::of(path);
    std::string number = path.string();
    struct statx info {};
    if (volume.persistentIds && ::statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_BTIME, &info) == 0) {
        number = std::to_string(static_cast<unsigned long long>(info.stx_ino));
        // Linux gives a removed folder's inode number to the next one made, so a folder put back from
        // a backup would pass for the one it replaced; its birth time tells them apart.
        if (info.stx_mask & STATX_BTIME)
            number += "/" + std::to_string(static_cast<long long>(info.stx_btime.tv_sec)) + "." +
                      std::to_string(info.stx_btime.tv_nsec);
    }
    return sha256Hex("roza/folder/v1\n" + volume.uuid.value_or("no-volume") + "\n" + number);
}

// Hashing the library id in gives one machine a different key in each library. The user id makes
// two users of one machine count as two.
std::string SyncIdentity::macKey(std::string_view libraryId) {
    auto hardware = MachineFacts::hardwareId();
    std::string machine = hardware ? *hardware : machineStamp();
    return sha256Hex("roza/mac/v1\n" + std::string(libraryId) + "\n" + machine + "\n" +
                     std::to_string(static_cast<unsigned long>(::getuid())));
}

std::string SyncIdentity::machineStamp() {
    // Read or made on the first call only, so macKey keeps the same stamp for the whole run.
    static const std::string stamp = machineStampIn(Channel::current().supportFolder() / "mac-stand-in");
    return stamp;
}

std::string SyncIdentity::machineStampIn(const fs::path& file) {
    // 32 characters are the 16 random bytes below in hex.
    if (auto text = readFile(file); text && scalarCount(*text) == 32) return *text;
    std::string made = randomHex(16);
    std::error_code ignored;
    fs::create_directories(file.parent_path(), ignored);
    if (writeOnce(made, file)) return made;
    // Another process may have written first, and taking its stamp makes both agree. If the file
    // can be neither written nor read, the new stamp is used unsaved.
    if (auto text = readFile(file)) return *text;
    return made;
}

// For ids that come out of record files and go into paths: an empty one, "." or "..", a separator,
// a quote or a control character is refused.
bool SyncIdentity::isPathSafe(std::string_view id) {
    if (id.empty() || id == "." || id == "..") return false;
    for (char c : id) {
        // Where char is signed, bytes of UTF-8 letters are negative and would pass for control
        // characters without the cast.
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == '"' || byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}

// libraryIdIn reads "library" back, so the key must keep its name.
std::string SyncIdentity::identityText(std::string_view libraryId, std::uint64_t madeMillis) {
    JSONWriter writer(false);
    writer.writeObject([&](ObjectWriter& identity) {
        identity.key("library").writeString(libraryId);
        identity.key("made").writeUnsigned(madeMillis);
        identity.key("v").writeInteger(1);
    });
    return writer.takeBytes() + '\n';
}

// findMacRecord matches on "folder" and "hw" and takes "mac"; otherMacName shows "name". With a
// key renamed, a machine would no longer find its older record and would write a second.
std::string SyncIdentity::macRecordText(std::string_view folderKey, std::string_view macKey, std::string_view mac,
                                        std::uint64_t madeMillis, std::string_view name) {
    JSONWriter writer(false);
    writer.writeObject([&](ObjectWriter& record) {
        record.key("folder").writeString(folderKey);
        record.key("hw").writeString(macKey);
        record.key("mac").writeString(mac);
        record.key("made").writeUnsigned(madeMillis);
        record.key("name").writeString(name);
        record.key("v").writeInteger(1);
    });
    return writer.takeBytes() + '\n';
}

} // namespace roza
