#include "intake/LooksReader.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "base/Text.h"
#include "base/ThreadPool.h"
#include "intake/PictureLook.h"
#include "library/LibraryReading.h"
#include "library/SharedLibrary.h"
#include "platform/CloudPlace.h"
#include "platform/FileHere.h"
#include "prefs/Channel.h"
#include "prefs/LaunchClock.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <numeric>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace roza {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxField = 65535;
// The pass keeps what it worked out every this many pictures, so a pass cut short keeps its work.
constexpr std::size_t kPrintsPerWrite = 50;
// How far back from a cut-short end the labels writer looks for the last whole line.
constexpr std::size_t kCutLookBack = 4096;

void putUInt16(std::string& out, std::size_t value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}

std::size_t getUInt16(const std::string& data, std::size_t at) {
    return static_cast<unsigned char>(data[at]) |
           (static_cast<std::size_t>(static_cast<unsigned char>(data[at + 1])) << 8);
}

void putFloat(std::string& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((bits >> shift) & 0xff));
}

float getFloat(const std::string& data, std::size_t at) {
    std::uint32_t bits = 0;
    for (int k = 0; k < 4; ++k) bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + k])) << (8 * k);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool holdsLineBreak(std::string_view text) { return text.find_first_of("\n\r") != std::string_view::npos; }

// The looks cache is this user's alone: its folder open to nobody else, so no other user can read
// what it holds of the library's pictures, nor take the lock a writer waits for on a file in it, and
// its files readable by the user only. A folder an earlier run left open to others is closed as it is
// met. False when the folder cannot be made so (a link or a file stands in its place, or it is
// another user's): nothing is then written there.
bool holdCacheFolder(const fs::path& file) { return makePrivateFolder(file.parent_path()); }

// A cache file is read and written by its owner alone, whatever mode an earlier run gave it.
void keepToOwner(int fd) {
    struct stat facts {};
    if (::fstat(fd, &facts) == 0 && (facts.st_mode & 077) != 0) ::fchmod(fd, facts.st_mode & 0700);
}

// Appends to an existing file, or writes a missing one whole; failures are ignored, as the looks
// cache is only ever a cache.
void addToFile(const fs::path& file, std::string_view bytes, bool exists) {
    try {
        if (exists)
            appendToFile(file, bytes);
        else
            writeReplacing(file, bytes);
        ::chmod(file.c_str(), 0600);
    } catch (const std::exception&) {
        // The looks cache is only ever a cache: a lost line is read again from the picture.
    }
}

// Where the whole records of a looks file end as this process last left it, and where the last of
// them begins: an append walks only the records others added since, not the whole file again.
struct WholeRecords {
    off_t lastStart = 0;
    off_t end = 0;
};
std::mutex wholeRecordsLock;
std::map<std::pair<dev_t, ino_t>, WholeRecords>& knownWholeRecords() {
    static auto* ends = new std::map<std::pair<dev_t, ino_t>, WholeRecords>;
    return *ends;
}

// The end of the record of the open looks file that begins at `at`, or none when it is cut short
// before `size` (the reader's own rule); `failed` is set when the file could not be read there.
std::optional<off_t> recordEnd(int fd, off_t at, off_t size, bool& failed) {
    const auto field = [fd, &failed](off_t where, std::size_t& value) {
        unsigned char two[2];
        ssize_t got;
        do {
            got = ::pread(fd, two, 2, where);
        } while (got < 0 && errno == EINTR);
        if (got != 2) failed = true;
        value = two[0] | (std::size_t(two[1]) << 8);
        return !failed;
    };
    std::size_t nameLength = 0, count = 0;
    if (at + 2 > size || !field(at, nameLength)) return std::nullopt;
    const off_t countAt = at + 2 + static_cast<off_t>(nameLength);
    if (countAt + 2 > size || !field(countAt, count)) return std::nullopt;
    const off_t end = countAt + 2 + 4 * static_cast<off_t>(count);
    if (end > size) return std::nullopt;
    return end;
}

// The end of the last whole record of the open looks file and where that record begins, its records
// walked from the end remembered for it when the record remembered there still ends at it (a file
// made anew may reuse the inode), else from the start; none when the file could not be read.
std::optional<WholeRecords> wholeRecords(int fd, const struct stat& facts) {
    WholeRecords whole;
    {
        std::lock_guard guard(wholeRecordsLock);
        const auto known = knownWholeRecords().find({facts.st_dev, facts.st_ino});
        if (known != knownWholeRecords().end()) whole = known->second;
    }
    bool failed = false;
    if (whole.end > 0 && recordEnd(fd, whole.lastStart, facts.st_size, failed) != whole.end) whole = {};
    while (const std::optional<off_t> end = recordEnd(fd, whole.end, facts.st_size, failed)) whole = {whole.end, *end};
    if (failed) return std::nullopt;
    return whole;
}

void rememberWholeRecords(const struct stat& facts, WholeRecords whole) {
    std::lock_guard guard(wholeRecordsLock);
    knownWholeRecords()[{facts.st_dev, facts.st_ino}] = whole;
}

bool isRegularFile(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isLooksPictureName(std::string_view name) {
    static constexpr std::array<std::string_view, 11> kExtensions = {"png",  "jpg", "jpeg", "heic", "heif", "gif",
                                                                     "tiff", "tif", "bmp",  "webp", "avif"};
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return false;
    const std::string extension = asciiLowercased(name.substr(dot + 1));
    return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

// Sum of squared differences, spread over eight partial sums so the compiler can vectorise it.
float squaredDistance(const float* a, const float* b, std::size_t count) {
    float partial[8] = {};
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
        for (int lane = 0; lane < 8; ++lane) {
            const float d = a[i + lane] - b[i + lane];
            partial[lane] += d * d;
        }
    float sum = 0;
    for (; i < count; ++i) {
        const float d = a[i] - b[i];
        sum += d * d;
    }
    for (float p : partial) sum += p;
    return sum;
}

} // namespace

fs::path LooksReader::cacheURL(const fs::path& folder) {
    const std::string path = CloudPlace::standardizedPath(fs::absolute(folder));
    return Channel::current().supportFolder() / "looks" / (sha256Hex(path) + ".v1");
}

fs::path LooksReader::labelsURL(const fs::path& folder) {
    fs::path file = cacheURL(folder);
    file.replace_extension("labels.v1");
    return file;
}

void LooksReader::writePrintFile(const std::vector<std::pair<std::string, Print>>& records, const fs::path& file) {
    std::string bytes;
    std::size_t lastRecordSize = 0;
    for (const auto& [name, print] : records) {
        if (name.size() > kMaxField || print.size() > kMaxField) continue;
        const std::size_t start = bytes.size();
        putUInt16(bytes, name.size());
        bytes += name;
        putUInt16(bytes, print.size());
        for (float value : print) putFloat(bytes, value);
        lastRecordSize = bytes.size() - start;
    }
    if (bytes.empty() || !holdCacheFolder(file)) return;
    // Always an append, which makes the file when there is none: the library's pass and a look worked
    // out on the spot write at the same time, and a writer that found no file and wrote a whole new
    // one in its place dropped what the other appended meanwhile.
    const int fd = openForAppend(file, 0600, true);
    if (fd < 0) return; // the looks cache is only ever a cache: a lost record is read again from the picture
    keepToOwner(fd);
    // One writer at a time, in this process or another, so that each finds the end the last one left.
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    struct stat facts {};
    // A record cut short at the end (a run ended mid-append) is cut off first: a record after it
    // would be read as the rest of it, and every record after that wrongly. A file that cannot be
    // read to find its end takes nothing.
    std::optional<WholeRecords> whole;
    if (::fstat(fd, &facts) == 0) whole = wholeRecords(fd, facts);
    if (whole && (whole->end == facts.st_size || ::ftruncate(fd, whole->end) == 0)) {
        if (appendWholeOrCutBack(fd, bytes, whole->end)) {
            const off_t end = whole->end + static_cast<off_t>(bytes.size());
            whole = WholeRecords{end - static_cast<off_t>(lastRecordSize), end};
        }
        rememberWholeRecords(facts, *whole);
    }
    ::close(fd);
}

LooksReader::PrintTable LooksReader::readPrintFile(const fs::path& file) {
    PrintTable table;
    const std::optional<std::string> data = readFile(file);
    if (!data) return table;
    std::size_t at = 0;
    while (at + 2 <= data->size()) {
        const std::size_t nameLength = getUInt16(*data, at);
        if (at + 2 + nameLength + 2 > data->size()) break;
        std::string name = data->substr(at + 2, nameLength);
        const std::size_t countAt = at + 2 + nameLength;
        const std::size_t count = getUInt16(*data, countAt);
        if (countAt + 2 + count * 4 > data->size()) break;
        Print print(count);
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(print.data(), data->data() + countAt + 2, count * 4);
        else
            for (std::size_t k = 0; k < count; ++k) print[k] = getFloat(*data, countAt + 2 + 4 * k);
        table[std::move(name)] = std::move(print);
        at = countAt + 2 + count * 4;
    }
    return table;
}

void LooksReader::writeLabelFile(const std::vector<std::pair<std::string, std::vector<std::string>>>& records,
                                 const fs::path& file) {
    std::string lines;
    for (const auto& [id, labels] : records) {
        if (id.empty() || id.find('\t') != std::string::npos || holdsLineBreak(id)) continue;
        lines += id;
        lines += '\t';
        bool first = true;
        for (const std::string& label : labels) {
            if (label.find('\t') != std::string::npos || holdsLineBreak(label)) continue;
            if (!first) lines += ' ';
            lines += label;
            first = false;
        }
        lines += '\n';
    }
    if (lines.empty() || !holdCacheFolder(file)) return;
    std::error_code error;
    if (!isRegularFile(file)) {
        addToFile(file, lines, false);
        return;
    }
    // A writer that stopped halfway left a line without its end: cut it off, so that its item is
    // labelled again rather than read with half its words.
    const std::uintmax_t size = fs::file_size(file, error);
    if (!error && size > 0) {
        std::ifstream in(file, std::ios::binary);
        const std::size_t back = static_cast<std::size_t>(std::min<std::uintmax_t>(size, kCutLookBack));
        std::string tail(back, '\0');
        in.seekg(static_cast<std::streamoff>(size - back));
        if (in.read(tail.data(), static_cast<std::streamsize>(back)) && tail.back() != '\n') {
            const std::size_t lastEnd = tail.rfind('\n');
            if (lastEnd != std::string::npos) {
                if (::truncate(file.c_str(), static_cast<off_t>(size - back + lastEnd + 1)) != 0) return;
            } else if (size <= kCutLookBack) {
                if (::truncate(file.c_str(), 0) != 0) return;
            } else {
                lines.insert(lines.begin(), '\n');
            }
        }
    }
    addToFile(file, lines, true);
}

LooksReader::LabelTable LooksReader::readLabelFile(const fs::path& file) {
    LabelTable table;
    const std::optional<std::string> data = readFile(file);
    if (!data) return table;
    std::size_t start = 0;
    for (std::size_t end = data->find('\n'); end != std::string::npos; end = data->find('\n', start)) {
        const std::string_view line(data->data() + start, end - start);
        start = end + 1;
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos || tab == 0 || line.find('\t', tab + 1) != std::string_view::npos) continue;
        table[std::string(line.substr(0, tab))] = std::string(line.substr(tab + 1));
    }
    return table;
}

std::vector<std::string> LooksReader::nearestIds(const std::string& key, const PrintTable& table, std::size_t n) {
    const auto found = table.find(key);
    if (found == table.end() || n == 0) return {};
    const Print& print = found->second;
    struct Candidate {
        float sum;
        std::size_t order; // the table is sorted by key, so this breaks ties by key
        const std::string* key;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(table.size());
    std::size_t order = 0;
    for (const auto& [other, otherPrint] : table) {
        ++order;
        if (&other == &found->first || otherPrint.size() != print.size()) continue;
        candidates.push_back({squaredDistance(print.data(), otherPrint.data(), print.size()), order, &other});
    }
    const auto closer = [](const Candidate& a, const Candidate& b) {
        return a.sum < b.sum || (a.sum == b.sum && a.order < b.order);
    };
    const std::size_t count = std::min(n, candidates.size());
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(count), candidates.end(),
                      closer);
    std::vector<std::string> ids;
    ids.reserve(count);
    for (std::size_t k = 0; k < count; ++k) ids.push_back(*candidates[k].key);
    return ids;
}

bool LooksReader::isHere(const fs::path& file) {
    return isRegularFile(file) && !FileHere::Pretending::shared()->isPretended(file.string());
}

std::optional<fs::path> LooksReader::source(const LibraryItem& item, const LibraryReading& reading) {
    if (item.deleted || item.file.empty()) return std::nullopt;
    if (item.kind != "image" && item.kind != "video") return std::nullopt;
    if (item.kind == "image" && !isLooksPictureName(item.file)) return std::nullopt;
    // Nothing drawn from a file that is a link out of the library is looked at, its thumbnail included.
    if (item.fileLeavesLibrary(reading.root())) return std::nullopt;
    // The picture's links resolved, only inside the library's files or thumbs folder.
    if (item.kind == "image") {
        fs::path file = item.filePath(reading.root());
        if (!isHere(file)) return std::nullopt;
        return pictureInsideLibrary(file, reading.root());
    }
    if (item.kind == "video") {
        const std::optional<std::string> thumb = reading.thumbPath(item);
        if (!thumb || !isHere(*thumb)) return std::nullopt;
        return pictureInsideLibrary(*thumb, reading.root());
    }
    return std::nullopt;
}

LooksReader& LooksReader::shared() {
    static LooksReader* reader = new LooksReader;
    return *reader;
}

LooksReader::Analysis LooksReader::analyse(const fs::path& picture, bool wantPrint, bool wantLabels) {
    Analysis analysis;
    if (!wantPrint && !wantLabels) return analysis;
    if (wantPrint) {
        Picture::DecodeOptions options;
        options.maxSide = PictureLook::kDecodeSide;
        if (const std::optional<Picture::Pixels> pixels = Picture::decode(picture, options)) {
            Print print = PictureLook::printOf(*pixels);
            if (!print.empty()) analysis.print = std::move(print);
        }
    }
    if (wantLabels) analysis.labels = std::vector<std::string>{};
    return analysis;
}

std::size_t LooksReader::readLooksNow(const LibraryReading& reading) {
    const fs::path file = cacheURL(reading.root());
    if (!holdCacheFolder(file)) return 0;
    const PrintTable known = readPrintFile(file);
    std::vector<std::pair<std::string, Print>> found;
    std::size_t added = 0;
    const auto keep = [&] {
        writePrintFile(found, file);
        added += found.size();
        found.clear();
    };
    for (const LibraryItem* item : reading.liveItems()) {
        if (known.count(item->id)) continue;
        const std::optional<fs::path> picture = source(*item, reading);
        if (!picture) continue;
        Analysis analysis = analyse(*picture, true, false);
        if (!analysis.print) continue;
        found.emplace_back(item->id, std::move(*analysis.print));
        if (found.size() == kPrintsPerWrite) keep();
    }
    keep();
    return added;
}

std::size_t LooksReader::writeLabelsNow(const LibraryReading& reading) {
    const fs::path file = labelsURL(reading.root());
    const LabelTable known = readLabelFile(file);
    std::vector<std::pair<std::string, std::vector<std::string>>> found;
    for (const LibraryItem* item : reading.liveItems()) {
        if (known.count(item->id)) continue;
        const std::optional<fs::path> picture = source(*item, reading);
        if (!picture) continue;
        Analysis analysis = analyse(*picture, false, true);
        // Only labels worth keeping are written, so a picture is labelled again once there is
        // something to label it with.
        if (analysis.labels && !analysis.labels->empty()) found.emplace_back(item->id, std::move(*analysis.labels));
    }
    writeLabelFile(found, file);
    return found.size();
}

bool LooksReader::startOnce(std::set<std::string>& running, const std::string& root, std::function<bool()> work,
                            std::function<void()> completion) {
    {
        std::lock_guard guard(lock_);
        if (!running.insert(root).second) return false;
    }
    ThreadPool::utility().async([this, &running, root, work = std::move(work), completion = std::move(completion)] {
        const bool addedSome = work();
        {
            std::lock_guard guard(lock_);
            running.erase(root);
        }
        if (addedSome && completion) completion();
    });
    return true;
}

void LooksReader::readLibrary(const LibraryReading& reading, std::function<void()> added) {
    const std::string root = CloudPlace::standardizedPath(fs::absolute(reading.root()));
    startOnce(
        readingLooks_, root,
        [reading] {
            const bool addedSome = readLooksNow(reading) > 0;
            LaunchClock::shared().mark("looks-done");
            return addedSome;
        },
        std::move(added));
}

void LooksReader::ensureLabels(const LibraryReading& reading) {
    const std::string root = CloudPlace::standardizedPath(fs::absolute(reading.root()));
    startOnce(labelling_, root, [reading] { return writeLabelsNow(reading) > 0; }, {});
}

} // namespace roza
