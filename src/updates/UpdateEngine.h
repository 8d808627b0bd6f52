#pragma once

// Bringing an offered release down and making it safe to hand on: the archive is fetched into
// memory (https only, or http to the loopback interface for a stand-in host; at most 512 MiB),
// checked against its Minisign signature and the version it must name before a byte of it is
// written, then written into a fresh private work folder, where GNU tar unpacks its first ".deb"
// entry and nothing else. Runs on a worker thread; progress is read from another thread.

#include "platform/HttpClient.h"
#include "updates/UpdateFeed.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace roza::UpdateEngine {

inline constexpr std::int64_t kMaxArchiveBytes = std::int64_t(512) << 20;

// The failure texts the updater's failed state carries.
inline constexpr std::string_view kNotDownloaded = "The update could not be downloaded.";
inline constexpr std::string_view kBadSignature = "The update's signature did not check out, so it was not installed.";
inline constexpr std::string_view kNotUnpacked = "The update could not be unpacked.";
inline constexpr std::string_view kNotPutInPlace = "The update could not be put in place.";

// The bytes come in; `expected` is the answer's length, 0 while it is not known.
struct Progress {
    std::atomic<std::int64_t> received{0};
    std::atomic<std::int64_t> expected{0};
};

// The unpacked package, or the failure text.
using Outcome = std::variant<std::filesystem::path, std::string>;

// Where work folders go: "updates" in this flavour's cache folder.
std::filesystem::path workRoot();
// An address the archive may be fetched from: https, or http to the loopback interface.
bool fetchable(std::string_view url);

// Fetches the release's archive into memory, at most kMaxArchiveBytes.
std::variant<std::string, std::string> fetch(const UpdateRelease& release, Progress& progress,
                                             const std::shared_ptr<Http::Abort>& abort = {});
// Checks the bytes with the key (the Base64 of its key file) and the release's signature and
// version; true only when all of them read and pass.
bool signatureChecksOut(std::string_view archive, const UpdateRelease& release, std::string_view keyText);
// Checks, then writes the archive into a new work folder under `root` (older ones removed first) and
// unpacks its first ".deb" entry there.
Outcome verifyAndUnpack(std::string_view archive, const UpdateRelease& release, std::string_view keyText,
                        const std::filesystem::path& root);

} // namespace roza::UpdateEngine
