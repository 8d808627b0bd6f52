#include "cloud/BackupRun.h"

#include "base/ByteCount.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "base/JSONWriter.h"
#include "base/Text.h"
#include "boards/BoardCanvas.h"
#include "cloud/BackupPlaces.h"
#include "library/LibraryActionError.h"
#include "library/MacPrivacy.h"
#include "library/Manifest.h"
#include "library/PathTests.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileHere.h"
#include "platform/GoogleDrive.h"
#include "platform/Places.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace roza::CloudBackup {

namespace fs = std::filesystem;

namespace {

// How much is copied before one flush of the file system lands it.
constexpr std::size_t kBatchFiles = 512;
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

std::set<std::string> liveFiles(const Manifest& manifest) {
    std::set<std::string> live;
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

// The last backed-up day's list becomes that day's history entry when a later day's run begins. It is
// copied, never moved: the backup keeps its "library.json" until the new one replaces it.
void keepYesterdaysList(const fs::path& folder, const std::string& today) {
    std::optional<std::string> latest = latestDay(folder);
    if (!latest || !(*latest < today) || !isRegularFile(folder / "library.json")) return;
    std::error_code error;
    fs::create_directories(folder / "history", error);
    try {
        writeReplacing(folder / "history" / (*latest + ".json"), readFileOrThrow(folder / "library.json"),
                       folder / "history" / (std::string(kPartPrefix) + *latest + ".json"));
    } catch (const FileError&) {
    }
}

std::int64_t applyKeep(Keep keep, const fs::path& folder, double now, const std::string& today,
                       const std::vector<std::string>& gone, const Listing& wanted, const Listing& held,
                       const std::set<std::string>& live) {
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
    }
    return removed;
}

} // namespace

std::function<std::optional<std::int64_t>(const fs::path&)>& freeRoomCheck() {
    static std::function<std::optional<std::int64_t>(const fs::path&)> check = &statvfsRoom;
    return check;
}

Listing filesIn(const fs::path& folder) {
    Listing listing;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return listing;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        if (isPrivacyRefusal(errno)) throw LibraryActionError(privacyText(folder));
        throw LibraryActionError("Couldn't back up. Can't open " + folder.filename().string() + ".");
    }
    // Each entry is looked at relative to the open folder: no path is built or walked again per file.
    const int fd = ::dirfd(dir);
    auto hint = listing.end();
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        struct stat facts {};
        if (::fstatat(fd, entry->d_name, &facts, 0) != 0 || !S_ISREG(facts.st_mode)) continue;
        hint = listing.emplace_hint(
            hint, entry->d_name,
            FileFacts{static_cast<std::int64_t>(facts.st_size), static_cast<std::int64_t>(facts.st_mtim.tv_sec)});
    }
    ::closedir(dir);
    return listing;
}

Listing wantedFiles(const Listing& library, const Manifest& manifest) {
    const std::set<std::string> live = liveFiles(manifest);
    std::set<std::string> trashedOnly;
    for (const LibraryItem& item : manifest.items)
        if (item.deleted && !live.contains(item.file)) trashedOnly.insert(item.file);
    Listing wanted;
    for (const auto& [name, facts] : library)
        if (!trashedOnly.contains(name)) wanted.emplace(name, facts);
    return wanted;
}

Listing filesToCopy(const Listing& wanted, const Listing& backup) {
    Listing copy;
    for (const auto& [name, facts] : wanted) {
        auto held = backup.find(name);
        if (held == backup.end() || !sameFile(held->second, facts)) copy.emplace(name, facts);
    }
    return copy;
}

std::set<std::string> copyCovers(const Manifest& manifest, const fs::path& library, const fs::path& backup) {
    std::vector<std::string> names;
    for (const LibraryItem& item : manifest.items)
        if (item.kind == "link" && !item.deleted && item.previewImage && !item.previewImage->empty() &&
            item.previewImage->find('/') == std::string::npos)
            names.push_back(*item.previewImage);
    std::set<std::string> present;
    if (names.empty()) return present;
    const fs::path covers = backup / "covers";
    std::error_code error;
    fs::create_directories(covers, error);
    Listing existing;
    try {
        existing = filesIn(covers);
    } catch (const LibraryActionError&) {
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
        listBytes = readFileOrThrow(library / "library.json");
    } catch (const FileError& failure) {
        if (isPrivacyRefusal(failure.code())) throw LibraryActionError(privacyText(library));
        throw LibraryActionError(unreadable);
    }
    const Manifest manifest = Manifest::parse(listBytes);
    if (manifest.fileUnreadable) throw LibraryActionError(unreadable);
    const Listing libraryFiles = filesIn(library / "files");
    if (manifest.items.empty() && !libraryFiles.empty()) throw LibraryActionError(unreadable);
    const Listing wanted = wantedFiles(libraryFiles, manifest);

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
    for (fs::directory_iterator entry(files, error), end; !error && entry != end; entry.increment(error))
        if (entry->path().filename().string().starts_with(kPartPrefix)) removeQuietly(entry->path());
    const Listing held = filesIn(files);
    if (libraryFiles.empty() && !held.empty())
        throw LibraryActionError("This library looks empty. The backup is safe.");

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
    // Files are copied in batches under part names without a flush each; one flush of the file system
    // then puts a whole batch on the disk before any of it takes its final name, so a name in "files"
    // always stands for a whole picture, as a flush per file would, at a fraction of its cost.
    std::vector<std::pair<std::string, fs::path>> batch;
    std::int64_t batchBytes = 0, copiedSoFar = 0; // copiedSoFar: landed or waiting in the batch
    const bool flushEach = copyList.size() <= kFlushEachUpTo;
    const auto skip = [&](const std::string& name, const fs::path& source, const fs::path& part) {
        removeQuietly(part);
        if (FileHere::state(source.string()) == FileHere::State::here) {
            if (MacPrivacy::isFolderRefused(files)) throw LibraryActionError(privacyText(placeRoot));
            throw LibraryActionError("Couldn't back up " + name);
        }
        // Not on this computer now: a later run copies it, and until then the backup is not complete.
        ++outcome.skipped;
        outcome.skippedNames.push_back(name);
    };
    const auto land = [&] {
        if (batch.empty()) return;
        if (!flushEach) flushFileSystem(files);
        for (const auto& [name, part] : batch) {
            if (::rename(part.c_str(), (files / name).c_str()) == 0) {
                ++outcome.copied;
                outcome.copiedBytes += toCopy.at(name).size;
                outcome.copiedNames.push_back(name);
            } else {
                skip(name, library / "files" / name, part);
            }
        }
        syncFolder(files);
        batch.clear();
        batchBytes = 0;
    };
    const auto dropBatch = [&] {
        for (const auto& entry : batch) removeQuietly(entry.second);
        batch.clear();
    };
    try {
        for (const std::string& name : copyList) {
            if (stop.isSet()) throw LibraryActionError("Stopped.");
            report({outcome.copiedBytes + batchBytes, needed, copiedSoFar, totalFiles, name});
            const fs::path source = library / "files" / name;
            const fs::path part = files / (std::string(kPartPrefix) + name);
            const std::int64_t size = toCopy.at(name).size;
            removeQuietly(part);
            bool copied = false;
            try {
                copyExclusive(source, part, false);
                // A picture's own attributes travel with it, so a restore can give them back.
                ExtendedAttributes::copyAll(source, part);
                if (flushEach) flushFile(part);
                const std::optional<FileFacts> facts = factsOf(part);
                copied = facts && facts->size == size;
            } catch (const FileError&) {
            }
            if (!copied) {
                skip(name, source, part);
                continue;
            }
            batch.emplace_back(name, part);
            batchBytes += size;
            ++copiedSoFar;
            if (batch.size() >= kBatchFiles || batchBytes >= kBatchBytes) land();
        }
        land();
    } catch (...) {
        dropBatch();
        throw;
    }

    // Finishing.
    const std::string today = dayText(now);
    if (keep != Keep::latest) keepYesterdaysList(folder, today);
    const std::set<std::string> covers = copyCovers(manifest, library, folder);
    report({outcome.copiedBytes, needed, outcome.copied, totalFiles, "library.json"});
    // A list (or a mark) the backup already holds word for word is not written and flushed again.
    try {
        if (readFile(folder / "library.json") != listBytes)
            writeReplacing(folder / "library.json", listBytes, folder / (std::string(kPartPrefix) + "library.json"));
    } catch (const FileError& failure) {
        if (isPrivacyRefusal(failure.code())) throw LibraryActionError(privacyText(placeRoot));
        throw LibraryActionError("Couldn't finish the backup");
    }
    try {
        if (latestDay(folder) != today || readMark(folder) != Mark{libraryPath, mac})
            writeMark(libraryPath, mac, today, folder);
    } catch (const std::exception&) {
    }
    copyCanvases(library, folder);
    for (fs::directory_iterator entry(folder / "covers", error), end; !error && entry != end; entry.increment(error))
        if (!covers.contains(entry->path().filename().string())) {
            std::error_code ignored;
            fs::remove_all(entry->path(), ignored);
        }
    // A file a live item names stays, even when it is gone from the library's folder: the backup may
    // hold its only copy.
    const std::set<std::string> live = liveFiles(manifest);
    std::vector<std::string> gone;
    for (const auto& entry : held)
        if (!wanted.contains(entry.first) && !live.contains(entry.first)) gone.push_back(entry.first);
    outcome.removed += applyKeep(keep, folder, now, today, gone, wanted, held, live);
    report({needed, needed, totalFiles, totalFiles, ""});
    return outcome;
}

} // namespace roza::CloudBackup
