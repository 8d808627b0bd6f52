/*
 * Reads the journal's ".jsonl" files back to recover two things: the highest clock reading, and
 * the tag adds that no removal has cancelled. Both readers pass the bytes through validUtf8, cut
 * them at line feeds and go on past a piece they cannot use, so one damaged line does not spoil
 * the others. The remaining functions count saves that were not recorded and empty the shared
 * memory behind state(), whose lock guards the counters, the books, the bases' fields and the
 * canvas callback.
 */
#include "library/JournalReading.h"

#include "base/Clock.h"
#include "base/Files.h"
#include "base/JSONParser.h"
#include "library/Journal.h"
#include "library/JournalBases.h"
#include "library/JournalBook.h"
#include "library/JournalLines.h"
#include "platform/CrashLog.h"
#include "records/SyncCoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace roza::Journal {

namespace {

// In bytes. A file up to this size is read whole; a tail taken from a longer one usually begins in
// the middle of a line, which newestStamp allows for.
constexpr std::size_t kTail = 65536;

// A missing or unreadable folder gives an empty list, since the error code ends the loop instead
// of throwing. The files come in directory order, which is unspecified, so callers must not rely
// on it.
std::vector<fs::path> journalFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (entry->path().extension() == ".jsonl") files.push_back(entry->path());
    return files;
}

// The pieces of a text between line feeds, empty ones dropped.
std::vector<std::string_view> pieces(std::string_view text) {
    // The views point into the caller's text, which has to outlive them.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Text after the last line feed is a piece too: "a\n\nb" gives "a" and "b".
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Gives the whole tail or nothing; a partly read tail is never returned.
std::optional<std::string> readTail(const fs::path& file) {
    int fd = openRegularFile(file);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    // A file of 70000 bytes is read from offset 4464, one of 500 bytes from 0.
    const std::size_t from = size > kTail ? size - kTail : 0;
    std::string bytes(size - from, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        // pread may return fewer bytes than asked for, so the loop goes on from what it has; a
        // call interrupted by a signal is simply repeated.
        ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(from + got));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file became shorter after fstat. Returning the buffer then would hand on
        // its unfilled zero bytes as text.
        if (n <= 0) {
            ::close(fd);
            return std::nullopt;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return bytes;
}

std::optional<std::int64_t> wallOf(const JSONElement& element) {
    // The exact integer comes first because a double holds only 53 bits and could shift a large
    // value.
    if (auto exact = element.signedInteger()) return exact;
    auto number = element.number();
    // The bound stays below 2^63, about 9.22e18, past which the cast to a signed 64-bit integer is
    // undefined. A fraction within it is cut off.
    if (!number || !std::isfinite(*number) || std::fabs(*number) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(*number);
}

// A missing or unusable "logic" counts as 0, so that the reading's wall is still used.
std::uint32_t logicOf(const JSONElement& object) {
    auto member = object.member("logic");
    if (!member) return 0;
    if (auto exact = member->unsignedInteger()) return static_cast<std::uint32_t>(*exact);
    auto number = member->number();
    // 4294967296 is 2^32, the first value that 32 bits cannot hold.
    if (!number || !std::isfinite(*number) || *number < 0 || *number >= 4294967296.0) return 0;
    return static_cast<std::uint32_t>(*number);
}

std::function<void()>& canvasMemoryReset() {
    // Built at the first call, so it exists however early it is asked for. Both users hold the
    // state lock around it.
    static std::function<void()> reset;
    return reset;
}

} // namespace

std::optional<ClockReading> newestStamp(const fs::path& folder) {
    struct Dated {
        fs::path path;
        std::optional<fs::file_time_type> modified;
    };
    std::vector<Dated> files;
    for (auto& path : journalFiles(folder)) {
        std::error_code error;
        auto modified = fs::last_write_time(path, error);
        // A file whose time cannot be read stays in the list without one, and is looked at only if
        // fewer than three dated files exist.
        files.push_back({std::move(path), error ? std::nullopt : std::optional(modified)});
    }
    std::stable_sort(files.begin(), files.end(), [](const Dated& a, const Dated& b) {
        // Undated files come after dated ones and tie among themselves. Without this case the
        // comparison would read an empty optional.
        if (!a.modified || !b.modified) return a.modified.has_value() && !b.modified.has_value();
        return *a.modified > *b.modified;
    });
    if (files.size() > 3) files.resize(3);

    std::optional<ClockReading> best;
    JSONParser parser;
    for (const Dated& file : files) {
        auto bytes = readTail(file.path);
        if (!bytes) continue;
        std::string text = validUtf8(*bytes);
        for (std::string_view piece : pieces(text)) {
            auto root = parser.parse(piece);
            if (root && root->isObject()) {
                JSONElement object = *root;
                // A line with a "stamp" object is read from there; any other line gives "wall" and
                // "logic" from its top level.
                if (auto stamp = root->member("stamp"); stamp && stamp->isObject()) object = *stamp;
                auto wallMember = object.member("wall");
                if (!wallMember) continue;
                auto wall = wallOf(*wallMember);
                if (!wall) continue;
                ClockReading reading{*wall, logicOf(object)};
                if (!best || reading.newerThan(*best)) best = reading;
                continue;
            }
            // A cut line: only the digits after its quoted "wall" keys count.
            static constexpr std::string_view key = "\"wall\":";
            for (std::size_t at = piece.find(key); at != std::string_view::npos; at = piece.find(key, at + 1)) {
                std::size_t start = at + key.size(), end = start;
                while (end < piece.size() && piece[end] >= '0' && piece[end] <= '9') ++end;
                std::int64_t wall = 0;
                auto [ptr, error] = std::from_chars(piece.data() + start, piece.data() + end, wall);
                // Skips a key with no digits after it, and a number too large for 64 bits.
                if (error != std::errc() || end == start) continue;
                // A cut line's logic is unknown and taken as 0. An equal wall does not replace the
                // best reading, which may carry a higher logic.
                if (!best || wall > best->wall) best = ClockReading{wall, 0};
            }
        }
    }
    return best;
}

void sortChanges(std::vector<SyncChange>& changes) {
    std::stable_sort(changes.begin(), changes.end(), [](const SyncChange& a, const SyncChange& b) {
        if (auto order = a.stamp <=> b.stamp; order != 0) return order < 0;
        return (a.id <=> b.id) < 0;
    });
}

// All changes are gathered and sorted before the replay, as a removal only cancels adds placed
// ahead of it and the files are read in no useful order.
std::unordered_map<std::string, std::vector<ChangeID>> readKnownAdds(const fs::path& folder) {
    std::vector<SyncChange> changes;
    JSONParser parser;
    for (const auto& path : journalFiles(folder)) {
        auto bytes = readFile(path);
        if (!bytes) continue;
        std::string text = validUtf8(*bytes);
        for (std::string_view line : pieces(text)) {
            // A plain text search spares the parser the lines that cannot concern tags.
            if (line.find("\"tag") == std::string_view::npos) continue;
            auto root = parser.parse(line);
            if (!root) continue;
            auto change = readSyncChange(*root);
            if (auto* decoded = std::get_if<SyncChange>(&change)) changes.push_back(std::move(*decoded));
        }
    }
    sortChanges(changes);

    std::unordered_map<std::string, std::vector<ChangeID>> adds;
    for (const SyncChange& change : changes) {
        if (const auto* add = std::get_if<SyncOp::TagAdd>(&change.op.value)) {
            adds[knownAddsKey(change.target.id, add->tag)].push_back(change.id);
        } else if (const auto* removal = std::get_if<SyncOp::TagRemove>(&change.op.value)) {
            auto found = adds.find(knownAddsKey(change.target.id, removal->tag));
            if (found == adds.end()) continue;
            auto& list = found->second;
            // Only the adds listed in the removal's seen go. With adds A and B and a removal that
            // saw A, B stays, so the tag still counts as added.
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](const ChangeID& id) {
                                          return std::find(removal->seen.begin(), removal->seen.end(), id) !=
                                                 removal->seen.end();
                                      }),
                       list.end());
        }
    }
    // erase returns the next valid iterator, so the loop never steps from an erased entry.
    for (auto i = adds.begin(); i != adds.end();) i = i->second.empty() ? adds.erase(i) : std::next(i);
    return adds;
}

void recordUnrecorded(const fs::path& library, std::string_view reason) {
    fs::path folder = journalFolder(library);
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    std::string line = unrecordedLine(fileStamp(library / "library.json"), reason, wallMillis());
    appendLines({line}, folder / "unrecorded.jsonl");
}

void countUnrecorded(std::int64_t unrecorded, std::int64_t heldAbsent) {
    {
        // The scope ends before the crash log is written, so the state lock is not held during
        // that work.
        std::lock_guard guard(state().lock);
        state().unrecordedCount += unrecorded;
        state().heldAbsentCount += heldAbsent;
    }
    if (unrecorded >= 1) CrashLog::note("journal: a save could not be recorded", CrashLog::url(), std::time(nullptr));
}

std::int64_t unrecordedCount() {
    std::lock_guard guard(state().lock);
    return state().unrecordedCount;
}

std::int64_t heldAbsentCount() {
    std::lock_guard guard(state().lock);
    return state().heldAbsentCount;
}

void setCanvasMemoryReset(std::function<void()> reset) {
    std::lock_guard guard(state().lock);
    canvasMemoryReset() = std::move(reset);
}

void resetBases() {
    {
        std::lock_guard guard(state().lock);
        State& journal = state();
        journal.lasts.clear();
        journal.preparedLibraries.clear();
        journal.heldLibraries.clear();
        // A save's base waits a second of quiet on the queue where it could have been cloned at the
        // save: it counts as taken already, so only the kept bases' writes are dropped.
        std::erase_if(journal.pendingBases, [](const auto& pending) { return !pending.second.saved; });
        journal.basesFolderMade = false;
        journal.basesClosed = false;
        journal.basesCutOff = false;
    }
    // A relaunch holds no bases: those that came due while held are taken.
    releaseBases();
}

// The scope has to close before resetBases, which takes the same lock. The canvas callback is
// copied inside it and run last.
void resetState() {
    std::function<void()> canvasReset;
    {
        std::lock_guard guard(state().lock);
        state().books.clear();
        state().unrecordedCount = 0;
        state().heldAbsentCount = 0;
        canvasReset = canvasMemoryReset();
    }
    resetBases();
    if (canvasReset) canvasReset();
}

} // namespace roza::Journal
