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

std::optional<ReadMemory::Stamp> ReadMemory::Stamp::read(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    if (info.st_mtim.tv_nsec == 0 && info.st_ctim.tv_nsec == 0) return std::nullopt;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    std::int64_t latest = std::max(nanosOf(info.st_mtim), nanosOf(info.st_ctim));
    if (nanosOf(now) - latest < settleTime().count()) return std::nullopt;
    Stamp stamp;
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.modified = {static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
    stamp.changed = {static_cast<std::int64_t>(info.st_ctim.tv_sec), static_cast<std::int64_t>(info.st_ctim.tv_nsec)};
    return stamp;
}

std::optional<ReadMemory::Stamp> ReadMemory::Stamp::readSettled(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t age = nanosOf(now) - std::max(nanosOf(info.st_mtim), nanosOf(info.st_ctim));
    if (age >= 0 && age < settleTime().count())
        std::this_thread::sleep_for(std::chrono::nanoseconds(settleTime().count() - age));
    return read(path);
}

ReadMemory& ReadMemory::shared() {
    static ReadMemory memory;
    return memory;
}

template <class Value>
std::shared_ptr<const Value> ReadMemory::cached(Map<Value>& map, const std::filesystem::path& path) {
    auto stamp = Stamp::read(path);
    if (!stamp) return nullptr;
    std::string key = keyOf(path);
    std::lock_guard guard(lock_);
    auto it = map.find(key);
    if (it == map.end() || !(it->second.stamp == *stamp)) return nullptr;
    return it->second.value;
}

template <class Value>
void ReadMemory::store(Map<Value>& map, const std::filesystem::path& path, const Stamp& stamp,
                       std::shared_ptr<const Value> value) {
    std::string key = keyOf(path);
    std::lock_guard guard(lock_);
    // Entries are never dropped one by one: a third path empties the map.
    if (map.find(key) == map.end() && map.size() >= kPathsKept) map.clear();
    map.insert_or_assign(std::move(key), Entry<Value>{stamp, std::move(value)});
}

std::shared_ptr<const Manifest> ReadMemory::cachedManifest(const std::filesystem::path& file) {
    return cached(manifests_, file);
}

void ReadMemory::rememberManifest(std::shared_ptr<const Manifest> manifest, const std::filesystem::path& file,
                                  const std::optional<Stamp>& before) {
    if (!before) return;
    auto after = Stamp::read(file);
    if (after && *after == *before) storeManifest(std::move(manifest), file, *after);
}

void ReadMemory::storeManifest(std::shared_ptr<const Manifest> manifest, const std::filesystem::path& file,
                               const Stamp& stamp) {
    if (!manifest || manifest->fileUnreadable) return;
    store(manifests_, file, stamp, std::move(manifest));
}

void ReadMemory::storeManifest(Manifest manifest, const std::filesystem::path& file, const Stamp& stamp) {
    if (manifest.fileUnreadable) return;
    storeManifest(std::make_shared<const Manifest>(std::move(manifest)), file, stamp);
}

std::shared_ptr<const ReadMemory::ThumbNames> ReadMemory::cachedListing(const std::filesystem::path& folder) {
    return cached(listings_, folder);
}

void ReadMemory::storeListing(std::shared_ptr<const ThumbNames> names, const std::filesystem::path& folder) {
    auto stamp = Stamp::read(folder);
    if (!stamp) return;
    store(listings_, folder, *stamp, std::move(names));
}

void ReadMemory::clear() {
    std::lock_guard guard(lock_);
    manifests_.clear();
    listings_.clear();
}

} // namespace roza
