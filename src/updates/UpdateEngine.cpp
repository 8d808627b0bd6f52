/*
 * Takes a release from its address to an unpacked package on disk, in two steps run in order.
 * First fetch() collects the archive in memory, updating a Progress as it goes; then
 * verifyAndUnpack() checks signature and version, writes the bytes into a new work folder and has
 * tar extract one package. Failures come back as a text in the second alternative of a variant,
 * and a failed write or a tool that does not start is turned into such a text as well.
 */
#include "updates/UpdateEngine.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "base/WebAddress.h"
#include "platform/ChildTool.h"
#include "platform/Places.h"
#include "prefs/Channel.h"
#include "updates/UpdateSignature.h"

#include <sstream>
#include <system_error>

namespace roza::UpdateEngine {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTar = "/usr/bin/tar";
constexpr std::string_view kWorkPrefix = "roza-update-";

// A member name that stays inside the folder it is unpacked into: relative, with no ".." piece.
bool staysInside(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    std::size_t at = 0;
    // Runs up to and including the end, so the empty piece after a final slash is looked at too.
    // Pieces are compared whole: "a..b/x.deb" passes, "a/../x.deb" does not.
    while (at <= name.size()) {
        const auto slash = name.find('/', at);
        const auto piece = name.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        if (piece == "..") return false;
        if (slash == std::string_view::npos) break;
        at = slash + 1;
    }
    return true;
}

// Older work folders go first: a release is downloaded whole each time.
void removeOlderWork(const fs::path& root) {
    std::error_code error;
    for (fs::directory_iterator entry(root, error), end; !error && entry != end; entry.increment(error))
        if (entry->path().filename().string().starts_with(kWorkPrefix)) fs::remove_all(entry->path(), error);
}

} // namespace

fs::path workRoot() { return Places::caches() / Channel::current().id / "updates"; }

bool fetchable(std::string_view url) {
    const auto address = WebAddress::parse(url);
    if (!address || !address->host) return false;
    if (address->scheme == "https") return true;
    const std::string& host = *address->host;
    return address->scheme == "http" && (host == "127.0.0.1" || host == "localhost" || host == "[::1]");
}

std::variant<std::string, std::string> fetch(const UpdateRelease& release, Progress& progress,
                                             const std::shared_ptr<Http::Abort>& abort) {
    // Both alternatives are strings, so the index, not the type, tells the archive (0) from the
    // failure text (1).
    const auto failed = [] { return std::variant<std::string, std::string>(std::in_place_index<1>, kNotDownloaded); };
    if (!fetchable(release.url)) return failed();
    std::string archive;
    bool tooLarge = false;
    Http::Request request;
    request.url = release.url;
    request.timeoutSeconds = 3600; // a large release on a slow line
    // One byte above the limit, so an archive of exactly 512 MiB does not run into this cap;
    // onData refuses a larger one.
    request.maxBytes = kMaxArchiveBytes + 1;
    request.abort = abort;
    request.onHead = [&](int status, const std::map<std::string, std::string>& headers) {
        if (status < 200 || status > 299) return false;
        if (const auto length = headers.find("content-length"); length != headers.end()) {
            std::int64_t bytes = 0;
            // Text that is no number leaves 0, which is treated as an unknown length. Digits too
            // large for 64 bits read as the largest value and are refused below.
            std::istringstream(length->second) >> bytes;
            if (bytes > kMaxArchiveBytes) {
                tooLarge = true;
                return false;
            }
            if (bytes > 0) {
                archive.reserve(std::size_t(bytes));
                progress.expected = bytes;
            }
        }
        return true;
    };
    request.onData = [&](std::string_view piece) {
        // Tested before appending, so the buffer stays within the limit even when the answer gave
        // no length or a false one.
        if (std::int64_t(archive.size() + piece.size()) > kMaxArchiveBytes) {
            tooLarge = true;
            return false;
        }
        archive.append(piece);
        progress.received = std::int64_t(archive.size());
        return true;
    };
    const Http::Result result = Http::perform(request);
    const auto* response = std::get_if<Http::Response>(&result);
    if (!response || tooLarge || response->cut || response->status < 200 || response->status > 299) return failed();
    const std::int64_t expected = progress.expected;
    // A transfer that ended early is caught here: 900 bytes of an announced 1000 fail. An answer
    // without a length leaves `expected` untouched, so `progress` must come in with it at 0.
    if (expected > 0 && std::int64_t(archive.size()) != expected) return failed();
    return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(archive));
}

bool signatureChecksOut(std::string_view archive, const UpdateRelease& release, std::string_view keyText) {
    const auto key = Minisign::keyFromBase64(keyText);
    if (!key) return false;
    const auto signature = Minisign::Signature::parse(release.signature);
    if (!signature) return false;
    // The version check ties the archive to this release: a well-signed archive whose comment
    // names another version is refused.
    return Minisign::verify(archive, *signature, *key) &&
           Minisign::namesVersion(release.version, signature->trustedComment);
}

Outcome verifyAndUnpack(std::string_view archive, const UpdateRelease& release, std::string_view keyText,
                        const fs::path& root) {
    const auto failed = [](std::string_view text) { return Outcome(std::in_place_index<1>, std::string(text)); };
    // Nothing is written before the signature has checked out.
    if (!signatureChecksOut(archive, release, keyText)) return failed(kBadSignature);
    if (!makePrivateFolder(root)) return failed(kNotDownloaded);
    // Must come before the new folder is made, whose name has the same prefix. A package returned
    // by an earlier call under this root is therefore lost with the next one.
    removeOlderWork(root);
    const fs::path work = root / (std::string(kWorkPrefix) + uuidString());
    if (!makePrivateFolder(work)) return failed(kNotDownloaded);
    const fs::path archivePath = work / "update.app.tar.gz";
    try {
        writeFresh(archivePath, archive);
    } catch (...) {
        return failed(kNotDownloaded);
    }
    std::optional<std::string> listing;
    try {
        listing = runToolCapped(kTar, {"--list", "--gzip", "--file", archivePath.string()}, 4 << 20, 120);
    } catch (const ToolStartError&) {
        return failed(kNotDownloaded);
    }
    if (!listing) return failed(kNotUnpacked);
    std::optional<std::string> package;
    std::istringstream lines(*listing);
    for (std::string line; std::getline(lines, line);)
        if (line.ends_with(".deb")) {
            package = line;
            break;
        }
    // Checked before the name reaches tar or a path: joining an absolute name to `work` would drop
    // `work` altogether.
    if (!package || !staysInside(*package)) return failed(kNotUnpacked);
    // The one member by its exact name (no pattern), never its owner or modes.
    bool unpacked = false;
    try {
        // The "--" ends the options, so a member whose name begins with a dash is still read as a
        // name.
        unpacked = runQuietTool(kTar,
                                {"--extract", "--gzip", "--file", archivePath.string(), "--directory", work.string(),
                                 "--no-same-owner", "--no-same-permissions", "--no-wildcards", "--", *package},
                                600.0);
    } catch (const ToolStartError&) {
        return failed(kNotDownloaded);
    }
    const fs::path result = work / *package;
    std::error_code error;
    // Looks at the entry itself; status() would follow a link and report the file it points to.
    const auto status = fs::symlink_status(result, error);
    // A link, or anything but a plain file, is not handed on.
    if (!unpacked || error || !fs::is_regular_file(status)) return failed(kNotUnpacked);
    return Outcome(std::in_place_index<0>, result);
}

} // namespace roza::UpdateEngine
