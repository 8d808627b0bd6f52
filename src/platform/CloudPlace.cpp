/*
 * Works out which cloud service holds a folder, from path rules first and then from costlier
 * checks. classify resolves the paths, tries the rules, the mirrored folders and the ubiquity
 * check in turn, and stops at the first answer. It stores that answer in a cache under one lock,
 * where classifyByPath, which works on the text of the paths alone, can find it later. The rules
 * compare whole path pieces, so a folder whose name merely starts like another's doesn't match it.
 */
#include "platform/CloudPlace.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "base/Text.h"
#include "platform/GoogleDrive.h"

#include <algorithm>
#include <cstdlib>

#include <memory>
#include <vector>

namespace roza {

std::string_view CloudPlace::rawText(Service service) {
    switch (service) {
    case Service::icloud:
        return "icloud";
    case Service::google:
        return "google";
    case Service::dropbox:
        return "dropbox";
    case Service::onedrive:
        return "onedrive";
    case Service::box:
        return "box";
    case Service::other:
        return "other";
    }
    return "other";
}

std::string_view CloudPlace::rawText(Why why) {
    switch (why) {
    case Why::path:
        return "path";
    case Why::mirror:
        return "mirror";
    case Why::volume:
        return "volume";
    case Why::ubiquitous:
        return "ubiquitous";
    }
    return "path";
}

std::string_view CloudPlace::progressWord(const std::optional<CloudPlace>& place) {
    if (!place) return "the cloud";
    switch (place->service) {
    case Service::icloud:
        return kICloudWord;
    case Service::google:
        return "Google Drive";
    case Service::dropbox:
        return "Dropbox";
    case Service::onedrive:
        return "OneDrive";
    case Service::box:
        return "Box";
    case Service::other:
        return "a cloud folder";
    }
    return "a cloud folder";
}

CloudPlace CloudPlace::fromStorageFolder(std::string_view name) {
    std::vector<std::string_view> parts;
    // Only the first dash splits, so "OneDrive-A-B" gives "OneDrive" and "A-B". Empty halves are
    // dropped: "Box-" has one part, and "-Box" is read as "Box".
    auto dash = name.find('-');
    std::string_view first = name.substr(0, dash);
    std::string_view second = dash == std::string_view::npos ? std::string_view() : name.substr(dash + 1);
    if (!first.empty()) parts.push_back(first);
    if (!second.empty()) parts.push_back(second);

    CloudPlace place;
    place.why = Why::path;
    std::string_view head = parts.empty() ? std::string_view() : parts[0];
    if (head == "GoogleDrive")
        place.service = Service::google;
    else if (head == "Dropbox")
        place.service = Service::dropbox;
    else if (head == "OneDrive")
        place.service = Service::onedrive;
    else if (head == "Box")
        place.service = Service::box;
    else
        place.service = Service::other;
    if (place.service == Service::google && parts.size() == 2) {
        // The account ends before " (": "GoogleDrive-studio (1)" gives "studio". Without that mark
        // find returns npos and the whole part is kept.
        std::string_view account = parts[1].substr(0, parts[1].find(" ("));
        if (!account.empty()) place.account = std::string(account);
    }
    return place;
}

namespace {

// The size test must come first, because std::equal reads as many pieces as start has.
bool beginsWith(const std::vector<std::string_view>& pieces, const std::vector<std::string_view>& start) {
    return pieces.size() >= start.size() && std::equal(start.begin(), start.end(), pieces.begin());
}

// The folders the Linux clients keep by default, by the same rule as the storage folders: "Dropbox"
// and "Dropbox (…)", "OneDrive" and "OneDrive - …", and "Nextcloud" in the home folder; GNOME's own
// mount of a Google Drive account under $XDG_RUNTIME_DIR/gvfs.
std::optional<CloudPlace> fromLinuxFolder(const std::vector<std::string_view>& folder,
                                          const std::vector<std::string_view>& home) {
    using Service = CloudPlace::Service;
    using Why = CloudPlace::Why;
    // The folder must lie deeper than the home folder itself, which also makes the index
    // home.size() valid.
    if (folder.size() > home.size() && beginsWith(folder, home)) {
        const std::string_view name = folder[home.size()];
        if (name == "Dropbox" || name.starts_with("Dropbox ("))
            return CloudPlace{Service::dropbox, std::nullopt, Why::path};
        if (name == "OneDrive" || name.starts_with("OneDrive - "))
            return CloudPlace{Service::onedrive, std::nullopt, Why::path};
        if (name == "Nextcloud") return CloudPlace{Service::other, std::nullopt, Why::path};
    }
    // With "/run/user/1000" the mount's pieces are run, user, 1000 and gvfs, so the fifth piece of
    // the folder has to start with "google-drive:". An unset or empty variable skips the rule.
    if (const auto runtime = Environment::value("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
        auto mounts = splitNonEmpty(*runtime, '/');
        mounts.push_back("gvfs");
        if (folder.size() > mounts.size() && beginsWith(folder, mounts) &&
            folder[mounts.size()].starts_with("google-drive:"))
            return CloudPlace{Service::google, std::nullopt, Why::volume};
    }
    return std::nullopt;
}

} // namespace

std::optional<CloudPlace> CloudPlace::fromPath(std::string_view path, std::string_view homePath) {
    auto folder = splitNonEmpty(path, '/');
    auto home = splitNonEmpty(homePath, '/');
    // Two pieces below home aren't enough: with home "/home/ana", "/home/ana/Library/CloudStorage"
    // has four pieces and isn't a place, while "/home/ana/Library/CloudStorage/Dropbox" has five
    // and is. The test also keeps the three lookups past home within range.
    if (folder.size() > home.size() + 2) {
        bool inHome = true;
        for (std::size_t i = 0; i < home.size() && inHome; ++i) inHome = folder[i] == home[i];
        if (inHome && folder[home.size()] == "Library") {
            std::string_view second = folder[home.size() + 1];
            if (second == "Mobile Documents") return CloudPlace{Service::icloud, std::nullopt, Why::path};
            if (second == "CloudStorage") return fromStorageFolder(folder[home.size() + 2]);
        }
    } else if (folder.size() < 2) {
        return std::nullopt;
    }
    // Reached also by long paths that matched nothing under "Library", so the remaining rules
    // still get their turn.
    if (auto place = fromLinuxFolder(folder, home)) return place;
    if (folder.size() >= 2 && folder[0] == "Volumes" &&
        (folder[1] == "GoogleDrive" || folder[1].starts_with("GoogleDrive-")))
        return CloudPlace{Service::google, std::nullopt, Why::volume};
    return std::nullopt;
}

CloudPlace::Cache& CloudPlace::cache() {
    // Allocated once and never deleted, so code that still runs while statics are destroyed at
    // exit can take its lock.
    static Cache* shared = new Cache;
    return *shared;
}

std::string CloudPlace::key(std::string_view homePath, std::string_view folderPath) {
    // The line break keeps the two paths apart: without it, home "/a" with folder "/b/c" and home
    // "/a/b" with folder "/c" would share a key.
    return std::string(homePath) + "\n" + std::string(folderPath);
}

std::string CloudPlace::standardizedPath(const std::filesystem::path& path) {
    // lexically_normal keeps a trailing slash, so the loop below strips it; a lone "/" stays.
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

CloudPlace::Ubiquity CloudPlace::isUbiquitous(const std::filesystem::path&) { return Ubiquity::notInCloud; }

std::function<CloudPlace::Ubiquity(const std::filesystem::path&)>& CloudPlace::ubiquityCheck() {
    // Handed out by reference without a lock, so a replacement has to be in place before other
    // threads classify.
    static auto* check = new std::function<Ubiquity(const std::filesystem::path&)>(isUbiquitous);
    return *check;
}

std::optional<CloudPlace> CloudPlace::classify(const std::filesystem::path& folder, const std::filesystem::path& home) {
    const std::string realFolder = resolvedPath(folder).string();
    const std::string realHome = resolvedPath(home).string();
    const std::string realKey = key(realHome, realFolder);
    const std::string plainKey = key(standardizedPath(home), standardizedPath(folder));
    {
        // The lock covers only the lookup and is let go before the slow checks. Two threads may
        // therefore both miss and work out the same folder; each then stores its answer. lookups
        // counts these misses.
        std::lock_guard guard(cache().lock);
        auto found = cache().answers.find(realKey);
        // The stored value may itself be none, which is returned as a finished answer.
        if (found != cache().answers.end()) return found->second;
        ++cache().lookups;
    }
    std::optional<CloudPlace> answer = fromPath(realFolder, realHome);
    if (!answer) {
        const auto pieces = splitNonEmpty(realFolder, '/');
        for (const std::string& root : GoogleDrive::mirrorRoots(realHome)) {
            // The root is resolved like the folder, so a link in either path doesn't hide the
            // match.
            const std::string realRoot = resolvedPath(root).string();
            if (beginsWith(pieces, splitNonEmpty(realRoot, '/'))) {
                answer = CloudPlace{Service::google, std::nullopt, Why::mirror};
                break;
            }
        }
    }
    if (!answer) {
        switch (ubiquityCheck()(realFolder)) {
        case Ubiquity::unknown:
            // Returns before the store below, so the next call asks again instead of keeping a
            // none that was never certain.
            return std::nullopt;
        case Ubiquity::inCloud:
            answer = CloudPlace{Service::icloud, std::nullopt, Why::ubiquitous};
            break;
        case Ubiquity::notInCloud:
            break;
        }
    }
    std::lock_guard guard(cache().lock);
    cache().answers[realKey] = answer;
    // classifyByPath doesn't resolve links and so looks under the plain key; without this second
    // entry it would miss the answer for a folder reached through a link.
    cache().answers[plainKey] = answer;
    return answer;
}

std::optional<CloudPlace> CloudPlace::classifyByPath(const std::filesystem::path& folder,
                                                     const std::filesystem::path& home) {
    const std::string folderPath = standardizedPath(folder);
    const std::string homePath = standardizedPath(home);
    {
        std::lock_guard guard(cache().lock);
        auto found = cache().answers.find(key(homePath, folderPath));
        if (found != cache().answers.end()) return found->second;
    }
    // Not stored: a none from the path rules alone would otherwise stop classify from trying the
    // mirrored folders and the ubiquity check.
    return fromPath(folderPath, homePath);
}

std::string CloudPlace::downloadingText(const std::optional<CloudPlace>& place, std::int64_t done, std::int64_t total,
                                        const std::string& locale) {
    return "Downloading from " + std::string(progressWord(place)) + "\u2026 " + groupedWhole(done, locale) + " of " +
           groupedWhole(total, locale);
}

} // namespace roza
