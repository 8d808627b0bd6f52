/*
 * Compares a library's list on disk with what this machine last knew of it, and then either
 * records the list as known, journals the difference as an outside change, or puts the library on
 * hold. The open check compares against the base copy kept on disk, the read check against the
 * Last entry kept in state(). Both end in takeAsBase, recordList or holdLibrary, and the read
 * check runs the open check first so that there is an entry to compare with. The maps in state()
 * are read and written here under its lock, while list and id files are read outside it.
 */
#include "library/JournalCheck.h"

#include "base/Files.h"
#include "base/Text.h"
#include "library/Journal.h"
#include "library/JournalBases.h"
#include "library/JournalBook.h"
#include "library/JournalOutside.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/LibraryWriteError.h"
#include "library/ManifestText.h"
#include "library/NameIds.h"
#include "library/SyncIdentity.h"
#include "platform/CrashLog.h"

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace roza::Journal {

namespace {

constexpr std::string_view kBaseUnreadableNote = "journal: a library's base would not read; its list is taken as found";
constexpr std::string_view kBaseLostNote = "journal: a library's base was lost; its list is taken as found";
// Only the newest 20 segments are read, and of each only about the last 8192 bytes, so the search
// costs the same however long the journal grows.
constexpr std::size_t kSegmentsSearched = 20;
constexpr off_t kTailSearched = 8192;

fs::path listOf(const fs::path& library) { return library / std::string(LibraryStore::kListName); }

void crashNote(std::string_view text) { CrashLog::note(text, CrashLog::url(), std::time(nullptr)); }

bool isPrepared(const std::string& key) {
    std::lock_guard guard(state().lock);
    return state().preparedLibraries.count(key) > 0;
}

// The list is where the library now is, as far as this process knows; any hold ends.
void recordList(const std::string& key, std::shared_ptr<const Manifest> list, const std::string& stamp,
                const fs::path& library, const std::string& mac, bool open) {
    // Read before the lock is taken, so that other threads do not wait on a file.
    auto ids = NameIds::read(library);
    {
        std::lock_guard guard(state().lock);
        // The entry is replaced whole and is const: a reader that copied the old pointer under the
        // lock goes on with an unchanged snapshot.
        state().lasts[key] = std::make_shared<const Last>(Last{stamp, std::move(list), ids});
        if (open) state().preparedLibraries.insert(key);
        state().heldLibraries.erase(key);
    }
    releaseHold(library, mac);
}

void recordList(const std::string& key, const Manifest& list, const std::string& stamp, const fs::path& library,
                const std::string& mac, bool open) {
    recordList(key, std::make_shared<const Manifest>(list), stamp, library, mac, open);
}

// The list found becomes the library's base on this machine, and is recorded as where the library
// is: the base is taken at once, or while a launch holds the bases, queued as a save's list is (the
// copy recorded, not one of its own) and taken once the hold ends.
void takeAsBase(const std::string& key, const Manifest& list, const std::string& stamp, const fs::path& library,
                const std::string& mac, bool open) {
    // One shared copy of the list serves both the queued base and the recorded entry.
    auto shared = std::make_shared<const Manifest>(list);
    auto ids = NameIds::read(library);
    std::string idsText = ids ? NameIds::encode(*ids) : std::string();
    if (basesHeld()) {
        takeBaseLater(library, mac, stamp, shared, true, idsText);
    } else if (!cloneBase(library, mac, stamp, idsText)) {
        // Reached when cloneBase returns false: the base is then written out from the parsed list.
        try {
            keepBase(mac, stamp, manifestText(list, true), idsText);
        } catch (const LibraryWriteError&) {
            // A list that cannot be written back gives no base; the old one stays.
        }
    }
    // Recorded even when no base could be kept, so later reads in this process still compare
    // against this list.
    recordList(key, std::move(shared), stamp, library, mac, open);
}

bool listDownloading(const fs::path& library) { return LibraryStore(library).isListDownloading(); }

bool hasItems(const Manifest& list) { return !list.items.empty(); }

} // namespace

// Finds stamps by plain text search in the tails of the segments, without parsing JSON. A line
// holding "saved":"A1" yields A1. A missing folder sets the error code and gives an empty set.
std::set<std::string> recentSavedStamps(const fs::path& library, const std::string& mac) {
    struct Segment {
        fs::path path;
        fs::file_time_type modified;
    };
    std::vector<Segment> segments;
    std::error_code listing;
    for (fs::directory_iterator entry(journalFolder(library) / mac, listing), end; !listing && entry != end;
         entry.increment(listing)) {
        if (entry->path().extension() != ".jsonl") continue;
        std::error_code dated;
        fs::file_time_type modified = entry->last_write_time(dated);
        // A segment whose time cannot be read gets the earliest time, so it sorts last and is the
        // first to be cut.
        segments.push_back({entry->path(), dated ? fs::file_time_type::min() : modified});
    }
    std::stable_sort(segments.begin(), segments.end(),
                     [](const Segment& a, const Segment& b) { return a.modified > b.modified; });
    if (segments.size() > kSegmentsSearched) segments.resize(kSegmentsSearched);

    std::set<std::string> stamps;
    for (const Segment& segment : segments) {
        int fd = openRegularFile(segment.path);
        if (fd < 0) continue;
        // Reading starts 8192 bytes before the end: a segment of 20000 bytes is read from offset
        // 11808, a shorter one from its start.
        off_t size = ::lseek(fd, 0, SEEK_END);
        if (size < 0) size = 0;
        ::lseek(fd, size > kTailSearched ? size - kTailSearched : 0, SEEK_SET);
        std::string tail;
        char buffer[8192];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
            tail.append(buffer, static_cast<std::size_t>(got));
        ::close(fd);
        // The tail may begin in the middle of a line or of a character, so its bytes are made
        // valid text before they are searched.
        tail = validUtf8(tail);
        std::size_t start = 0;
        // The bound is inclusive so that a last line without a newline is searched too; after it,
        // start is one past the size and the loop ends.
        while (start <= tail.size()) {
            std::size_t end = tail.find('\n', start);
            if (end == std::string::npos) end = tail.size();
            std::string_view piece(tail.data() + start, end - start);
            for (std::string_view key : {std::string_view("\"saved\":\""), std::string_view("\"outside\":\"")}) {
                std::size_t at = piece.find(key);
                if (at == std::string_view::npos) continue;
                std::string_view rest = piece.substr(at + key.size());
                stamps.insert(std::string(rest.substr(0, rest.find('"'))));
            }
            start = end + 1;
        }
    }
    return stamps;
}

void checkLibraryOnce(const fs::path& library) {
    // A cheap look that does not wait for the library's line; it only answers when the identity is
    // already cached.
    if (auto identity = SyncIdentity::cached(library); identity && isPrepared(libraryKey(library, identity->mac)))
        return;
    LibraryLine::Guard line(library);
    checkLibraryBase(library);
}

void checkLibraryBase(const fs::path& library) {
    std::optional<SyncIdentity> identity = SyncIdentity::cached(library);
    if (!identity) identity = SyncIdentity::ofLibrary(library, true);
    // Without an identity there is no key to file the library under, so it stays unprepared and a
    // later call tries again.
    if (!identity) return;
    const std::string& mac = identity->mac;
    const std::string key = libraryKey(library, mac);
    // Asked again under the line, since another thread may have finished the check while this one
    // waited.
    if (isPrepared(key)) return;

    const fs::path file = listOf(library);
    // The stamp is taken before the list is read and held against the file afterwards, to tie the
    // stamp to the content that was read.
    const std::string first = fileStamp(file);
    LibraryReading reading(library);
    const Manifest& list = reading.manifest();
    const std::string stamp = stampIfSame(first, file);

    // Asked before readability, so a list that is both downloading and unreadable is held as
    // missing.
    if (listDownloading(library)) return holdLibrary(key, library, mac, kHeldListMissing);
    if (list.fileUnreadable) return holdLibrary(key, library, mac, kHeldListUnreadable);

    carryBases(library, mac);
    flushBasesAtExit();

    std::optional<std::string> baseStamped = hasBase(mac) ? baseStamp(mac) : std::nullopt;
    if (!baseStamped) {
        // Saves in the journal show that a base once existed. With none, this is a first meeting
        // and nothing is noted.
        if (!recentSavedStamps(library, mac).empty()) crashNote(kBaseLostNote);
        return takeAsBase(key, list, stamp, library, mac, true);
    }
    // The list is the base itself, so it is recorded and the base is not written again.
    if (*baseStamped == stamp) return recordList(key, list, stamp, library, mac, true);
    if (recentSavedStamps(library, mac).count(stamp)) {
        // This machine's own save, journalled by another run or another process.
        return takeAsBase(key, list, stamp, library, mac, true);
    }

    if (!NameIds::read(library)) return holdLibrary(key, library, mac, kHeldIdsUnreadable);
    auto bytes = readFile(baseFile(mac));
    Manifest base = Manifest::parse(bytes ? *bytes : std::string());
    if (base.fileUnreadable) {
        crashNote(kBaseUnreadableNote);
        return takeAsBase(key, list, stamp, library, mac, true);
    }
    Manifest::repair(base, library);
    // Asked again, because time has passed in carrying, reading and repairing the base.
    if (listDownloading(library)) return holdLibrary(key, library, mac, kHeldListMissing);
    // Compared as it stands, an emptied list would make each item of the base look gone. A base of
    // 300 items against a list of 0 is held; against a list of 1 it goes on to be recorded.
    if (!hasItems(list) && hasItems(base)) return holdLibrary(key, library, mac, kHeldListEmptied);
    // The base moves only after the changes are recorded. The other way round, a failed recording
    // would lose them, since the next comparison would find list and base alike.
    if (!recordOutsideChanges(base, list, library, *identity, stamp, baseIds(mac)))
        return holdLibrary(key, library, mac, kHeldUnrecorded);
    takeAsBase(key, list, stamp, library, mac, true);
}

void checkRead(const Manifest& manifest, const fs::path& library, const std::string& stamp) {
    checkLibraryOnce(library);
    std::optional<SyncIdentity> identity = SyncIdentity::cached(library);
    if (!identity) return;
    const std::string& mac = identity->mac;
    const std::string key = libraryKey(library, mac);
    std::shared_ptr<const Last> last;
    bool held;
    {
        std::lock_guard guard(state().lock);
        auto found = state().lasts.find(key);
        // The open check left no list to compare with, as after a hold, so nothing is decided
        // here.
        if (found == state().lasts.end()) return;
        // Copying the pointer keeps this entry alive after the lock is let go, even if another
        // thread replaces it.
        last = found->second;
        held = state().heldLibraries.count(key) > 0;
    }

    if (stamp == last->stamp) {
        // The list as it was: a hold lifts, nothing is recorded.
        if (held) {
            auto ids = NameIds::read(library);
            {
                std::lock_guard guard(state().lock);
                state().lasts[key] =
                    std::make_shared<const Last>(Last{stamp, std::make_shared<const Manifest>(manifest), ids});
                state().heldLibraries.erase(key);
            }
            releaseHold(library, mac);
        }
        return;
    }
    // The stamp is known from the base or from this machine's own journal, so the change is not an
    // outside one. The base is left as it is, unlike in the open check.
    if (baseStamp(mac) == stamp || recentSavedStamps(library, mac).count(stamp)) {
        reloadKnownAdds(library, mac, identity->incarnation);
        return recordList(key, manifest, stamp, library, mac, false);
    }

    if (listDownloading(library)) return holdLibrary(key, library, mac, kHeldListMissing);
    if (manifest.fileUnreadable) return holdLibrary(key, library, mac, kHeldListUnreadable);
    if (!hasItems(manifest) && last->manifest && hasItems(*last->manifest))
        return holdLibrary(key, library, mac, kHeldListEmptied);
    // A reference into the entry, which `last` keeps alive until the function returns.
    const Manifest& before = last->manifest ? *last->manifest : Manifest::empty();
    // The earlier names are resolved with the ids recorded beside the earlier list, not with those
    // on disk now.
    if (!recordOutsideChanges(before, manifest, library, *identity, stamp, last->ids))
        return holdLibrary(key, library, mac, kHeldUnrecorded);
    takeAsBase(key, manifest, stamp, library, mac, false);
}

void noteRead(const Manifest& manifest, const fs::path& folder, const std::string& stamp) {
    checkRead(manifest, folder, stamp);
}

void prepareLibrary(const fs::path& library) {
    std::error_code error;
    // A folder without a list is left alone, with no identity looked up and no check made.
    if (!fs::exists(listOf(library), error)) return;
    std::optional<SyncIdentity> identity = SyncIdentity::cached(library);
    if (!identity) identity = SyncIdentity::ofLibrary(library, true);
    if (!identity) return;
    checkLibraryOnce(library);
    if (fs::is_directory(journalFolder(library) / identity->mac, error)) {
        // This machine's book, with the tag adds its segments hold, is read back here rather than in
        // the first save after the library opens.
        std::lock_guard guard(state().lock);
        book(library, identity->mac, identity->incarnation);
    }
    // Taken only here, after checkLibraryOnce has let go of the line it took itself.
    LibraryLine::Guard line(library);
    NameIds::refresh(library);
}

} // namespace roza::Journal
