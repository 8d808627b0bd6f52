#include "library/JournalBases.h"

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONWriter.h"
#include "base/SerialQueue.h"
#include "base/Text.h"
#include "base/ThreadPriority.h"
#include "library/Descriptor.h"
#include "library/JournalBook.h"
#include "library/LibraryReading.h"
#include "library/ManifestText.h"
#include "library/SyncIdentity.h"
#include "platform/ExtendedAttributes.h"
#include "platform/Places.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <mutex>
#include <set>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace roza::Journal {

namespace {

constexpr std::size_t kStampLimit = 128;

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Whether the quit's time for the bases has run out: nothing more is written.
bool cutOff() { return state().basesCutOff.load(); }

// The most a copy or write moves between two looks at the cut-off.
constexpr std::size_t kStep = std::size_t(1) << 20;

// Copies the whole content of `from` to `to`: a clone where the file system shares blocks, else the
// kernel's copy. `plainToo` lets a read-and-write loop stand in where neither works.
bool copyContent(int from, int to, bool plainToo) {
    if (::ioctl(to, FICLONE, from) == 0) return true;
    if (::lseek(from, 0, SEEK_SET) != 0 || ::ftruncate(to, 0) != 0 || ::lseek(to, 0, SEEK_SET) != 0) return false;
    for (;;) {
        if (cutOff()) return false;
        ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, kStep, 0);
        if (copied == 0) return true;
        if (copied > 0) continue;
        if (errno == EINTR) continue;
        break;
    }
    if (!plainToo) return false;
    if (::lseek(from, 0, SEEK_SET) != 0 || ::ftruncate(to, 0) != 0 || ::lseek(to, 0, SEEK_SET) != 0) return false;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        if (cutOff()) return false;
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += put;
        }
    }
}

// The inode and size that bind a sidecar to the one file it speaks for.
std::optional<std::string> binding(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    return std::to_string(static_cast<unsigned long long>(info.st_ino)) + "/" +
           std::to_string(static_cast<long long>(info.st_size));
}

bool writeSidecar(const fs::path& file, std::string_view name, std::string_view value) {
    auto bound = binding(file);
    if (!bound) return false;
    try {
        writeReplacing(ExtendedAttributes::sidecarFor(file, name), *bound + "\n" + std::string(value));
        return true;
    } catch (const FileError&) {
        return false;
    }
}

// An attribute of a base: the attribute itself, else a sidecar written for exactly this file.
std::optional<std::string> readAttribute(const fs::path& file, std::string_view name, std::size_t limit) {
    if (auto value = ExtendedAttributes::getOnFile(file, name, limit)) return value;
    auto text = readFile(ExtendedAttributes::sidecarFor(file, name));
    if (!text) return std::nullopt;
    std::size_t end = text->find('\n');
    auto bound = binding(file);
    if (end == std::string::npos || !bound || text->compare(0, end, *bound) != 0) return std::nullopt;
    if (text->size() - end - 1 > limit) return std::nullopt;
    return text->substr(end + 1);
}

// Sets an attribute of a temporary; where the file system refuses attributes, a sidecar of the
// temporary stands in, and the commit moves it beside the base.
bool setAttribute(const fs::path& file, std::string_view name, std::string_view value) {
    switch (ExtendedAttributes::setOnFile(file, name, value)) {
    case ExtendedAttributes::Outcome::set:
        removeQuietly(ExtendedAttributes::sidecarFor(file, name));
        return true;
    case ExtendedAttributes::Outcome::refused:
        return writeSidecar(file, name, value);
    case ExtendedAttributes::Outcome::failed:
        break;
    }
    return false;
}

const std::string_view kAttributes[] = {kBaseStampAttribute, kBaseIdsAttribute};

// Writes bytes to a file whole and on disk, replacing what was there.
bool writeWhole(const fs::path& file, std::string_view bytes) {
    Descriptor out(createFresh(file));
    if (out.fd < 0) return false;
    for (std::size_t done = 0; done < bytes.size();) {
        if (cutOff()) return false;
        ssize_t put = ::write(out.fd, bytes.data() + done, std::min(bytes.size() - done, kStep));
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return ::fsync(out.fd) == 0;
}

// Copies a file with its content, mode, times and attributes (sidecars rebound to the copy), the
// destination removed first.
bool copyEverything(const fs::path& from, const fs::path& to) {
    removeQuietly(to);
    Descriptor in(openRegularFile(from));
    if (in.fd < 0) return false;
    struct stat info {};
    if (::fstat(in.fd, &info) != 0) return false;
    bool copied;
    {
        Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777));
        if (out.fd < 0) return false;
        copied = copyContent(in.fd, out.fd, true) && ::fsync(out.fd) == 0;
        if (copied) {
            struct timespec times[2] = {info.st_atim, info.st_mtim};
            ::futimens(out.fd, times);
        }
    }
    if (!copied) {
        removeQuietly(to);
        return false;
    }
    ExtendedAttributes::copyAll(from, to);
    for (std::string_view name : kAttributes) {
        removeQuietly(ExtendedAttributes::sidecarFor(to, name));
        if (ExtendedAttributes::getOnFile(to, name)) continue;
        if (auto value = readAttribute(from, name, static_cast<std::size_t>(-1))) writeSidecar(to, name, *value);
    }
    return true;
}

fs::path computeRoot() {
    if (Environment::value("ROZA_SELFTEST")) return Places::temporary() / "roza-selftest-bases";
    return Places::sharedSupport() / "sync-base";
}

} // namespace

std::string libraryKey(const fs::path& library, std::string_view mac) {
    return folderKey(library) + "\n" + std::string(mac);
}

const fs::path& baseRoot() {
    static const fs::path root = computeRoot();
    return root;
}

SerialQueue& baseQueue() {
    // Never destroyed: the flush at exit still runs on it. Its copies of whole lists run behind the
    // window's thread and the work a person waits for.
    static SerialQueue* queue = [] {
        auto* made = new SerialQueue("roza.journal.base");
        made->async([] { ThreadPriority::lowerThisThreadToBackground(); });
        return made;
    }();
    return *queue;
}

namespace {

// Ends the hold (only the hold of that count, when given) and takes the bases that came due in it.
void endHold(std::optional<std::uint64_t> only) {
    std::set<std::string> due;
    {
        std::lock_guard guard(state().lock);
        if (only && (!state().basesHeld || state().basesHolds != *only)) return;
        state().basesHeld = false;
        due.swap(state().dueWhileHeld);
    }
    for (const std::string& mac : due) baseQueue().async([mac] { flushPendingBase(mac); });
}

} // namespace

void holdBases() {
    std::uint64_t hold;
    {
        std::lock_guard guard(state().lock);
        if (state().basesHeld) return;
        state().basesHeld = true;
        hold = ++state().basesHolds;
    }
    baseQueue().asyncAfter(kLongestBaseHold, [hold] { endHold(hold); });
}

void releaseBases() { endHold(std::nullopt); }

bool basesHeld() {
    std::lock_guard guard(state().lock);
    return state().basesHeld;
}

void ensureBaseRoot() {
    {
        std::lock_guard guard(state().lock);
        if (state().basesFolderMade) return;
        state().basesFolderMade = true;
    }
    std::error_code ignored;
    fs::create_directories(baseRoot(), ignored);
}

fs::path baseFile(const std::string& mac) {
    fs::path file = baseRoot() / (mac + ".json");
    noteRunEntry(file);
    return file;
}

namespace {

struct RunEntries {
    std::mutex lock;
    std::set<fs::path> entries;
};

RunEntries& runEntries() {
    // Never destroyed: a queued base may still be written as the process ends.
    static RunEntries* made = new RunEntries;
    return *made;
}

bool inSelfTestRun() {
    static const bool selfTest = Environment::value("ROZA_SELFTEST").has_value();
    return selfTest;
}

} // namespace

void noteRunEntry(const fs::path& entry) {
    if (!inSelfTestRun()) return;
    std::lock_guard guard(runEntries().lock);
    runEntries().entries.insert(entry);
}

void removeRunEntries() {
    if (!inSelfTestRun()) return;
    flushBasesAtExit();
    std::set<fs::path> entries;
    {
        std::lock_guard guard(runEntries().lock);
        entries.swap(runEntries().entries);
    }
    for (const fs::path& entry : entries) {
        std::error_code ignored;
        fs::remove_all(entry, ignored);
        for (std::string_view name : kAttributes) removeQuietly(ExtendedAttributes::sidecarFor(entry, name));
    }
    std::lock_guard guard(state().lock);
    std::error_code notEmpty;
    // Removed only when nothing else is in it; the next base kept makes it again.
    if (fs::remove(baseRoot(), notEmpty)) state().basesFolderMade = false;
}

bool hasBase(const std::string& mac) { return somethingAt(baseFile(mac)); }

std::optional<std::string> baseStamp(const std::string& mac) {
    auto value = readAttribute(baseFile(mac), kBaseStampAttribute, kStampLimit);
    if (!value || value->empty()) return std::nullopt;
    return validUtf8(*value);
}

std::optional<NameIds::Catalogue> baseIds(const std::string& mac) {
    auto value = readAttribute(baseFile(mac), kBaseIdsAttribute, static_cast<std::size_t>(-1));
    if (!value || value->empty()) return std::nullopt;
    return NameIds::decode(*value);
}

bool tagBase(const fs::path& temporary, const std::string& stamp, const std::string& ids) {
    if (!setAttribute(temporary, kBaseStampAttribute, stamp)) return false;
    if (!ids.empty()) {
        setAttribute(temporary, kBaseIdsAttribute, ids);
    } else {
        ExtendedAttributes::remove(temporary, kBaseIdsAttribute);
    }
    return true;
}

bool commitBase(const fs::path& temporary, const std::string& mac, std::int64_t expected, bool force,
                std::uint64_t savesBefore) {
    // The lines the base counts reach the disk before it does.
    if (!flushAppended(mac)) return false;
    std::lock_guard guard(state().lock);
    State& journal = state();
    if (cutOff()) return false;
    if (!force) {
        auto found = journal.baseGenerations.find(mac);
        if ((found == journal.baseGenerations.end() ? 0 : found->second) != expected) return false;
    }
    const fs::path base = baseFile(mac);
    if (::rename(temporary.c_str(), base.c_str()) != 0) return false;
    // Sidecars follow their base; a base that has the attribute itself keeps no sidecar.
    for (std::string_view name : kAttributes) {
        fs::path waiting = ExtendedAttributes::sidecarFor(temporary, name);
        fs::path beside = ExtendedAttributes::sidecarFor(base, name);
        if (::rename(waiting.c_str(), beside.c_str()) != 0) removeQuietly(beside);
    }
    ++journal.baseGenerations[mac];
    if (auto pending = journal.pendingBases.find(mac);
        force && pending != journal.pendingBases.end() && pending->second.number <= savesBefore)
        journal.pendingBases.erase(pending);
    return true;
}

namespace {

void removeTemporary(const fs::path& temporary) {
    removeQuietly(temporary);
    for (std::string_view name : kAttributes) removeQuietly(ExtendedAttributes::sidecarFor(temporary, name));
}

// A base taken outside the queue's own work counts as under way while this lives, so that the end of
// the process waits for it; from the quit on, only the queue's own flush takes bases.
class TakingBase {
public:
    TakingBase() {
        std::lock_guard guard(state().lock);
        admitted_ = !cutOff() && (!state().basesClosed || baseQueue().isCurrent());
        if (admitted_) ++state().basesTaking;
    }
    ~TakingBase() {
        if (!admitted_) return;
        {
            std::lock_guard guard(state().lock);
            --state().basesTaking;
        }
        state().basesTaken.notify_all();
    }
    TakingBase(const TakingBase&) = delete;
    TakingBase& operator=(const TakingBase&) = delete;
    explicit operator bool() const { return admitted_; }

private:
    bool admitted_ = false;
};

// Waits until no base is being taken outside the queue, until `deadline`; whether none is.
bool noneTakingBy(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock guard(state().lock);
    return state().basesTaken.wait_until(guard, deadline, [] { return state().basesTaking == 0; });
}

} // namespace

bool cloneBase(const fs::path& library, const std::string& mac, const std::string& stamp, const std::string& ids) {
    const TakingBase taking;
    if (!taking) return false;
    ensureBaseRoot();
    const fs::path temporary = baseRoot() / ("." + mac + ".json.clone");
    removeTemporary(temporary);
    const fs::path list = library / "library.json";
    // A save's list queued while this one is copied is newer, and stays queued.
    std::uint64_t savesBefore;
    {
        std::lock_guard guard(state().lock);
        savesBefore = state().savesToTake;
    }
    bool cloned = false;
    {
        Descriptor in(LibraryReading::openList(library));
        Descriptor out(in.fd < 0 ? -1 : createFresh(temporary));
        cloned = out.fd >= 0 && copyContent(in.fd, out.fd, false) && ::fsync(out.fd) == 0;
    }
    if (cloned && fileStamp(list) == stamp && tagBase(temporary, stamp, ids) &&
        commitBase(temporary, mac, 0, true, savesBefore))
        return true;
    removeTemporary(temporary);
    return false;
}

namespace {

// The queued base writes are finished when the process ends, however it ends but by _Exit (which the
// application's own end calls finishBasesAtQuit before).
void flushAtExit() {
    bool observed;
    {
        std::lock_guard guard(state().lock);
        observed = state().exitFlushAdded;
        state().exitFlushAdded = true;
    }
    if (!observed) {
        baseQueue(); // made before the handler, so that it outlives it
        std::atexit([] { finishBasesAtQuit(kQuitPatience); });
        std::at_quick_exit([] { finishBasesAtQuit(kQuitPatience); });
    }
}

} // namespace

void keepBase(const std::string& mac, const std::string& stamp, std::string bytes, std::string_view ids) {
    {
        std::lock_guard guard(state().lock);
        if (state().basesClosed) return;
        State::PendingBase pending;
        pending.stamp = stamp;
        pending.bytes = std::move(bytes);
        pending.ids = std::string(ids);
        state().pendingBases[mac] = std::move(pending);
    }
    flushAtExit();
    baseQueue().async([mac] { flushPendingBase(mac); });
}

void takeBaseLater(const fs::path& library, const std::string& mac, const std::string& stamp,
                   std::shared_ptr<const Manifest> saved, bool pretty, std::string ids) {
    std::uint64_t number;
    {
        std::lock_guard guard(state().lock);
        if (state().basesClosed) return;
        number = ++state().savesToTake;
        State::PendingBase pending;
        pending.stamp = stamp;
        pending.ids = std::move(ids);
        pending.library = library;
        pending.saved = std::move(saved);
        pending.pretty = pretty;
        pending.number = number;
        state().pendingBases[mac] = std::move(pending);
    }
    flushAtExit();
    // Of saves that follow each other closely, only the last one's list is taken, once the library
    // has been quiet a while: each taking copies and flushes the whole list again, beside the next
    // save's own writing.
    baseQueue().asyncAfter(kQuietBeforeBase, [mac, number] {
        {
            std::lock_guard guard(state().lock);
            auto found = state().pendingBases.find(mac);
            if (found == state().pendingBases.end() || found->second.number != number) return;
            // Taken once the hold ends.
            if (state().basesHeld) {
                state().dueWhileHeld.insert(mac);
                return;
            }
        }
        flushPendingBase(mac);
    });
}

void flushPendingBase(const std::string& mac) {
    State::PendingBase pending;
    std::int64_t expected = 0;
    {
        std::lock_guard guard(state().lock);
        State& journal = state();
        if (cutOff()) return;
        auto found = journal.pendingBases.find(mac);
        if (auto generation = journal.baseGenerations.find(mac); generation != journal.baseGenerations.end())
            expected = generation->second;
        if (found == journal.pendingBases.end()) return;
        pending = std::move(found->second);
        journal.pendingBases.erase(found);
    }
    if (pending.saved) {
        if (cloneBase(pending.library, mac, pending.stamp, pending.ids)) return;
        // The list was written from the manifest, so its encoding is the bytes that were written.
        try {
            pending.bytes = manifestText(*pending.saved, pending.pretty);
        } catch (...) {
            return;
        }
    }
    ensureBaseRoot();
    const fs::path temporary = baseRoot() / ("." + mac + ".json.write");
    removeTemporary(temporary);
    if (!writeWhole(temporary, pending.bytes) || !tagBase(temporary, pending.stamp, pending.ids) ||
        !commitBase(temporary, mac, expected, false))
        removeTemporary(temporary);
}

void flushPendingBases() {
    std::vector<std::string> macs;
    {
        std::lock_guard guard(state().lock);
        for (const auto& [mac, pending] : state().pendingBases) macs.push_back(mac);
    }
    for (const std::string& mac : macs) flushPendingBase(mac);
}

void flushBasesAtExit() {
    baseQueue().sync([] { flushPendingBases(); });
}

bool finishBasesAtQuit(std::chrono::milliseconds most) {
    const auto deadline = std::chrono::steady_clock::now() + most;
    {
        std::lock_guard guard(state().lock);
        state().basesClosed = true;
    }
    baseQueue().async([] { flushPendingBases(); });
    if (baseQueue().waitForQueued(most) && noneTakingBy(deadline)) return true;
    state().basesCutOff = true;
    // The writes under way look at the cut-off at each step; one that does not come to a look in this
    // time (a long list still being encoded) ends with the process, its temporary left to the next
    // write of that base.
    const auto grace = std::chrono::seconds(5);
    baseQueue().waitForQueued(grace);
    noneTakingBy(std::chrono::steady_clock::now() + grace);
    return false;
}

void forgetBase(const std::string& mac) {
    flushBasesAtExit();
    const fs::path base = baseFile(mac);
    removeQuietly(base);
    for (std::string_view name : kAttributes) removeQuietly(ExtendedAttributes::sidecarFor(base, name));
    std::lock_guard guard(state().lock);
    std::error_code notEmpty;
    // Removed only when nothing else is in it; the next base kept makes it again.
    if (fs::remove(baseRoot(), notEmpty)) state().basesFolderMade = false;
}

fs::path carryRecordPath(const fs::path& library) {
    fs::path record = baseRoot() / ("carry-" + sha256Hex(resolvedPath(library).string()));
    noteRunEntry(record);
    return record;
}

bool carryIdentity(const fs::path& from, const fs::path& to) {
    auto identity = SyncIdentity::cached(from);
    if (!identity) return false;
    flushBasesAtExit();
    ensureBaseRoot();
    try {
        writeReplacing(carryRecordPath(to), identity->mac);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void carryBases(const fs::path& library, const std::string& mac) {
    const TakingBase taking;
    if (!taking) return;
    const fs::path record = carryRecordPath(library);
    auto text = readFile(record);
    if (!text) return;
    const std::string old = validUtf8(*text);
    if (old == mac) return;
    removeQuietly(record);
    // The record names a file in the root: anything that is not a plain id names nothing here.
    if (!SyncIdentity::isPathSafe(old) || !hasBase(old)) return;
    {
        std::lock_guard guard(state().lock);
        ++state().baseGenerations[mac];
        state().pendingBases.erase(mac);
    }
    copyEverything(baseFile(old), baseFile(mac));

    const fs::path from = baseRoot() / (old + "-canvas");
    const fs::path to = baseRoot() / (mac + "-canvas");
    noteRunEntry(to);
    std::error_code ignored;
    fs::create_directories(to, ignored);
    std::error_code listing;
    for (fs::directory_iterator entry(from, listing), end; !listing && entry != end; entry.increment(listing)) {
        const std::string name = entry->path().filename().string();
        if (name.front() == '.' && name != ".begun" && name != ".pending") continue;
        std::error_code kind;
        if (entry->is_directory(kind)) {
            std::error_code copyError;
            fs::remove_all(to / name, copyError);
            fs::copy(entry->path(), to / name, fs::copy_options::recursive, copyError);
        } else {
            copyEverything(entry->path(), to / name);
        }
    }
}

void holdLibrary(const std::string& key, const fs::path& library, const std::string& mac, const std::string& reason) {
    {
        std::lock_guard guard(state().lock);
        auto [entry, fresh] = state().heldLibraries.try_emplace(key, reason);
        if (!fresh && entry->second == reason) return;
        entry->second = reason;
    }
    fs::path folder = SyncIdentity::syncFolder(library) / "held";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    JSONWriter writer(false);
    writer.writeObject([&](ObjectWriter& hold) {
        hold.key("at").writeInteger(wallMillis());
        hold.key("reason").writeString(reason);
        hold.key("v").writeInteger(1);
    });
    try {
        writeReplacing(folder / (mac + ".json"), writer.bytes());
    } catch (const FileError&) {
        // The hold stands in memory; the file only tells the next run.
    }
}

void releaseHold(const fs::path& library, const std::string& mac) {
    removeQuietly(SyncIdentity::syncFolder(library) / "held" / (mac + ".json"));
}

} // namespace roza::Journal
