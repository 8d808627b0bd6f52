#pragma once

// The one read cache of the process: the parsed manifest of each `library.json` (and, once a reading
// has made it, the same manifest repaired) and the listing of each "thumbs" folder, with a stat(2)
// stamp of the file or folder, handed out again only while the stamp is unchanged. At most two paths
// of each kind are kept. Paths are keyed after resolving symbolic links, so every spelling of a folder
// finds the same entry.

#include "base/Text.h"
#include "library/Manifest.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace roza {

class ReadMemory {
public:
    struct Stamp {
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::array<std::int64_t, 2> modified{}; // seconds, nanoseconds
        std::array<std::int64_t, 2> changed{};  // seconds, nanoseconds
        bool operator==(const Stamp&) const = default;

        // The stamp of a path, or nothing when it cannot be trusted to change with the file: stat
        // fails; neither time has nanoseconds (a file system too coarse to tell rewrites apart); or
        // the file changed within settleTime() of now, since a rewrite of the same size within the
        // file system's clock tick keeps every field of the stamp.
        static std::optional<Stamp> read(const std::filesystem::path& path);
        // The same, but a file changed within settleTime() of now is waited for until its stamp can be
        // trusted: for a reader off the main thread that would otherwise parse a list it cannot keep,
        // so that the next reader parses it again. Nothing, without a wait, for times ahead of that.
        static std::optional<Stamp> readSettled(const std::filesystem::path& path);
        // How long after a change a file's times can be trusted: the tick of the clock that file
        // times come from, and never less than the 10 ms granularity of the coarsest time stamps in use.
        static std::chrono::nanoseconds settleTime();
    };

    using ThumbNames = std::unordered_set<std::string, TextHash, std::equal_to<>>;

    static ReadMemory& shared();

    // The manifest cached for this library.json while its stamp is unchanged.
    std::shared_ptr<const Manifest> cachedManifest(const std::filesystem::path& file);
    // Keeps a manifest just parsed when the file's stamp now is still `before`, the stamp taken before
    // the file was read; a file that changed during the read is not kept. A list that did not read
    // whole is kept as well, so that an unchanged damaged list is not parsed again. Gives the manifest to read
    // on with: the one kept already for the very same file where another reader parsed it at the
    // same time, so that every reading of one file holds the same items; else `manifest`.
    std::shared_ptr<const Manifest> rememberManifest(std::shared_ptr<const Manifest> manifest,
                                                     const std::filesystem::path& file,
                                                     const std::optional<Stamp>& before);
    // Keeps a manifest (as parsed, or as the store wrote it) under the file's stamp. A manifest of an
    // unreadable file is never kept.
    void storeManifest(std::shared_ptr<const Manifest> manifest, const std::filesystem::path& file, const Stamp& stamp);
    void storeManifest(Manifest manifest, const std::filesystem::path& file, const Stamp& stamp);
    // Keeps the manifest the store has just renamed into place as this file, under the file's stamp
    // now, which is not trusted until settleTime() has passed since the rename. A look that finds it
    // sooner waits out the rest of that time, as the store would otherwise have to after every save,
    // and takes it when the stamp then is still the same. With `repaired`, the manifest is kept as its
    // own repaired form too.
    void storeWritten(std::shared_ptr<const Manifest> manifest, const std::filesystem::path& file,
                      bool repaired = false);

    // The repaired form of `list`, when a reading kept it beside that list as this file's cached
    // manifest; nothing once the file's entry holds another list.
    std::shared_ptr<const Manifest> cachedRepair(const std::filesystem::path& file,
                                                 const std::shared_ptr<const Manifest>& list);
    // The manifest the file's entry holds, whatever the file's stamp now: the list read or written
    // last, for a reading of the file as it is now to take its unchanged items from.
    std::shared_ptr<const Manifest> heldManifest(const std::filesystem::path& file);
    // The repaired form the file's entry holds, whatever the file's stamp now: a list the repair
    // once left as it is, for a writer to tell whether its own list needs the repair.
    std::shared_ptr<const Manifest> heldRepair(const std::filesystem::path& file);
    // Keeps `repaired` beside `list` while the file's entry still holds that very list.
    void rememberRepair(const std::filesystem::path& file, const std::shared_ptr<const Manifest>& list,
                        std::shared_ptr<const Manifest> repaired);

    // The names cached for this thumbs folder while its stamp is unchanged.
    std::shared_ptr<const ThumbNames> cachedListing(const std::filesystem::path& folder);
    // Keeps a listing when the folder's stamp now is still `before`, the stamp taken before it was
    // listed: a folder that gained or lost a name while it was listed is not kept.
    void storeListing(std::shared_ptr<const ThumbNames> names, const std::filesystem::path& folder,
                      const std::optional<Stamp>& before);

    void clear();

private:
    template <class Value> struct Entry {
        Stamp stamp;
        std::shared_ptr<const Value> value;
        bool settling = false;                 // kept by storeWritten under a stamp that may not have settled yet
        std::shared_ptr<const Value> repaired; // a manifest's repaired form, once a reading made it
    };
    template <class Value> using Map = std::unordered_map<std::string, Entry<Value>>;

    template <class Value> std::shared_ptr<const Value> cached(Map<Value>& map, const std::filesystem::path& path);
    template <class Value>
    void store(Map<Value>& map, const std::filesystem::path& path, const Stamp& stamp,
               std::shared_ptr<const Value> value, bool settling = false,
               std::shared_ptr<const Value> repaired = nullptr);

    std::mutex lock_;
    Map<Manifest> manifests_;
    Map<ThumbNames> listings_;
};

} // namespace roza
