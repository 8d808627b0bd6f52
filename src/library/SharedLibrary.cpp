#include "library/SharedLibrary.h"

#include "base/Clock.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "base/JSONWriter.h"
#include "library/Descriptor.h"
#include "library/LibraryActionError.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "library/SyncIdentity.h"
#include "platform/FilePlacing.h"
#include "prefs/Channel.h"
#include "records/SyncBridgeProblem.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace roza {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSharedRecord = "shared.json";

// Until sync installs its bridge, a join cannot start or turn one, and refuses before the shared
// folder is marked.
class NoBridge : public SharedCopyBridge {
public:
    void startSharedCopy(const fs::path&, const fs::path&) override { throw SharedCopyUnavailable(); }
    void turnSharedCopy(const fs::path&, const fs::path&) override { throw SharedCopyUnavailable(); }
};

std::mutex bridgeLock;
std::shared_ptr<SharedCopyBridge>& installedBridge() {
    static std::shared_ptr<SharedCopyBridge> bridge = std::make_shared<NoBridge>();
    return bridge;
}

// The modification time of a file in milliseconds since 1970, truncated; nothing when unreadable.
std::optional<std::uint64_t> modifiedMillis(const fs::path& file) {
    struct stat facts {};
    if (::stat(file.c_str(), &facts) != 0 || facts.st_mtim.tv_sec < 0) return std::nullopt;
    return static_cast<std::uint64_t>(facts.st_mtim.tv_sec) * 1000 +
           static_cast<std::uint64_t>(facts.st_mtim.tv_nsec) / 1000000;
}

std::string sharedRecordText(std::uint64_t baseAt, std::string_view libraryId) {
    JSONWriter writer(false);
    writer.writeObject([&](ObjectWriter& shared) {
        shared.key("baseAt").writeUnsigned(baseAt);
        shared.key("library").writeString(libraryId);
        shared.key("v").writeInteger(1);
    });
    return writer.takeBytes() + '\n';
}

} // namespace

SharedCopyUnavailable::SharedCopyUnavailable()
    : std::runtime_error("Sync isn't running on this computer, so this shared library can't be joined yet.") {}

std::shared_ptr<SharedCopyBridge> sharedCopyBridge() {
    std::lock_guard guard(bridgeLock);
    return installedBridge();
}

void installSharedCopyBridge(std::shared_ptr<SharedCopyBridge> bridge) {
    std::lock_guard guard(bridgeLock);
    installedBridge() = bridge ? std::move(bridge) : std::make_shared<NoBridge>();
}

namespace {

std::mutex copiesFolderLock;
std::optional<fs::path>& copiesFolderSet() {
    static std::optional<fs::path> folder;
    return folder;
}

} // namespace

fs::path sharedCopiesFolder() {
    std::lock_guard guard(copiesFolderLock);
    return copiesFolderSet().value_or(Channel::current().supportFolder() / "shared");
}

void setSharedCopiesFolder(fs::path folder) {
    std::lock_guard guard(copiesFolderLock);
    copiesFolderSet() = std::move(folder);
}

namespace {

void joinInto(const fs::path& copy, const fs::path& shared, const std::string& id, SharedCopyBridge& bridge);

// What a finished join's mark holds until it goes.
constexpr std::string_view kJoinedMark = "joined\n";

enum class JoinMark { none, underWay, finished };

// The join mark at `mark`. Anything but a regular file there is none of Roza's, and is refused
// (LibraryActionError) before the copy beside it is touched.
JoinMark joinMarkAt(const fs::path& mark) {
    struct stat facts {};
    if (::lstat(mark.c_str(), &facts) != 0) return JoinMark::none;
    const std::optional<std::string> text =
        S_ISREG(facts.st_mode) ? readRegularBelow(mark.parent_path(), mark.filename().string()) : std::nullopt;
    if (!text)
        throw LibraryActionError("Couldn't join this shared library: " + mark.string() +
                                 " is in the way (Roza keeps a file of its own there while it joins). Move it aside "
                                 "and try again.");
    return *text == kJoinedMark ? JoinMark::finished : JoinMark::underWay;
}

// The shared folder's list as the copy's own, read as a reading reads it: not through a link out of
// the shared folder, and only as far as the disk holds it (a sparse stretch is not copied).
void copySharedList(const fs::path& shared, const fs::path& copy) {
    const Descriptor in(LibraryReading::openList(shared));
    const fs::path list = shared / LibraryStore::kListName;
    struct stat facts {};
    if (in.fd < 0 || ::fstat(in.fd, &facts) != 0)
        throw FileError("cannot read " + list.string() + ": " + std::strerror(errno), list, errno);
    copyOpenedPlaced(in.fd, bytesHeld(in.fd, std::uint64_t(std::max<off_t>(0, facts.st_size))),
                     copy / LibraryStore::kListName, Placing::onlyWhenFree);
}

// The shared folder's id catalogue as the copy's own, as the list is: a regular file reached without
// a link, copied only as far as the disk holds it. None is copied otherwise; the copy then makes its
// own.
void copySharedIds(const fs::path& shared, const fs::path& sharedSync, const fs::path& copySync) {
    const fs::path relative = sharedSync.lexically_relative(shared) / "ids.json";
    const Descriptor in(openRegularBelow(shared, relative.string()));
    struct stat facts {};
    if (in.fd < 0 || ::fstat(in.fd, &facts) != 0) return;
    try {
        copyOpenedPlaced(in.fd, bytesHeld(in.fd, std::uint64_t(std::max<off_t>(0, facts.st_size))),
                         copySync / "ids.json", Placing::onlyWhenFree);
    } catch (const FileError&) {
        // As a catalogue that could not be read: the copy makes its own.
    }
}

} // namespace

fs::path joinSharedLibrary(const fs::path& shared) { return joinSharedLibrary(shared, *sharedCopyBridge()); }

fs::path joinSharedLibrary(const fs::path& sharedFolder, SharedCopyBridge& bridge) {
    const fs::path shared = fs::absolute(sharedFolder).lexically_normal();
    auto id = SyncIdentity::libraryId(shared);
    // The id names a folder here: one that could climb out of the copies folder is no id.
    if (!id || !SyncIdentity::isPathSafe(*id)) throw SyncBridgeProblem(SyncBridgeProblem::Case::noIdentity);
    fs::path name = shared.has_filename() ? shared.filename() : shared.parent_path().filename();
    const fs::path copy = sharedCopiesFolder() / *id / name;
    // A copy is joined once its join has finished: until then a mark beside it says the join is
    // under way, and a join that finds the mark so (one that failed, or a process that ended in it)
    // begins again from nothing. A finished join says so in its mark before the mark goes, so a mark
    // left then (the process ending there) never has a copy made again over changes of its own.
    const fs::path mark = copy.parent_path() / ("." + name.string() + ".joining");
    const JoinMark found = joinMarkAt(mark);
    const bool listed = fs::exists(copy / LibraryStore::kListName);
    if (found == JoinMark::finished) {
        fs::remove(mark);
        syncFolder(copy.parent_path());
    }
    if (found != JoinMark::underWay && listed) return copy;
    std::error_code missing;
    if (found == JoinMark::underWay) fs::remove_all(copy, missing); // links are removed, never followed
    fs::create_directories(copy.parent_path());
    writeFresh(mark, "");
    try {
        joinInto(copy, shared, *id, bridge);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(copy, ignored);
        fs::remove(mark, ignored);
        throw;
    }
    writeReplacing(mark, kJoinedMark);
    fs::remove(mark);
    syncFolder(copy.parent_path());
    return copy;
}

namespace {

// The join's work on a copy made from nothing.
void joinInto(const fs::path& copy, const fs::path& shared, const std::string& id, SharedCopyBridge& bridge) {
    const fs::path copySync = SyncIdentity::syncFolder(copy);
    fs::create_directories(copySync);
    for (const char* linked : {"files", "thumbs"}) {
        // The shared folder's own folders, never a link planted in their place: the copy's link
        // would lead through it, and make files outside the shared folder the library's own.
        makeFoldersBelow(shared, linked);
        fs::create_symlink(shared / linked, copy / linked);
    }
    writeReplacing(copySync / "identity.json",
                   SyncIdentity::identityText(id, static_cast<std::uint64_t>(std::max<std::int64_t>(0, wallMillis()))));

    const fs::path sharedSync = SyncIdentity::syncFolder(shared);
    if (fs::exists(sharedSync / kSharedRecord)) {
        // Another machine joined first: start from an empty list and let the bridge bring the rest.
        {
            LibraryLine::Guard line(copy);
            LibraryStore(copy).save(Manifest::empty(), true);
        }
        bridge.turnSharedCopy(copy, shared);
        return;
    }

    auto baseAt = modifiedMillis(shared / LibraryStore::kListName);
    copySharedList(shared, copy);
    std::error_code ignored;
    copySharedIds(shared, sharedSync, copySync);
    // Links in a shared folder are not followed: a canvas folder holds plain files. Each canvas is
    // copied whole or not at all, and one that cannot be copied (a full disk) fails the join, which
    // then begins again from nothing: a cut canvas would stay unreadable on this computer for good.
    if (fs::is_directory(shared / "canvas", ignored)) copyFolderPlaced(shared / "canvas", copy / "canvas");
    // What the copy holds is on the disk before its join can be marked finished.
    syncFolder(copySync);
    syncFolder(copy);
    bridge.startSharedCopy(copy, shared);
    auto now = static_cast<std::uint64_t>(std::max<std::int64_t>(0, wallMillis()));
    fs::create_directories(sharedSync);
    writeReplacing(sharedSync / kSharedRecord, sharedRecordText(baseAt.value_or(now), id));
}

} // namespace

std::optional<fs::path> libraryFilesFolder(const fs::path& root, std::string_view name) {
    const fs::path place = root / std::string(name);
    struct stat facts {};
    if (::lstat(place.c_str(), &facts) != 0) return std::nullopt;
    std::error_code error;
    if (S_ISDIR(facts.st_mode)) {
        fs::path real = fs::canonical(place, error);
        return error ? std::nullopt : std::optional(real);
    }
    if (!S_ISLNK(facts.st_mode)) return std::nullopt;
    // A local copy's link: to the shared folder's own folder of that name, itself no link.
    fs::path target = fs::read_symlink(place, error);
    if (error) return std::nullopt;
    if (target.is_relative()) target = root / target;
    target = target.lexically_normal();
    if (target.filename() != std::string(name)) return std::nullopt;
    const fs::path home = fs::canonical(target.parent_path(), error);
    if (error) return std::nullopt;
    const fs::path real = home / std::string(name);
    if (::lstat(real.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) return std::nullopt;
    return real;
}

std::optional<fs::path> fileInsideLibrary(const fs::path& file, const fs::path& root) {
    const auto files = libraryFilesFolder(root);
    if (!files) return std::nullopt;
    return regularFileInside(file, *files);
}

std::optional<fs::path> pictureInsideLibrary(const fs::path& file, const fs::path& root) {
    if (auto real = fileInsideLibrary(file, root)) return real;
    const auto thumbs = libraryFilesFolder(root, "thumbs");
    return thumbs ? regularFileInside(file, *thumbs) : std::nullopt;
}

std::optional<fs::path> filesLinkHome(const fs::path& folder) {
    std::error_code error;
    fs::path target = fs::read_symlink(folder / "files", error);
    if (error) return std::nullopt;
    return target.parent_path();
}

bool hasSharedRecord(const fs::path& folder) {
    std::error_code ignored;
    return fs::exists(SyncIdentity::syncFolder(folder) / kSharedRecord, ignored);
}

bool libraryIsShared(const fs::path& folder) { return filesLinkHome(folder).has_value() || hasSharedRecord(folder); }

std::optional<std::uint64_t> sharedBaseAt(const fs::path& folder) {
    auto bytes = readFile(SyncIdentity::syncFolder(folder) / kSharedRecord);
    if (!bytes) return std::nullopt;
    auto value = JSONValue::decode(*bytes);
    const JSONValue* baseAt = value ? value->valueForKey("baseAt") : nullptr;
    if (!baseAt) return std::nullopt;
    if (auto integer = baseAt->integerValue()) {
        if (*integer < 0) return std::nullopt;
        return static_cast<std::uint64_t>(*integer);
    }
    if (const JSONValue::Number* number = baseAt->numberValue()) {
        if (!number->integerText.empty()) {
            try {
                return std::stoull(number->integerText);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
        if (std::isfinite(number->value) && number->value >= 0 && number->value < 1.8e19)
            return static_cast<std::uint64_t>(number->value);
    }
    return std::nullopt;
}

} // namespace roza
