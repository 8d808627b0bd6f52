#include "library/JournalBook.h"

#include "base/Files.h"
#include "library/JournalReading.h"
#include "library/SyncIdentity.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace roza::Journal {

State& state() {
    static State* shared = new State; // never destroyed: writers may run while the process exits
    return *shared;
}

std::string knownAddsKey(std::string_view itemId, std::string_view tag) {
    std::string key = nfc(itemId);
    key += '\n';
    key += nfc(tag);
    return key;
}

std::string folderKey(const fs::path& library) { return resolvedPath(library).string(); }

fs::path journalFolder(const fs::path& library) { return SyncIdentity::syncFolder(library) / "journal"; }

std::optional<std::uint64_t> incarnationNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        if (value > (UINT64_MAX >> 4)) return std::nullopt;
        value = (value << 4) | digit;
    }
    return value;
}

std::string installedVersion() { return ROZA_VERSION; }

std::shared_ptr<Book> book(const fs::path& library, const std::string& mac, const std::string& incarnation) {
    State& journal = state();
    std::string key = folderKey(library) + "\n" + mac + "\n" + incarnation;
    auto found = journal.books.find(key);
    if (found != journal.books.end()) return found->second;

    fs::path dir = journalFolder(library) / mac;
    std::error_code ignored;
    fs::create_directories(dir, ignored); // a folder that cannot be made fails the append instead

    auto number = incarnationNumber(incarnation);
    SyncAuthor author = number ? SyncAuthor(mac, *number) : SyncAuthor(mac);

    // The clock goes on from the newest reading this machine wrote, so it never runs backwards across launches.
    auto library_ = newestStamp(dir);
    auto canvas = newestStamp(dir / "canvas");
    std::optional<ClockReading> newest = library_;
    if (canvas && (!newest || canvas->newerThan(*newest))) newest = canvas;
    if (newest) author.clock().setLast(Stamp{newest->wall, newest->logic, mac});

    auto made = std::make_shared<Book>(std::move(author), dir, incarnation);
    made->knownAdds = readKnownAdds(dir);
    journal.books.emplace(std::move(key), made);
    return made;
}

namespace {

fs::path segmentIn(const fs::path& folder, const std::string& incarnation, std::int64_t segment) {
    std::string name = incarnation;
    if (segment != 1) name += "-" + std::to_string(segment);
    return folder / (name + ".jsonl");
}

} // namespace

fs::path segmentURL(const Book& book) { return segmentIn(book.dir, book.incarnation, book.segment); }

fs::path canvasSegmentURL(const Book& book) {
    return segmentIn(book.dir / "canvas", book.incarnation, book.canvasSegment);
}

bool appendLines(const std::vector<std::string>& lines, const fs::path& file) {
    std::string bytes;
    std::size_t size = 0;
    for (const auto& line : lines) size += line.size() + 1;
    bytes.reserve(size);
    for (const auto& line : lines) {
        bytes += line;
        bytes += '\n';
    }
    // A link planted at the segment's name in a shared folder is not written through.
    int fd = openForAppend(file);
    if (fd < 0) return false;
    struct stat before {};
    bool sized = ::fstat(fd, &before) == 0;
    if (sized && before.st_nlink != 1) {
        // A second name of this file (a hard link planted at the segment's name, or a copy of the
        // library made with links) would take these lines too: the segment is written fresh, holding
        // what it held, under this name alone.
        ::close(fd);
        if (const std::optional<std::string> held = readFile(file)) {
            try {
                writeReplacing(file, *held);
            } catch (const FileError&) {
                // Still shared: refused below, and the lines go to the next segment.
            }
        }
        fd = openForAppend(file);
        if (fd < 0) return false;
        sized = ::fstat(fd, &before) == 0;
        if (!sized || before.st_nlink != 1) {
            ::close(fd);
            return false;
        }
    }
    // No part of a line may stay: a write the disk cannot take whole is cut back to where it began.
    const bool whole = appendWholeOrCutBack(fd, bytes, sized ? before.st_size : -1);
    ::close(fd);
    return whole;
}

void noteAppended(const std::string& mac, const fs::path& segment, bool made) {
    std::lock_guard guard(state().lock);
    bool& fresh = state().appendedSegments[mac][segment];
    fresh = fresh || made;
}

bool flushAppended(const std::string& mac) {
    // One flush at a time: a base must not find nothing noted while another thread is still flushing
    // the lines it counts.
    static std::mutex flushing;
    std::lock_guard flushingGuard(flushing);
    std::map<fs::path, bool> segments;
    {
        std::lock_guard guard(state().lock);
        auto found = state().appendedSegments.find(mac);
        if (found == state().appendedSegments.end()) return true;
        segments.swap(found->second);
        state().appendedSegments.erase(found);
    }
    std::map<fs::path, bool> left;
    for (const auto& [segment, made] : segments) {
        const int fd = ::open(segment.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        // A segment removed meanwhile (a library taken away) holds no lines to wait for.
        bool flushed = fd < 0 && errno == ENOENT;
        if (fd >= 0) {
            flushed = ::fdatasync(fd) == 0;
            ::close(fd);
        }
        if (!flushed) {
            left.emplace(segment, made);
            continue;
        }
        // A segment made by the append is named in its folder, and a book's folder made for it in the
        // journal's (a canvas segment's in its book's).
        if (made) {
            syncFolder(segment.parent_path());
            syncFolder(segment.parent_path().parent_path());
        }
    }
    for (const auto& [segment, made] : left) noteAppended(mac, segment, made);
    return left.empty();
}

void reloadKnownAdds(const fs::path& library, const std::string& mac, const std::string& incarnation) {
    std::shared_ptr<Book> target;
    {
        std::lock_guard guard(state().lock);
        target = book(library, mac, incarnation);
    }
    std::lock_guard guard(target->lock);
    target->knownAdds = readKnownAdds(target->dir);
}

} // namespace roza::Journal
