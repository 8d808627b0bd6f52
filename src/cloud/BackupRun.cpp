#include "cloud/BackupRun.h"

#include "base/ByteCount.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "base/JSONWriter.h"
#include "base/Text.h"
#include "base/ThreadPool.h"
#include "boards/BoardCanvas.h"
#include "cloud/BackupPlaces.h"
#include "library/LibraryActionError.h"
#include "library/LibraryReading.h"
#include "library/MacPrivacy.h"
#include "library/Manifest.h"
#include "library/PathTests.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileHere.h"
#include "platform/GoogleDrive.h"
#include "platform/Places.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace roza::CloudBackup {

namespace fs = std::filesystem;

namespace {

// How much is copied before one flush of the file system lands it. A flush waits for all that is
// waiting for the disk, however little the batch adds, so small files go thousands to a flush; the
// byte bound keeps what a stop throws away small.
constexpr std::size_t kBatchFiles = 4096;
constexpr std::int64_t kBatchBytes = 256LL * 1024 * 1024;
// Up to this many files a run flushes each one as it is copied: a flush of the whole file system
// waits for everything any program has written to it, seconds on a busy disk, for a run of a few.
constexpr std::size_t kFlushEachUpTo = 32;

// Puts everything written on the folder's file system on the disk.
void flushFileSystem(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool flushed = fd >= 0 && ::syncfs(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!flushed) throw LibraryActionError("Couldn't finish the backup");
}

// Puts one file, its attributes included, on the disk.
void flushFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const bool flushed = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!flushed) throw LibraryActionError("Couldn't finish the backup");
}

bool sameFile(const FileFacts& a, const FileFacts& b) {
    return a.size == b.size && std::llabs(a.modified - b.modified) <= kTimeTolerance;
}

std::optional<FileFacts> factsOf(const fs::path& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
    return FileFacts{static_cast<std::int64_t>(facts.st_size), static_cast<std::int64_t>(facts.st_mtim.tv_sec)};
}

void removeQuietly(const fs::path& path) { ::unlink(path.c_str()); }

std::optional<std::int64_t> statvfsRoom(const fs::path& folder) {
    struct statvfs facts {};
    if (::statvfs(folder.c_str(), &facts) != 0) return std::nullopt;
    return static_cast<std::int64_t>(facts.f_bavail) * static_cast<std::int64_t>(facts.f_frsize);
}

// The files live items name, viewed in the manifest (which outlives the set).
using NameSet = std::unordered_set<std::string_view>;
NameSet liveFiles(const Manifest& manifest) {
    NameSet live;
    live.reserve(manifest.items.size());
    for (const LibraryItem& item : manifest.items)
        if (!item.deleted && !item.file.empty()) live.insert(item.file);
    return live;
}

std::map<std::string, std::string> readRemoved(const fs::path& file) {
    std::map<std::string, std::string> removed;
    std::optional<std::string> bytes = readFile(file);
    if (!bytes) return removed;
    std::optional<JSONValue> json = JSONValue::decode(*bytes);
    if (!json || !json->objectValue()) return removed;
    for (const JSONMember& member : *json->objectValue()) {
        if (!member.value.stringValue()) return {};
        removed[member.key] = *member.value.stringValue();
    }
    return removed;
}

void writeRemoved(const fs::path& file, const std::map<std::string, std::string>& removed) {
    JSONObject object;
    for (const auto& [name, day] : removed) object.set(name, JSONValue::string(day));
    JSONWriter writer(true);
    writer.writeValue(JSONValue::object(std::move(object)));
    writeReplacing(file, writer.takeBytes());
}

// A library's list, or a backup folder's, read as the library's own reading opens it (never through
// a link leading out of the folder) and only when the disk holds all of it: a sparse list is neither
// read nor copied. Throws FileError with the system's errno, which tells a privacy refusal.
std::string readListOf(const fs::path& folder) {
    std::string bytes;
    if (const int failed = LibraryReading::readWholeList(folder, bytes))
        throw FileError("cannot read " + (folder / "library.json").string() + ": " + std::strerror(failed),
                        folder / "library.json", failed);
    return bytes;
}

// The last backed-up day's list becomes that day's history entry when a later day's run begins. It is
// copied, never moved: the backup keeps its "library.json" until the new one replaces it.
void keepYesterdaysList(const fs::path& folder, const std::string& today) {
    std::optional<std::string> latest = latestDay(folder);
    if (!latest || !(*latest < today) || !isRegularFile(folder / "library.json")) return;
    std::error_code error;
    fs::create_directories(folder / "history", error);
    try {
        writeReplacing(folder / "history" / (*latest + ".json"), readListOf(folder),
                       folder / "history" / (std::string(kPartPrefix) + *latest + ".json"));
    } catch (const FileError& failure) {
        // The backup goes on (its files are what matters most); the day's list is said lost, once.
        std::fprintf(stderr, "✗ [backup] the list of %s could not be kept in %s: %s\n", latest->c_str(),
                     (folder / "history").c_str(), failure.what());
    }
}

std::int64_t applyKeep(Keep keep, const fs::path& folder, double now, const std::string& today,
                       const std::vector<std::string>& gone, const Listing& wanted, const Listing& held,
                       const NameSet& live) {
    const fs::path files = folder / "files";
    const fs::path history = folder / "history";
    std::int64_t removed = 0;
    std::error_code error;
    if (keep == Keep::latest) {
        for (const std::string& name : gone)
            if (removeBelow(files, name)) ++removed;
        fs::remove_all(history, error);
        return removed;
    }
    const std::string cutoff = keepCutoff(keep, now);
    std::map<std::string, std::string> removedMap = readRemoved(history / "removed.json");
    for (const std::string& name : gone) removedMap.try_emplace(name, today);
    std::erase_if(removedMap, [&](const auto& entry) {
        return wanted.contains(entry.first) || live.contains(entry.first) || !held.contains(entry.first);
    });
    for (auto entry = removedMap.begin(); entry != removedMap.end();) {
        if (entry->second < cutoff && removeBelow(files, entry->first)) {
            ++removed;
            entry = removedMap.erase(entry);
        } else {
            ++entry;
        }
    }
    for (const std::string& day : historyDays(folder))
        if (day < cutoff) fs::remove(history / (day + ".json"), error);
    try {
        if (removedMap.empty()) {
            fs::remove(history / "removed.json", error);
        } else {
            fs::create_directories(history, error);
            writeRemoved(history / "removed.json", removedMap);
        }
    } catch (const FileError&) {
        // The removal dates stay as they were; a file gone since is counted from a later run, kept longer, never lost.
    }
    return removed;
}

// Descriptors left to the rest of the program while batches hold their unnamed copies open.
constexpr rlim_t kSpareDescriptors = 512;

// How many unnamed copies the runs may hold open together. The soft limit on open files is raised
// towards the hard one first, as far as a whole batch needs (nothing here waits on select, which
// can't see past 1,024). None where /proc can't name an open file.
std::size_t unnamedBudget() {
    static const std::size_t budget = [] {
        rlimit limit{};
        if (::access("/proc/self/fd", F_OK) != 0 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::size_t{0};
        const rlim_t wanted = kBatchFiles + kSpareDescriptors;
        if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
            rlimit raised = limit;
            raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
            if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
        }
        if (limit.rlim_cur == RLIM_INFINITY) return kBatchFiles;
        return limit.rlim_cur > kSpareDescriptors
                   ? std::min<std::size_t>(kBatchFiles, limit.rlim_cur - kSpareDescriptors)
                   : std::size_t{0};
    }();
    return budget;
}

// The process's table of descriptors grows by doubling as files are opened, and each growth while
// other threads run waits until every core has passed a quiet point (tens of milliseconds on a busy
// machine, five times over for a batch). It is grown once, at the first large run, to all the runs
// may hold; it never shrinks.
void reserveDescriptors() {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::size_t budget = unnamedBudget();
        const int any = budget > 0 ? ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        if (any < 0) return;
        // The lowest free descriptor at or above the highest the budget can reach: nothing is replaced.
        const int highest = ::fcntl(any, F_DUPFD_CLOEXEC, static_cast<int>(budget + kSpareDescriptors - 1));
        if (highest >= 0) ::close(highest);
        ::close(any);
    });
}
// The unnamed copies held open now, by every run.
std::atomic<std::size_t>& unnamedHeld() {
    static std::atomic<std::size_t> held{0};
    return held;
}

// A listing or a copy of many small files waits on the file system's answers one at a time rather
// than on the disk, so a few threads ask side by side.
constexpr std::size_t kSideBySide = 4;
// Up to this many entries a folder is listed on the caller's thread alone.
constexpr std::size_t kListAloneUpTo = 1024;

// Calls work(i) for every i in [0, count) on up to kSideBySide threads of the shared pool, the
// caller's among them, each taking the next index as it ends one. `work` of the caller's thread is
// told so (`caller`).
void sideBySide(std::size_t count, const std::function<void(std::size_t, bool caller)>& work) {
    std::atomic<std::size_t> next{0};
    const std::thread::id callerThread = std::this_thread::get_id();
    ThreadPool::userInitiated().parallelFor(std::min(kSideBySide, count), [&](std::size_t) {
        const bool caller = std::this_thread::get_id() == callerThread;
        for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i, caller);
    });
}

// The listing of filesIn; with `sweepParts` the part files an ended run left behind are removed on
// the way. The folder is read once, and its entries are looked at relative to it, side by side
// when there are many.
Listing listFolder(const fs::path& folder, bool sweepParts) {
    Listing listing;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return listing;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        if (isPrivacyRefusal(errno)) throw LibraryActionError(privacyText(folder));
        throw LibraryActionError("Couldn't back up. Can't open " + folder.filename().string() + ".");
    }
    const int fd = ::dirfd(dir);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            if (sweepParts && std::string_view(entry->d_name).starts_with(kPartPrefix))
                ::unlinkat(fd, entry->d_name, 0);
            continue;
        }
        if (entry->d_type != DT_DIR) names.emplace_back(entry->d_name);
    }
    // Only the type, size and modification time are compared.
    std::vector<std::optional<FileFacts>> facts(names.size());
    const auto look = [&](std::size_t i) {
        struct statx info {};
        if (::statx(fd, names[i].c_str(), AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_SIZE | STATX_MTIME, &info) == 0 &&
            S_ISREG(info.stx_mode))
            facts[i] =
                FileFacts{static_cast<std::int64_t>(info.stx_size), static_cast<std::int64_t>(info.stx_mtime.tv_sec)};
    };
    if (names.size() <= kListAloneUpTo) {
        for (std::size_t i = 0; i < names.size(); ++i) look(i);
    } else {
        sideBySide(names.size(), [&](std::size_t i, bool) { look(i); });
    }
    ::closedir(dir);
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    for (std::size_t i : order)
        if (facts[i]) listing.emplace_hint(listing.end(), std::move(names[i]), *facts[i]);
    return listing;
}

} // namespace

std::function<std::optional<std::int64_t>(const fs::path&)>& freeRoomCheck() {
    static std::function<std::optional<std::int64_t>(const fs::path&)> check = &statvfsRoom;
    return check;
}

Listing filesIn(const fs::path& folder) { return listFolder(folder, false); }

Listing wantedFiles(Listing library, const Manifest& manifest) {
    const NameSet live = liveFiles(manifest);
    for (const LibraryItem& item : manifest.items)
        if (item.deleted && !live.contains(item.file))
            if (auto trashedOnly = library.find(item.file); trashedOnly != library.end()) library.erase(trashedOnly);
    return library;
}

Listing filesToCopy(const Listing& wanted, const Listing& backup) {
    // Both are in name order: one walk through the two.
    Listing copy;
    auto held = backup.begin();
    for (const auto& [name, facts] : wanted) {
        while (held != backup.end() && held->first < name) ++held;
        if (held == backup.end() || held->first != name || !sameFile(held->second, facts))
            copy.emplace_hint(copy.end(), name, facts);
    }
    return copy;
}

std::set<std::string> copyCovers(const Manifest& manifest, const fs::path& library, const fs::path& backup) {
    std::vector<std::string> names;
    for (const LibraryItem& item : manifest.items)
        if (item.kind == "link" && !item.deleted && item.rare().previewImage && !item.rare().previewImage->empty() &&
            item.rare().previewImage->find('/') == std::string::npos)
            names.emplace_back(*item.rare().previewImage);
    std::set<std::string> present;
    if (names.empty()) return present;
    const fs::path covers = backup / "covers";
    std::error_code error;
    fs::create_directories(covers, error);
    Listing existing;
    try {
        existing = filesIn(covers);
    } catch (const LibraryActionError&) {
        // No listing: every cover is copied again, which costs time and loses nothing.
    }
    for (const std::string& name : names) {
        const fs::path source = library / "thumbs" / name;
        std::optional<FileFacts> facts = factsOf(source);
        if (!facts) continue;
        present.insert(name);
        auto held = existing.find(name);
        if (held != existing.end() && sameFile(held->second, *facts)) continue;
        const fs::path part = covers / (std::string(kPartPrefix) + name);
        removeQuietly(part);
        try {
            copyExclusive(source, part);
            if (::rename(part.c_str(), (covers / name).c_str()) != 0) throw FileError("rename", part, errno);
        } catch (const FileError&) {
            removeQuietly(part);
            present.erase(name);
        }
    }
    return present;
}

void copyCanvases(const fs::path& library, const fs::path& backup) {
    const std::vector<fs::path> sources = BoardCanvas::canvasFiles(library);
    const fs::path canvas = backup / "canvas";
    std::vector<std::string> existing;
    std::error_code error;
    for (fs::directory_iterator entry(canvas, error), end; !error && entry != end; entry.increment(error)) {
        std::string name = entry->path().filename().string();
        if (!name.starts_with('.') && name.ends_with(".json")) existing.push_back(std::move(name));
    }
    if (sources.empty() && existing.empty()) return;
    constexpr const char* failed = "Couldn't back up the board canvases";
    fs::create_directories(canvas, error);
    if (!fs::is_directory(canvas, error)) throw LibraryActionError(failed);
    std::set<std::string> kept;
    for (const fs::path& source : sources) {
        const std::string name = source.filename().string();
        kept.insert(name);
        std::optional<std::string> bytes = readFile(source);
        if (!bytes) continue;
        if (readFile(canvas / name) == bytes) continue;
        try {
            writeReplacing(canvas / name, *bytes, canvas / (std::string(kPartPrefix) + name));
        } catch (const FileError&) {
            throw LibraryActionError(failed);
        }
    }
    for (const std::string& name : existing)
        if (!kept.contains(name)) fs::remove(canvas / name, error);
}

Outcome backUp(const fs::path& library, const fs::path& placeRoot, Keep keep, const std::string& mac, double now,
               const std::optional<fs::path>& remembered, const CancelFlag& stop, const StepReport& progress) {
    const auto report = [&](const Step& step) {
        if (progress) progress(step);
    };
    std::error_code error;

    // The place and the library.
    const Place place = placeForFolder(placeRoot, Places::home());
    if (!fs::is_directory(placeRoot, error)) {
        if (place.kind == Place::Kind::google)
            throw LibraryActionError(
                GoogleDrive::installedCheck()()
                    ? "Google Drive is signed out. Sign in to it to carry on."
                    : "Google Drive isn't on this computer. Install Google Drive for desktop and sign in.");
        throw LibraryActionError("Backup folder not found. Is your cloud drive on?");
    }
    if (!isRegularFile(library / "library.json"))
        throw LibraryActionError("Couldn't back up. This isn't a Roza library.");
    constexpr const char* unreadable = "Couldn't read this library. The backup is safe.";
    std::string listBytes;
    try {
        listBytes = readListOf(library);
    } catch (const FileError& failure) {
        if (isPrivacyRefusal(failure.code())) throw LibraryActionError(privacyText(library));
        throw LibraryActionError(unreadable);
    }
    // The list is parsed while the library's files are listed: neither waits for the other, and a
    // list that doesn't read is still told before a folder that can't be listed.
    Manifest manifest;
    Listing libraryFiles;
    std::exception_ptr listingFailed;
    ThreadPool::userInitiated().parallelFor(2, [&](std::size_t part) {
        if (part == 0) {
            manifest = Manifest::parse(listBytes);
            return;
        }
        try {
            libraryFiles = filesIn(library / "files");
        } catch (...) {
            listingFailed = std::current_exception();
        }
    });
    if (manifest.fileUnreadable) throw LibraryActionError(unreadable);
    if (listingFailed) std::rethrow_exception(listingFailed);
    const bool libraryHasFiles = !libraryFiles.empty();
    if (manifest.items.empty() && libraryHasFiles) throw LibraryActionError(unreadable);
    const Listing wanted = wantedFiles(std::move(libraryFiles), manifest);

    // The backup folder.
    const fs::path folder = chooseFolder(placeRoot, library, mac, remembered);
    const std::string libraryPath = standardized(library).string();
    const fs::path files = folder / "files";
    const bool filesExisted = fs::is_directory(files, error);
    if (filesExisted && (!remembered || standardized(folder) != standardized(*remembered)) &&
        markState(folder).kind == MarkState::Kind::missing)
        throw LibraryActionError("Couldn't back up. That folder name is taken.");
    try {
        fs::create_directories(files, error);
        if (error) throw FileError("create folder", files, error.value());
        if (!filesExisted) writeMark(libraryPath, mac, std::nullopt, folder);
    } catch (const FileError& failure) {
        if (isPrivacyRefusal(failure.code())) throw LibraryActionError(privacyText(placeRoot));
        throw LibraryActionError("Couldn't make the backup folder");
    }
    // The part files an ended run left are swept as the folder is listed.
    const Listing held = listFolder(files, true);
    if (!libraryHasFiles && !held.empty()) throw LibraryActionError("This library looks empty. The backup is safe.");

    // The item files.
    Outcome outcome;
    outcome.folder = folder;
    outcome.files = static_cast<std::int64_t>(wanted.size());
    for (const auto& [name, facts] : wanted) outcome.bytes += facts.size;
    const Listing toCopy = filesToCopy(wanted, held);
    std::vector<std::string> copyList;
    for (const auto& entry : toCopy) copyList.push_back(entry.first);
    std::sort(copyList.begin(), copyList.end(),
              [](const std::string& a, const std::string& b) { return utf8Less(a, b); });
    std::int64_t needed = static_cast<std::int64_t>(listBytes.size());
    for (const auto& entry : toCopy) needed += entry.second.size;
    if (std::optional<std::int64_t> room = freeRoomCheck()(folder); room && *room >= 0 && *room < needed)
        throw LibraryActionError("Backup needs " + byteCountText(static_cast<std::uint64_t>(needed)) +
                                 " free on this computer");
    const std::int64_t totalFiles = static_cast<std::int64_t>(copyList.size());
    // The list and the mark the run ends with, each written under a part name and renamed onto its
    // own once flushed. A large run writes them before its last flush of the file system, which lands
    // them with the copies; otherwise each is flushed as it is written. One flush of the folder then
    // keeps both renames.
    const std::string today = dayText(now);
    const fs::path listPart = folder / (std::string(kPartPrefix) + "library.json");
    const fs::path markPart = folder / (std::string(kPartPrefix) + std::string(kMarkFileName.substr(1)));
    // The list is written every run, even one word for word as the backup holds it: its time is when
    // the backup was last made whole, which the restore offers and sorts by. A mark the backup already
    // holds is not written again.
    std::optional<std::string> newMark;
    if (latestDay(folder) != today || readMark(folder) != Mark{libraryPath, mac})
        newMark = markText(libraryPath, mac, today, folder);
    bool listWritten = false, markWritten = false;
    // A part that can't be written now is written, flushed and told about at the end.
    const auto writeUnflushed = [](const fs::path& part, std::string_view bytes) {
        removeQuietly(part);
        try {
            appendToFile(part, bytes);
            return true;
        } catch (const FileError&) {
            removeQuietly(part);
            return false;
        }
    };
    const auto writeEndingsUnflushed = [&] {
        listWritten = writeUnflushed(listPart, listBytes);
        markWritten = newMark && writeUnflushed(markPart, *newMark);
    };
    const auto dropEndings = [&] {
        if (listWritten) removeQuietly(listPart);
        if (markWritten) removeQuietly(markPart);
    };
    // Files are copied in batches without a flush each; one flush of the file system then puts a
    // whole batch on the disk before any of it takes its final name, so a name in "files" always
    // stands for a whole picture, as a flush per file would, at a fraction of its cost. A copy waits
    // unnamed where the file system makes such files (and the run may hold it open): it then adds
    // no name to the folder until it lands, so the copies beside it don't wait on the folder's lock,
    // and one never landed leaves nothing, even after a crash. Otherwise it waits under its part name.
    struct Waiting {
        std::string name;
        int unnamed = -1;
    };
    std::vector<Waiting> batch;
    std::int64_t batchBytes = 0, copiedSoFar = 0; // copiedSoFar: landed or waiting in the batch
    const bool flushEach = copyList.size() <= kFlushEachUpTo;
    if (!flushEach) reserveDescriptors();
    const std::size_t openBudget = unnamedBudget();
    std::atomic<std::size_t>& heldOpen = unnamedHeld();
    std::atomic<bool> unnamedHere{openBudget > 0};
    const auto partOf = [&](const std::string& name) { return files / (std::string(kPartPrefix) + name); };
    const auto skip = [&](const std::string& name) {
        removeQuietly(partOf(name));
        if (FileHere::state((library / "files" / name).string()) == FileHere::State::here) {
            if (MacPrivacy::isFolderRefused(files)) throw LibraryActionError(privacyText(placeRoot));
            throw LibraryActionError("Couldn't back up " + name);
        }
        // Not on this computer now: a later run copies it, and until then the backup is not complete.
        ++outcome.skipped;
        outcome.skippedNames.push_back(name);
    };
    const auto release = [&](Waiting& waiting) {
        if (waiting.unnamed < 0) return;
        ::close(waiting.unnamed);
        waiting.unnamed = -1;
        --heldOpen;
    };
    const auto landOne = [&](Waiting& waiting) {
        const fs::path final = files / waiting.name;
        if (waiting.unnamed < 0) return ::rename(partOf(waiting.name).c_str(), final.c_str()) == 0;
        // A changed file's earlier copy is replaced in one rename, never removed first.
        bool landed = !held.contains(waiting.name) && linkUnnamed(waiting.unnamed, final);
        if (!landed) {
            const fs::path part = partOf(waiting.name);
            removeQuietly(part);
            landed = linkUnnamed(waiting.unnamed, part) && ::rename(part.c_str(), final.c_str()) == 0;
        }
        release(waiting);
        return landed;
    };
    const auto land = [&](bool last) {
        if (batch.empty()) return;
        if (!flushEach && last) writeEndingsUnflushed();
        if (!flushEach) flushFileSystem(files);
        for (Waiting& waiting : batch) {
            if (landOne(waiting)) {
                ++outcome.copied;
                outcome.copiedBytes += toCopy.at(waiting.name).size;
                outcome.copiedNames.push_back(waiting.name);
            } else {
                skip(waiting.name);
            }
        }
        syncFolder(files);
        batch.clear();
        batchBytes = 0;
    };
    // A run that stops or fails keeps what it had copied whole: the copies waiting in the batch land
    // on their names once on the disk, and the next run copies only the rest. A batch the file system
    // can't flush is dropped, so a name never stands for a picture not yet on the disk.
    const auto keepBatch = [&] {
        bool flushed = flushEach;
        if (!flushed && !batch.empty()) {
            try {
                flushFileSystem(files);
                flushed = true;
            } catch (const LibraryActionError&) {
                // flushed stays false: the batch's copies are dropped below rather than named unflushed.
            }
        }
        for (Waiting& waiting : batch)
            if (!flushed || !landOne(waiting)) {
                release(waiting);
                removeQuietly(partOf(waiting.name));
            }
        if (flushed && !batch.empty()) syncFolder(files);
        batch.clear();
    };
    // One file copied to wait for its landing; false when it did not arrive whole.
    const auto copyOne = [&](Waiting& waiting) {
        const fs::path source = library / "files" / waiting.name;
        const std::int64_t size = toCopy.at(waiting.name).size;
        bool tryUnnamed = false;
        if (unnamedHere.load()) {
            tryUnnamed = heldOpen.fetch_add(1) < openBudget;
            if (!tryUnnamed) --heldOpen;
        }
        if (tryUnnamed) {
            bool outOfDescriptors = false;
            try {
                waiting.unnamed = copyUnnamed(source, files);
            } catch (const FileError& failure) {
                // Out of descriptors (another run's copies, say): this one waits under its part name.
                outOfDescriptors = failure.code() == EMFILE || failure.code() == ENFILE;
                if (!outOfDescriptors) {
                    --heldOpen;
                    return false;
                }
            }
            if (waiting.unnamed < 0) {
                --heldOpen;
                if (!outOfDescriptors) unnamedHere = false; // the file system makes none
            } else {
                // A picture's own attributes travel with it, so a restore can give them back.
                ExtendedAttributes::copyAll(source, "/proc/self/fd/" + std::to_string(waiting.unnamed));
                struct stat facts {};
                const bool whole = (!flushEach || ::fsync(waiting.unnamed) == 0) &&
                                   ::fstat(waiting.unnamed, &facts) == 0 && facts.st_size == size;
                if (!whole) {
                    release(waiting);
                    return false;
                }
                // The disk starts on it while the next ones copy, so the batch's flush waits for less.
                if (!flushEach) ::sync_file_range(waiting.unnamed, 0, 0, SYNC_FILE_RANGE_WRITE);
                return true;
            }
        }
        const fs::path part = partOf(waiting.name);
        try {
            // The sweep took every part file away, so the part is removed only when one stands there
            // (a removal takes the folder's lock, which the copies beside it wait for).
            try {
                copyExclusive(source, part, false);
            } catch (const FileError& failure) {
                if (failure.code() != EEXIST) throw;
                removeQuietly(part);
                copyExclusive(source, part, false);
            }
            ExtendedAttributes::copyAll(source, part);
            if (flushEach) flushFile(part);
            const std::optional<FileFacts> facts = factsOf(part);
            return facts && facts->size == size;
        } catch (const FileError&) {
            return false;
        }
    };
    try {
        if (flushEach) {
            for (const std::string& name : copyList) {
                if (stop.isSet()) throw LibraryActionError("Stopped.");
                report({outcome.copiedBytes + batchBytes, needed, copiedSoFar, totalFiles, name});
                Waiting waiting{name};
                if (!copyOne(waiting)) {
                    skip(name);
                    continue;
                }
                batch.push_back(std::move(waiting));
                batchBytes += toCopy.at(name).size;
                ++copiedSoFar;
            }
            land(true);
        }
        // A larger run copies each batch side by side, then lands it in the list's order. A stop is
        // seen between two files, as above; the batch's files copied whole then land as a stopped run's
        // do (keepBatch), and the parts of those not whole are removed.
        for (std::size_t begin = 0; !flushEach && begin < copyList.size();) {
            std::size_t end = begin;
            for (std::int64_t bytes = 0; end < copyList.size() && end - begin < kBatchFiles && bytes < kBatchBytes;)
                bytes += toCopy.at(copyList[end++]).size;
            std::vector<Waiting> copies(end - begin);
            std::vector<char> whole(end - begin, 0);
            std::atomic<std::int64_t> doneFiles{0}, doneBytes{0};
            std::atomic<bool> stopped{false};
            // Progress is told on the run's own thread, as the run's callers expect, one step for each
            // file in the list's order: the batch's first file before any copy starts (the pool's
            // threads may take every file of the batch before the run's own thread takes one); as that
            // thread takes a file, that file and those the pool's threads took before it; after the
            // batch, those they took since.
            report({outcome.copiedBytes, needed, copiedSoFar, totalFiles, copyList[begin]});
            std::size_t told = 1; // the batch's files named so far, counted on the run's own thread only
            const auto tellUpTo = [&](std::size_t last) {
                for (; told <= last; ++told)
                    report({outcome.copiedBytes + doneBytes.load(), needed, copiedSoFar + doneFiles.load(), totalFiles,
                            copyList[begin + told]});
            };
            const auto copyBatch = [&](std::size_t i, bool caller) {
                if (stopped.load() || stop.isSet()) {
                    stopped = true;
                    return;
                }
                copies[i].name = copyList[begin + i];
                if (caller) tellUpTo(i);
                whole[i] = copyOne(copies[i]);
                if (whole[i]) {
                    doneBytes += toCopy.at(copies[i].name).size;
                    ++doneFiles;
                }
            };
            try {
                sideBySide(end - begin, copyBatch);
            } catch (...) {
                for (Waiting& waiting : copies) release(waiting);
                throw;
            }
            if (!stopped) tellUpTo(copies.size() - 1); // a stopped run ends here, "Stopped."
            if (stop.isSet()) stopped = true;          // a stop told while the batch's last files copied
            for (std::size_t i = 0; i < copies.size(); ++i)
                if (whole[i]) {
                    batchBytes += toCopy.at(copies[i].name).size;
                    ++copiedSoFar;
                    batch.push_back(std::move(copies[i]));
                }
            for (std::size_t i = 0; i < copies.size(); ++i) {
                if (whole[i]) continue;
                if (stopped) {
                    removeQuietly(partOf(copyList[begin + i]));
                    continue;
                }
                skip(copyList[begin + i]);
            }
            if (stopped) throw LibraryActionError("Stopped.");
            land(end == copyList.size());
            begin = end;
        }
    } catch (...) {
        keepBatch();
        dropEndings();
        throw;
    }

    // Finishing.
    if (keep != Keep::latest) keepYesterdaysList(folder, today);
    const std::set<std::string> covers = copyCovers(manifest, library, folder);
    report({outcome.copiedBytes, needed, outcome.copied, totalFiles, "library.json"});
    try {
        if (!listWritten) writeFresh(listPart, listBytes);
        if (::rename(listPart.c_str(), (folder / "library.json").c_str()) != 0)
            throw FileError("cannot rename into", folder / "library.json", errno);
    } catch (const FileError& failure) {
        removeQuietly(listPart);
        if (markWritten) removeQuietly(markPart);
        if (isPrivacyRefusal(failure.code())) throw LibraryActionError(privacyText(placeRoot));
        throw LibraryActionError("Couldn't finish the backup");
    }
    try {
        if (newMark) {
            if (!markWritten) writeFresh(markPart, *newMark);
            if (::rename(markPart.c_str(), (folder / kMarkFileName).c_str()) != 0) removeQuietly(markPart);
        }
    } catch (const FileError&) {
        removeQuietly(markPart);
    }
    syncFolder(folder);
    copyCanvases(library, folder);
    for (fs::directory_iterator entry(folder / "covers", error), end; !error && entry != end; entry.increment(error))
        if (!covers.contains(entry->path().filename().string())) {
            std::error_code ignored;
            fs::remove_all(entry->path(), ignored);
        }
    // A file a live item names stays, even when it is gone from the library's folder: the backup may
    // hold its only copy.
    const NameSet live = liveFiles(manifest);
    std::vector<std::string> gone;
    for (const auto& entry : held)
        if (!wanted.contains(entry.first) && !live.contains(entry.first)) gone.push_back(entry.first);
    outcome.removed += applyKeep(keep, folder, now, today, gone, wanted, held, live);
    report({needed, needed, totalFiles, totalFiles, ""});
    return outcome;
}

} // namespace roza::CloudBackup
