#pragma once

// Which cloud service, if any, holds a folder, and why the program thinks so.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

// What a person reads for the Mac's iCloud Drive, which no client here keeps (a stored record or a
// path another computer names): the folder a sync app keeps, as a sync folder of no known name is
// called. The service's kind, stored records and paths keep its own name.
inline constexpr std::string_view kICloudWord = "the sync folder";

struct CloudPlace {
    enum class Service { icloud, google, dropbox, onedrive, box, other };
    enum class Why { path, mirror, volume, ubiquitous };

    Service service = Service::other;
    std::optional<std::string> account; // never shown in words
    Why why = Why::path;

    bool operator==(const CloudPlace&) const = default;

    static std::string_view rawText(Service service);
    static std::string_view rawText(Why why);
    // The word a progress line names the service by; "the cloud" without a place.
    static std::string_view progressWord(const std::optional<CloudPlace>& place);

    // The path rules, on standardized paths.
    static std::optional<CloudPlace> fromPath(std::string_view path, std::string_view homePath);
    // The rule for a folder name in "Library/CloudStorage".
    static CloudPlace fromStorageFolder(std::string_view name);
    // The full answer, remembered for the process: the path rules on the real paths, then the folders
    // Google Drive mirrors, then the ubiquity check. An unknown ubiquity answer is not remembered.
    static std::optional<CloudPlace> classify(const std::filesystem::path& folder, const std::filesystem::path& home);
    // A remembered answer, else the path rules alone. Never touches the disk.
    static std::optional<CloudPlace> classifyByPath(const std::filesystem::path& folder,
                                                    const std::filesystem::path& home);
    // "Downloading from Dropbox… 1,204 of 10,404", numbers grouped for `locale` (the user's
    // locale when empty).
    static std::string downloadingText(const std::optional<CloudPlace>& place, std::int64_t done, std::int64_t total,
                                       const std::string& locale = "");

    enum class Ubiquity { inCloud, notInCloud, unknown };
    // Whether the system keeps the folder as an iCloud item. Linux keeps none: always notInCloud.
    static Ubiquity isUbiquitous(const std::filesystem::path& folder);
    // The replaceable ubiquity check (checks put their own answers in place); isUbiquitous by default.
    static std::function<Ubiquity(const std::filesystem::path&)>& ubiquityCheck();

    // The process-wide answer cache; a remembered absence of any place is an answer too.
    struct Cache {
        std::mutex lock;
        std::map<std::string, std::optional<CloudPlace>> answers;
        std::int64_t lookups = 0;
    };
    static Cache& cache();
    // The cache key of a folder under a home folder.
    static std::string key(std::string_view homePath, std::string_view folderPath);
    // A path without "." and ".." pieces or a trailing slash; links are not resolved.
    static std::string standardizedPath(const std::filesystem::path& path);
};

} // namespace roza
