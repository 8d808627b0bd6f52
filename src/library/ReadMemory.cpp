#include "library/ReadMemory.h"

#include <sys/stat.h>
#include <thread>
#include <time.h>

namespace roza {

namespace {

constexpr std::size_t kPathsKept = 2;

// The key of a path: its folder with symbolic links resolved, and its own name.
std::string keyOf(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::weakly_canonical(path.parent_path(), error);
    if (error) folder = path.parent_path().lexically_normal();
    return (folder / path.filename()).string();
}

std::int64_t nanosOf(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

} // namespace

std::chrono::nanoseconds ReadMemory::Stamp::settleTime() {
    static const std::chrono::nanoseconds settle = [] {
        std::chrono::nanoseconds tick{0};
        struct timespec resolution {};
        if (clock_getres(CLOCK_REALTIME_COARSE, &resolution) == 0) tick = std::chrono::nanoseconds(nanosOf(resolution));
        return std::max(tick, std::chrono::nanoseconds(std::chrono::milliseconds(10)));
    }();
    return settle;
}

namespace {

// A file's stamp as stat(2) gives it, and when it may be trusted (nanoseconds of the real-time
// clock); nothing when stat fails or the file system keeps no nanoseconds.
struct Observed {
    ReadMemory::Stamp stamp;
    std::int64_t settlesAt = 0;
};

std::optional<Observed> observe(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    if (info.st_mtim.tv_nsec == 0 && info.st_ctim.tv_nsec == 0) return std::nullopt;
    Observed seen;
    seen.stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    seen.stamp.size = static_cast<std::int64_t>(info.st_size);
    seen.stamp.modified = {static_cast<std::int64_t>(info.st_mtim.tv_sec),
                           static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
    seen.stamp.changed = {static_cast<std::int64_t>(info.st_ctim.tv_sec),
                          static_cast<std::int64_t>(info.st_ctim.tv_nsec)};
    seen.settlesAt = std::max(nanosOf(info.st_mtim), nanosOf(info.st_ctim)) + ReadMemory::Stamp::settleTime().count();
    return seen;
}

std::int64_t nowNanos() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return nanosOf(now);
}

} // namespace

std::optional<ReadMemory::Stamp> ReadMemory::Stamp::read(const std::filesystem::path& path) {
    auto seen = observe(path);
    if (!seen || nowNanos() < seen->settlesAt) return std::nullopt;
    return seen->stamp;
}

std::optional<ReadMemory::Stamp> ReadMemory::Stamp::readSettled(const std::filesystem::path& path) {
    auto seen = observe(path);
    if (!seen) return std::nullopt;
    const std::int64_t left = seen->settlesAt - nowNanos();
    if (left <= 0) return seen->stamp;
    if (left > settleTime().count()) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::nanoseconds(left));
    return read(path);
}

ReadMemory& ReadMemory::shared() {
    static ReadMemory memory;
    return memory;
}

template <class Value>
std::shared_ptr<const Value> ReadMemory::cached(Map<Value>& map, const std::filesystem::path& path) {
    auto seen = observe(path);
    if (!seen) return nullptr;
    std::string key = keyOf(path);
    std::shared_ptr<const Value> value;
    {
        std::lock_guard guard(lock_);
        auto it = map.find(key);
        if (it == map.end() || !(it->second.stamp == seen->stamp)) return nullptr;
        if (nowNanos() >= seen->settlesAt) return it->second.value;
        if (!it->second.settling) return nullptr;
        value = it->second.value;
    }
    // What the store has just written: parsing it again would cost more than the rest of the wait.
    // Never longer than the settle time, should the clock have been set back meanwhile.
    const std::int64_t left = seen->settlesAt - nowNanos();
    if (left > Stamp::settleTime().count()) return nullptr;
    if (left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(left));
    auto settled = Stamp::read(path);
    return settled && *settled == seen->stamp ? value : nullptr;
}

template <class Value>
void ReadMemory::store(Map<Value>& map, const std::filesystem::path& path, const Stamp& stamp,
                       std::shared_ptr<const Value> value, bool settling, std::shared_ptr<const Value> repaired) {
    std::string key = keyOf(path);
    std::lock_guard guard(lock_);
    // Entries are never dropped one by one: a third path empties the map.
    if (map.find(key) == map.end() && map.size() >= kPathsKept) map.clear();
    map.insert_or_assign(std::move(key), Entry<Value>{stamp, std::move(value), settling, std::move(repaired)});
}

std::shared_ptr<const Manifest> ReadMemory::cachedManifest(const std::filesystem::path& file) {
    return cached(manifests_, file);
}

std::shared_ptr<const Manifest> ReadMemory::rememberManifest(std::shared_ptr<const Manifest> manifest,
                                                             const std::filesystem::path& file,
                                                             const std::optional<Stamp>& before) {
    if (!before || !manifest) return manifest;
    auto after = Stamp::read(file);
    if (!after || !(*after == *before)) return manifest;
    {
        // Another reader's parse of the very same file kept first: its list serves this reader too.
        std::lock_guard guard(lock_);
        auto it = manifests_.find(keyOf(file));
        if (it != manifests_.end() && it->second.stamp == *after && it->second.value) return it->second.value;
    }
    // A list that did not read as a whole is kept too: read again unchanged, it would read the same,
    // and a damaged list of 100,000 items parsed at every look kept a processor busy. The store
    // still never writes it (its save refuses it), and never keeps one of its own.
    store(manifests_, file, *after, manifest);
    return manifest;
}

void ReadMemory::storeManifest(std::shared_ptr<const Manifest> manifest, const std::filesystem::path& file,
                               const Stamp& stamp) {
    if (!manifest || manifest->fileUnreadable) return;
    store(manifests_, file, stamp, std::move(manifest));
}

void ReadMemory::storeWritten(std::shared_ptr<const Manifest> manifest, const std::filesystem::path& file,
                              bool repaired) {
    if (!manifest || manifest->fileUnreadable) return;
    auto seen = observe(file);
    // A file dated ahead of the clock is not trusted until the clock has passed its date.
    const std::int64_t left = seen ? seen->settlesAt - nowNanos() : 0;
    if (!seen || left > Stamp::settleTime().count()) return;
    std::shared_ptr<const Manifest> itsRepair = repaired ? manifest : nullptr;
    store(manifests_, file, seen->stamp, std::move(manifest), left > 0, std::move(itsRepair));
}

void ReadMemory::storeManifest(Manifest manifest, const std::filesystem::path& file, const Stamp& stamp) {
    if (manifest.fileUnreadable) return;
    storeManifest(std::make_shared<const Manifest>(std::move(manifest)), file, stamp);
}

std::shared_ptr<const Manifest> ReadMemory::cachedRepair(const std::filesystem::path& file,
                                                         const std::shared_ptr<const Manifest>& list) {
    if (!list) return nullptr;
    const std::string key = keyOf(file);
    std::lock_guard guard(lock_);
    auto it = manifests_.find(key);
    if (it == manifests_.end() || it->second.value != list) return nullptr;
    return it->second.repaired;
}

std::shared_ptr<const Manifest> ReadMemory::heldManifest(const std::filesystem::path& file) {
    const std::string key = keyOf(file);
    std::lock_guard guard(lock_);
    auto it = manifests_.find(key);
    return it == manifests_.end() ? nullptr : it->second.value;
}

std::shared_ptr<const Manifest> ReadMemory::heldRepair(const std::filesystem::path& file) {
    const std::string key = keyOf(file);
    std::lock_guard guard(lock_);
    auto it = manifests_.find(key);
    return it == manifests_.end() ? nullptr : it->second.repaired;
}

void ReadMemory::rememberRepair(const std::filesystem::path& file, const std::shared_ptr<const Manifest>& list,
                                std::shared_ptr<const Manifest> repaired) {
    if (!list || !repaired) return;
    const std::string key = keyOf(file);
    std::lock_guard guard(lock_);
    auto it = manifests_.find(key);
    if (it != manifests_.end() && it->second.value == list) it->second.repaired = std::move(repaired);
}

std::shared_ptr<const ReadMemory::ThumbNames> ReadMemory::cachedListing(const std::filesystem::path& folder) {
    return cached(listings_, folder);
}

void ReadMemory::storeListing(std::shared_ptr<const ThumbNames> names, const std::filesystem::path& folder,
                              const std::optional<Stamp>& before) {
    if (!before || Stamp::read(folder) != before) return;
    store(listings_, folder, *before, std::move(names));
}

void ReadMemory::clear() {
    std::lock_guard guard(lock_);
    manifests_.clear();
    listings_.clear();
}

} // namespace roza
