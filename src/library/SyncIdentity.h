#pragma once

// A library's identity for sync, and its sync folder ".roza-sync". "identity.json" names the library
// by an id that travels with the folder wherever it is copied or synced; "macs" holds one record for
// every pairing of a machine (and user) with a copy of the library folder. The identity is made
// lazily, under the library line, and kept in a process-wide cache; nothing here ever overwrites a
// record, and nothing throws.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

struct SyncIdentity {
    std::string library;     // "l" and 32 hexadecimal digits when made here
    std::string mac;         // this machine's id for this library folder: "m" and 16 digits
    std::string incarnation; // 16 hexadecimal digits, fresh for every identity the cache builds

    bool operator==(const SyncIdentity&) const = default;

    using Path = std::filesystem::path;

    // The library's sync folder: ".roza-sync", or the older "sync" while it holds records that
    // could not be moved (they move only under the library line). Not created here.
    static Path syncFolder(const Path& library);
    // Loads or makes the identity. With `wait` it waits for the library line, else it gives up at
    // once when the line is busy. Nothing for a library open in the other flavour, moved away, or
    // without "library.json"; a failed attempt is remembered for 30 seconds.
    static std::optional<SyncIdentity> ofLibrary(const Path& library, bool wait);
    static std::optional<SyncIdentity> cached(const Path& library);
    // The library id, from the cache or "identity.json"; never writes.
    static std::optional<std::string> libraryId(const Path& library);
    // The cached identity with a new incarnation (stored back), or nothing when none is cached.
    static std::optional<SyncIdentity> renewIncarnation(const Path& library);
    static void forgetCached();
    static void forgetCachedFor(const Path& library);
    // Sets aside a ".roza-sync" that has no library beside it, so a new library never takes over
    // the records of one that is gone.
    static void setAsideStaleRecords(const Path& folder);
    // True when the file is not on this machine yet (a cloud placeholder, or pretended), and then
    // its download is asked for.
    static bool fetchIfInCloud(const Path& file);
    // ".roza-sync/identity.json", then "sync/identity.json".
    static std::vector<Path> identityFileCandidates(const Path& library);
    // Writes the file only when none of that name exists: whole or not at all. True when this call
    // made it.
    static bool writeOnce(std::string_view bytes, const Path& file);
    // The name of another machine that has the library, or nothing (also when this one has it).
    static std::optional<std::string> otherMacName(const Path& library);

    // The first 8 bytes of the SHA-256 of the text, as 16 lower-case hexadecimal digits.
    static std::string sha256Hex(std::string_view text);
    // `count` secure random bytes as 2 × count lower-case hexadecimal digits.
    static std::string randomHex(std::size_t count);
    // Which copy of a library folder this is, on this machine: its volume and its inode with its
    // birth time (or its path).
    static std::string folderKey(const Path& folder);
    // Which machine and user: the library id, the hardware id (else the machine stamp), the user id.
    static std::string macKey(std::string_view libraryId);
    // The stand-in for the hardware id, "mac-stand-in" in the flavour's support folder; made once.
    static std::string machineStamp();
    // The same for a given file, uncached.
    static std::string machineStampIn(const Path& file);

    // Whether an id read from a file can name a file or folder: not empty, not "." or "..", and no
    // "/", "\", '"' or control character.
    static bool isPathSafe(std::string_view id);
    // The text of "identity.json" and of a machine record.
    static std::string identityText(std::string_view libraryId, std::uint64_t madeMillis);
    static std::string macRecordText(std::string_view folderKey, std::string_view macKey, std::string_view mac,
                                     std::uint64_t madeMillis, std::string_view name);
};

} // namespace roza
